// Settings files with `param NAME VALUE` lines after the eighteen values: read
// strictly, written back unchanged, and used by render as constant
// animatable values that --param overrides.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "ArchiveText.h"
#include "FractalNoiseSchema.h"
#include "RunProgram.h"

using namespace epihost;
using epihost::cli::LookupSchema;

namespace {

// Builds settings text by taking the defaults the program itself prints and adding param lines to
// them. The first two tests hand that text straight to the parser and look at the parsed document
// or the thrown error. The fixture tests write it to a scratch file and run the program on it,
// judging by exit status, messages and image bytes. Tests that name a line count the newlines of
// the defaults, so the defaults have to end in a newline.
ProgramResult Epihost(std::vector<std::string> args)
{
    // The bundle goes last so that the subcommand words stay in front.
    args.insert(args.end(), {"--bundle", FN_BUNDLE_DIR});
    return RunEpihost(args);
}

std::string Defaults()
{
    const ProgramResult r = Epihost({"settings", "defaults", "--out", "-"});
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns one.
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// Throws ArchiveTextError for text it refuses.
ArchiveDocument Parse(const std::string& text)
{
    return ParseArchiveText(text, "f.settings", LookupSchema);
}

TEST(SettingsParams, ParamLinesAfterTheValuesAreReadInOrder)
{
    // Runs of spaces and a tab separate the fields, and the comment between the params is skipped.
    const ArchiveDocument doc = Parse(Defaults() + "param time 250\n# a comment\nparam  contrast\t-0\nparam offset-y 1e3\n");
    EXPECT_EQ(doc.values.size(), 18u);
    ASSERT_EQ(doc.params.size(), 3u);
    EXPECT_EQ(doc.params[0].name, "time");
    EXPECT_EQ(doc.params[0].value, 250);
    EXPECT_EQ(doc.params[1].name, "contrast");
    // -0 compares equal to 0, so only the sign bit shows that the sign was read.
    EXPECT_TRUE(std::signbit(doc.params[1].value));
    EXPECT_EQ(doc.params[2].value, 1000);
    // The comment line still counts: time on line n, the comment on n+1, contrast on n+2, offset-y
    // on n+3.
    EXPECT_EQ(doc.params[2].line, doc.params[0].line + 3);

    // Written and read again: the same values and the same text.
    const std::string text = FormatArchiveText(doc, LookupSchema(doc.signature));
    const ArchiveDocument again = Parse(text);
    ASSERT_EQ(again.params.size(), 3u);
    EXPECT_TRUE(std::signbit(again.params[1].value));
    // Formatting what was read back must give identical text, so repeated rewriting does not make
    // a file drift.
    EXPECT_EQ(FormatArchiveText(again, LookupSchema(doc.signature)), text);
    // The input had single spaces; the writer lines the fields up in columns.
    EXPECT_NE(text.find("param  time          250\n"), std::string::npos) << text;
}

TEST(SettingsParams, MisplacedOrMalformedParamLinesNameTheirLine)
{
    const std::string defaults = Defaults();
    const size_t secondValue = defaults.find("long   invert");
    ASSERT_NE(secondValue, std::string::npos);
    // Lines count from 1, so k newlines before the text put it on line k+1. The param line
    // inserted there takes over that number, and the error must name it.
    const int secondValueLine = int(std::count(defaults.begin(), defaults.begin() + long(secondValue), '\n')) + 1;
    // With a newline at the end, the number of newlines is the number of the last line, and the
    // first appended line is lastLine + 1.
    const int lastLine = int(std::count(defaults.begin(), defaults.end(), '\n'));
    const struct {
        std::string text;
        int line;
        const char* message;
    } cases[] = {
        {defaults.substr(0, secondValue) + "param time 1\n" + defaults.substr(secondValue), secondValueLine,
         "param lines come after the 18 values"},
        {defaults + "param speed 1\n", lastLine + 1, "unknown param 'speed'"},
        {defaults + "param time 1\nparam time 2\n", lastLine + 2, "param time given twice (first on line"},
        {defaults + "param time soon\n", lastLine + 1, "param time: cannot read 'soon' as a double"},
        {defaults + "param time inf\n", lastLine + 1, "cannot read 'inf'"},
        {defaults + "param time\n", lastLine + 1, "expected 'param NAME VALUE'"},
        {defaults + "param time 1\nlong seed 3\n", lastLine + 2, "a value after the param lines"},
    };
    // For a duplicate the error belongs to the second line, while its message also mentions the
    // first; the expected text stops before that number because it depends on the length of the
    // defaults.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            Parse(c.text);
            // Reached only when Parse accepted the text.
            ADD_FAILURE() << "no error";
        } catch (const ArchiveTextError& e) {
            EXPECT_EQ(e.Line(), c.line);
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

class SettingsParamFiles : public ::testing::Test {
protected:
    ScratchDir dir;
};

// Three comparisons that need each other: file and options agree, options beat the file, and the
// params do change the picture.
TEST_F(SettingsParamFiles, RenderTakesTheFilesParamsAndParamOptionsOverrideThem)
{
    const auto file = dir / "p.settings";
    WriteFile(file, Defaults() + "param time 250\nparam contrast 300\n");
    const auto fromFile = dir / "file.png", fromOptions = dir / "options.png", overridden = dir / "over.png",
               plain = dir / "plain.png";
    const std::vector<std::string> size = {"--width", "48", "--height", "32", "--jobs", "1"};
    // Puts the subcommand first and the shared size last, so the four images differ only through
    // their settings and params.
    auto render = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "render");
        args.insert(args.end(), size.begin(), size.end());
        const ProgramResult r = Epihost(args);
        EXPECT_EQ(r.status, 0) << r.err;
    };
    render({"--settings", file.string(), "--out", fromFile.string()});
    render({"--param", "time=250", "--param", "contrast=300", "--out", fromOptions.string()});
    // 0 and 100 have to be the values a plain render uses for time and contrast, or the comparison
    // with the plain image fails.
    render({"--settings", file.string(), "--param", "time=0", "--param", "contrast=100", "--out", overridden.string()});
    render({"--out", plain.string()});
    EXPECT_EQ(ReadFile(fromFile), ReadFile(fromOptions));
    EXPECT_EQ(ReadFile(overridden), ReadFile(plain));
    // Without this the two equalities would also hold if params were ignored altogether.
    EXPECT_NE(ReadFile(fromFile), ReadFile(plain));
}

// Passes one file through write, show and check; the later two read what write produced, so a
// failed write ends the test.
TEST_F(SettingsParamFiles, SettingsWriteShowAndCheckKeepTheParamLines)
{
    const auto in = dir / "in.settings", out = dir / "out.settings";
    WriteFile(in, Defaults() + "param brightness -20\nparam offset-x 12.5\n");
    ProgramResult r = Epihost({"settings", "write", "--settings", in.string(), "--set", "seed=4", "--out", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = ReadFile(out);
    EXPECT_NE(text.find("long   seed          4\n"), std::string::npos) << text;
    // Both lines are searched as one string, which also proves that they stay adjacent and in
    // order.
    EXPECT_NE(text.find("param  brightness    -20\nparam  offset-x      12.5\n"), std::string::npos) << text;
    r = RunEpihost({"settings", "show", out.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("offset-x"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("12.5"), std::string::npos) << r.out;
    r = RunEpihost({"settings", "check", out.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("18 values, 2 params"), std::string::npos) << r.out;
}

TEST_F(SettingsParamFiles, AParamOutsideItsRangeStopsWithItsLine)
{
    const std::string defaults = Defaults();
    // The bad param is the second appended line: n newlines in the defaults put time on n+1 and
    // contrast on n+2.
    const int line = int(std::count(defaults.begin(), defaults.end(), '\n')) + 2;
    const auto file = dir / "bad.settings";
    WriteFile(file, defaults + "param time 0\nparam contrast 1001\n");
    const auto png = dir / "never.png";
    const ProgramResult r = Epihost({"render", "--settings", file.string(), "--out", png.string()});
    // A bad value inside a settings file ends with status 4, and no image may be left behind.
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(r.err.find(file.string() + ":" + std::to_string(line) + ": param contrast: value 1001 is out of range 0..1000"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(png));
}

}  // namespace

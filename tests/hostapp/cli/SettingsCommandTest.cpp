// Settings files: writing, strict reading, round trips, and their use in a
// render.
#include <gtest/gtest.h>

#include "PngFile.h"
#include "RunProgram.h"

using epihost::cli::ReadPng;

namespace {

class CliSettings : public ::testing::Test {
protected:
    ScratchDir dir;

    // The tests pass false for show and check, which proves that those commands work without the
    // plug-in bundle.
    ProgramResult Epihost(std::vector<std::string> args, bool withBundle = true)
    {
        if (withBundle)
            args.insert(args.end(), {"--bundle", FN_BUNDLE_DIR});
        return RunEpihost(args);
    }
    // The path "-" sends the settings to standard output. Other tests use this text as a valid
    // file to edit.
    std::string Defaults()
    {
        const ProgramResult r = Epihost({"settings", "defaults", "--out", "-"});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }
};

TEST_F(CliSettings, DefaultsAreTheArchivedSequenceWithNames)
{
    const std::string text = Defaults();
    const char* expected[] = {
        "signature FRNS",           "long   fractal-type  1",    "long   invert        0",
        "double complexity    3",   "double mesh-width    100",  "double mesh-height   100",
        "long   repeat-x      10",  "long   repeat-y      10",   "long   repeat-time   10",
        "double rotate        0",   "long   seed          1",    "ulong  color         0x00FFFFFF",
        "long   composite     1",   "long   opacity       100",  "long   perspective   0",
        "long   pers-angle    45",  "double pers-center-x 0",    "double pers-center-y 0",
        "double pers-rotate   0",
    };
    // Each search starts at the previous match, so the lines must appear in this order, though
    // comments may stand between them. The added newline stops "repeat-x 10" from matching a
    // longer number such as 100.
    size_t pos = 0;
    for (const char* line : expected) {
        const size_t at = text.find(std::string(line) + "\n", pos);
        ASSERT_NE(at, std::string::npos) << line << "\n" << text;
        pos = at;
    }
}

TEST_F(CliSettings, WriteReadWriteGivesTheSameFile)
{
    // The files form two chains: a to b with plain defaults, and c to d with changed values.
    // Comparing whole files also catches changes in spacing or comments.
    const auto a = dir / "a.txt", b = dir / "b.txt", c = dir / "c.txt", d = dir / "d.txt";
    ASSERT_EQ(Epihost({"settings", "defaults", "--out", a.string()}).status, 0);
    ASSERT_EQ(Epihost({"settings", "write", "--settings", a.string(), "--out", b.string()}).status, 0);
    EXPECT_EQ(ReadFile(a), ReadFile(b));

    const ProgramResult w = Epihost({"settings", "write", "--settings", a.string(), "--set", "seed=7", "--set",
                                     "color=#ff8000", "--set", "composite=screen", "--set", "fractal-type=ring",
                                     "--set", "rotate=-12.25", "--set", "perspective=on", "--out", c.string()});
    ASSERT_EQ(w.status, 0) << w.err;
    ASSERT_EQ(Epihost({"settings", "write", "--settings", c.string(), "--out", d.string()}).status, 0);
    EXPECT_EQ(ReadFile(c), ReadFile(d));
    const std::string text = ReadFile(c);
    // Red sits in the lowest byte of the stored number, so #ff8000 (red FF, green 80, blue 00) is
    // written as 0x000080FF. Likewise the name screen is stored as its number 12.
    EXPECT_NE(text.find("ulong  color         0x000080FF\n"), std::string::npos) << text;
    EXPECT_NE(text.find("long   composite     12\n"), std::string::npos);

    // Show turns the stored numbers back into what a user would type: 12 becomes screen and
    // 0x000080FF becomes #FF8000.
    const ProgramResult show = Epihost({"settings", "show", c.string()}, false);
    ASSERT_EQ(show.status, 0) << show.err;
    for (const char* readable : {"screen", "#FF8000", "ring", "-12.25", "on"})
        EXPECT_NE(show.out.find(readable), std::string::npos) << readable << "\n" << show.out;
    const ProgramResult check = Epihost({"settings", "check", c.string()}, false);
    EXPECT_EQ(check.status, 0);
    EXPECT_NE(check.out.find("valid"), std::string::npos);
}

// --set color takes just three bytes, so the fourth is put in by editing the text. Writing the
// file out again must not clear it.
TEST_F(CliSettings, TheColourKeepsItsTopByte)
{
    std::string text = Defaults();
    // Both values have 10 characters, so the columns stay as they were and the whole output can be
    // compared with the input.
    text.replace(text.find("0x00FFFFFF"), 10, "0xFF0080FF");
    WriteFile(dir / "top.txt", text);
    const ProgramResult r = Epihost({"settings", "write", "--settings", (dir / "top.txt").string(), "--out", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, text);
}

TEST_F(CliSettings, EveryMalformedFileIsRefusedWithItsLineAndValue)
{
    const std::string good = Defaults();
    // Changes the first match in a fresh copy of the good file, so a case has a single fault. The
    // text to replace must be present: replace throws out_of_range when find gives npos.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    // Line numbers count the two comment lines at the top.
    struct Case {
        std::string name, text, message;
    } cases[] = {
        {"count", replaced("double pers-rotate   0\n", ""), "f.txt:20: the file ends after 17 values"},
        {"extra", good + "long   seed 1\n", "f.txt:22: value 19 is one too many"},
        {"type", replaced("long   seed          1", "double seed          1"), "f.txt:13: seed is a long, found type double"},
        {"name", replaced("long   seed", "long   sead"), "f.txt:13: value 10 must be seed, found 'sead'"},
        {"number", replaced("double complexity    3", "double complexity    3x"),
         "f.txt:6: complexity: cannot read '3x' as a double"},
        {"range", replaced("long   repeat-x      10", "long   repeat-x      500"),
         "f.txt:9: repeat-x: value 500 is out of range 1..100"},
        {"signature", replaced("signature FRNS", "signature ABCD"), "settings for signature ABCD, not for Fractal Noise"},
        {"empty", "", "no 'signature' line"},
    };
    for (const Case& c : cases) {
        // The cases share one file name because the expected messages contain f.txt. WriteFile
        // replaces the previous content.
        const auto path = dir / "f.txt";
        WriteFile(path, c.text);
        // Both commands must refuse the file in the same way, so show cannot print values that
        // check would reject.
        for (const char* command : {"check", "show"}) {
            const ProgramResult r = Epihost({"settings", command, path.string()}, false);
            EXPECT_EQ(r.status, 4) << c.name;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
        }
        // Nothing of a refused file reaches the plug-in: no render happens.
        const auto out = dir / "x.png";
        // The render gets the same file and must stop with the same status 4 before any image is
        // created.
        const ProgramResult render = Epihost({"render", "--width", "8", "--height", "8", "--settings", path.string(),
                                              "--out", out.string()});
        EXPECT_EQ(render.status, 4) << c.name;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // A missing file counts as unusable input too and gives 4, not the usage status 2.
    EXPECT_EQ(Epihost({"settings", "check", (dir / "missing.txt").string()}, false).status, 4);
}

TEST_F(CliSettings, ARenderUsesTheFileAndThenTheOverrides)
{
    // The file differs from the defaults in two values, seed and fractal-type, so the override
    // test below can undo one and still see the other.
    const auto seven = dir / "seven.txt";
    ASSERT_EQ(Epihost({"settings", "write", "--set", "seed=7", "--set", "fractal-type=turbulence", "--out",
                       seven.string()})
                  .status,
              0);
    // Returns just the samples, so the comparisons below are about the picture and not about the
    // bytes of the PNG files.
    auto render = [&](const std::string& name, std::vector<std::string> args) {
        args.insert(args.begin(), {"render", "--width", "48", "--height", "48", "--progress", "never", "--out",
                                   (dir / name).string()});
        const ProgramResult r = Epihost(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return ReadPng(dir / name).rgba;
    };
    const auto fromFile = render("file.png", {"--settings", seven.string()});
    // Uses the number 2 where the file was written with the name turbulence, so equality also
    // shows that both spellings mean the same type.
    const auto fromSets = render("sets.png", {"--set", "seed=7", "--set", "fractal-type=2"});
    const auto plain = render("plain.png", {});
    // The default seed is 1, so this override takes back the file's seed of 7 and leaves
    // turbulence as the one change. It must therefore match the render that sets nothing but the
    // type.
    const auto overridden = render("over.png", {"--settings", seven.string(), "--set", "seed=1"});
    const auto turbulence = render("turb.png", {"--set", "fractal-type=turbulence"});
    EXPECT_EQ(fromFile, fromSets);
    // Guards the equality above: if settings were ignored altogether, both pictures would be the
    // plain default one.
    EXPECT_NE(fromFile, plain);
    EXPECT_EQ(overridden, turbulence);
}

}  // namespace

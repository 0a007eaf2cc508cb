// epihost info, and the bundles it refuses.
#include <gtest/gtest.h>

#include <sstream>

#include "RunProgram.h"

namespace fs = std::filesystem;

namespace {

TEST(CliInfo, PrintsTheFilterAndTheParameterTable)
{
    const ProgramResult r = RunEpihost({"info", "--bundle", FN_BUNDLE_DIR});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("signature:   FRNS (0x46524E53)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("parameters:  5"), std::string::npos);
    EXPECT_NE(r.out.find("category:    Render"), std::string::npos);
    EXPECT_NE(r.out.find("filter:      Fractal Noise"), std::string::npos);

    // index, option, kind, default, min, max of every row; names may hold spaces.
    std::vector<std::string> rows;
    // A table row is told from the other lines by a first word that is a single digit and by
    // having at least six words.
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;)
            w.push_back(s);
        // The kind and the three numbers are counted from the end of the row, because a name with
        // spaces shifts them when counted from the front. In a row of eight words the kind is the
        // fifth, w[4].
        if (w.size() >= 6 && w[0].size() == 1 && std::isdigit(static_cast<unsigned char>(w[0][0])))
            rows.push_back(w[0] + " " + w[1] + " " + w[w.size() - 4] + " " + w[w.size() - 3] + " " + w[w.size() - 2] +
                           " " + w[w.size() - 1]);
    }
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "0 time real 0 -10000 10000",
                        "1 contrast integer 100 0 1000",
                        "2 brightness integer 0 -100 100",
                        "3 offset-x real 0 -50000 50000",
                        "4 offset-y real 0 -50000 50000",
                    }))
        << r.out;
    EXPECT_TRUE(r.err.empty()) << r.err;
}

TEST(CliInfo, FindsTheBuiltBundleWithoutBeingTold)
{
    // With neither option nor variable set, epihost has to find the bundle by itself.
    const ProgramResult r = RunEpihost({"info"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("FRNS"), std::string::npos);
    // The variable is used instead of the built bundle. A path that leads nowhere is an error that
    // names it, with no fallback to the bundle the run above found.
    const ProgramResult viaEnv = RunEpihost({"info"}, {"EPIHOST_BUNDLE=/nonexistent/Env.plugin"});
    EXPECT_EQ(viaEnv.status, 3);
    EXPECT_NE(viaEnv.err.find("/nonexistent/Env.plugin"), std::string::npos);
}

TEST(CliInfo, RefusesBundlesThatAreNotFractalNoise)
{
    ScratchDir dir;
    // Builds the smallest bundle that can be looked into: a library, and an Info.json that names
    // it relative to Contents. The directories come first, as copy_file does not create them.
    auto fake = [&](const std::string& name, const char* so) {
        const fs::path b = dir / name;
        fs::create_directories(b / "Contents" / "Linux");
        fs::copy_file(so, b / "Contents" / "Linux" / "plugin.so");
        WriteFile(b / "Contents" / "Info.json", R"({"CFBundleExecutable": "Linux/plugin.so"})");
        return b.string();
    };
    // The fake bundles are built while this table is initialised, so they are on disk before the
    // first run. The missing one is only a path.
    struct Case {
        std::string bundle, message;
    } cases[] = {
        {(dir / "Missing.plugin").string(), "does not exist"},
        {fake("NoEntry.plugin", FAKE_NOENTRY_SO), "does not export EntryPoint"},
        {fake("Other.plugin", FAKE_WRONGSIG_SO), "signature ABCD is not Fractal Noise"},
    };
    for (const Case& c : cases) {
        // All refusals share status 3 and leave stdout empty, so a script reading it gets no
        // partial table.
        const ProgramResult r = RunEpihost({"info", "--bundle", c.bundle});
        EXPECT_EQ(r.status, 3) << c.bundle;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

TEST(CliHelp, DocumentsEveryOptionAndTheExitCodes)
{
    const ProgramResult r = RunEpihost({"render", "--help"});
    ASSERT_EQ(r.status, 0);
    // The last two entries are not options: the heading of the exit codes, and the status that an
    // interrupted render returns.
    for (const char* option : {"--width", "--height", "--depth", "--out", "--frames", "--rect", "--scale", "--origin",
                               "--background", "--settings", "--set", "--param", "--progress", "--bundle",
                               "--channel-order", "--host-version", "--jobs", "--stats", "Exit status", "130"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    // The settings command has a help text of its own, which must name its four subcommands.
    const ProgramResult s = RunEpihost({"settings", "--help"});
    for (const char* command : {"defaults", "write", "show", "check"})
        EXPECT_NE(s.out.find(command), std::string::npos) << command;
}

}  // namespace

// Settings files and command-line values are read as documented and no
// further: a settings file is at most 1 MiB of printable ASCII in lines of
// at most 1024 characters, a signature in hexadecimal has eight digits, and
// sizes, counts and scales are plain decimal numbers. What a message quotes
// of the input is escaped and shortened, so no input reaches the terminal
// as a control sequence or as a message of megabytes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>

#include "RunProgram.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Gives the epihost program input just outside its limits and checks the exit status and the error
// text. Defaults fetches a valid settings text from the program itself, and the tests put one
// fault into it, so a refusal can be traced to that fault. HasControl then scans the error output
// for raw control bytes, and a size bound catches messages that repeat their input in full. In
// these tests a bad settings file gives status 4 and a bad number option status 2.
std::string Defaults()
{
    const ProgramResult r = RunEpihost({"settings", "defaults", "--out", "-"});
    // ASSERT_EQ cannot be used in a function that returns a value, so a failure is recorded and
    // the text returned anyway.
    EXPECT_EQ(0, r.status) << r.err;
    return r.out;
}

// Newlines are allowed because messages end with them; tabs, escapes and DEL count as control
// bytes.
bool HasControl(const std::string& text)
{
    // Where char is signed, bytes from 0x80 up are negative and would pass as less than 0x20
    // without the cast.
    for (size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) < 0x20 && text[i] != '\n') || text[i] == 0x7F)
            return true;
    return false;
}

TEST(InputLimits, SettingsFilesOutsideTheFormatAreRefusedWithTheirLine)
{
    const std::string good = Defaults();
    const size_t second = good.find('\n') + 1;
    // The columns count from 1: "# caf" fills five, so byte 0xC3 stands in column 6, and the
    // escape after "# " in column 3. The long line has 2 + 1100 characters, and 1 << 20 added
    // newlines put any non-empty text over 1 MiB.
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"a signature of ten hex digits", "signature 0x0046524E53\n" + good.substr(good.find("long")),
         ":1: '0x0046524E53' is not a four-character code"},
        {"non-ASCII in a comment", good.substr(0, second) + "# caf\xC3\xA9\n" + good.substr(second),
         ":2: byte 0xC3 in column 6"},
        {"a terminal escape in a comment", "# \x1B[2J\n" + good, ":1: byte 0x1B in column 3"},
        {"a line longer than 1024 characters", good.substr(0, second) + "# " + std::string(1100, 'x') + "\n" +
                                                    good.substr(second),
         ":2: the line is longer than 1024 characters"},
        {"a file over 1 MiB", good + std::string(1 << 20, '\n'), "is larger than 1024 KiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        WriteFile(dir / "s.settings", c.text);
        const ProgramResult r = RunEpihost({"settings", "check", (dir / "s.settings").string()});
        EXPECT_EQ(4, r.status);
        EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
        EXPECT_FALSE(HasControl(r.err)) << r.err;
        // Well below the 1102 characters of the long line, so a message that quoted it whole would
        // fail.
        EXPECT_LT(r.err.size(), 400u) << r.err;
    }
}

TEST(InputLimits, ASettingsPathThatNeverEndsIsRefusedAtTheLimit)
{
    ScratchDir dir;
    // A zero device of our own: reads never end.
    const fs::path zero = dir / "zero";
    // Making a device node needs privileges, so an ordinary user gets a skip. A device has no file
    // size to check beforehand, so the limit has to act on the bytes read.
    if (mknod(zero.c_str(), S_IFCHR | 0666, makedev(1, 5)) != 0)
        GTEST_SKIP() << "cannot make a device node here";
    // Started in the background because a plain run would hang the test if the program kept
    // reading.
    RunningProgram p({EPIHOST_EXE, "settings", "check", zero.string()});
    int status = -1;
    const bool ended = p.Wait(10s, &status);
    // Kills and collects the process before the assertion below can leave the test.
    if (!ended)
        p.Signal(SIGKILL), p.Wait(5s, &status);
    ASSERT_TRUE(ended) << "still reading";
    EXPECT_EQ(4, status);
    EXPECT_NE(std::string::npos, p.Stderr().find("is larger than 1024 KiB")) << p.Stderr();
}

TEST(InputLimits, MessagesQuoteTheirInputEscapedAndShort)
{
    ScratchDir dir;
    const std::string huge(100000, '7');
    const std::string good = Defaults();
    const size_t complexity = good.find("double complexity");
    // Start and end frame the complexity line without its newline, so the replacement stays one
    // line.
    const size_t end = good.find('\n', complexity);
    std::string longValue = good;
    // The value is "3" and 1000 letters, the 1001 bytes that the last case expects in the message.
    longValue.replace(complexity, end - complexity, "double complexity 3" + std::string(1000, 'x'));
    WriteFile(dir / "long.settings", longValue);
    // The expected texts contain a backslash, an x and two digits as visible characters, where the
    // arguments contain the real byte. For long values the message has to state the length instead
    // of the whole value.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {"a long --set value", {"render", "--out", "x.png", "--set", "complexity=" + huge}, "(100000 bytes)"},
        {"an escape in a --set value", {"render", "--out", "x.png", "--set", "complexity=\x1B[31m3"}, "'\\x1B[31m3'"},
        {"an escape in a --set name", {"render", "--out", "x.png", "--set", "\x1B]0;title\x07=1"}, "'\\x1B]0;title\\x07'"},
        {"an escape in a choice option", {"render", "--out", "x.png", "--progress", "\x1B[31mnever"}, "\\x1B[31mnever"},
        {"an escape in a frame range", {"render", "--out", "x%d.png", "--frames", "1-\x1B[2J"}, "\\x1B[2J"},
        {"a long value in a file line", {"settings", "check", (dir / "long.settings").string()}, "(1001 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramResult r = RunEpihost(c.args);
        // Covers both usage errors and a bad settings file, which do not share a status.
        EXPECT_NE(0, r.status);
        EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
        EXPECT_FALSE(HasControl(r.err)) << r.err;
        // The failure text is cut too, so a message of 100000 bytes does not flood the test log.
        EXPECT_LT(r.err.size(), 600u) << r.err.substr(0, 600);
    }
}

// The refused spellings are ones that C's number parsers can accept: strtol with base 0 reads
// "0x10" as 16 and "010" as 8 and skips the space in " 5", and strtod reads "0x1p-3" as 0.125 and
// takes "inf".
TEST(InputLimits, NumberOptionsArePlainDecimal)
{
    ScratchDir dir;
    const std::string out = (dir / "x.png").string();
    const std::vector<std::string> render = {"render", "--width", "8", "--height", "8", "--out", out};
    const std::vector<std::string> edit = {"edit", "--backend", "headless", "--out", (dir / "x.settings").string()};
    const std::vector<std::string> farm = {"farm", "slurm", "--frames", "0-9", "--chunk", "5",
                                           "--out", (dir / "n_%04d.png").string()};
    const struct {
        // A reference to one of the vectors above, which therefore have to outlive the table.
        const std::vector<std::string>& command;
        std::vector<std::string> option;
    } refused[] = {
        {render, {"--width", "0x10"}},   {render, {"--width", " 5"}},        {render, {"--width", "+5"}},
        {render, {"--width", "010"}},    {render, {"--height", "1e2"}},      {render, {"--jobs", "0x2"}},
        {render, {"--depth", "0x10"}},   {render, {"--host-version", " 183"}}, {render, {"--scale", "0x1p-3"}},
        {render, {"--scale", " 0.5"}},   {render, {"--scale", "inf"}},       {edit, {"--width", "0x10"}},
        {edit, {"--height", " 5"}},      {edit, {"--host-version", "0xB7"}}, {farm, {"--chunk", "0x5"}},
        {farm, {"--cpus-per-task", " 2"}},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.command[0] + " " + c.option[0] + " '" + c.option[1] + "'");
        std::vector<std::string> args = c.command;
        // Added after the valid options, so --width in render and --chunk in farm occur twice and
        // the later value must be checked too.
        args.insert(args.end(), c.option.begin(), c.option.end());
        const ProgramResult r = RunEpihost(args);
        EXPECT_EQ(2, r.status) << r.err;
        EXPECT_NE(std::string::npos, r.err.find("decimal")) << r.err;
        // A refusal has to come before any output is created.
        EXPECT_FALSE(fs::exists(dir / "x.png"));
        EXPECT_FALSE(fs::exists(dir / "x.settings"));
    }
    // The counterpart with plain decimals, so that the refusals above cannot come from the options
    // themselves. Host version 183 is the number refused as 0xB7.
    const ProgramResult plain = RunEpihost({"render", "--width", "16", "--height", "10", "--jobs", "2", "--depth", "16",
                                            "--scale", "0.5", "--host-version", "183", "--out", out});
    EXPECT_EQ(0, plain.status) << plain.err;
}

}  // namespace

// Every command that prints to standard output fails with status 1 when
// what it printed could not be written there, as on a full disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "RunProgram.h"

namespace fs = std::filesystem;

namespace {

int RunWithStdout(const std::vector<std::string>& args, const fs::path& out, const fs::path& err)
{
    std::vector<std::string> all = {EPIHOST_EXE};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgramToFiles(all, out, err);
}

TEST(StandardOutput, AWriteThatFailsIsAFailure)
{
    ScratchDir dir;
    // A full device of our own with the numbers of the system's: every write
    // to it fails with "no space left".
    const fs::path full = dir / "full";
    if (mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        GTEST_SKIP() << "cannot make a device node here";
    const fs::path settings = dir / "s.settings";
    ASSERT_EQ(0, RunEpihost({"settings", "defaults", "--out", settings.string()}).status);
    const std::string frame = (dir / "f.png").string();
    const std::vector<std::vector<std::string>> commands = {
        {"settings", "defaults", "--out", "-"},
        {"settings", "write", "--settings", settings.string(), "--out", "-"},
        {"settings", "show", settings.string()},
        {"settings", "check", settings.string()},
        {"info"},
        {"render", "--width", "8", "--height", "8", "--jobs", "1", "--out", frame},
        {"render", "--width", "8", "--height", "8", "--jobs", "2", "--frames", "0-1", "--out", (dir / "g%d.png").string()},
        {"--help"},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command[0] + " " + command.back());
        EXPECT_EQ(1, RunWithStdout(command, full, dir / "err.txt"));
        EXPECT_NE(std::string::npos, ReadFile(dir / "err.txt").find("cannot write to standard output")) << ReadFile(dir / "err.txt");
        // The same command on a writable standard output succeeds.
        WriteFile(dir / "out.txt", "");
        EXPECT_EQ(0, RunWithStdout(command, dir / "out.txt", dir / "err.txt")) << ReadFile(dir / "err.txt");
        EXPECT_FALSE(ReadFile(dir / "out.txt").empty());
    }
}

}  // namespace

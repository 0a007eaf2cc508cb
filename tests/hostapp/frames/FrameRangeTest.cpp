// Frame ranges at their limits: the last frame number renders once and the
// sequence ends, a range of any length costs the memory of the frames in
// flight, a failure names every frame it left unwritten, and a sequence
// that stops because its parent died or the user pressed Ctrl-C twice
// leaves no partial file behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "RunProgram.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::vector<std::string> Render(const std::vector<std::string>& args)
{
    std::vector<std::string> all = {EPIHOST_EXE, "render", "--progress", "never"};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

// Gone, or a zombie nobody reaps yet: either way it runs no more.
bool Ended(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const size_t paren = stat.rfind(')');
    return stat.empty() || paren == std::string::npos || stat.compare(paren + 2, 1, "Z") == 0;
}

std::vector<std::string> HiddenFiles(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string()[0] == '.')
            names.push_back(e.path().filename().string());
    return names;
}

TEST(FrameRange, TheLastFrameNumberRendersOnceAndTheSequenceEnds)
{
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(std::string("--jobs ") + jobs);
        ScratchDir dir;
        RunningProgram p(Render({"--width", "16", "--height", "8", "--jobs", jobs, "--frames",
                                 "2147483645-2147483647", "--out", (dir / "f%d.png").string()}));
        int status = -1;
        const bool ended = p.Wait(20s, &status);
        if (!ended)
            p.Signal(SIGKILL), p.Wait(5s, &status);
        ASSERT_TRUE(ended) << "still rendering after the last frame";
        EXPECT_EQ(0, status) << p.Stderr();
        EXPECT_EQ((std::vector<std::string>{"f2147483645.png", "f2147483646.png", "f2147483647.png"}), dir.Files());
    }
}

TEST(FrameRange, ARangeLongerThanMemoryCostsOnlyTheFramesInFlight)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' own mappings count against the data limit";
#endif
    // A hundred million frames: a few hundred bytes of bookkeeping per frame
    // of the range would be tens of GB; the data limit allows 256 MB.
    ScratchDir dir;
    std::vector<std::string> args = {"/usr/bin/prlimit", "--data=268435456"};
    for (const std::string& a : Render({"--width", "16", "--height", "16", "--jobs", "2", "--frames", "0-100000000",
                                        "--out", (dir / "f%d.png").string()}))
        args.push_back(a);
    RunningProgram p(args);
    bool some = false;
    for (int i = 0; i < 500 && !some; ++i) {
        some = fs::exists(dir / "f20.png");
        std::this_thread::sleep_for(10ms);
    }
    p.Signal(SIGINT);
    int status = -1;
    ASSERT_TRUE(p.Wait(20s, &status));
    EXPECT_TRUE(some) << p.Stderr();
    EXPECT_EQ(130, status) << p.Stderr();
    EXPECT_NE(std::string::npos, p.Stderr().find("were not started")) << p.Stderr();
}

TEST(FrameRange, AFailedSequenceNamesEveryFrameItDidNotWrite)
{
    // Every target is a directory, which a frame may not replace: each of
    // the four frames the workers hold fails to be written.
    ScratchDir dir;
    for (int f = 0; f < 4; ++f)
        fs::create_directories(dir / ("f" + std::to_string(f) + ".png"));
    const ProgramResult r =
        RunProgram(Render({"--width", "16", "--height", "16", "--jobs", "4", "--frames", "0-3", "--out",
                           (dir / "f%d.png").string()}));
    EXPECT_EQ(1, r.status) << r.err;
    for (int f = 0; f < 4; ++f)
        EXPECT_NE(std::string::npos, r.err.find((dir / ("f" + std::to_string(f) + ".png")).string())) << r.err;
    EXPECT_TRUE(HiddenFiles(dir.Path()).empty());
}

// A sequence of large frames whose files take a while to write; returns
// once a worker is writing one, with the workers' pids.
std::vector<pid_t> StartWriting(RunningProgram& p, const fs::path& dir)
{
    std::vector<pid_t> workers;
    for (int i = 0; i < 3000 && HiddenFiles(dir).empty(); ++i) {
        if (workers.size() < 4)
            workers = ChildProcesses(p.Pid());
        std::this_thread::sleep_for(5ms);
    }
    return workers;
}

TEST(FrameRange, AStopThatTheParentCannotSeeThroughLeavesNoPartialFile)
{
    struct Case {
        const char* name;
        bool killParent;  // else two Ctrl-C in a row
    } cases[] = {{"the parent is killed", true}, {"Ctrl-C twice", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        RunningProgram p(Render({"--width", "2000", "--height", "1500", "--depth", "16", "--jobs", "4", "--frames",
                                 "0-7", "--out", (dir / "f%02d.png").string()}));
        const std::vector<pid_t> workers = StartWriting(p, dir.Path());
        ASSERT_FALSE(HiddenFiles(dir.Path()).empty()) << "no frame was being written";
        ASSERT_FALSE(workers.empty());
        if (c.killParent) {
            p.Signal(SIGKILL);
        } else {
            p.Signal(SIGINT);
            std::this_thread::sleep_for(20ms);
            p.Signal(SIGINT);
        }
        int status = -1;
        ASSERT_TRUE(p.Wait(15s, &status));
        EXPECT_EQ(c.killParent ? 128 + SIGKILL : 130, status);
        if (!c.killParent) {
            EXPECT_NE(std::string::npos, p.Stderr().find("interrupted: ")) << p.Stderr();
        }
        for (int i = 0; i < 1500 && !std::all_of(workers.begin(), workers.end(), Ended); ++i)
            std::this_thread::sleep_for(10ms);
        EXPECT_TRUE(std::all_of(workers.begin(), workers.end(), Ended));
        EXPECT_EQ(std::vector<std::string>{}, HiddenFiles(dir.Path()));
    }
}

}  // namespace

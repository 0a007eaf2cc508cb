// The script `farm slurm` writes, run task by task as Slurm would run it:
// every frame is rendered once, byte for byte as a local render, and no
// character of a path or option reaches the shell as code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "RunProgram.h"

namespace fs = std::filesystem;

namespace {

// Runs the job script for one array task, as sbatch would on a node.
ProgramResult RunTask(const fs::path& script, int task)
{
    // env sets the two variables for the child alone, leaving the test's own environment as it
    // was, and naming bash means the script needs no execute permission.
    return RunProgram({"/usr/bin/env", "SLURM_ARRAY_TASK_ID=" + std::to_string(task), "SLURM_CPUS_PER_TASK=2",
                       "/bin/bash", script.string()});
}

// Renders the same frames through the job script and directly, then compares the files byte for
// byte.
TEST(FarmSlurmScript, TasksTogetherRenderEveryFrameOnceAsALocalRender)
{
    ScratchDir dir;
    // A hostile directory name: quotes, a command substitution, spaces.
    const fs::path shots = dir / "it's $(touch pwned) `touch pwned2`";
    // Appended to both command lines, so a differing image can only come from the way the script
    // passes things on.
    const std::vector<std::string> render = {"--width", "24", "--height", "16", "--set", "color=#ff8000",
                                             "--param", "time=0@0,900@10"};
    std::vector<std::string> farm = {"farm", "slurm", "--frames", "3-10", "--chunk", "3",
                                     "--out", (shots / "f_%02d.png").string()};
    farm.insert(farm.end(), render.begin(), render.end());
    const ProgramResult written = RunEpihost(farm);
    ASSERT_EQ(0, written.status) << written.err;
    const fs::path script = shots / "epihost-farm" / "f.sbatch";
    ASSERT_TRUE(fs::exists(script)) << written.out;
    const std::string text = ReadFile(script);
    // Eight frames in chunks of 3 make three tasks: 3-5, 6-8 and 9-10.
    EXPECT_NE(std::string::npos, text.find("#SBATCH --array=0-2\n")) << text;
    // The job name carries the frame range and chunk size, in the form that ParseFarmJobName takes
    // apart for the status report.
    EXPECT_NE(std::string::npos, text.find("#SBATCH --job-name=f_frames3-10_chunk3\n")) << text;

    for (int task = 0; task < 3; ++task) {
        const ProgramResult ran = RunTask(script, task);
        ASSERT_EQ(0, ran.status) << "task " << task << ": " << ran.err;
    }
    // Written beside the shots directory, not into it, so that the count below sees the farm's
    // frames alone.
    std::vector<std::string> local = {"render", "--jobs", "1", "--frames", "3-10", "--out",
                                      (dir / "local_%02d.png").string()};
    local.insert(local.end(), render.begin(), render.end());
    ASSERT_EQ(0, RunEpihost(local).status);

    int frames = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(shots)) {
        // Passes over the epihost-farm directory, which lies among the frames.
        if (e.path().extension() != ".png")
            continue;
        ++frames;
        // Drops the "f_": the stem f_03 gives 03, to be compared with local_03.png.
        const std::string number = e.path().stem().string().substr(2);
        EXPECT_EQ(ReadFile(dir / ("local_" + number + ".png")), ReadFile(e.path())) << e.path();
    }
    // The comparison above covers just the files that exist; the count catches a missing or
    // surplus frame.
    EXPECT_EQ(8, frames);
    // Traces the touch commands in the directory name would leave if a shell ran them. The last
    // path is relative, so it is looked up in the test's working directory.
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    EXPECT_FALSE(fs::exists(shots / "pwned"));
    EXPECT_FALSE(fs::exists("pwned2"));
}

// Checks that a job no longer depends on where the settings file was given, and that --print shows
// the script while the files are still written.
TEST(FarmSlurmScript, InputsAreCopiedBesideTheFramesAndNamedByAbsolutePath)
{
    ScratchDir dir;
    WriteFile(dir / "look.settings", RunEpihost({"settings", "defaults", "--out", "-"}).out);
    const ProgramResult written = RunEpihost({"farm", "slurm", "--frames", "0-1", "--chunk", "1", "--out",
                                              (dir / "out" / "n_%d.png").string(), "--settings",
                                              (dir / "look.settings").string(), "--print"});
    ASSERT_EQ(0, written.status) << written.err;
    const fs::path copy = dir / "out" / "epihost-farm" / "n.settings";
    EXPECT_EQ(ReadFile(dir / "look.settings"), ReadFile(copy));
    // Option and value are quoted separately, and the value is the copy, not the file named on the
    // command line.
    EXPECT_NE(std::string::npos, written.out.find("'--settings' '" + copy.string() + "'")) << written.out;
    // The leading slash is enough to show that the bundle path was made absolute.
    EXPECT_NE(std::string::npos, written.out.find("'--bundle' '/")) << written.out;
    // With chunks of one frame, task 1 renders frame 1 and must leave frame 0 to task 0.
    EXPECT_EQ(0, RunTask(dir / "out" / "epihost-farm" / "n.sbatch", 1).status);
    EXPECT_TRUE(fs::exists(dir / "out" / "n_1.png"));
    EXPECT_FALSE(fs::exists(dir / "out" / "n_0.png"));
}

// Mistakes in the command line end with status 2, an input file that cannot be read with 4, and in
// either case before a script is written.
TEST(FarmSlurmScript, RefusesWhatTheNodesWouldFailOn)
{
    ScratchDir dir;
    const std::string out = (dir / "f_%d.png").string();
    // The 32-bit case uses 2147483648, one more than the largest signed 32-bit number. A --jobs
    // option is refused because the count comes from the CPUs Slurm grants the task.
    const struct {
        const char* why;
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {"misspelt render option", {"--frames", "0-3", "--chunk", "2", "--out", out, "--widht", "3"}, 2},
        {"jobs are the task's CPUs", {"--frames", "0-3", "--chunk", "2", "--out", out, "--jobs", "3"}, 2},
        {"no frame number", {"--frames", "0-3", "--chunk", "2", "--out", (dir / "f.png").string()}, 2},
        {"reversed range", {"--frames", "5-3", "--chunk", "2", "--out", out}, 2},
        {"frame beyond 32 bits", {"--frames", "0-2147483648", "--chunk", "2", "--out", out}, 2},
        {"zero chunk", {"--frames", "0-3", "--chunk", "0", "--out", out}, 2},
        {"line break in a directive", {"--frames", "0-3", "--chunk", "2", "--out", out, "--partition", "a\nb"}, 2},
        {"missing settings file", {"--frames", "0-3", "--chunk", "2", "--out", out, "--settings", "/nonexistent"}, 4},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"farm", "slurm"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramResult r = RunEpihost(args);
        EXPECT_EQ(c.status, r.status) << c.why << ": " << r.err;
        // The cases share one directory, so a script left by an earlier case would also fail the
        // later ones.
        EXPECT_FALSE(fs::exists(dir / "epihost-farm" / "f.sbatch")) << c.why;
    }
}

}  // namespace

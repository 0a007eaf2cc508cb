// What `farm status` makes of the scheduler's answers, from accounting
// (sacct) and from the controller (scontrol), including pending ranges.
#include <gtest/gtest.h>

#include "FarmCommand.h"

using namespace epihost::cli;

namespace {

// Feeds canned scheduler output to the two parsers, then hand-made task states to the report. Both
// parsers return one entry per task and pass the job name out through a pointer. That name matters
// because ParseFarmJobName recovers from it the frames and chunk size the report counts with.
TEST(FarmStatus, ReadsTasksFromSacctAndScontrol)
{
    std::string name;
    const std::vector<FarmTaskState> sacct = ParseSacct(
        "41_0|n_frames0-23_chunk5|COMPLETED|0:0\n"
        "41_1|n_frames0-23_chunk5|FAILED|1:0\n"
        "41_2|n_frames0-23_chunk5|CANCELLED by 0|0:15\n"
        "41_[3-4%2]|n_frames0-23_chunk5|PENDING|0:0\n",
        &name);
    EXPECT_EQ("n_frames0-23_chunk5", name);
    // Four lines give five tasks: [3-4%2] expands to 3 and 4, and the %2 is dropped.
    ASSERT_EQ(5u, sacct.size());
    EXPECT_EQ(2, sacct[2].task);
    // Cut after the first word.
    EXPECT_EQ("CANCELLED", sacct[2].state);
    EXPECT_EQ(4, sacct[4].task);
    EXPECT_EQ("PENDING", sacct[4].state);

    // Otherwise the name from sacct would satisfy the check below.
    name.clear();
    const std::vector<FarmTaskState> scontrol = ParseScontrol(
        "JobId=44 ArrayJobId=41 ArrayTaskId=2 JobName=n_frames0-23_chunk5 JobState=RUNNING ExitCode=0:0\n"
        "JobId=41 ArrayJobId=41 ArrayTaskId=3,5-6 JobName=n_frames0-23_chunk5 JobState=PENDING ExitCode=0:0\n",
        &name);
    EXPECT_EQ("n_frames0-23_chunk5", name);
    ASSERT_EQ(4u, scontrol.size());
    // Task 2, then 3,5-6 expanded to 3, 5 and 6.
    EXPECT_EQ(6, scontrol[3].task);
}

TEST(FarmStatus, CountsTasksAndFramesByStateWithTheLastChunkShort)
{
    FarmJobFrames frames;
    ASSERT_TRUE(ParseFarmJobName("shot_a_frames0-23_chunk5", &frames));
    // 24 frames by fives: four full chunks and one of four.
    EXPECT_EQ(5, frames.Tasks());
    // The report below still uses frames, so a refused name must leave the earlier result intact.
    EXPECT_FALSE(ParseFarmJobName("render.sh", &frames));

    const std::string report = FarmStatusReport(
        "41", frames, {{0, "COMPLETED", "0:0"}, {1, "COMPLETED", "0:0"}, {2, "RUNNING", "0:0"}, {4, "FAILED", "1:0"}});
    EXPECT_NE(std::string::npos, report.find("done: 2 tasks, 10 frames\n")) << report;
    EXPECT_NE(std::string::npos, report.find("running: 1 tasks, 5 frames\n")) << report;
    // Task 4 holds frames 20 to 23 only.
    EXPECT_NE(std::string::npos, report.find("failed: 1 tasks, 4 frames\n")) << report;
    EXPECT_NE(std::string::npos, report.find("task 4 (frames 20-23): FAILED, exit 1:0; re-run it with: sbatch --array=4"))
        << report;
    // Task 3 was left out of the states above.
    EXPECT_NE(std::string::npos, report.find("unknown: 1 tasks, 5 frames\n")) << report;
}

}  // namespace

// epihost farm: sequences rendered as array jobs of a cluster scheduler.
// `farm slurm` writes (and submits) a Slurm job-array script in which each
// task renders one chunk of frames with `epihost render`; `farm status`
// summarises what the scheduler knows of such a job.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace epihost::cli {

struct FarmSlurmOptions {
    std::string frames;  // A-B, required
    int chunk = 0;       // frames per task, required
    std::string out;     // output pattern with a frame number, required
    std::string bundle, settingsFile, background;
    std::string partition, time, name;
    int cpusPerTask = 1;
    bool submit = false, print = false;
    std::vector<std::string> renderArgs;  // the other render options, passed on as they are
};

// One task of an array job as the scheduler reports it.
struct FarmTaskState {
    int task = 0;
    std::string state;  // COMPLETED, RUNNING, PENDING, FAILED, ...
    std::string exitCode;
};

// The frames of a farm job, from the job name the script gives it.
struct FarmJobFrames {
    long long first = 0, last = 0, chunk = 1;
    long long Tasks() const { return (last - first) / chunk + 1; }
};

// What `farm slurm` writes: the task's frame range is computed in the script
// from SLURM_ARRAY_TASK_ID, every path is absolute and every argument quoted.
std::string SlurmScript(const FarmSlurmOptions& options, const std::string& epihost,
                        const std::vector<std::string>& renderArgs, long long first, long long last,
                        const std::string& jobName, const std::string& logDir);

// "NAME_framesA-B_chunkN" back to its numbers; false for any other name.
bool ParseFarmJobName(const std::string& name, FarmJobFrames* out);

// Task states from `sacct -X -n -P -o JobID,JobName,State,ExitCode` output or
// from `scontrol show job -o` output (one job record a line); the job name
// is stored into *jobName when found.
std::vector<FarmTaskState> ParseSacct(const std::string& text, std::string* jobName);
std::vector<FarmTaskState> ParseScontrol(const std::string& text, std::string* jobName);

// The summary `farm status` prints.
std::string FarmStatusReport(const std::string& jobId, const FarmJobFrames& frames,
                             const std::vector<FarmTaskState>& tasks);

// The `farm` subcommands, registered on the program's command line.
class FarmCommand {
public:
    explicit FarmCommand(CLI::App& app);
    bool Chosen() const;
    // render: the program's render subcommand, used to check the render options
    // before anything is written.
    int Run(CLI::App* render);

private:
    CLI::App* m_farm = nullptr;
    CLI::App* m_slurm = nullptr;
    CLI::App* m_status = nullptr;
    FarmSlurmOptions m_options;
    std::string m_jobId;
};

int RunFarmSlurm(const FarmSlurmOptions& options);
int RunFarmStatus(const std::string& jobId);

}  // namespace epihost::cli

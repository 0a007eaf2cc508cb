/*
 * Turns a frame range into a Slurm job array and later reports how that job is doing. FarmCommand
 * fills the options from the command line, checks the render options and calls RunFarmSlurm, which
 * validates the request, copies the inputs beside the output, writes the script and may submit it.
 * No record of a job is kept for the status command: the range and chunk size travel in the job
 * name, and RunFarmStatus parses them back from what the scheduler prints. Slurm's tools are run
 * as child processes with their output captured.
 */
#include "FarmCommand.h"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "ExitCodes.h"
#include "OptionChecks.h"
#include "OutputPattern.h"
#include "PluginHost.h"
#include "SettingsSupport.h"
#include "TempFile.h"

// Handed to posix_spawnp so that the scheduler's tools run with this program's environment.
extern char** environ;

namespace fs = std::filesystem;

namespace epihost::cli {

namespace {

// One word for a POSIX shell: single quotes keep everything literal, a quote
// itself is closed, escaped and reopened.
std::string ShellQuote(const std::string& word)
{
    // For example, it's becomes 'it'\''s', which the shell joins into one word again.
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += "'";
    return quoted;
}

// Scheduler directives are read by sbatch, not by a shell: a line break would
// start a directive of its own, so values with control characters or double
// quotes are refused.
std::string DirectiveValue(const std::string& option, const std::string& value)
{
    // Read as unsigned, since with a signed char the bytes of UTF-8 text would be negative and
    // count as control characters.
    for (unsigned char c : value) {
        if (c < 0x20 || c == 0x7F || c == '"')
            throw CliError(kExitUsage, option + ": control characters and double quotes cannot go into a Slurm directive");
    }
    return value.find(' ') == std::string::npos ? value : "\"" + value + "\"";
}

bool IsColourBackground(const std::string& backgroundArg)
{
    // What is not recognised here is taken for a file by RunFarmSlurm, so a new colour word has to
    // be added to this list.
    return backgroundArg == "black" || backgroundArg == "white" || backgroundArg == "transparent" || (!backgroundArg.empty() && backgroundArg[0] == '#');
}

// A name for the job and its files, from the output pattern: "n_%04d.png" -> "n".
std::string DefaultName(const std::string& pattern)
{
    // "shots/my shot-%04d.exr" goes through "my shot-%04d.exr", "my shot-.exr", "my shot-" and
    // "my_shot-" to "my_shot".
    std::string stem = fs::path(pattern).filename().string();
    stem = std::regex_replace(stem, std::regex("%[0-9]*d"), "");
    stem = fs::path(stem).stem().string();
    for (char& c : stem) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
            c = '_';
    }
    while (!stem.empty() && (stem.back() == '_' || stem.back() == '-'))
        stem.pop_back();
    // A pattern such as "%04d" leaves nothing, and the job still needs a name.
    return stem.empty() ? "epihost" : stem;
}

fs::path CopyBeside(const fs::path& file, const fs::path& dir, const std::string& name)
{
    const fs::path target = dir / name;
    std::error_code ec;
    // A file that already is the target must not be copied onto itself. The error code form keeps
    // a target that does not exist yet from throwing; the copy then goes ahead.
    if (fs::equivalent(file, target, ec))
        return target;
    fs::copy_file(file, target, fs::copy_options::overwrite_existing, ec);
    if (ec)
        throw CliError(kExitFailure, "cannot copy " + file.string() + " to " + target.string() + ": " + ec.message());
    return target;
}

void WriteFileAtomically(const fs::path& path, const std::string& text)
{
    TempFile file(path);
    // A short write throws before Commit, so an incomplete script does not take the place of an
    // earlier one.
    if (std::fwrite(text.data(), 1, text.size(), file.File()) != text.size())
        throw CliError(kExitFailure, "cannot write " + path.string());
    file.Commit();
}

struct Captured {
    // Stays -1 when the program could not be started; otherwise it is the exit code, or 128 plus
    // the number of the signal that ended it.
    int status = -1;
    std::string out, err;
};

// Runs a program (no shell) and collects both of its streams.
Captured RunCaptured(const std::vector<std::string>& args)
{
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0)
        throw CliError(kExitFailure, "cannot run " + args[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output and error become the write ends of the pipes; it has no use for
    // the read ends, which are closed in it.
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    std::vector<char*> argv;
    // The pointers lead into args, which must stay unchanged until the spawn call returns.
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its write ends, or the reads below would never see end of file and
    // the loop would not finish.
    close(outPipe[1]);
    close(errPipe[1]);
    Captured result;
    // No child exists here, so there is nothing to wait for; the read ends are closed and the
    // status stays at its default.
    if (spawned != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        result.err = args[0] + ": not found";
        return result;
    }
    // Both streams are watched together: reading one to its end first could leave the child
    // blocked on a full pipe for the other.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            // A stream that ends without further data may report just a hang-up, so that also
            // leads to a read, which then returns 0.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, size_t(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                // poll ignores negative descriptors, so the finished stream drops out while the
                // other goes on.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program killed by signal 9 gives 137, as in a shell.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// "3", "3-5", "1,4-6%2" -> the task numbers.
std::vector<int> ExpandTaskList(std::string list)
{
    // The part from the percent sign on limits how many tasks run at once and names no task:
    // "1,4-6%2" becomes "1,4-6", hence 1, 4, 5 and 6.
    list = list.substr(0, list.find('%'));
    std::vector<int> tasks;
    std::stringstream parts(list);
    std::string part;
    while (std::getline(parts, part, ',')) {
        const size_t dash = part.find('-');
        int a = 0, b = 0;
        const std::string first = part.substr(0, dash);
        const std::string last = dash == std::string::npos ? first : part.substr(dash + 1);
        // A part without usable numbers, one that runs backwards or one that spans more than
        // 1000000 is skipped while the others still count; the bound keeps a single entry from
        // filling memory.
        if (std::from_chars(first.data(), first.data() + first.size(), a).ec != std::errc() ||
            std::from_chars(last.data(), last.data() + last.size(), b).ec != std::errc() || b < a || b - a > 1000000)
            continue;
        for (int t = a; t <= b; ++t)
            tasks.push_back(t);
    }
    return tasks;
}

// The values index the sums and names in FarmStatusReport, where 4 stands for unknown, so order
// and count must change together.
enum class Bucket { Done, Running, Pending, Failed };

Bucket BucketOf(const std::string& state)
{
    if (state == "COMPLETED")
        return Bucket::Done;
    if (state == "RUNNING" || state == "COMPLETING" || state == "CONFIGURING" || state == "STAGE_OUT")
        return Bucket::Running;
    if (state == "PENDING" || state == "REQUEUED" || state == "REQUEUE_HOLD" || state == "REQUEUE_FED" ||
        state == "SUSPENDED" || state == "RESIZING")
        return Bucket::Pending;
    // Whatever is not listed above counts as failed, for example CANCELLED or TIMEOUT, so a state
    // new to this list shows up among the failures.
    return Bucket::Failed;
}

}  // namespace

// Builds the text and touches no file. The chunk must be at least 1 and last not below first. The
// job name goes in unquoted, so the caller has to restrict its characters as RunFarmSlurm does.
std::string SlurmScript(const FarmSlurmOptions& options, const std::string& epihost,
                        const std::vector<std::string>& renderArgs, long long first, long long last,
                        const std::string& jobName, const std::string& logDir)
{
    const long long chunk = options.chunk;
    // Rounds up: frames 1 to 100 by 30 give 99 / 30 + 1 = 4 tasks, array 0-3. Task 3 starts at 91
    // and would end at 120, which the script cuts to 100.
    const long long tasks = (last - first) / chunk + 1;
    std::ostringstream s;
    s << "#!/bin/bash\n"
      << "# Written by epihost farm slurm: frames " << first << "-" << last << ", " << chunk << " a task, "
      << tasks << " tasks.\n"
      << "# Re-run one task with: sbatch --array=TASK " << "this-script\n"
      << "#SBATCH --job-name=" << jobName << "\n"
      << "#SBATCH --array=0-" << tasks - 1 << "\n"
      << "#SBATCH --cpus-per-task=" << options.cpusPerTask << "\n"
      << "#SBATCH --output=" << DirectiveValue("--out", logDir + "/%A_%a.log") << "\n";
    if (!options.partition.empty())
        s << "#SBATCH --partition=" << DirectiveValue("--partition", options.partition) << "\n";
    if (!options.time.empty())
        s << "#SBATCH --time=" << DirectiveValue("--time", options.time) << "\n";
    // sbatch stops looking for directives at the first command, so the optional ones have to come
    // before this line. The frame numbers are worked out on the node from the task ID, and exec
    // makes the render the task's own process, so its exit status is the task's.
    s << "set -euo pipefail\n"
      << "first=$((" << first << " + SLURM_ARRAY_TASK_ID * " << chunk << "))\n"
      << "last=$((first + " << chunk - 1 << "))\n"
      << "if [ \"$last\" -gt " << last << " ]; then last=" << last << "; fi\n"
      << "exec " << ShellQuote(epihost) << " render --progress never --jobs \"${SLURM_CPUS_PER_TASK:-1}\""
      << " --frames \"$first-$last\"";
    for (const std::string& arg : renderArgs)
        s << " " << ShellQuote(arg);
    s << "\n";
    return s.str();
}

bool ParseFarmJobName(const std::string& name, FarmJobFrames* out)
{
    // Tied to the end of the name, so a user's own name may contain similar text:
    // "a_frames1-9_frames1-100_chunk10" gives 1, 100 and 10.
    static const std::regex pattern(R"(_frames([0-9]+)-([0-9]+)_chunk([0-9]+)$)");
    std::smatch m;
    if (!std::regex_search(name, m, pattern))
        return false;
    // Digits too many for a long long make stoll throw; such a name counts as not ours.
    try {
        out->first = std::stoll(m[1]);
        out->last = std::stoll(m[2]);
        out->chunk = std::stoll(m[3]);
    } catch (const std::exception&) {
        return false;
    }
    // The report needs a positive chunk and an ordered range. The fields are already filled in
    // when this returns false, so the caller must not use them then.
    return out->chunk > 0 && out->last >= out->first;
}

// Expects the columns in the order RunFarmStatus asks for: job ID, name, state, exit code.
std::vector<FarmTaskState> ParseSacct(const std::string& text, std::string* jobName)
{
    std::vector<FarmTaskState> tasks;
    std::stringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::stringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, '|'))
            fields.push_back(cell);
        if (fields.size() < 4)
            continue;
        // Array tasks look like "123_4", or "123_[4-6%2]" for tasks still listed together; the
        // latter yields 4, 5 and 6 with the same state. An ID without an underscore is no array
        // task and is skipped.
        const size_t underscore = fields[0].find('_');
        if (underscore == std::string::npos)
            continue;
        std::string list = fields[0].substr(underscore + 1);
        list.erase(std::remove(list.begin(), list.end(), '['), list.end());
        list.erase(std::remove(list.begin(), list.end(), ']'), list.end());
        // The first usable line supplies the name; one the caller already has is kept.
        if (jobName && jobName->empty())
            *jobName = fields[1];
        const std::string state = fields[2].substr(0, fields[2].find(' '));  // "CANCELLED by 0"
        for (int task : ExpandTaskList(list))
            tasks.push_back({task, state, fields[3]});
    }
    return tasks;
}

std::vector<FarmTaskState> ParseScontrol(const std::string& text, std::string* jobName)
{
    std::vector<FarmTaskState> tasks;
    std::stringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::map<std::string, std::string> fields;
        std::stringstream words(line);
        std::string word;
        while (words >> word) {
            const size_t eq = word.find('=');
            // Splits at the first equals sign, so a value may contain more of them, and the first
            // occurrence of a key wins.
            if (eq != std::string::npos && !fields.count(word.substr(0, eq)))
                fields[word.substr(0, eq)] = word.substr(eq + 1);
        }
        if (!fields.count("ArrayTaskId") || !fields.count("JobState"))
            continue;
        if (jobName && jobName->empty())
            *jobName = fields["JobName"];
        // A missing ExitCode simply becomes an empty string here, as indexing the map creates the
        // entry.
        for (int task : ExpandTaskList(fields["ArrayTaskId"]))
            tasks.push_back({task, fields["JobState"], fields["ExitCode"]});
    }
    return tasks;
}

std::string FarmStatusReport(const std::string& jobId, const FarmJobFrames& frames,
                             const std::vector<FarmTaskState>& tasks)
{
    const long long taskCount = frames.Tasks();
    auto framesOf = [&](long long task) {
        // Frames 10 to 24 in chunks of 10: task 1 starts at 20 and would end at 29, so it is cut
        // to 24 and counts 5 frames.
        const long long a = frames.first + task * frames.chunk;
        return std::pair(a, std::min(frames.last, a + frames.chunk - 1));
    };
    // Holds pointers into tasks, which outlives it. When a task is listed twice the later entry
    // wins, and numbers outside the job are left out so that the sums match its range.
    std::map<long long, const FarmTaskState*> byTask;
    for (const FarmTaskState& t : tasks) {
        if (t.task >= 0 && t.task < taskCount)
            byTask[t.task] = &t;
    }
    struct Sum {
        long long tasks = 0, frames = 0;
    } sums[5];  // done, running, pending, failed, unknown
    // Collected on the side, so the failed tasks are printed after the totals although both come
    // from one pass.
    std::ostringstream failed;
    for (long long task = 0; task < taskCount; ++task) {
        const auto [a, b] = framesOf(task);
        const auto found = byTask.find(task);
        const int bucket = found == byTask.end() ? 4 : int(BucketOf(found->second->state));
        sums[bucket].tasks++;
        sums[bucket].frames += b - a + 1;
        if (bucket == int(Bucket::Failed))
            failed << "  task " << task << " (frames " << a << "-" << b << "): " << found->second->state << ", exit "
                   << found->second->exitCode << "; re-run it with: sbatch --array=" << task << " SCRIPT\n";
    }
    std::ostringstream s;
    s << "job " << jobId << ": frames " << frames.first << "-" << frames.last << " in " << taskCount << " tasks of "
      << frames.chunk << "\n";
    const char* names[5] = {"done", "running", "pending", "failed", "unknown"};
    for (int i = 0; i < 5; ++i) {
        // The four known groups are printed even at zero; the unknown one just when it has tasks.
        if (i == 4 && sums[i].tasks == 0)
            continue;
        s << names[i] << ": " << sums[i].tasks << " tasks, " << sums[i].frames << " frames\n";
    }
    s << failed.str();
    if (sums[4].tasks > 0)
        s << "  (unknown: the scheduler no longer reports these tasks)\n";
    return s.str();
}

// Range, chunk, passed-on options, pattern and name are checked before anything is created, so a
// mistake there leaves no files behind.
int RunFarmSlurm(const FarmSlurmOptions& o)
{
    const FrameRange frames = ParseFrameRange(o.frames);
    const long long first = frames.first, last = frames.last;
    if (o.chunk < 1)
        throw CliError(kExitUsage, "--chunk must be 1 or more");
    for (const std::string& arg : o.renderArgs) {
        // Catches both spellings, "--jobs 4" as separate words and "--jobs=4" as one.
        if (arg == "--jobs" || arg.rfind("--jobs=", 0) == 0 || arg == "--frames" || arg.rfind("--frames=", 0) == 0)
            throw CliError(kExitUsage, arg + ": farm sets the frames and workers of each task itself");
    }
    OutputPattern pattern(o.out);
    if (last > first && !pattern.HasFrameNumber())
        throw CliError(kExitUsage, "--out " + o.out + ": several frames need a frame number in the path, e.g. noise_%04d.png");

    // Every node must find the same files: everything by absolute path, and
    // the inputs copied beside the frames, where the cluster writes anyway.
    const fs::path out = fs::absolute(o.out).lexically_normal();
    const fs::path outDir = out.parent_path();
    // The name also forms the file names of the script and the copied inputs. Another run with the
    // same name and output directory overwrites them, including those that tasks still waiting
    // will read.
    const std::string name = o.name.empty() ? DefaultName(o.out) : o.name;
    if (name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-") != std::string::npos)
        throw CliError(kExitUsage, "--name " + name + ": letters, digits, _ and - only");
    const fs::path farmDir = outDir / "epihost-farm";
    std::error_code ec;
    fs::create_directories(farmDir / "logs", ec);
    if (ec)
        throw CliError(kExitFailure, "cannot create " + (farmDir / "logs").string() + ": " + ec.message());

    const fs::path bundle = fs::weakly_canonical(o.bundle.empty() ? DefaultBundlePath() : fs::path(o.bundle), ec);
    if (ec || !fs::exists(bundle / "Contents" / "Info.json"))
        throw CliError(kExitBundle, "no plug-in bundle at " + bundle.string());
    std::error_code exeError;
    // The path of the running program as Linux reports it goes into the script, so the nodes must
    // be able to reach it there.
    const fs::path epihost = fs::read_symlink("/proc/self/exe", exeError);
    if (exeError)
        throw CliError(kExitFailure, "cannot find this program's own path");

    std::vector<std::string> args = {"--bundle", bundle.string()};
    if (!o.settingsFile.empty()) {
        ReadSettingsFile(o.settingsFile);  // a broken file fails here, not on every node
        args.insert(args.end(), {"--settings", CopyBeside(o.settingsFile, farmDir, name + ".settings").string()});
    }
    if (!o.background.empty()) {
        std::string background = o.background;
        if (!IsColourBackground(background)) {
            if (!fs::is_regular_file(background))
                throw CliError(kExitInput, "--background " + background + ": no such file");
            background = CopyBeside(background, farmDir, name + ".background" + fs::path(background).extension().string())
                             .string();
        }
        args.insert(args.end(), {"--background", background});
    }
    args.insert(args.end(), o.renderArgs.begin(), o.renderArgs.end());
    args.insert(args.end(), {"--out", out.string()});

    // ParseFarmJobName depends on this exact ending; change both together, or status will no
    // longer recognise the jobs.
    const std::string jobName =
        name + "_frames" + std::to_string(first) + "-" + std::to_string(last) + "_chunk" + std::to_string(o.chunk);
    const std::string script = SlurmScript(o, epihost.string(), args, first, last, jobName, (farmDir / "logs").string());
    const fs::path scriptPath = farmDir / (name + ".sbatch");
    WriteFileAtomically(scriptPath, script);
    // An error is ignored here: sbatch reads the script and does not need the execute permission.
    fs::permissions(scriptPath, fs::perms::owner_exec | fs::perms::group_exec, fs::perm_options::add, ec);

    const long long tasks = (last - first) / o.chunk + 1;
    if (o.print)
        std::fputs(script.c_str(), stdout);
    if (!o.submit) {
        // With --print standard output carries the script, so this message moves to standard error
        // to keep it out of a redirected file.
        std::fprintf(o.print ? stderr : stdout, "wrote %s (%lld tasks); submit it with: sbatch %s\n",
                     scriptPath.c_str(), tasks, ShellQuote(scriptPath.string()).c_str());
        return kExitOk;
    }
    const Captured sbatch = RunCaptured({"sbatch", "--parsable", scriptPath.string()});
    if (sbatch.status != 0)
        throw CliError(kExitFailure, "sbatch failed: " + (sbatch.err.empty() ? sbatch.out : sbatch.err));
    // The parsable form may append the cluster after a semicolon: "123;alpha" gives "123".
    const std::string jobId = sbatch.out.substr(0, sbatch.out.find_first_of(";\n"));
    // The ID goes to standard output and the explanation to standard error, so a caller can
    // capture the one without the other.
    std::printf("%s\n", jobId.c_str());
    std::fprintf(stderr,
                 "submitted job %s: frames %lld-%lld in %lld tasks (script %s)\n"
                 "  progress: epihost farm status %s\n  re-run task i: sbatch --array=i %s\n",
                 jobId.c_str(), first, last, tasks, scriptPath.c_str(), jobId.c_str(), scriptPath.c_str());
    return kExitOk;
}

int RunFarmStatus(const std::string& jobId)
{
    // Digits alone also means the argument cannot be taken for an option by the tools below.
    if (jobId.empty() || jobId.find_first_not_of("0123456789") != std::string::npos)
        throw CliError(kExitUsage, "farm status: the job ID is a number");
    std::string jobName;
    std::vector<FarmTaskState> tasks;
    // Accounting knows finished jobs for good; without it, the controller
    // still remembers them for a while.
    const Captured sacct = RunCaptured({"sacct", "-j", jobId, "-X", "-n", "-P", "-o", "JobID,JobName,State,ExitCode"});
    if (sacct.status == 0)
        tasks = ParseSacct(sacct.out, &jobName);
    // Covers both a failed sacct and one that ran but listed no array task of this job.
    if (tasks.empty()) {
        const Captured scontrol = RunCaptured({"scontrol", "show", "job", "-o", jobId});
        if (scontrol.status != 0)
            throw CliError(kExitFailure, "neither sacct nor scontrol knows job " + jobId + ": " +
                                             (scontrol.err.empty() ? sacct.err : scontrol.err));
        tasks = ParseScontrol(scontrol.out, &jobName);
    }
    FarmJobFrames frames;
    // The name must have come from one of the two parsers; if neither found a task it is still
    // empty and the job is refused here.
    if (!ParseFarmJobName(jobName, &frames))
        throw CliError(kExitUsage, "job " + jobId + " (" + jobName + ") was not submitted by epihost farm");
    std::fputs(FarmStatusReport(jobId, frames, tasks).c_str(), stdout);
    return kExitOk;
}

FarmCommand::FarmCommand(CLI::App& app)
{
    m_farm = app.add_subcommand("farm", "Render a sequence as array jobs of a cluster scheduler");
    m_farm->require_subcommand(1);
    m_slurm = m_farm->add_subcommand(
        "slurm",
        "Write a Slurm job-array script (and submit it) in which task i renders frames A+i*N to A+i*N+N-1 with "
        "'epihost render'; every other option is a render option, passed on as it is");
    // Options not declared here are collected instead of refused; Run picks them up as the render
    // options.
    m_slurm->allow_extras();
    // The parser keeps references to the members it fills, so this object must stay where it is
    // until parsing is over.
    m_slurm->add_option("--frames", m_options.frames, "Frames A to B inclusive")->type_name("A-B")->required();
    m_slurm->add_option("--chunk", m_options.chunk, "Frames per task")
        ->check(kDecimal)
        ->check(CLI::PositiveNumber)
        ->required();
    m_slurm->add_option("--out", m_options.out, "Output pattern with a frame number, e.g. shots/n_%04d.png")
        ->type_name("PATTERN")
        ->required();
    m_slurm->add_option("--bundle", m_options.bundle, "Plug-in bundle directory the nodes load")->type_name("DIR");
    m_slurm->add_option("--settings", m_options.settingsFile, "Settings file, copied beside the output")
        ->type_name("FILE");
    m_slurm->add_option("--background", m_options.background, "As for render; a file is copied beside the output")
        ->type_name("BACKGROUND");
    m_slurm->add_option("--partition", m_options.partition, "Slurm partition")->type_name("P");
    m_slurm->add_option("--time", m_options.time, "Slurm time limit of a task")->type_name("T");
    m_slurm->add_option("--cpus-per-task", m_options.cpusPerTask, "CPUs of a task; its render uses them all")
        ->check(kDecimal)
        ->check(CLI::Range(1, 4096))
        ->capture_default_str();
    m_slurm->add_option("--name", m_options.name, "Name of the job and its files (default: from --out)");
    m_slurm->add_flag("--submit", m_options.submit, "Submit the script with sbatch and print the job ID");
    m_slurm->add_flag("--print", m_options.print, "Print the script on standard output");
    m_status = m_farm->add_subcommand("status", "Summarise a farm job: done, running, pending and failed frames");
    m_status->add_option("JOBID", m_jobId, "The job ID that 'farm slurm --submit' printed")->required();
}

bool FarmCommand::Chosen() const { return m_farm->parsed(); }

int FarmCommand::Run(CLI::App* render)
{
    // Exactly one of the two subcommands is required, so what is not status is slurm.
    if (m_status->parsed())
        return RunFarmStatus(m_jobId);
    m_options.renderArgs = m_slurm->remaining();
    if (render) {
        // The nodes would all fail on a bad render option: find it here.
        std::vector<std::string> check = m_options.renderArgs;
        // farm takes --out for itself, so it is missing from the collected options and is added
        // for this check.
        check.insert(check.end(), {"--out", m_options.out});
        // The parser takes a vector of arguments last one first.
        std::reverse(check.begin(), check.end());
        try {
            render->parse(check);
        } catch (const CLI::ParseError& e) {
            throw CliError(kExitUsage, std::string("render option: ") + e.what());
        }
    }
    return RunFarmSlurm(m_options);
}

}  // namespace epihost::cli

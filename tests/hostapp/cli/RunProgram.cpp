/*
 * Starts child processes for the tests with posix_spawn and turns their end into one status
 * number. RunProgram blocks and collects both output streams through pipes, while RunningProgram
 * keeps the child alive so that a test can watch stderr, send a signal and wait. RunProgramToFiles
 * sends output straight to files and measures memory. ScratchDir and the small file helpers give
 * tests a private place for their files.
 */
#include "RunProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace {

// The pointers refer to the strings in args, which must outlive the result and stay unchanged. The
// closing null marks the end of the list for posix_spawn.
std::vector<char*> Argv(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

std::vector<std::string> MergedEnv(const std::vector<std::string>& extra)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// The child reads an empty stdin and gets the two descriptors as 1 and 2. The copies made by dup2
// lose the close-on-exec flag, so the originals close themselves at exec. The program is args[0]
// as a path, without a PATH search, and the caller must reap the returned pid.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int outFd, int errFd)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    // Needs a name of its own because envp points into its strings; a temporary would be gone
    // before the spawn.
    const std::vector<std::string> fullEnv = MergedEnv(env);
    std::vector<char*> argv = Argv(args), envp = Argv(fullEnv);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("cannot start " + args[0]);
    return pid;
}

// Exit code 2 gives 2 and death by SIGKILL gives 128 + 9 = 137.
int DecodeStatus(int raw)
{
    if (WIFEXITED(raw))
        return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw))
        return 128 + WTERMSIG(raw);
    return -1;
}

}  // namespace

// Reads both pipes in one loop. Draining one to its end first could hang, because the child would
// block once the other pipe was full.
ProgramResult RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    const pid_t pid = Spawn(args, env, out[1], err[1]);
    // The parent must drop its write ends, or the reads would never see end of file and the loop
    // would not finish.
    close(out[1]);
    close(err[1]);
    ProgramResult result;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        poll(fds, 2, -1);
        for (int i = 0; i < 2; ++i) {
            // A closed stream has fd -1, which poll ignores. POLLHUP has to count too, since a
            // child that closes a stream without leaving data may raise nothing else.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, size_t(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int raw = 0;
    waitpid(pid, &raw, 0);
    result.status = DecodeStatus(raw);
    return result;
}

ProgramResult RunEpihost(const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    std::vector<std::string> full{EPIHOST_EXE};
    full.insert(full.end(), args.begin(), args.end());
    return RunProgram(full, env);
}

// Only stderr is piped. Stdout goes to /dev/null, so the child cannot block on output that nobody
// reads.
RunningProgram::RunningProgram(const std::vector<std::string>& args)
{
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    const int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    m_pid = Spawn(args, {}, devnull, err[1]);
    close(devnull);
    close(err[1]);
    m_errFd = err[0];
}

// m_pid is still positive only if Wait has not reaped the child. Killing and then reaping it
// leaves neither a running process nor a zombie.
RunningProgram::~RunningProgram()
{
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_errFd >= 0)
        close(m_errFd);
}

// Searches the text gathered so far before reading more, so a match that arrived earlier or was
// split over two reads is found. End of file returns false without using up the timeout.
bool RunningProgram::WaitForStderr(const std::string& text, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (m_err.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd fd{m_errFd, POLLIN, 0};
        if (poll(&fd, 1, int(left.count())) <= 0)
            continue;
        char buf[4096];
        const ssize_t n = read(m_errFd, buf, sizeof buf);
        if (n <= 0)
            return false;
        m_err.append(buf, size_t(n));
    }
    return true;
}

// Before Wait has seen the exit, this takes just what is ready. Afterwards it allows up to a
// second for remaining bytes and normally stops at end of file.
const std::string& RunningProgram::Stderr()
{
    for (;;) {
        pollfd fd{m_errFd, POLLIN, 0};
        if (poll(&fd, 1, m_pid > 0 ? 0 : 1000) <= 0)
            break;
        char buf[4096];
        const ssize_t n = read(m_errFd, buf, sizeof buf);
        if (n <= 0)
            break;
        m_err.append(buf, size_t(n));
    }
    return m_err;
}

// Valid until Wait returns true, which resets m_pid to -1.
void RunningProgram::Signal(int sig)
{
    kill(m_pid, sig);
}

// Checks every 5 ms, and at least once even with a zero timeout. On a timeout *status is left
// untouched.
bool RunningProgram::Wait(std::chrono::milliseconds timeout, int* status)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int raw = 0;
        const pid_t done = waitpid(m_pid, &raw, WNOHANG);
        if (done == m_pid) {
            // Marks the child as reaped, so the destructor cannot signal a process that got the
            // same id later.
            m_pid = -1;
            *status = DecodeStatus(raw);
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

ScratchDir::ScratchDir()
{
    // The pid separates test processes running at once, and the counter separates directories
    // within one process.
    static std::atomic<int> counter{0};
    m_path = std::filesystem::path(::testing::TempDir()) /
             ("epihost_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(m_path);
    std::filesystem::create_directories(m_path);
}

ScratchDir::~ScratchDir()
{
    // The error code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

// Lists one level, including directories, and sorts it because directory order is unspecified.
std::vector<std::string> ScratchDir::Files() const
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(m_path))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

int RunProgramToFiles(const std::vector<std::string>& args, const std::filesystem::path& out,
                      const std::filesystem::path& err, long* peakKb)
{
    std::vector<std::string> all = args;
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opened without O_CREAT, so out must already exist, whereas err is created or emptied.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + args[0]);
    struct rusage usage {};
    int raw = 0;
    if (wait4(pid, &raw, 0, &usage) != pid)
        throw std::runtime_error("cannot wait for " + args[0]);
    if (peakKb)
        *peakKb = usage.ru_maxrss;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

// Reads the list Linux keeps for the main thread. If the process is gone, the file cannot be
// opened and the result is empty.
std::vector<pid_t> ChildProcesses(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<pid_t> pids;
    for (pid_t p; in >> p;)
        pids.push_back(p);
    return pids;
}

// A file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& text)
{
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // program is started to read it.
    std::ofstream(path, std::ios::binary) << text;
}

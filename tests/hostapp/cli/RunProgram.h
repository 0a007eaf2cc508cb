// Runs epihost (or any program) and collects what it did.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

struct ProgramResult {
    int status = -1;  // exit status, or 128 + signal when killed
    std::string out, err;
};

ProgramResult RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& env = {});
ProgramResult RunEpihost(const std::vector<std::string>& args, const std::vector<std::string>& env = {});

// A running program whose stderr can be watched.
class RunningProgram {
public:
    explicit RunningProgram(const std::vector<std::string>& args);
    ~RunningProgram();
    // Reads stderr until it holds the text or the timeout passes.
    bool WaitForStderr(const std::string& text, std::chrono::milliseconds timeout);
    void Signal(int sig);
    pid_t Pid() const { return m_pid; }
    // What it wrote on stderr so far (all of it once Wait has seen it exit).
    const std::string& Stderr();
    // Waits for the exit; false when it did not come within the timeout.
    bool Wait(std::chrono::milliseconds timeout, int* status);

private:
    pid_t m_pid = -1;
    int m_errFd = -1;
    std::string m_err;
};

// Runs a program with its standard output on `out` (an existing file or
// device, opened for writing) and its standard error into the file `err`;
// the exit status (128 + signal when killed) and, when asked, the peak
// resident memory of that one process in KiB.
int RunProgramToFiles(const std::vector<std::string>& args, const std::filesystem::path& out,
                      const std::filesystem::path& err, long* peakKb = nullptr);

// The processes the one given has started and that still run.
std::vector<pid_t> ChildProcesses(pid_t pid);

// A fresh directory under the test temp dir, removed at the end.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }
    std::vector<std::string> Files() const;

private:
    std::filesystem::path m_path;
};

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& text);

// Forked worker processes, each with a command pipe from the parent and a
// report pipe back. Processes, not threads: the plug-in keeps unlocked
// process-wide state while it renders.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace epihost::cli {

// One message in either direction; what the fields mean depends on the kind.
struct WorkerMessage {
    uint32_t kind = 0;
    int32_t frame = 0, band = 0, slot = 0, value = 0;
    double t0 = 0, t1 = 0;
    double cpuMs = 0;  // processor time of the work reported
    std::string text;
};

// A worker's end of its two pipes.
class WorkerChannel {
public:
    WorkerChannel(int commandFd, int reportFd) : m_commandFd(commandFd), m_reportFd(reportFd) {}
    // False when the parent is gone.
    bool Send(const WorkerMessage& message);
    // Waits for the next command. False when the parent closed the pipe, or
    // when the worker was asked to stop while waiting.
    bool Receive(WorkerMessage& message);

private:
    int m_commandFd, m_reportFd;
};

class WorkerPool {
public:
    // The body runs in the worker and returns its exit status; an exception
    // from it ends the worker with status 1 after it reports the message.
    using Body = std::function<int(int index, WorkerChannel& channel)>;
    // Reported when the body throws, so that the parent can say why.
    static constexpr uint32_t kFailureKind = 0xFFFFFFFF;

    // Forks count workers. SIGINT and SIGTERM stay blocked in the parent
    // until the pool is gone, except while Next waits; that makes the wait
    // the one place a signal lands. Throws std::runtime_error when a pipe or
    // a process cannot be made (the workers made so far are ended).
    WorkerPool(int count, const Body& body);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int Count() const { return int(m_workers.size()); }
    int LiveCount() const;
    // Events already taken from the pipes and not yet handed out by Next.
    bool HasEvents() const { return !m_ready.empty(); }
    bool Alive(int worker) const { return m_workers[size_t(worker)].pid > 0; }
    pid_t Pid(int worker) const { return m_workers[size_t(worker)].pid; }

    // False when the worker no longer reads its commands.
    bool Send(int worker, const WorkerMessage& message);
    // The worker's next Receive, once it has read what was sent, says the
    // parent is done with it.
    void CloseCommands(int worker);
    void Signal(int worker, int sig);

    struct Event {
        enum class Type { Message, Exited } type = Type::Message;
        int worker = 0;
        WorkerMessage message;
        int status = 0;  // the raw wait status of an exit
    };
    // The next message or exit, in the order each worker produced them; a
    // worker's exit comes after all it sent. False when nothing came within
    // the timeout or a signal arrived.
    bool Next(Event& event, int timeoutMs);

private:
    struct Worker {
        pid_t pid = -1;
        int commandFd = -1;  // parent writes
        int reportFd = -1;   // parent reads
        std::string pending;  // report bytes not yet a whole message
    };
    void Spawn(int index, const Body& body);
    // Ends the workers still running and gives the parent its signals back.
    void Shutdown();
    bool TakeMessage(Worker& w, WorkerMessage& message);
    void Reap(int worker, Event& event);

    std::vector<Worker> m_workers;
    std::vector<Event> m_ready;
    sigset_t m_oldMask{};
    struct sigaction m_oldPipe = {};
};

// "killed by signal 9 (Killed)" or "exited with status 3".
std::string DescribeExit(int rawStatus);

}  // namespace epihost::cli

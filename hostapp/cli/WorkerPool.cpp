/*
 * Forks worker processes and exchanges messages with them over two pipes each, one for commands
 * and one for reports. A message travels as a fixed header followed by its text. The parent sends
 * with Send and collects everything in Next, which queues whole messages and, once a report pipe
 * closes, the worker's exit. From construction to Shutdown the parent holds back SIGINT and
 * SIGTERM except while Next waits. A worker runs the given body on its WorkerChannel and leaves
 * with its result as exit status.
 */
#include "WorkerPool.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "Interrupts.h"

namespace epihost::cli {

namespace {

// Sent as raw memory, which works because both ends are forks of one program and share its layout.
// The text follows directly, textSize bytes without a terminator.
struct Wire {
    uint32_t kind;
    int32_t frame, band, slot, value;
    uint32_t textSize;
    double t0, t1, cpuMs;
};

// Longer texts are cut: a message is a path or a sentence.
constexpr size_t kMaxText = 16384;

std::string Encode(const WorkerMessage& m)
{
    const size_t size = std::min(m.text.size(), kMaxText);
    const Wire w{m.kind, m.frame, m.band, m.slot, m.value, uint32_t(size), m.t0, m.t1, m.cpuMs};
    std::string bytes(sizeof w + size, '\0');
    std::memcpy(bytes.data(), &w, sizeof w);
    std::memcpy(bytes.data() + sizeof w, m.text.data(), size);
    return bytes;
}

// A pipe may take only part of the bytes, so the loop goes on from where it stopped. An
// interrupted write is repeated, since giving up midway would leave half a message in the stream.
bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// A signal that asks the worker to stop ends the wait.
bool ReadAll(int fd, void* buffer, size_t size)
{
    auto* p = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = read(fd, p + done, size - done);
        if (n < 0 && errno == EINTR) {
            if (InterruptGuard::Interrupted())
                return false;
            continue;
        }
        // Zero means that the other end has closed the pipe.
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

sigset_t StopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

bool WorkerChannel::Send(const WorkerMessage& message)
{
    return WriteAll(m_reportFd, Encode(message));
}

// False means there is nothing more to do: the parent closed the commands, a stop was asked for,
// or the header is not acceptable. The text size is tested before a string of that size is made.
bool WorkerChannel::Receive(WorkerMessage& message)
{
    Wire w{};
    if (!ReadAll(m_commandFd, &w, sizeof w) || w.textSize > kMaxText)
        return false;
    message = WorkerMessage{w.kind, w.frame, w.band, w.slot, w.value, w.t0, w.t1, w.cpuMs, std::string(w.textSize, '\0')};
    return ReadAll(m_commandFd, message.text.data(), w.textSize);
}

WorkerPool::WorkerPool(int count, const Body& body)
{
    const sigset_t stop = StopSignals();
    // Blocked before the first fork, so that a stop cannot cut into the setup or the bookkeeping;
    // Next lets it through while waiting.
    sigprocmask(SIG_BLOCK, &stop, &m_oldMask);
    // A worker that died leaves a pipe nobody reads; writing to it must fail,
    // not end the parent.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &m_oldPipe);
    m_workers.reserve(size_t(count));
    try {
        for (int i = 0; i < count; ++i)
            Spawn(i, body);
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the workers already
        // started are ended and the signal state restored here.
        Shutdown();
        throw;
    }
}

WorkerPool::~WorkerPool()
{
    Shutdown();
}

void WorkerPool::Shutdown()
{
    for (Worker& w : m_workers) {
        if (w.pid > 0) {
            // SIGKILL cannot be caught, so a worker still running gets no chance to clean up after
            // itself. The wait then collects it, so that no zombie is left.
            kill(w.pid, SIGKILL);
            while (waitpid(w.pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            w.pid = -1;
        }
        for (int* fd : {&w.commandFd, &w.reportFd}) {
            if (*fd >= 0)
                close(*fd);
            *fd = -1;
        }
    }
    // The handler goes back first and the mask last; a stop held back until now is delivered at
    // that point, under the caller's own handling.
    sigaction(SIGPIPE, &m_oldPipe, nullptr);
    sigprocmask(SIG_SETMASK, &m_oldMask, nullptr);
}

// The worker reads command[0] and writes report[1]; the parent keeps the opposite ends.
void WorkerPool::Spawn(int index, const Body& body)
{
    int command[2], report[2];
    if (pipe2(command, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("cannot make a pipe for a worker: ") + std::strerror(errno));
    if (pipe2(report, O_CLOEXEC) != 0) {
        close(command[0]);
        close(command[1]);
        throw std::runtime_error(std::string("cannot make a pipe for a worker: ") + std::strerror(errno));
    }
    // Whatever stdio holds would otherwise be written once more by the child.
    std::fflush(nullptr);
    // Read before the fork, so that the child has something to compare with. If the parent died
    // before prctl took effect, no death signal would come, and only the changed parent ID shows
    // it.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        const int err = errno;
        for (int fd : {command[0], command[1], report[0], report[1]})
            close(fd);
        throw std::runtime_error(std::string("cannot start a worker process: ") + std::strerror(err));
    }
    if (pid == 0) {
        // A worker outlives no parent: it stops like on Ctrl-C and cleans up.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(130);
        // The fork copied the parent's ends of the earlier workers' pipes. If they stayed open
        // here, those workers would not see the end of their commands when the parent closes its
        // side.
        for (const Worker& w : m_workers) {
            close(w.commandFd);
            close(w.reportFd);
        }
        // For the same reason the worker drops its own copy of the command pipe's writing end;
        // with it open, its reads would never reach the end.
        close(command[1]);
        close(report[0]);
        // The handlers come before the unblocking: the child inherits the parent's blocked
        // signals, and a stop that arrived in between then meets the handler instead of the
        // default action.
        InstallWorkerInterrupts();
        const sigset_t stop = StopSignals();
        sigprocmask(SIG_UNBLOCK, &stop, nullptr);
        WorkerChannel channel(command[0], report[1]);
        // Stays 1 when body throws. A standard exception also sends its text ahead as a message of
        // kFailureKind.
        int status = 1;
        try {
            status = body(index, channel);
        } catch (const std::exception& e) {
            WorkerMessage m;
            m.kind = kFailureKind;
            m.text = e.what();
            channel.Send(m);
        } catch (...) {
        }
        // No static destructors, atexit handlers or stdio flushes of the
        // parent's state: they belong to the parent.
        _exit(status);
    }
    // The worker must hold the only writing end of its report pipe, or its death would not show as
    // end of file in Next.
    close(command[0]);
    close(report[1]);
    Worker w;
    w.pid = pid;
    w.commandFd = command[1];
    w.reportFd = report[0];
    m_workers.push_back(std::move(w));
}

int WorkerPool::LiveCount() const
{
    int n = 0;
    for (const Worker& w : m_workers)
        n += w.pid > 0;
    return n;
}

// False once the commands are closed or the worker no longer reads; with SIGPIPE ignored, the
// latter is just a failed write.
bool WorkerPool::Send(int worker, const WorkerMessage& message)
{
    Worker& w = m_workers[size_t(worker)];
    return w.commandFd >= 0 && WriteAll(w.commandFd, Encode(message));
}

// Lets a worker finish: it still gets the commands already in the pipe, then its Receive returns
// false. Its reports can still be read.
void WorkerPool::CloseCommands(int worker)
{
    Worker& w = m_workers[size_t(worker)];
    if (w.commandFd >= 0)
        close(w.commandFd);
    w.commandFd = -1;
}

void WorkerPool::Signal(int worker, int sig)
{
    const Worker& w = m_workers[size_t(worker)];
    // The test matters, because an ended worker's pid is -1, and kill with -1 signals every
    // process the user may reach.
    if (w.pid > 0)
        kill(w.pid, sig);
}

// A read may end inside a message or hold several, so bytes wait in pending until one is whole.
// With the 48 byte header and a 10 byte text, nothing is taken before 58 bytes are there; what
// follows stays for the next call.
bool WorkerPool::TakeMessage(Worker& w, WorkerMessage& message)
{
    if (w.pending.size() < sizeof(Wire))
        return false;
    Wire h{};
    std::memcpy(&h, w.pending.data(), sizeof h);
    if (w.pending.size() < sizeof h + h.textSize)
        return false;
    message = WorkerMessage{h.kind, h.frame, h.band, h.slot, h.value, h.t0, h.t1, h.cpuMs,
                            w.pending.substr(sizeof h, h.textSize)};
    w.pending.erase(0, sizeof h + h.textSize);
    return true;
}

// Called after the report pipe has closed, and blocks until the process has ended. The raw wait
// status goes into the event for DescribeExit.
void WorkerPool::Reap(int worker, Event& event)
{
    Worker& w = m_workers[size_t(worker)];
    int raw = 0;
    while (waitpid(w.pid, &raw, 0) < 0 && errno == EINTR) {
    }
    w.pid = -1;
    if (w.commandFd >= 0)
        close(w.commandFd);
    w.commandFd = -1;
    event = Event{Event::Type::Exited, worker, {}, raw};
}

// Gives queued events before it polls again. False means no event this time: a timeout, a signal,
// only part of a message, or no report pipe left open.
bool WorkerPool::Next(Event& event, int timeoutMs)
{
    if (m_ready.empty()) {
        std::vector<pollfd> fds;
        std::vector<int> owners;
        for (size_t i = 0; i < m_workers.size(); ++i) {
            if (m_workers[i].reportFd >= 0) {
                fds.push_back({m_workers[i].reportFd, POLLIN, 0});
                owners.push_back(int(i));
            }
        }
        if (fds.empty())
            return false;
        // ppoll swaps this mask in and out atomically, so a stop arriving just before the wait
        // ends it instead of being slept through.
        sigset_t waitMask = m_oldMask;
        sigdelset(&waitMask, SIGINT);
        sigdelset(&waitMask, SIGTERM);
        // Split into seconds and nanoseconds: 1500 ms becomes 1 and 500000000.
        const timespec timeout{timeoutMs / 1000, long(timeoutMs % 1000) * 1000000L};
        if (ppoll(fds.data(), fds.size(), &timeout, &waitMask) <= 0)
            return false;
        for (size_t k = 0; k < fds.size(); ++k) {
            if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            Worker& w = m_workers[size_t(owners[k])];
            char buffer[65536];
            // A closed pipe still yields the bytes left in it before it reports its end, so a
            // worker's last messages are queued ahead of its exit.
            const ssize_t n = read(w.reportFd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n > 0) {
                w.pending.append(buffer, size_t(n));
                for (WorkerMessage m; TakeMessage(w, m);)
                    m_ready.push_back(Event{Event::Type::Message, owners[k], std::move(m), 0});
                continue;
            }
            // The report pipe closes when the worker ends.
            close(w.reportFd);
            w.reportFd = -1;
            Event exited;
            Reap(owners[k], exited);
            m_ready.push_back(std::move(exited));
        }
        if (m_ready.empty())
            return false;
    }
    event = std::move(m_ready.front());
    m_ready.erase(m_ready.begin());
    return true;
}

// Takes the raw status from waitpid, not an exit code: on Linux 256 reads as exited with status 1,
// and 9 as killed by signal 9.
std::string DescribeExit(int raw)
{
    if (WIFSIGNALED(raw)) {
        const char* name = strsignal(WTERMSIG(raw));
        return "was killed by signal " + std::to_string(WTERMSIG(raw)) + (name ? std::string(" (") + name + ")" : "");
    }
    if (WIFEXITED(raw))
        return "exited with status " + std::to_string(WEXITSTATUS(raw));
    return "ended";
}

}  // namespace epihost::cli

// SIGINT and SIGTERM during a render: they ask the plug-in to stop through
// the host's abort query and end the command with status 130.
#pragma once

#include <signal.h>

namespace epihost::cli {

// In the main process: the first signal asks for a stop, a second one takes
// the signal's default action.
class InterruptGuard {
public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

    static bool Interrupted();
    // The signal that interrupted, 0 when none did.
    static int Signal();
    // Signals since the guard was made.
    static int Count();
    // From now on a second signal is counted like the first instead of
    // ending the process, for a caller that still has files to remove.
    static void KeepHandling();

private:
    struct sigaction m_oldInt = {}, m_oldTerm = {};
};

// In a forked worker: every signal only asks for a stop, and none restarts a
// blocking read, so a worker always gets to remove what it had begun.
void InstallWorkerInterrupts();

}  // namespace epihost::cli

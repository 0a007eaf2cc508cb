/*
 * Records SIGINT and SIGTERM in two globals and asks the host session to abort. The guard, its
 * static queries and the worker setup all share these globals, so only one guard should be live at
 * a time.
 */
#include "Interrupts.h"

#include "HostSession.h"

namespace epihost::cli {

namespace {

volatile sig_atomic_t g_signal = 0;
volatile sig_atomic_t g_count = 0;

extern "C" void OnInterrupt(int sig)
{
    g_signal = sig;
    g_count = g_count + 1;
    HostSession::SignalAbort();
}

void Install(int flags, struct sigaction* oldInt, struct sigaction* oldTerm)
{
    struct sigaction sa = {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    // Neither caller passes SA_RESTART, so a blocking read returns with EINTR when a signal
    // arrives.
    sa.sa_flags = flags;
    sigaction(SIGINT, &sa, oldInt);
    sigaction(SIGTERM, &sa, oldTerm);
}

}  // namespace

InterruptGuard::InterruptGuard()
{
    g_signal = 0;
    g_count = 0;
    // SA_RESETHAND restores the default action as the handler is entered, so a repeat of the same
    // signal ends the process.
    Install(SA_RESETHAND, &m_oldInt, &m_oldTerm);
}

InterruptGuard::~InterruptGuard()
{
    sigaction(SIGINT, &m_oldInt, nullptr);
    sigaction(SIGTERM, &m_oldTerm, nullptr);
}

bool InterruptGuard::Interrupted()
{
    return g_signal != 0;
}

int InterruptGuard::Signal()
{
    return g_signal;
}

int InterruptGuard::Count()
{
    return g_count;
}

void InterruptGuard::KeepHandling()
{
    // The null pointers leave the guard's saved actions alone, so its destructor still restores
    // the original ones.
    Install(0, nullptr, nullptr);
}

void InstallWorkerInterrupts()
{
    Install(0, nullptr, nullptr);
}

}  // namespace epihost::cli

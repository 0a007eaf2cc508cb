/*
 * Wraps a Carbon event-loop timer: the object itself is the user data, and the static callback
 * uses it to reach the stored function and data pointer. Start removes the old platform timer
 * before it installs another, so a restart does not leave two running.
 */
#include "tqxTimer.h"

EventLoopTimerUPP TQXTimer::s_mDefaultTimerUPP = nullptr;

TQXTimer::TQXTimer(EventLoopRef inEventLoop, double inFireDelay, double inInterval, proc inTimerProc,
                   void* inTimerData)
    : m_TimerRef(nullptr), m_refEventLoop(inEventLoop), m_dFireDelay(inFireDelay), m_dInterval(inInterval),
      m_TimerProc(inTimerProc), m_TimerData(inTimerData)
{
    // The first timer constructed makes the shared wrapper, which InstallTimer needs, so this
    // comes before the install.
    if (!s_mDefaultTimerUPP)
        s_mDefaultTimerUPP = NewEventLoopTimerUPP(s_mDefaultTimer);
    InstallTimer(m_refEventLoop, m_dFireDelay, m_dInterval);
}

TQXTimer::~TQXTimer()
{
    Stop();
}

void TQXTimer::Start(double dFireDelay, double dInterval)
{
    RemoveTimer();
    if (dFireDelay != -1)
        m_dFireDelay = dFireDelay;
    if (dInterval != -1)
        m_dInterval = dInterval;
    InstallTimer(m_refEventLoop, m_dFireDelay, m_dInterval);
}

void TQXTimer::Stop()
{
    RemoveTimer();
}

OSStatus TQXTimer::InstallTimer(EventLoopRef refEventLoop, double dFireDelay, double dInterval)
{
    return InstallEventLoopTimer(refEventLoop, dFireDelay, dInterval, s_mDefaultTimerUPP, this, &m_TimerRef);
}

void TQXTimer::RemoveTimer()
{
    // Clearing the reference makes IsStop true and lets a second Stop do nothing.
    if (m_TimerRef)
        RemoveEventLoopTimer(m_TimerRef);
    m_TimerRef = nullptr;
}

void TQXTimer::CallTimer()
{
    if (m_TimerProc)
        m_TimerProc(this, m_TimerData);
}

void TQXTimer::s_mDefaultTimer(EventLoopTimerRef, void* inUserData)
{
    if (auto* pTimer = static_cast<TQXTimer*>(inUserData))
        pTimer->CallTimer();
}

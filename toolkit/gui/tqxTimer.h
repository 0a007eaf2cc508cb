// TQXTimer: a repeating event-loop timer that calls a plain function with
// the timer and a data pointer. It runs from construction until Stop or
// destruction; Start re-arms it, keeping what it is not told to change.
#pragma once

#include "platform/Events.h"

class TQXTimer {
public:
    typedef void (*proc)(TQXTimer* pTimer, void* pvData);

    TQXTimer(EventLoopRef inEventLoop, double inFireDelay, double inInterval, proc inTimerProc, void* inTimerData);
    ~TQXTimer();
    TQXTimer(const TQXTimer&) = delete;
    TQXTimer& operator=(const TQXTimer&) = delete;

    // -1 keeps the stored delay or interval.
    void Start(double dFireDelay, double dInterval);
    void Stop();
    Boolean IsStop() const { return m_TimerRef == nullptr; }

protected:
    OSStatus InstallTimer(EventLoopRef refEventLoop, double dFireDelay, double dInterval);
    void RemoveTimer();
    void CallTimer();

    EventLoopTimerRef m_TimerRef;
    EventLoopRef m_refEventLoop;
    EventTimerInterval m_dFireDelay;
    EventTimerInterval m_dInterval;
    proc m_TimerProc;
    void* m_TimerData;
    // One wrapper for every timer; made once, never freed.
    static EventLoopTimerUPP s_mDefaultTimerUPP;

private:
    static void s_mDefaultTimer(EventLoopTimerRef inTimer, void* inUserData);
};

/*
 * Timers are kept in a registry keyed by their own address and fired in order of their due time.
 * The event loop uses NextTimerFireTime to decide how long it may wait, and FireDueTimers to run
 * what has come due. Both pick their timer through Earliest, and a negative fire time marks a
 * timer that stays installed but is not armed.
 */
#include <memory>
#include <unordered_map>

#include "events/EventLoop.h"

struct OpaqueEventLoopTimerRef {
    EventLoopTimerUPP proc = nullptr;
    void* userData = nullptr;
    EventTime fireTime = kEventDurationForever;  // absolute; forever when not armed
    EventTimerInterval interval = 0;
    UInt64 order = 0;
};

// It has no content; the address of the one static instance serves as the loop's identity.
struct OpaqueEventLoopRef {};

namespace {

std::unordered_map<EventLoopTimerRef, std::shared_ptr<OpaqueEventLoopTimerRef>>& Timers()
{
    static auto* timers = new std::unordered_map<EventLoopTimerRef, std::shared_ptr<OpaqueEventLoopTimerRef>>;
    return *timers;
}

bool Armed(const OpaqueEventLoopTimerRef& t)
{
    return t.fireTime >= 0;
}

// Earliest armed timer due by `until`; ties go to the one installed first.
std::shared_ptr<OpaqueEventLoopTimerRef> Earliest(EventTime until)
{
    std::shared_ptr<OpaqueEventLoopTimerRef> best;
    for (auto& [ref, timer] : Timers()) {
        // A negative `until` means no limit, which is how NextTimerFireTime finds the next timer
        // however far off it is.
        if (!Armed(*timer) || (until >= 0 && timer->fireTime > until))
            continue;
        if (!best || timer->fireTime < best->fireTime ||
            (timer->fireTime == best->fireTime && timer->order < best->order))
            best = timer;
    }
    return best;
}

}  // namespace

EventLoopRef GetMainEventLoop()
{
    static OpaqueEventLoopRef loop;
    return &loop;
}

EventLoopRef GetCurrentEventLoop()
{
    return GetMainEventLoop();
}

OSStatus InstallEventLoopTimer(EventLoopRef inEventLoop, EventTimerInterval inFireDelay, EventTimerInterval inInterval,
                               EventLoopTimerUPP inTimerProc, void* inTimerData, EventLoopTimerRef* outTimer)
{
    static UInt64 installed = 0;
    if (outTimer)
        *outTimer = nullptr;
    if (inEventLoop != GetMainEventLoop() || !inTimerProc || !outTimer || inInterval < 0)
        return paramErr;
    auto timer = std::make_shared<OpaqueEventLoopTimerRef>();
    timer->proc = inTimerProc;
    timer->userData = inTimerData;
    timer->interval = inInterval;
    timer->order = installed++;
    // A negative delay installs the timer unarmed; SetEventLoopTimerNextFireTime can start it
    // later.
    timer->fireTime = inFireDelay < 0 ? kEventDurationForever : GetCurrentEventTime() + inFireDelay;
    Timers()[timer.get()] = timer;
    *outTimer = timer.get();
    return noErr;
}

OSStatus RemoveEventLoopTimer(EventLoopTimerRef inTimer)
{
    auto it = Timers().find(inTimer);
    if (it == Timers().end())
        return paramErr;
    it->second->fireTime = kEventDurationForever;
    Timers().erase(it);
    return noErr;
}

OSStatus SetEventLoopTimerNextFireTime(EventLoopTimerRef inTimer, EventTimerInterval inNextFire)
{
    auto it = Timers().find(inTimer);
    if (it == Timers().end())
        return paramErr;
    // This moves just the next firing; the interval is unchanged and later firings count from the
    // new time.
    it->second->fireTime = inNextFire < 0 ? kEventDurationForever : GetCurrentEventTime() + inNextFire;
    return noErr;
}

EventTime NextTimerFireTime()
{
    auto timer = Earliest(kEventDurationForever);
    return timer ? timer->fireTime : kEventDurationForever;
}

void FireDueTimers()
{
    const EventTime now = GetCurrentEventTime();
    // The local shared pointer keeps the record alive if the callback removes its own timer.
    // Searching afresh each round also copes with callbacks that install or remove other timers.
    while (auto timer = Earliest(now)) {
        // Rescheduled before the call, so the callback may re-arm or remove
        // its own timer; the schedule stays on exact multiples of the
        // interval however late the loop came round.
        const EventTime fired = timer->fireTime;
        // Missed firings are made up one by one: with an interval of 2, due at 10 and the clock at
        // 15, the callback runs for 10, 12 and 14 and the timer is left at 16. A one-shot timer
        // stays installed, unarmed.
        timer->fireTime = timer->interval > 0 ? fired + timer->interval : kEventDurationForever;
        timer->proc(timer.get(), timer->userData);
    }
}

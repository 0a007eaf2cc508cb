// One turn of the loop: due timers, then one queued event, then one window
// update, then raw input from the backend, waiting for it until the next
// timer or the deadline. Tracking loops wait the same way but take only the
// mouse; other input waits for the main loop.
#include <algorithm>
#include <deque>

#include "events/EventLoop.h"
#include "platform/Windows.h"
#include "windows/Window.h"

namespace {

bool s_quit = false;
bool s_appLoopQuit = false;

std::deque<RawInput>& Deferred()
{
    static auto* deferred = new std::deque<RawInput>;
    return *deferred;
}

EventTime EarlierOf(EventTime a, EventTime b)
{
    if (a < 0)
        return b;
    if (b < 0)
        return a;
    return std::min(a, b);
}

bool IsMouse(const RawInput& in)
{
    return in.kind == RawInput::Kind::MouseDown || in.kind == RawInput::Kind::MouseUp ||
           in.kind == RawInput::Kind::MouseMove;
}

Point ToPort(WindowRef window, Point where, CGrafPtr port)
{
    if (!port || GetWindowFromPort(port) == window || !IsValidWindowPtr(window))
        return where;
    CGrafPtr windowPort = GetWindowPort(window);
    QDLocalToGlobalPoint(windowPort, &where);
    QDGlobalToLocalPoint(port, &where);
    return where;
}

// One step of work that needs no waiting; false when there is none.
bool DoPendingWork()
{
    FireDueTimers();
    if (s_quit)
        return false;
    if (DispatchOneQueuedEvent())
        return true;
    if (SendOneWindowUpdate())
        return true;
    if (!Deferred().empty()) {
        RawInput in = Deferred().front();
        Deferred().pop_front();
        NoteRawInput(in);
        DispatchRawInput(in);
        return true;
    }
    return false;
}

}  // namespace

InputState& CurrentInputState()
{
    static InputState state;
    return state;
}

void NoteRawInput(const RawInput& in)
{
    InputState& state = CurrentInputState();
    state.modifiers = in.modifiers;
    if (IsMouse(in)) {
        state.window = in.window;
        state.where = in.where;
        if (in.kind == RawInput::Kind::MouseDown)
            state.buttonDown = true;
        else if (in.kind == RawInput::Kind::MouseUp)
            state.buttonDown = false;
    }
}

bool TakeRawInput(EventTime deadline, RawInput* out)
{
    if (!Deferred().empty()) {
        *out = Deferred().front();
        Deferred().pop_front();
        return true;
    }
    return GetPlatformBackend()->WaitForInput(deadline, out);
}

void DeferRawInput(const RawInput& input)
{
    Deferred().push_back(input);
}

bool RawInputExhausted()
{
    return Deferred().empty() && GetPlatformBackend()->InputExhausted();
}

OSStatus RunCurrentEventLoop(EventTimeout inTimeout)
{
    PlatformBackend* backend = GetPlatformBackend();
    const EventTime deadline = inTimeout < 0 ? kEventDurationForever : backend->Now() + inTimeout;
    s_quit = false;
    for (;;) {
        if (DoPendingWork())
            continue;
        FlushDirtyWindows();
        if (s_quit) {
            s_quit = false;
            return eventLoopQuitErr;
        }
        const EventTime wake = EarlierOf(deadline, NextTimerFireTime());
        // Nothing can happen any more: returning beats waiting forever.
        if (wake < 0 && RawInputExhausted())
            return eventLoopTimedOutErr;
        RawInput in;
        if (TakeRawInput(wake, &in)) {
            NoteRawInput(in);
            DispatchRawInput(in);
            continue;
        }
        if (deadline >= 0 && backend->Now() >= deadline) {
            // Work due at the deadline itself still belongs to this run.
            const EventTime next = NextTimerFireTime();
            if (next >= 0 && next <= backend->Now())
                continue;
            return eventLoopTimedOutErr;
        }
    }
}

OSStatus QuitEventLoop(EventLoopRef inEventLoop)
{
    if (inEventLoop != GetMainEventLoop())
        return paramErr;
    s_quit = true;
    return noErr;
}

void RunApplicationEventLoop()
{
    s_appLoopQuit = false;
    while (!s_appLoopQuit) {
        if (DoPendingWork())
            continue;
        FlushDirtyWindows();
        if (s_quit) {
            s_quit = false;
            continue;
        }
        // Timers alone do not keep a loop alive whose input has run out.
        if (RawInputExhausted())
            return;
        RawInput in;
        if (TakeRawInput(NextTimerFireTime(), &in)) {
            NoteRawInput(in);
            DispatchRawInput(in);
        }
    }
}

void QuitApplicationEventLoop()
{
    s_appLoopQuit = true;
    QuitEventLoop(GetMainEventLoop());
}

OSStatus TrackMouseLocationWithOptions(CGrafPtr inPort, OptionBits, EventTimeout inTimeout, Point* outPt,
                                       UInt32* outModifiers, MouseTrackingResult* outResult)
{
    PlatformBackend* backend = GetPlatformBackend();
    if (!inPort)
        GetPort(&inPort);
    InputState& state = CurrentInputState();
    const EventTime deadline = inTimeout < 0 ? kEventDurationForever : backend->Now() + inTimeout;
    auto report = [&](MouseTrackingResult result) {
        if (outPt)
            *outPt = ToPort(state.window, state.where, inPort);
        if (outModifiers)
            *outModifiers = state.modifiers;
        if (outResult)
            *outResult = result;
        return noErr;
    };
    for (;;) {
        FireDueTimers();
        if (!state.buttonDown)
            return report(kMouseTrackingMouseUp);
        // A script that ends with the button held lets go of it there, so a
        // headless tracking loop cannot spin forever. Keys set aside below
        // wait for the release: only the backend's input counts here, and
        // only the backend is asked, or a deferred key would come straight
        // back to be deferred again, for ever.
        if (backend->InputExhausted()) {
            state.buttonDown = false;
            return report(kMouseTrackingMouseUp);
        }
        FlushDirtyWindows();
        RawInput in;
        const EventTime wake = EarlierOf(deadline, NextTimerFireTime());
        if (backend->WaitForInput(wake, &in)) {
            if (!IsMouse(in)) {
                DeferRawInput(in);
                continue;
            }
            NoteRawInput(in);
            switch (in.kind) {
            case RawInput::Kind::MouseUp:
                return report(kMouseTrackingMouseUp);
            case RawInput::Kind::MouseDown:
                return report(kMouseTrackingMouseDown);
            default:
                return report(state.buttonDown ? kMouseTrackingMouseDragged : kMouseTrackingMouseMoved);
            }
        }
        if (deadline >= 0 && backend->Now() >= deadline)
            return report(kMouseTrackingTimedOut);
    }
}

Boolean StillDown()
{
    return CurrentInputState().buttonDown;
}

void GetMouse(Point* mouseLoc)
{
    if (!mouseLoc)
        return;
    InputState& state = CurrentInputState();
    GrafPtr port = nullptr;
    GetPort(&port);
    *mouseLoc = ToPort(state.window, state.where, port);
}

/*
 * Checks event delivery, timers and simulated input by having callbacks record what reaches them
 * and comparing those records with the expected order. An event is either sent straight to a
 * target, which runs its handlers at once, or posted to the main queue and delivered when a loop
 * runs. The queue, the clock and the application's handlers outlive a test, so the fixture flushes
 * and resets, and tests that install application handlers remove them again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Carbon.h"
#include "platform/Headless.h"

namespace {

class EventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock starts again at zero, which the timer tests rely on when they compare absolute
        // times.
        headless::Reset();
        FlushEventQueue(GetMainEventQueue());
        Rect bounds = {0, 0, 100, 100};
        ASSERT_EQ(noErr, CreateNewWindow(kDocumentWindowClass, 0, &bounds, &m_window));
        Rect button = {10, 10, 30, 30};
        ASSERT_EQ(noErr, CreatePushButtonControl(m_window, &button, nullptr, &m_control));
    }
    // Only the window is disposed of, since some tests have already disposed of the control. The
    // flush comes last so that no leftover event reaches the next test.
    void TearDown() override
    {
        DisposeWindow(m_window);
        FlushEventQueue(GetMainEventQueue());
    }

    // The event comes back with one reference, which the caller has to release.
    static EventRef New(UInt32 eventClass, UInt32 kind)
    {
        EventRef event = nullptr;
        EXPECT_EQ(noErr, CreateEvent(nullptr, eventClass, kind, GetCurrentEventTime(), 0, &event));
        return event;
    }

    WindowRef m_window = nullptr;
    ControlRef m_control = nullptr;
};

// A handler that logs its name and answers with a fixed status.
struct Named {
    // Several handlers can share one log, which then shows the order in which they ran.
    std::vector<std::string>* log;
    std::string name;
    OSStatus result;
    EventHandlerRef ref = nullptr;

    // The data pointer has to be a Named that stays alive for as long as its handler is installed.
    static OSStatus Handle(EventHandlerCallRef, EventRef, void* data)
    {
        auto* self = static_cast<Named*>(data);
        self->log->push_back(self->name);
        return self->result;
    }
};

const EventTypeSpec kCommand = {kEventClassCommand, kEventCommandProcess};
const EventTypeSpec kHit = {kEventClassControl, kEventControlHit};

}  // namespace

TEST_F(EventsTest, ParametersAreTypedAndSized)
{
    EventRef event = New(kEventClassMouse, kEventMouseDown);
    const Point where = {7, 9};
    ASSERT_EQ(noErr, SetEventParameter(event, kEventParamMouseLocation, typeQDPoint, sizeof(where), &where));

    Point read = {};
    EventParamType type = 0;
    UInt32 size = 0;
    EXPECT_EQ(noErr, GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, &type, sizeof(read), &size, &read));
    EXPECT_EQ(typeQDPoint, type);
    EXPECT_EQ(sizeof(Point), size);
    EXPECT_EQ(9, read.h);

    struct Case {
        EventParamName name;
        EventParamType type;
        UInt32 buffer;
        OSStatus status;
    };
    // The wild card accepts whatever type is stored, but a wrong type is refused even where the
    // size fits. Two bytes are too few for a four-byte Point, and a parameter that was not set has
    // an error of its own.
    const Case cases[] = {
        {kEventParamMouseLocation, typeWildCard, sizeof(Point), noErr},
        {kEventParamMouseLocation, typeHIPoint, sizeof(Point), errAECoercionFail},
        {kEventParamMouseLocation, typeQDPoint, 2, paramErr},
        {kEventParamKeyModifiers, typeUInt32, 4, eventParameterNotFoundErr},
    };
    for (const Case& c : cases) {
        UInt32 buffer[4] = {};
        EXPECT_EQ(c.status, GetEventParameter(event, c.name, c.type, nullptr, c.buffer, nullptr, buffer));
    }
    // Size alone, no buffer.
    EXPECT_EQ(noErr, GetEventParameter(event, kEventParamMouseLocation, typeWildCard, nullptr, 0, &size, nullptr));
    EXPECT_EQ(4u, size);
    ReleaseEvent(event);
}

TEST_F(EventsTest, EventsAreCountedAndCopiesAreIndependent)
{
    EventRef event = New(kEventClassWindow, kEventWindowUpdate);
    SInt32 value = 1;
    SetEventParameter(event, kEventParamDirectObject, typeSInt32, 4, &value);
    EXPECT_EQ(event, RetainEvent(event));
    EXPECT_EQ(2u, GetEventRetainCount(event));
    ReleaseEvent(event);

    EventRef copy = CopyEvent(event);
    EXPECT_EQ(1u, GetEventRetainCount(copy));
    // The variable is reused: 2 goes into the copy, then the original is read back into it. Only a
    // successful read from separate storage can turn it into 1 again.
    value = 2;
    SetEventParameter(copy, kEventParamDirectObject, typeSInt32, 4, &value);
    GetEventParameter(event, kEventParamDirectObject, typeSInt32, nullptr, 4, nullptr, &value);
    EXPECT_EQ(1, value);
    EXPECT_EQ(kEventWindowUpdate, GetEventKind(copy));
    ReleaseEvent(copy);
    ReleaseEvent(event);

    EventRef none = nullptr;
    // Class 0 is refused, and the output reference stays null.
    EXPECT_EQ(eventClassInvalidErr, CreateEvent(nullptr, 0, 1, 0, 0, &none));
    EXPECT_EQ(nullptr, none);
}

TEST_F(EventsTest, NewestHandlerRunsFirstAndTheChainStopsAtTheFirstThatHandles)
{
    std::vector<std::string> log;
    Named older{&log, "older", noErr}, newer{&log, "newer", eventNotHandledErr};
    EventTargetRef target = GetWindowEventTarget(m_window);
    InstallEventHandler(target, Named::Handle, 1, &kHit, &older, &older.ref);
    InstallEventHandler(target, Named::Handle, 1, &kHit, &newer, &newer.ref);
    EventRef event = New(kEventClassControl, kEventControlHit);
    // The newer handler runs first but declines, so the event goes on to the older one, whose
    // noErr becomes the result of the send.
    EXPECT_EQ(noErr, SendEventToEventTarget(event, target));
    EXPECT_EQ((std::vector<std::string>{"newer", "older"}), log);

    // The status is read at each call, so changing the field changes the answer without installing
    // the handler again.
    newer.result = noErr;
    log.clear();
    SendEventToEventTarget(event, target);
    EXPECT_EQ(std::vector<std::string>{"newer"}, log);

    RemoveEventHandler(newer.ref);
    log.clear();
    SendEventToEventTarget(event, target);
    EXPECT_EQ(std::vector<std::string>{"older"}, log);
    // The first removal used up the reference, so a second one is reported as an error.
    EXPECT_EQ(paramErr, RemoveEventHandler(newer.ref));
    RemoveEventHandler(older.ref);
    ReleaseEvent(event);
}

TEST_F(EventsTest, HandlerMayRemoveItselfAndOthersWhileRunning)
{
    // The lambdas capture nothing, so that they can be passed as plain function pointers, and the
    // state they share has to be static. It also survives a repeated run, hence the clear.
    static std::vector<std::string> log;
    static EventHandlerRef self = nullptr, lower = nullptr;
    log.clear();
    auto remover = [](EventHandlerCallRef call, EventRef event, void*) -> OSStatus {
        log.push_back("remover");
        // Both handlers are removed while this event is still being delivered. The call reference
        // has to stay usable afterwards, and CallNextEventHandler has to skip the removed lower
        // handler.
        RemoveEventHandler(self);
        RemoveEventHandler(lower);
        return CallNextEventHandler(call, event);
    };
    auto removed = [](EventHandlerCallRef, EventRef, void*) -> OSStatus {
        log.push_back("removed");
        return noErr;
    };
    EventTargetRef target = GetControlEventTarget(m_control);
    // The lower handler is installed first, so the remover is newer and runs ahead of it.
    InstallEventHandler(target, removed, 1, &kHit, nullptr, &lower);
    InstallEventHandler(target, remover, 1, &kHit, nullptr, &self);
    EventRef event = New(kEventClassControl, kEventControlHit);
    SetEventParameter(event, kEventParamDirectObject, typeControlRef, sizeof(m_control), &m_control);
    // The standard handler of a push button takes the hit.
    EXPECT_EQ(noErr, SendEventToEventTarget(event, target));
    EXPECT_EQ(std::vector<std::string>{"remover"}, log);
    ReleaseEvent(event);
}

TEST_F(EventsTest, UnhandledCommandsTravelControlWindowApplication)
{
    std::vector<std::string> log;
    Named onControl{&log, "control", eventNotHandledErr}, onWindow{&log, "window", eventNotHandledErr},
        onApp{&log, "application", noErr};
    InstallEventHandler(GetControlEventTarget(m_control), Named::Handle, 1, &kCommand, &onControl, &onControl.ref);
    InstallEventHandler(GetWindowEventTarget(m_window), Named::Handle, 1, &kCommand, &onWindow, &onWindow.ref);
    InstallApplicationEventHandler(Named::Handle, 1, &kCommand, &onApp, &onApp.ref);

    EventRef command = New(kEventClassCommand, kEventCommandProcess);
    // The control and the window both decline, so the command moves outward until the application
    // answers noErr, which the send returns.
    EXPECT_EQ(noErr, SendEventToEventTarget(command, GetControlEventTarget(m_control)));
    EXPECT_EQ((std::vector<std::string>{"control", "window", "application"}), log);

    // Other classes stay with the target they were sent to.
    log.clear();
    for (Named* n : {&onControl, &onWindow, &onApp})
        AddEventTypesToHandler(n->ref, 1, &kHit);
    EventRef hit = New(kEventClassControl, kEventControlHit);
    // All three handlers now listen for hits as well. The window's one declines, yet the
    // application's, which would accept, is not asked.
    SendEventToEventTarget(hit, GetWindowEventTarget(m_window));
    EXPECT_EQ(std::vector<std::string>{"window"}, log);

    for (Named* n : {&onControl, &onWindow, &onApp})
        RemoveEventHandler(n->ref);
    ReleaseEvent(hit);
    ReleaseEvent(command);
}

TEST_F(EventsTest, HandlerOfADisposedTargetStaysRemovable)
{
    std::vector<std::string> log;
    Named handler{&log, "h", noErr};
    InstallEventHandler(GetControlEventTarget(m_control), Named::Handle, 1, &kHit, &handler, &handler.ref);
    DisposeControl(m_control);
    // Disposing of the control does not use up the handler reference: it can still be removed
    // once, and only then does it become unknown.
    EXPECT_EQ(noErr, RemoveEventHandler(handler.ref));
    EXPECT_EQ(paramErr, AddEventTypesToHandler(handler.ref, 1, &kCommand));
}

TEST_F(EventsTest, QueueServesHigherPrioritiesFirstAndDropsEventsForGoneTargets)
{
    std::vector<std::string> log;
    Named low{&log, "low", noErr}, standard{&log, "standard", noErr}, high{&log, "high", noErr};
    // One kind goes with each priority, so an entry in the log tells which priority was served.
    const EventTypeSpec kinds[] = {{kEventClassCommand, 10}, {kEventClassCommand, 11}, {kEventClassCommand, 12}};
    InstallApplicationEventHandler(Named::Handle, 1, &kinds[0], &low, &low.ref);
    InstallApplicationEventHandler(Named::Handle, 1, &kinds[1], &standard, &standard.ref);
    InstallApplicationEventHandler(Named::Handle, 1, &kinds[2], &high, &high.ref);
    for (auto [kind, priority] : {std::pair{10u, kEventPriorityLow}, std::pair{11u, kEventPriorityStandard},
                                  std::pair{12u, kEventPriorityHigh}, std::pair{11u, kEventPriorityStandard}}) {
        EventRef event = New(kEventClassCommand, kind);
        EXPECT_EQ(noErr, PostEventToQueue(GetMainEventQueue(), event, priority));
        // An event already waiting in the queue cannot be posted again, and the log below has no
        // second delivery from the refused post.
        EXPECT_EQ(eventAlreadyPostedErr, PostEventToQueue(GetMainEventQueue(), event, priority));
        // The queue holds a reference of its own, so the event survives this release until it is
        // delivered.
        ReleaseEvent(event);
    }
    RunCurrentEventLoop(0);
    // The posting order was low, standard, high, standard; the priority decides the order of
    // delivery.
    EXPECT_EQ((std::vector<std::string>{"high", "standard", "standard", "low"}), log);

    // Posted to a control that is disposed before the loop comes round.
    log.clear();
    Named onControl{&log, "control", noErr};
    InstallEventHandler(GetControlEventTarget(m_control), Named::Handle, 1, &kinds[1], &onControl, &onControl.ref);
    EventRef event = New(kEventClassCommand, 11);
    EventTargetRef target = GetControlEventTarget(m_control);
    // This parameter names the target that the queue should deliver to, here the control that is
    // about to go.
    SetEventParameter(event, kEventParamPostTarget, typeEventTargetRef, sizeof(target), &target);
    PostEventToQueue(GetMainEventQueue(), event, kEventPriorityStandard);
    ReleaseEvent(event);
    DisposeControl(m_control);
    RunCurrentEventLoop(0);
    // The application's handler for kind 11 is still installed and would log "standard". An empty
    // log therefore shows that the event was dropped and not passed outward.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(0u, GetNumEventsInQueue(GetMainEventQueue()));
    // The handlers point at local objects, so they must not stay installed after the test returns.
    for (Named* n : {&low, &standard, &high, &onControl})
        RemoveEventHandler(n->ref);
}

TEST_F(EventsTest, TimersKeepAnExactScheduleAndMayRemoveThemselves)
{
    struct Log {
        std::vector<EventTime> at;
        EventLoopTimerRef self = nullptr;
        size_t stopAfter = 0;
    };
    auto tick = [](EventLoopTimerRef, void* data) {
        auto* log = static_cast<Log*>(data);
        log->at.push_back(GetCurrentEventTime());
        // The size is at least 1 after the push, so the default of 0 never matches and such a
        // timer does not remove itself.
        if (log->at.size() == log->stopAfter)
            RemoveEventLoopTimer(log->self);
    };
    Log repeating, once, stopping;
    stopping.stopAfter = 2;
    EventLoopTimerRef r = nullptr, o = nullptr;
    // The first number is the delay to the first tick and the second the interval, where 0 means
    // that the timer fires once.
    InstallEventLoopTimer(GetMainEventLoop(), 0.1, 0.1, tick, &repeating, &r);
    InstallEventLoopTimer(GetMainEventLoop(), 0.25, 0, tick, &once, &o);
    InstallEventLoopTimer(GetMainEventLoop(), 0.0, 0.2, tick, &stopping, &stopping.self);

    EXPECT_EQ(eventLoopTimedOutErr, RunCurrentEventLoop(0.5));
    EXPECT_EQ(0.5, GetCurrentEventTime());
    // The ticks fall at 0.1 to 0.5, so one that is due exactly when the loop's time runs out still
    // fires.
    ASSERT_EQ(5u, repeating.at.size());
    for (size_t i = 0; i < repeating.at.size(); ++i)
        EXPECT_DOUBLE_EQ(0.1 * double(i + 1), repeating.at[i]);
    EXPECT_EQ(std::vector<EventTime>{0.25}, once.at);
    EXPECT_EQ((std::vector<EventTime>{0.0, 0.2}), stopping.at);
    // The timer removed itself during its second tick, so its reference is no longer known.
    EXPECT_EQ(paramErr, RemoveEventLoopTimer(stopping.self));

    // Re-armed one-shot.
    SetEventLoopTimerNextFireTime(o, 0.05);
    // The new delay counts from the present time, 0.5, and gives 0.55. A timer that fires once
    // stays installed after firing, which is what makes this possible and why it is removed below.
    RunCurrentEventLoop(0.1);
    EXPECT_EQ((std::vector<EventTime>{0.25, 0.55}), once.at);
    RemoveEventLoopTimer(r);
    RemoveEventLoopTimer(o);
}

TEST_F(EventsTest, ALateLoopFiresTheMissedTicksThenKeepsTheOriginalGrid)
{
    std::vector<EventTime> at;
    auto tick = [](EventLoopTimerRef, void* data) { static_cast<std::vector<EventTime>*>(data)->push_back(GetCurrentEventTime()); };
    EventLoopTimerRef timer = nullptr;
    InstallEventLoopTimer(GetMainEventLoop(), 0.1, 0.1, tick, &at, &timer);
    // The loop comes round only at 0.35, as after a long handler: the ticks
    // due at 0.1, 0.2 and 0.3 all fire then, and the next is due at 0.4,
    // not 0.45.
    headless::Reset(0.35);
    // A duration of 0 serves what is already due without moving the clock, so the three ticks
    // record the same time.
    RunCurrentEventLoop(0);
    EXPECT_EQ((std::vector<EventTime>{0.35, 0.35, 0.35}), at);
    // This runs from 0.35 to 0.45, and only the tick at 0.4 falls inside.
    RunCurrentEventLoop(0.1);
    ASSERT_EQ(4u, at.size());
    EXPECT_DOUBLE_EQ(0.4, at[3]);
    RemoveEventLoopTimer(timer);
}

TEST_F(EventsTest, TimersDueAtTheSameMomentFireInTheOrderTheyWereInstalled)
{
    struct Entry {
        std::vector<int>* log;
        int id;
    };
    std::vector<int> log;
    std::vector<Entry> entries;
    // The timers keep pointers to the entries, so the vector must not move them while it grows to
    // its eight elements.
    entries.reserve(8);
    std::vector<EventLoopTimerRef> timers;
    auto tick = [](EventLoopTimerRef, void* data) {
        auto* e = static_cast<Entry*>(data);
        e->log->push_back(e->id);
    };
    // Installed in this order, some with a later first delay re-armed to the
    // same moment, so neither address nor first delay gives the order.
    const double delays[] = {0.3, 0.1, 0.2, 0.1, 0.3, 0.2, 0.1, 0.3};
    for (int id = 0; id < 8; ++id) {
        entries.push_back({&log, id});
        EventLoopTimerRef t = nullptr;
        InstallEventLoopTimer(GetMainEventLoop(), delays[id], 0, tick, &entries.back(), &t);
        timers.push_back(t);
    }
    for (EventLoopTimerRef t : timers)
        SetEventLoopTimerNextFireTime(t, 0.5);
    RunCurrentEventLoop(1.0);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}), log);
    for (EventLoopTimerRef t : timers)
        RemoveEventLoopTimer(t);
}

TEST_F(EventsTest, LoopWithNothingToDoReturnsAndQuitStopsIt)
{
    // With an empty queue and no timers, nothing could ever end the wait, so the loop returns at
    // once as timed out. The application loop below returns for the same reason.
    EXPECT_EQ(eventLoopTimedOutErr, RunCurrentEventLoop(kEventDurationForever));
    RunApplicationEventLoop();

    auto quit = [](EventLoopTimerRef, void*) { QuitEventLoop(GetMainEventLoop()); };
    EventLoopTimerRef timer = nullptr;
    InstallEventLoopTimer(GetMainEventLoop(), 1.0, 0, quit, nullptr, &timer);
    // The timer quits the loop at 1.0, well before the limit of 5.0, and the clock stays at that
    // moment.
    EXPECT_EQ(eventLoopQuitErr, RunCurrentEventLoop(5.0));
    EXPECT_EQ(1.0, GetCurrentEventTime());
    RemoveEventLoopTimer(timer);
}

TEST_F(EventsTest, RawInputBecomesMouseAndKeyEventsWithTimeAndModifiers)
{
    struct Seen {
        std::vector<UInt32> kinds;
        std::vector<EventTime> times;
        Point global = {};
        char key = 0;
    } seen;
    auto handler = [](EventHandlerCallRef, EventRef event, void* data) -> OSStatus {
        auto* s = static_cast<Seen*>(data);
        // Mouse and keyboard kinds are numbered separately and overlap: both mouse down and raw
        // key down are 1. Adding 100 to the keyboard kinds keeps them apart in the record.
        s->kinds.push_back(GetEventClass(event) == kEventClassKeyboard ? 100 + GetEventKind(event) : GetEventKind(event));
        s->times.push_back(GetEventTime(event));
        if (GetEventKind(event) == kEventMouseDown && GetEventClass(event) == kEventClassMouse)
            GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof(Point), nullptr, &s->global);
        if (GetEventClass(event) == kEventClassKeyboard)
            GetEventParameter(event, kEventParamKeyMacCharCodes, typeChar, nullptr, 1, nullptr, &s->key);
        // The handler only observes; declining lets the event continue to whatever else handles
        // it.
        return eventNotHandledErr;
    };
    const EventTypeSpec specs[] = {{kEventClassMouse, kEventMouseDown},
                                   {kEventClassMouse, kEventMouseUp},
                                   {kEventClassKeyboard, kEventRawKeyDown}};
    EventHandlerRef ref = nullptr;
    InstallEventHandler(GetWindowEventTarget(m_window), handler, 3, specs, &seen, &ref);
    // The fields are top, left, bottom and right, so the content starts at row 200, column 300.
    Rect bounds = {200, 300, 300, 400};
    SetWindowBounds(m_window, kWindowContentRgn, &bounds);

    // The last argument is the time of the input, which the event keeps as its own time. The loop
    // below runs to 1.0 and so reaches all three.
    headless::MouseDown(m_window, Point{5, 6}, 0, 0.25);
    headless::MouseUp(m_window, Point{5, 6}, 0, 0.5);
    headless::KeyDown(m_window, 'a', shiftKey, 0, 0.75);
    RunCurrentEventLoop(1.0);
    EXPECT_EQ((std::vector<UInt32>{kEventMouseDown, kEventMouseUp, 100 + kEventRawKeyDown}), seen.kinds);
    EXPECT_EQ((std::vector<EventTime>{0.25, 0.5, 0.75}), seen.times);
    // The click is given in window coordinates but reported in global ones: 200 + 5 = 205 down and
    // 300 + 6 = 306 across.
    EXPECT_EQ(205, seen.global.v);
    EXPECT_EQ(306, seen.global.h);
    EXPECT_EQ('a', seen.key);
    // The modifiers of the last key event can still be read after the loop has returned.
    EXPECT_EQ(UInt32(shiftKey), GetCurrentEventKeyModifiers());
    RemoveEventHandler(ref);
}

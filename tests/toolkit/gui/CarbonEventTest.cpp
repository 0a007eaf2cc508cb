/*
 * Checks the event wrapper against a headless window, push button and menu: building commands and
 * reading them back, sending against posting, typed parameters, and the reference count behind
 * each wrapper. Commands made by the wrapper are inspected directly, or caught by a handler on the
 * window's target that keeps its own reference, so they can still be read after dispatch. Sent
 * commands arrive within the call, while posted ones need a turn of the event loop first.
 * Reference counts are compared with exact numbers, so an added or missing retain shows up as a
 * failure.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "HeadlessFixture.h"
#include "tqxCarbonEvent.h"

namespace {

class CarbonEventTest : public HeadlessTest {
protected:
    // The base set-up must run first, because the window is made from it and the control needs the
    // window. Rect lists top, left, bottom, right, so the button is 50 wide and 20 high.
    void SetUp() override
    {
        HeadlessTest::SetUp();
        m_window = NewWindow();
        Rect bounds = {10, 10, 30, 60};
        ASSERT_EQ(noErr, CreatePushButtonControl(m_window, &bounds, nullptr, &m_control));
        ASSERT_EQ(noErr, CreateNewMenu(1, 0, &m_menu));
    }
    void TearDown() override
    {
        DisposeMenu(m_menu);
        HeadlessTest::TearDown();
    }

    WindowRef m_window = nullptr;
    ControlRef m_control = nullptr;
    MenuRef m_menu = nullptr;
};

// Presence is read from the status of a size query, so the caller needs neither the parameter's
// type nor a buffer for its value.
bool HasParameter(const TQXCarbonEvent& event, EventParamName name)
{
    UInt32 size = 0;
    return event.GetParameterSize(name, &size) == noErr;
}

// Records the events a target receives, with their own reference.
struct Catcher {
    static OSStatus Handle(EventHandlerCallRef, EventRef event, void* data)
    {
        auto* self = static_cast<Catcher*>(data);
        // The reference taken here keeps the event alive once dispatch ends; the destructor gives
        // it back.
        self->events.push_back(RetainEvent(event));
        // Returning noErr marks the event as handled, so it goes no further along the handler
        // chain.
        return noErr;
    }
    ~Catcher()
    {
        for (EventRef e : events)
            ReleaseEvent(e);
        // The installed handler holds a pointer to this object, so it has to be removed before the
        // object goes.
        RemoveEventHandler(handler);
    }
    void Install(EventTargetRef target, UInt32 eventClass, UInt32 kind)
    {
        const EventTypeSpec eventType = {eventClass, kind};
        // The address of this object becomes the handler's data, so a Catcher must stay where it
        // is after Install. A failed assertion here leaves only Install, not the calling test.
        ASSERT_EQ(noErr, InstallEventHandler(target, Handle, 1, &eventType, this, &handler));
    }
    std::vector<EventRef> events;
    EventHandlerRef handler = nullptr;
};

}  // namespace

TEST_F(CarbonEventTest, CommandParametersRoundTripForEverySource)
{
    int data = 0;
    struct Case {
        const char* name;
        UInt32 attributes;
        void* source;
        MenuItemIndex item;
        SInt32 notify;
        void* notifyData;
    };
    // The rows cover each attribute value together with zero, positive and negative notify codes,
    // and with and without data. Item 0xBEEF is 48879, above the signed 16-bit limit of 32767, so
    // a signed conversion on the way would show.
    const Case cases[] = {
        {"plain", 0, nullptr, 0, 3, &data},
        {"control", kHICommandFromControl, m_control, 0, 0, nullptr},
        {"window", kHICommandFromWindow, m_window, 0, -7, nullptr},
        {"menu", kHICommandFromMenu, m_menu, 0xBEEF, 8192, &data},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TQXCarbonEvent event;
        switch (c.attributes) {
        case 0:
            ASSERT_EQ(noErr, event.CreateEventCommand(42u, c.notify, c.notifyData));
            break;
        case kHICommandFromControl:
            ASSERT_EQ(noErr, event.CreateEventCommand(m_control, 42u, c.notify, c.notifyData));
            break;
        case kHICommandFromWindow:
            ASSERT_EQ(noErr, event.CreateEventCommand(m_window, 42u, c.notify, c.notifyData));
            break;
        default:
            ASSERT_EQ(noErr, event.CreateEventCommand(m_menu, c.item, 42u, c.notify, c.notifyData));
            break;
        }
        EXPECT_EQ(kEventClassCommand, event.GetClass());
        EXPECT_EQ(kEventCommandProcess, event.GetKind());

        UInt32 commandID = 0;
        // The outputs start with values no row expects, so a result of zero or null proves that
        // the call wrote it.
        SInt32 notify = -1;
        HICommandExtended command;
        void* notifyData = &commandID;
        // The status is not checked, because rows with a zero notify or null data lack those
        // parameters and the call reports that as an error while still filling the outputs.
        event.GetCommandParameter(&commandID, &notify, &command, &notifyData);
        EXPECT_EQ(42u, commandID);
        EXPECT_EQ(c.notify, notify);
        EXPECT_EQ(c.notifyData, notifyData);
        EXPECT_EQ(c.attributes, command.attributes);
        EXPECT_EQ(42u, command.commandID);
        if (c.attributes == kHICommandFromMenu) {
            EXPECT_EQ(m_menu, command.source.menu.menuRef);
            EXPECT_EQ(c.item, command.source.menu.menuItemIndex);
        } else {
            // The sources share a union, so one pointer read serves control and window, and gives
            // null for the plain command. The item index beyond the pointer must be zero too,
            // which shows the rest of the union was cleared.
            EXPECT_EQ(c.source, static_cast<void*>(command.source.object));
            EXPECT_EQ(0, command.source.menu.menuItemIndex);
        }
        // A zero notify or null data is stored as no parameter at all, while the modifiers are
        // present for every source.
        EXPECT_EQ(c.notify != 0, HasParameter(event, kEventParamTQXNotify));
        EXPECT_EQ(c.notifyData != nullptr, HasParameter(event, kEventParamTQXNotifyData));
        EXPECT_TRUE(HasParameter(event, kEventParamKeyModifiers));
    }
}

// A missing parameter still sets its output to zero, so the 5 in notify becomes 0 although the
// call returns an error. Outputs passed as null are skipped and cannot cause that error: asking
// for the command ID alone succeeds on the same event.
TEST_F(CarbonEventTest, CommandWithoutNotifyReadsZerosAndReportsTheMissingParameter)
{
    TQXCarbonEvent event;
    ASSERT_EQ(noErr, event.CreateEventCommand(m_control, 9u, 0, nullptr));
    UInt32 commandID = 0;
    SInt32 notify = 5;
    void* notifyData = &notify;
    EXPECT_EQ(eventParameterNotFoundErr, event.GetCommandParameter(&commandID, &notify, nullptr, &notifyData));
    EXPECT_EQ(9u, commandID);
    EXPECT_EQ(0, notify);
    EXPECT_EQ(nullptr, notifyData);
    EXPECT_EQ(noErr, event.GetCommandParameter(&commandID, nullptr, nullptr, nullptr));
    EXPECT_EQ(noErr, event.GetCommandParameter(nullptr, nullptr, nullptr, nullptr));
}

TEST_F(CarbonEventTest, CommandCarriesTheModifiersOfTheLatestInput)
{
    headless::MouseMove(m_window, Point{5, 5}, shiftKey | optionKey);
    // The loop has to take in the mouse move before the command is made, since the command picks
    // up the modifiers at creation.
    RunCurrentEventLoop(0);
    TQXCarbonEvent event;
    event.CreateEventCommand(1u, 0, nullptr);
    EXPECT_EQ(UInt32(shiftKey | optionKey), event.GetParameter<UInt32>(kEventParamKeyModifiers));
}

// Sending finishes before the call returns, so a pointer to a local is still valid in the handler.
// A posted command is delivered later, when such a pointer could be dead, and its call takes no
// data argument.
TEST_F(CarbonEventTest, PostedCommandsNeverCarryNotifyDataAndSentOnesDo)
{
    Catcher catcher;
    catcher.Install(GetWindowEventTarget(m_window), kEventClassCommand, kEventCommandProcess);
    int local = 0;

    TQXCarbonEvent sent;
    EXPECT_EQ(noErr, sent.SendEventCommand(GetWindowEventTarget(m_window), m_control, 5u, 1, &local));
    ASSERT_EQ(1u, catcher.events.size());
    void* data = nullptr;
    // Passing true makes the temporary wrapper take its own reference, so its end leaves the one
    // the catcher will release.
    TQXCarbonEvent(catcher.events[0], true).GetCommandParameter(nullptr, nullptr, nullptr, &data);
    EXPECT_EQ(&local, data);

    TQXCarbonEvent posted;
    EXPECT_EQ(noErr, posted.PostEventCommand(GetWindowEventTarget(m_window), m_control, 5u, 1));
    EXPECT_EQ(1u, catcher.events.size()) << "a posted command waits for the loop";
    RunCurrentEventLoop(0);
    ASSERT_EQ(2u, catcher.events.size());
    TQXCarbonEvent received(catcher.events[1], true);
    EXPECT_FALSE(HasParameter(received, kEventParamTQXNotifyData));
    SInt32 notify = 0;
    received.GetCommandParameter(nullptr, &notify, nullptr, nullptr);
    EXPECT_EQ(1, notify);
}

TEST_F(CarbonEventTest, PostToQueueWithNullTargetOrObjectSetsNoPostTargetAndNullQueueIsMain)
{
    // Counting first makes the check independent of events already waiting. The loop is not run,
    // so the three posted events stay in the queue to be examined.
    const UInt32 before = GetNumEventsInQueue(GetMainEventQueue());
    TQXCarbonEvent byTarget(kEventClassCommand, kEventCommandProcess);
    // The cast picks the overload, as a bare nullptr would fit several pointer types. The second
    // null is the queue and stands for the main one.
    EXPECT_EQ(noErr, byTarget.PostToQueue(static_cast<EventTargetRef>(nullptr), nullptr, kEventPriorityStandard));
    TQXCarbonEvent byControl(kEventClassCommand, kEventCommandProcess);
    EXPECT_EQ(noErr, byControl.PostToQueue(static_cast<ControlRef>(nullptr), nullptr, kEventPriorityStandard));
    TQXCarbonEvent byWindow(kEventClassCommand, kEventCommandProcess);
    EXPECT_EQ(noErr, byWindow.PostToQueue(m_window, nullptr, kEventPriorityStandard));

    EXPECT_EQ(before + 3, GetNumEventsInQueue(GetMainEventQueue()));
    EXPECT_TRUE(IsEventInQueue(GetMainEventQueue(), byTarget));
    EXPECT_FALSE(HasParameter(byTarget, kEventParamPostTarget));
    EXPECT_FALSE(HasParameter(byControl, kEventParamPostTarget));
    EXPECT_EQ(GetWindowEventTarget(m_window), byWindow.GetParameter<EventTargetRef>(kEventParamPostTarget));
}

TEST_F(CarbonEventTest, CreateEventReleasesTheOldEventEvenWhenTheNewOneFails)
{
    TQXCarbonEvent event(kEventClassCommand, kEventCommandProcess);
    // Two references now exist, the wrapper's and the test's, so the old event can still be
    // inspected after the wrapper lets go of it.
    EventRef old = event.Retain();
    ASSERT_EQ(2u, GetEventRetainCount(old));
    // The platform refuses class 0.
    EXPECT_THROW(event.CreateEvent(0, 1), TQXException);
    EXPECT_EQ(1u, GetEventRetainCount(old));
    // The wrapper must hold null after the failure, or its destructor would release the old event
    // a second time.
    EXPECT_EQ(nullptr, event.GetEventRef());
    ReleaseEvent(old);

    try {
        // The casts keep a literal 0 from being taken as a null event reference for the
        // constructor with an event and a flag.
        TQXCarbonEvent failing(UInt32(0), UInt32(1));
        FAIL() << "constructed an event of class 0";
    } catch (const TQXException& e) {
        EXPECT_EQ(eventClassInvalidErr, e.GetErrorCode());
    }
}

TEST_F(CarbonEventTest, ParameterTypeAndSizeAcceptAnyActualType)
{
    TQXCarbonEvent event(kEventClassControl, kEventControlHit);
    // Point lists vertical before horizontal, so v is 3 and h is 4.
    const Point where = {3, 4};
    event.SetParameter(kEventParamMouseLocation, where);
    event.SetParameter(kEventParamDirectObject, m_control);
    UInt32 type = 0, size = 0;
    EXPECT_EQ(noErr, event.GetParameterType(kEventParamMouseLocation, &type));
    EXPECT_EQ(typeQDPoint, type);
    EXPECT_EQ(noErr, event.GetParameterSize(kEventParamDirectObject, &size));
    EXPECT_EQ(sizeof(ControlRef), size);
    EXPECT_EQ(eventParameterNotFoundErr, event.GetParameterType(kEventParamControlPart, &type));

    EXPECT_EQ(4, event.GetParameter<Point>(kEventParamMouseLocation).h);
    EXPECT_EQ(m_control, event.GetParameter<ControlRef>(kEventParamDirectObject));
    // Missing or of another type: zero.
    EXPECT_EQ(nullptr, event.GetParameter<ControlRef>(kEventParamMouseLocation));
    EXPECT_EQ(0, event.GetParameter<Point>(kEventParamControlPart).v);
}

// True adds a reference and false takes over the caller's. The count goes from 1 to 2 with shared,
// to 3 with the assignment, back to 1 when both go out of scope, and stays 1 on adoption. The
// adopting wrapper then makes the last release, so the test must not release raw itself.
TEST_F(CarbonEventTest, WrappersShareOrAdoptReferences)
{
    EventRef raw = nullptr;
    ASSERT_EQ(noErr, CreateEvent(nullptr, kEventClassMouse, kEventMouseMoved, 0, 0, &raw));
    {
        TQXCarbonEvent shared(raw, true);
        EXPECT_EQ(2u, GetEventRetainCount(raw));
        TQXCarbonEvent assigned;
        assigned = shared;
        EXPECT_EQ(3u, GetEventRetainCount(raw));
    }
    EXPECT_EQ(1u, GetEventRetainCount(raw));
    TQXCarbonEvent adopted(raw, false);
    EXPECT_EQ(1u, GetEventRetainCount(raw));
}

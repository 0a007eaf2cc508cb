// From raw input, through the platform's event path, to toolkit handlers.
#include <gtest/gtest.h>

#include <vector>

#include "HeadlessFixture.h"
#include "tqxControlBase.h"

namespace {

// Sends clicks, posted events and timer ticks through the real event loop of a headless window and
// checks what comes out and when. CommandProbe sits on the window and copies each command it is
// handed, so a test can look at them after the loop has run. Input is queued first and takes
// effect when RunCurrentEventLoop turns, so results are read after that call. Time is virtual and
// moves with the loop, which lets the timer test expect exact moments.
class CommandProbe : public TQXCarbonEventHandler {
public:
    OSStatus InstallSelf(EventTargetRef target) override
    {
        const EventTypeSpec eventType = {kEventClassCommand, kEventCommandProcess};
        // The 1 is the number of entries in eventType and has to grow with it.
        return InstallCarbonEventHandler(target, 1, &eventType);
    }
    std::vector<HICommandExtended> commands;

protected:
    OSStatus HandleEventCurrentSelf(EventHandlerCallRef, EventRef event) override
    {
        // Zeroed first, so that a parameter missing from the event reads as 0 and not as stack
        // contents.
        HICommandExtended command{};
        TQXCarbonEvent(event, true).GetCommandParameter(nullptr, nullptr, &command, nullptr);
        commands.push_back(command);
        // Reports the command as handled, so it goes no further along the handler chain.
        return noErr;
    }
};

using EndToEndTest = HeadlessTest;

}  // namespace

TEST_F(EndToEndTest, ClickOnACheckBoxTogglesItAndTellsTheWindowHandler)
{
    WindowRef window = NewWindow();
    Rect bounds = {20, 20, 40, 120};
    ControlRef box = nullptr;
    ASSERT_EQ(noErr, CreateCheckBoxControl(window, &bounds, CFSTR("Invert"), 0, true, &box));
    const ControlID id = {kTQXSignature, 113};
    // The ID set here comes back as the command's ID, which is how the window knows the box.
    SetControlID(box, &id);
    TQXControlImpl checkBox(nullptr);
    checkBox.Attach(box);
    CommandProbe probe;
    probe.Install(GetWindowEventTarget(window));

    headless::Click(window, Point{30, 25});
    RunCurrentEventLoop(0.1);
    EXPECT_EQ(1, GetControl32BitValue(box));
    // Stops the test if nothing arrived, since the lines below index the first entry.
    ASSERT_EQ(1u, probe.commands.size());
    EXPECT_EQ(113u, probe.commands[0].commandID);
    // This attribute says that the source holds a control, which makes reading source.control
    // valid.
    EXPECT_EQ(kHICommandFromControl, probe.commands[0].attributes);
    EXPECT_EQ(box, probe.commands[0].source.control);

    // Pressed on the box, released outside it: no hit, no command.
    headless::MouseDown(window, Point{30, 25});
    headless::MouseMove(window, Point{30, 150});
    headless::MouseUp(window, Point{30, 150});
    RunCurrentEventLoop(0.1);
    EXPECT_EQ(1, GetControl32BitValue(box));
    EXPECT_EQ(1u, probe.commands.size());

    headless::Click(window, Point{30, 25});
    RunCurrentEventLoop(0.1);
    EXPECT_EQ(0, GetControl32BitValue(box));
    EXPECT_EQ(2u, probe.commands.size());
    EXPECT_TRUE(headless::WritePNG(window, std::string(FN_BINARY_DIR) + "/toolkit_gui_checkbox.png"));
}

TEST_F(EndToEndTest, APostedEventIsHandledOnALaterTurn)
{
    WindowRef window = NewWindow();
    // Static, because a lambda used as a C callback cannot capture and so cannot reach a local
    // vector.
    static std::vector<int> order;
    order.clear();
    auto handler = [](EventHandlerCallRef, EventRef event, void*) -> OSStatus {
        // Kind 1 is kEventCommandProcess, the first of the two types registered below.
        if (GetEventKind(event) == 1) {
            TQXCarbonEvent later(kEventClassCommand, kEventCommandUpdateStatus);
            // Posted before the 1 is noted, so if posting called the handler at once, the order
            // would be 2, 1.
            later.PostToQueue(static_cast<EventQueueRef>(nullptr), kEventPriorityStandard);
            order.push_back(1);
        } else {
            order.push_back(2);
        }
        return noErr;
    };
    const EventTypeSpec specs[] = {{kEventClassCommand, kEventCommandProcess},
                                   {kEventClassCommand, kEventCommandUpdateStatus}};
    EventHandlerRef ref = nullptr;
    InstallApplicationEventHandler(handler, 2, specs, nullptr, &ref);

    TQXCarbonEvent now;
    // Sent to the window, which does not handle it, so it passes on to the application's handler
    // before this call returns.
    now.SendEventCommand(GetWindowEventTarget(window), 1u, 0, nullptr);
    EXPECT_EQ(std::vector<int>{1}, order);
    RunCurrentEventLoop(0);
    EXPECT_EQ((std::vector<int>{1, 2}), order);
    // The handler belongs to the application and would otherwise still be called in later tests.
    RemoveEventHandler(ref);
}

TEST_F(EndToEndTest, TimerFiresAtExactVirtualTimesAlsoWhileAControlTracks)
{
    // Reaches the timer callback through its data pointer and has to outlive the timer.
    struct Fired {
        std::vector<EventTime> at;
        std::vector<ControlPartCode> hilite;
        ControlRef button = nullptr;
    } fired;
    auto tick = [](EventLoopTimerRef, void* data) {
        auto* f = static_cast<Fired*>(data);
        f->at.push_back(GetCurrentEventTime());
        f->hilite.push_back(GetControlHilite(f->button));
    };
    WindowRef window = NewWindow();
    Rect bounds = {20, 20, 40, 80};
    ASSERT_EQ(noErr, CreatePushButtonControl(window, &bounds, nullptr, &fired.button));

    EventLoopTimerRef timer = nullptr;
    ASSERT_EQ(noErr, InstallEventLoopTimer(GetMainEventLoop(), 0.5, 0.25, tick, &fired, &timer));
    RunCurrentEventLoop(1.0);
    // Compared exactly, which works because multiples of 0.25 have no rounding error in binary.
    EXPECT_EQ((std::vector<EventTime>{0.5, 0.75, 1.0}), fired.at);
    EXPECT_EQ(1.0, GetCurrentEventTime());
    RemoveEventLoopTimer(timer);

    // Held from 1.0 to 2.05: the ticks come from inside the button's tracking.
    fired = Fired{{}, {}, fired.button};
    ASSERT_EQ(noErr, InstallEventLoopTimer(GetMainEventLoop(), 0.5, 0.25, tick, &fired, &timer));
    headless::MouseDown(window, Point{30, 30});
    headless::MouseUp(window, Point{30, 30}, 0, 2.05);
    // Runs from 1.0 to 2.1: the timer fires at 1.5, 1.75 and 2.0, the release comes at 2.05, and
    // the next tick at 2.25 lies beyond the end.
    RunCurrentEventLoop(1.1);
    RemoveEventLoopTimer(timer);
    EXPECT_EQ((std::vector<EventTime>{1.5, 1.75, 2.0}), fired.at);
    // A lit button at each tick proves that tracking was going on and did not hold the timer up.
    EXPECT_EQ((std::vector<ControlPartCode>{kControlButtonPart, kControlButtonPart, kControlButtonPart}),
              fired.hilite);
    EXPECT_EQ(kControlNoPart, GetControlHilite(fired.button));
}

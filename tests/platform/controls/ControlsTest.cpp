/*
 * Checks the control calls of the headless platform layer: value ranges, embedding, disposal,
 * clicks, keyboard focus, drawing and mouse tracking. The fixture gives a test a fresh window, the
 * test puts panes or buttons in it, queues input through headless, and RunCurrentEventLoop
 * delivers that input and performs pending updates. Nothing queued has an effect before that call,
 * so expectations come after it. Where the order of events matters, a Recorder logs them per
 * control as text, and the test compares the whole log.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

#include "platform/Carbon.h"
#include "platform/Headless.h"

namespace {

// What PixelAt returns where the window has no control over its content: opaque grey, with alpha
// in the top byte.
constexpr UInt32 kBackground = 0xFFECECEC;

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Input, clock and clipboard state belong to the process, not to the fixture, so the reset
        // and the queue flush come before the window is made; otherwise leftovers of one test
        // could reach the next.
        headless::Reset();
        FlushEventQueue(GetMainEventQueue());
        // A Rect is top, left, bottom, right, so the content is 200 wide and 120 high. The PNG
        // test relies on these two numbers.
        Rect bounds = {40, 50, 160, 250};
        ASSERT_EQ(noErr, CreateNewWindow(kDocumentWindowClass, 0, &bounds, &m_window));
        ShowWindow(m_window);
    }
    void TearDown() override
    {
        DisposeWindow(m_window);
        FlushEventQueue(GetMainEventQueue());
    }

    // Bounds are local to the window. With no features the pane neither embeds other controls nor
    // takes the focus. A failure is reported with EXPECT because ASSERT can't be used in a
    // function that returns a value.
    ControlRef Pane(Rect bounds, ControlFeatures features = 0)
    {
        ControlRef pane = nullptr;
        EXPECT_EQ(noErr, CreateUserPaneControl(m_window, &bounds, features, &pane));
        return pane;
    }

    WindowRef m_window = nullptr;
};

// Logs control events in the order they arrive. Its address is handed to the handlers as their
// data, so it must stay in place while they are installed; the destructor removes them.
struct Recorder {
    std::vector<std::string> log;
    std::vector<EventHandlerRef> refs;

    static OSStatus Handle(EventHandlerCallRef, EventRef event, void* data)
    {
        auto* self = static_cast<Recorder*>(data);
        ControlRef control = nullptr;
        GetEventParameter(event, kEventParamDirectObject, typeControlRef, nullptr, sizeof(control), nullptr, &control);
        // An entry is "reference:kind", for example "7:1" for a hit on the control with reference
        // 7. The reference is read when the event arrives, so a test sets it before causing events
        // it wants to tell apart.
        self->log.push_back(std::to_string(GetControlReference(control)) + ":" + std::to_string(GetEventKind(event)));
        // Reporting the event as not handled lets the control's own handling go on, so recording
        // doesn't change what is being observed.
        return eventNotHandledErr;
    }
    void Listen(ControlRef control, std::initializer_list<UInt32> kinds)
    {
        std::vector<EventTypeSpec> specs;
        for (UInt32 kind : kinds)
            specs.push_back({kEventClassControl, kind});
        EventHandlerRef ref = nullptr;
        InstallEventHandler(GetControlEventTarget(control), Handle, UInt32(specs.size()), specs.data(), this, &ref);
        refs.push_back(ref);
    }
    ~Recorder()
    {
        for (EventHandlerRef ref : refs)
            RemoveEventHandler(ref);
    }
};

}  // namespace

TEST_F(ControlsTest, ValueStaysWithinTheRange)
{
    Rect bounds = {0, 0, 10, 10};
    ControlRef c = nullptr;
    // The initial value 5 is above the check box's maximum and is pinned to 2.
    ASSERT_EQ(noErr, CreateCheckBoxControl(m_window, &bounds, nullptr, 5, true, &c));
    EXPECT_EQ(2, GetControl32BitValue(c)) << "a check box's range is 0 to 2";
    struct Step {
        void (*set)(ControlRef, SInt32);
        SInt32 arg;
        SInt32 value, minimum, maximum;
    };
    // The steps act on one control, each starting from the state the last one left. A maximum
    // below the minimum pulls the minimum down with it: after -50 to 100, setting the maximum to
    // -70 gives -70 to -70 and value -70. Raising the minimum to 10 then pushes the maximum and
    // the value up to 10 in the same way.
    const Step steps[] = {
        {SetControl32BitMaximum, 100, 2, 0, 100},   {SetControl32BitValue, 250, 100, 0, 100},
        {SetControl32BitMinimum, -50, 100, -50, 100}, {SetControl32BitValue, -60, -50, -50, 100},
        {SetControl32BitMaximum, -70, -70, -70, -70}, {SetControl32BitMinimum, 10, 10, 10, 10},
    };
    for (const Step& s : steps) {
        s.set(c, s.arg);
        EXPECT_EQ(s.value, GetControl32BitValue(c));
        EXPECT_EQ(s.minimum, GetControl32BitMinimum(c));
        EXPECT_EQ(s.maximum, GetControl32BitMaximum(c));
    }
}

TEST_F(ControlsTest, EmbeddingIdsPropertiesAndData)
{
    // Only the group has the embedding feature, which is why embedding the group in pane a is
    // refused below.
    ControlRef group = Pane(Rect{0, 0, 100, 100}, kControlSupportsEmbedding);
    ControlRef a = Pane(Rect{10, 10, 20, 20});
    ControlRef b = Pane(Rect{30, 30, 40, 40});
    EXPECT_EQ(noErr, EmbedControl(a, group));
    EXPECT_EQ(noErr, EmbedControl(b, group));
    EXPECT_EQ(errControlIsNotEmbedder, EmbedControl(group, a));
    EXPECT_NE(noErr, EmbedControl(group, group));

    UInt16 count = 0;
    EXPECT_EQ(noErr, CountSubControls(group, &count));
    EXPECT_EQ(2, count);
    ControlRef second = nullptr;
    // Subcontrol indexes start at 1 and follow the order of embedding: of two, index 2 is b and
    // index 3 is already out of range.
    EXPECT_EQ(noErr, GetIndexedSubControl(group, 2, &second));
    EXPECT_EQ(b, second);
    EXPECT_EQ(paramErr, GetIndexedSubControl(group, 3, &second));
    ControlRef super = nullptr;
    EXPECT_EQ(noErr, GetSuperControl(a, &super));
    EXPECT_EQ(group, super);

    const ControlID id = {FOUR_CHAR_CODE("NOVA"), 91};
    SetControlID(b, &id);
    ControlRef found = nullptr;
    EXPECT_EQ(noErr, GetControlByID(m_window, &id, &found));
    EXPECT_EQ(b, found);
    // Same signature, other number: both halves of the ID have to match.
    const ControlID missing = {FOUR_CHAR_CODE("NOVA"), 92};
    EXPECT_EQ(errControlNotFound, GetControlByID(m_window, &missing, &found));

    // The property stores the bytes of the pointer itself, not the object behind it, so reading it
    // back gives the same address.
    void* object = this;
    EXPECT_EQ(noErr, SetControlProperty(a, FOUR_CHAR_CODE("NOVA"), FOUR_CHAR_CODE("EXDA"), sizeof(object), &object));
    void* read = nullptr;
    UInt32 size = 0;
    EXPECT_EQ(noErr, GetControlProperty(a, FOUR_CHAR_CODE("NOVA"), FOUR_CHAR_CODE("EXDA"), sizeof(read), &size, &read));
    EXPECT_EQ(object, read);
    EXPECT_EQ(noErr, RemoveControlProperty(a, FOUR_CHAR_CODE("NOVA"), FOUR_CHAR_CODE("EXDA")));
    EXPECT_EQ(errControlPropertyNotFound,
              GetControlProperty(a, FOUR_CHAR_CODE("NOVA"), FOUR_CHAR_CODE("EXDA"), sizeof(read), &size, &read));

    const SInt16 data = 3;
    EXPECT_EQ(noErr, SetControlData(a, 0, FOUR_CHAR_CODE("size"), sizeof(data), &data));
    SInt16 back = 0;
    EXPECT_EQ(noErr, GetControlData(a, 0, FOUR_CHAR_CODE("size"), sizeof(back), &back, nullptr));
    EXPECT_EQ(3, back);
    EXPECT_EQ(errDataNotSupported, GetControlData(a, 0, FOUR_CHAR_CODE("xxxx"), sizeof(back), &back, nullptr));
}

TEST_F(ControlsTest, DisposingTheWindowSendsDisposeToEveryControlInnermostFirst)
{
    ControlRef group = Pane(Rect{0, 0, 100, 100}, kControlSupportsEmbedding);
    ControlRef inner = Pane(Rect{10, 10, 20, 20});
    ControlRef loose = Pane(Rect{50, 50, 60, 60});
    EmbedControl(inner, group);
    SetControlReference(group, 1);
    SetControlReference(inner, 2);
    SetControlReference(loose, 3);
    Recorder recorder;
    // All three controls share one recorder, so its log shows the order between them.
    for (ControlRef c : {group, inner, loose})
        recorder.Listen(c, {kEventControlDispose});
    struct Closed {
        bool seen = false;
        static OSStatus Handle(EventHandlerCallRef, EventRef, void* data)
        {
            static_cast<Closed*>(data)->seen = true;
            return eventNotHandledErr;
        }
    } closed;
    const EventTypeSpec eventType = {kEventClassWindow, kEventWindowClosed};
    EventHandlerRef closedRef = nullptr;
    InstallEventHandler(GetWindowEventTarget(m_window), Closed::Handle, 1, &eventType, &closed, &closedRef);

    DisposeWindow(m_window);
    EXPECT_TRUE(closed.seen);
    // Kind 1001 is the dispose event. The pane made last, loose, goes first, and inner goes before
    // the group that holds it, so a parent's handler can still count on being told after its
    // children.
    EXPECT_EQ((std::vector<std::string>{"3:1001", "2:1001", "1:1001"}), recorder.log);
    EXPECT_FALSE(IsValidWindowPtr(m_window));
    EXPECT_FALSE(IsValidControlHandle(inner));
    EXPECT_EQ(nullptr, GetControlEventTarget(inner));
    // The window is already gone; clearing the member keeps TearDown from disposing the same
    // window again.
    m_window = nullptr;
    RemoveEventHandler(closedRef);
}

TEST_F(ControlsTest, ClickRunsHitTestTrackAndHitThenTheCommand)
{
    Rect bounds = {10, 10, 30, 60};
    ControlRef button = nullptr;
    ASSERT_EQ(noErr, CreatePushButtonControl(m_window, &bounds, nullptr, &button));
    SetControlCommandID(button, kHICommandOK);
    SetControlReference(button, 7);
    Recorder recorder;
    recorder.Listen(button, {kEventControlHitTest, kEventControlTrack, kEventControlHit});
    struct Command {
        UInt32 id = 0;
        static OSStatus Handle(EventHandlerCallRef, EventRef event, void* data)
        {
            HICommandExtended command{};
            GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof(command), nullptr,
                              &command);
            static_cast<Command*>(data)->id = command.commandID;
            return noErr;
        }
    } command;
    const EventTypeSpec eventType = {kEventClassCommand, kEventCommandProcess};
    EventHandlerRef ref = nullptr;
    // The handler sits on the application, the last stop of the command. It returns noErr, which
    // ends the command's way there.
    InstallApplicationEventHandler(Command::Handle, 1, &eventType, &command, &ref);

    headless::Click(m_window, Point{20, 20});
    RunCurrentEventLoop(0);
    // Kinds 3, 51, 3 and 1 are hit test, track, hit test and hit: the part is tested a second time
    // after tracking starts, before the hit is sent.
    EXPECT_EQ((std::vector<std::string>{"7:3", "7:51", "7:3", "7:1"}), recorder.log);
    EXPECT_EQ(kHICommandOK, command.id) << "unhandled by control and window, the application gets it";

    // A disabled control takes no click.
    recorder.log.clear();
    command.id = 0;
    DisableControl(button);
    headless::Click(m_window, Point{20, 20});
    RunCurrentEventLoop(0);
    EXPECT_TRUE(recorder.log.empty());
    EXPECT_EQ(0u, command.id);
    RemoveEventHandler(ref);
}

TEST_F(ControlsTest, TabMovesTheFocusAmongFocusableControlsAndFocusChangesAreEvents)
{
    ControlRef first = Pane(Rect{0, 0, 10, 10}, kControlSupportsFocus);
    Pane(Rect{20, 0, 30, 10});  // takes no focus
    ControlRef third = Pane(Rect{40, 0, 50, 10}, kControlSupportsFocus);
    SetControlReference(first, 1);
    SetControlReference(third, 3);
    Recorder recorder;
    recorder.Listen(first, {kEventControlSetFocusPart});
    recorder.Listen(third, {kEventControlSetFocusPart});
    // The keys below are queued without a window, so the window with the user focus has to be set
    // first.
    SetUserFocusWindow(m_window);

    ControlRef focus = nullptr;
    struct Step {
        UInt32 modifiers;
        ControlRef expected;
    };
    // Starting with no focus, Tab takes the first pane, skips the middle one, then wraps from
    // third to first. Shift-Tab from the first wraps backwards to the third.
    const Step steps[] = {{0, first}, {0, third}, {0, first}, {shiftKey, third}};
    for (const Step& s : steps) {
        headless::KeyDown(nullptr, '\t', s.modifiers);
        RunCurrentEventLoop(0);
        GetKeyboardFocus(m_window, &focus);
        EXPECT_EQ(s.expected, focus);
    }
    // Kind 7 is the set-focus-part event. The first Tab logs one entry, as nobody loses the focus;
    // the other three log two, the loser before the winner. That makes 1 + 3 * 2 = 7 entries.
    EXPECT_EQ((std::vector<std::string>{"1:7", "1:7", "3:7", "3:7", "1:7", "1:7", "3:7"}), recorder.log);
    EXPECT_EQ(noErr, ClearKeyboardFocus(m_window));
    GetKeyboardFocus(m_window, &focus);
    EXPECT_EQ(nullptr, focus);
    DisableControl(third);
    EXPECT_EQ(errCouldntSetFocus, SetKeyboardFocus(m_window, third, kControlFocusNextPart));
}

TEST_F(ControlsTest, UserFocusWindowChangesAreAnnounced)
{
    std::vector<UInt32> kinds;
    auto handler = [](EventHandlerCallRef, EventRef event, void* data) -> OSStatus {
        static_cast<std::vector<UInt32>*>(data)->push_back(GetEventKind(event));
        return eventNotHandledErr;
    };
    const EventTypeSpec specs[] = {{kEventClassWindow, kEventWindowFocusAcquired},
                                   {kEventClassWindow, kEventWindowFocusRelinquish}};
    EventHandlerRef ref = nullptr;
    InstallEventHandler(GetWindowEventTarget(m_window), handler, 2, specs, &kinds, &ref);
    SetUserFocusWindow(m_window);
    // Setting the same window again is no change and sends nothing, so three calls yield two
    // events.
    SetUserFocusWindow(m_window);
    SetUserFocusWindow(nullptr);
    EXPECT_EQ((std::vector<UInt32>{kEventWindowFocusAcquired, kEventWindowFocusRelinquish}), kinds);
    RemoveEventHandler(ref);
}

TEST_F(ControlsTest, UpdatesDrawControlsAndThePngShowsThem)
{
    Rect bounds = {20, 20, 40, 60};
    ControlRef bevel = nullptr;
    ASSERT_EQ(noErr, CreateBevelButtonControl(m_window, &bounds, nullptr, 0, 0, nullptr, 0, 0, 0, &bevel));
    RunCurrentEventLoop(0);
    EXPECT_EQ(0xFFD8D8D8u, headless::PixelAt(m_window, 30, 30));
    EXPECT_EQ(0xFF000000u, headless::PixelAt(m_window, 20, 20)) << "frame";
    EXPECT_EQ(kBackground, headless::PixelAt(m_window, 5, 5));
    ASSERT_FALSE(headless::Flushes().empty());

    // Pressed look changed while hidden and not drawn; the update redraws
    // only the invalid half.
    SetControlVisibility(bevel, false, false);
    // The value 1 gives the bevel button its darker, pressed look.
    SetControl32BitValue(bevel, 1);
    SetControlVisibility(bevel, true, false);
    // The left half, columns 20 to 39. Of the pixels read below, column 30 lies inside it and
    // turns dark, while column 50 lies outside and keeps the old light face.
    Rect half = {20, 20, 40, 40};
    InvalWindowRect(m_window, &half);
    RunCurrentEventLoop(0);
    EXPECT_EQ(0xFF909090u, headless::PixelAt(m_window, 30, 30));
    EXPECT_EQ(0xFFD8D8D8u, headless::PixelAt(m_window, 50, 30));

    const std::string path = std::string(FN_BINARY_DIR) + "/platform_controls_update.png";
    ASSERT_TRUE(headless::WritePNG(m_window, path));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    image.format = PNG_FORMAT_RGBA;
    // PNG_IMAGE_SIZE depends on the format, so the format has to be chosen before the buffer is
    // sized.
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    EXPECT_EQ(200u, image.width);
    EXPECT_EQ(120u, image.height);
    // Row 30, column 30 at four bytes a pixel: (30 * 200 + 30) * 4 = 24120. It is the same pixel
    // that was read as 0xFF909090 from the window.
    const size_t at = (size_t(30) * image.width + 30) * 4;
    EXPECT_EQ(0x90, pixels[at]);
    EXPECT_EQ(0xFF, pixels[at + 3]);
}

TEST_F(ControlsTest, TrackingHighlightsOnlyWhileTheMouseIsOverThePressedPart)
{
    Rect bounds = {10, 10, 30, 60};
    ControlRef button = nullptr;
    ASSERT_EQ(noErr, CreatePushButtonControl(m_window, &bounds, nullptr, &button));
    // Draws the new button before the handler is installed, so that first drawing is not in the
    // log.
    RunCurrentEventLoop(0);
    std::vector<ControlPartCode> drawn;
    auto onDraw = [](EventHandlerCallRef, EventRef event, void* data) -> OSStatus {
        ControlRef c = nullptr;
        GetEventParameter(event, kEventParamDirectObject, typeControlRef, nullptr, sizeof(c), nullptr, &c);
        static_cast<std::vector<ControlPartCode>*>(data)->push_back(GetControlHilite(c));
        return eventNotHandledErr;
    };
    const EventTypeSpec eventType = {kEventClassControl, kEventControlDraw};
    EventHandlerRef ref = nullptr;
    InstallEventHandler(GetControlEventTarget(button), onDraw, 1, &eventType, &drawn, &ref);

    headless::MouseDown(m_window, Point{20, 20}, 0, 0.0);
    // Points are vertical first: this one is at column 100, right of the button's edge at 60. The
    // highlight goes off there and returns with the next move, so the four drawings alternate
    // between the button part and no part.
    headless::MouseMove(m_window, Point{20, 100}, 0, 0.1);
    headless::MouseMove(m_window, Point{21, 21}, 0, 0.2);
    headless::MouseUp(m_window, Point{21, 21}, 0, 0.3);
    // The loop runs for just the 0.3 seconds that the queued events span, which leaves the event
    // clock at the time of the mouse-up.
    RunCurrentEventLoop(0.3);
    EXPECT_EQ((std::vector<ControlPartCode>{kControlButtonPart, kControlNoPart, kControlButtonPart, kControlNoPart}),
              drawn);
    EXPECT_EQ(0.3, GetCurrentEventTime());
    RemoveEventHandler(ref);
}

TEST_F(ControlsTest, ShiftTabWithNothingFocusedGoesToTheLastFocusableControl)
{
    ControlRef first = Pane(Rect{0, 0, 10, 10}, kControlSupportsFocus);
    ControlRef second = Pane(Rect{20, 0, 30, 10}, kControlSupportsFocus);
    ControlRef last = Pane(Rect{40, 0, 50, 10}, kControlSupportsFocus);
    Pane(Rect{60, 0, 70, 10});  // after the last one, but takes no focus
    SetUserFocusWindow(m_window);
    ControlRef focus = nullptr;
    // With nothing focused the backward search starts from the end and passes over the pane that
    // takes no focus. The fourth step wraps from the first control to the last.
    for (ControlRef expected : {last, second, first, last}) {
        headless::KeyDown(nullptr, '\t', shiftKey);
        RunCurrentEventLoop(0);
        GetKeyboardFocus(m_window, &focus);
        EXPECT_EQ(expected, focus);
    }
}

/*
 * Exercises the control wrapper on real controls in a headless window: attaching, commands,
 * drawing, help tags, embedding and what happens when the window closes. Effects are observed from
 * outside the wrapper, through window pixels, recorded flushes, the update region and probes that
 * log commands or dispose events. Tests about posted commands or updates turn the event loop at
 * chosen points, because its turn separates what is immediate from what is deferred. Controls are
 * drawn as soon as they are made, so pixel checks start from a known picture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HeadlessFixture.h"
#include "tqxControlBase.h"
#include "tqxUserPane.h"

namespace {

constexpr UInt32 kBackground = 0xFFECECEC;  // the window's content colour
// It differs from the background, so one pixel tells whether a bevel button is drawn at a spot or
// has been erased from it.
constexpr UInt32 kBevelFace = 0xFFD8D8D8;

// Remembers the commands its window receives.
class WindowProbe : public TQXCarbonEventHandler {
public:
    OSStatus InstallSelf(EventTargetRef target) override
    {
        const EventTypeSpec eventType = {kEventClassCommand, kEventCommandProcess};
        return InstallCarbonEventHandler(target, 1, &eventType);
    }
    struct Command {
        HICommandExtended record;
        // Kept apart from the code because a missing notify also reads as 0; only the size query
        // can tell the two cases apart.
        bool hasNotify;
        SInt32 notify;
    };
    std::vector<Command> commands;

protected:
    OSStatus HandleEventCurrentSelf(EventHandlerCallRef, EventRef event) override
    {
        TQXCarbonEvent command(event, true);
        Command c{};
        command.GetParameter(kEventParamDirectObject, &c.record);
        UInt32 size = 0;
        c.hasNotify = command.GetParameterSize(kEventParamTQXNotify, &size) == noErr;
        command.GetCommandParameter(nullptr, &c.notify, nullptr, nullptr);
        commands.push_back(c);
        // The command counts as handled here and is not passed on to other handlers.
        return noErr;
    }
};

// Starts detached, so a test chooses when to attach it. It exposes whether its handler is
// installed and notes, when the dispose event arrives, whether the object still had its control.
class PaneProbe : public TQXUserPane {
public:
    PaneProbe() : TQXUserPane(nullptr) {}
    std::vector<std::string> log;
    bool Installed() const { return m_refHandler != nullptr; }

protected:
    OSStatus HandleEventEndSelf(EventHandlerCallRef, EventRef event) override
    {
        if (GetEventKind(event) == kEventControlDispose)
            log.push_back(IsValid() ? "dispose while attached" : "dispose while detached");
        return eventNotHandledErr;
    }
};

class ControlBaseTest : public HeadlessTest {
protected:
    void SetUp() override
    {
        HeadlessTest::SetUp();
        m_window = NewWindow();
    }

    // Drawing at once puts the face into the window without waiting for an update. EXPECT is used
    // because the ASSERT macros return without a value, which a function returning a control
    // cannot do.
    ControlRef Bevel(Rect bounds)
    {
        ControlRef control = nullptr;
        EXPECT_EQ(noErr, CreateBevelButtonControl(m_window, &bounds, nullptr, 0, 0, nullptr, 0, 0, 0, &control));
        Draw1Control(control);
        return control;
    }

    // Takes horizontal before vertical, the reverse of the order in Point and Rect.
    UInt32 Pixel(SInt16 h, SInt16 v) { return headless::PixelAt(m_window, h, v); }

    WindowRef m_window = nullptr;
};

}  // namespace

TEST_F(ControlBaseTest, AttachGivesAnEmptyCommandIDTheControlIDAndStoresTheObject)
{
    struct Case {
        UInt32 before;
        UInt32 after;
    };
    // Both zero and four spaces count as empty and are replaced by control ID 7. Any other command
    // ID, whether text such as "ok" or the plain number 113, is kept.
    const Case cases[] = {
        {0, 7},
        {FOUR_CHAR_CODE("    "), 7},
        {FOUR_CHAR_CODE("ok  "), FOUR_CHAR_CODE("ok  ")},
        {113, 113},
    };
    for (const Case& c : cases) {
        ControlRef ref = Bevel(Rect{10, 10, 30, 30});
        const ControlID id = {kTQXSignature, 7};
        // Both IDs must be set before the wrapper is built, because attaching reads them to decide
        // on the command ID.
        SetControlID(ref, &id);
        SetControlCommandID(ref, c.before);
        TQXControl control(ref);
        EXPECT_EQ(c.after, control.GetCommandID());
        EXPECT_EQ(&control, control.GetObj());
        EXPECT_EQ(ref, TQXControl::FindControlByID(m_window, 7));
        // Each round uses ID 7 again, so the old control has to go first, or the search by ID
        // could find the wrong one.
        DisposeControl(ref);
    }
}

// With no control behind it, the wrapper answers queries with null or zero, and attaching null
// leaves it in that same state.
TEST_F(ControlBaseTest, DetachedControlHasNoObjectAndAttachingNullSetsNothing)
{
    TQXControl control(nullptr);
    EXPECT_FALSE(control.IsValid());
    EXPECT_EQ(nullptr, control.GetObj());
    control.Attach(nullptr);
    EXPECT_FALSE(control.IsValid());
    EXPECT_EQ(nullptr, control.GetSuper());
    EXPECT_EQ(0, control.CountSub());
    EXPECT_EQ(nullptr, control.GetIndexedSub(1));
}

TEST_F(ControlBaseTest, PostedCommandArrivesLaterFromTheControlWithNotifyOnlyWhenNotZero)
{
    WindowProbe probe;
    probe.Install(GetWindowEventTarget(m_window));
    ControlRef ref = Bevel(Rect{10, 10, 30, 30});
    SetControlCommandID(ref, FOUR_CHAR_CODE("zoom"));
    TQXControl control(ref);

    // The first round posts 0 and expects no notify parameter; the second posts 4 and expects it
    // to be present. Clearing the probe makes each round count only its own command.
    for (SInt32 notify : {0, 4}) {
        probe.commands.clear();
        EXPECT_EQ(noErr, control.PostCommand(notify));
        // Nothing may have arrived yet: delivery has to wait for the loop turn that follows.
        EXPECT_TRUE(probe.commands.empty());
        RunCurrentEventLoop(0);
        ASSERT_EQ(1u, probe.commands.size());
        const auto& c = probe.commands[0];
        EXPECT_EQ(kHICommandFromControl, c.record.attributes);
        EXPECT_EQ(FOUR_CHAR_CODE("zoom"), c.record.commandID);
        EXPECT_EQ(ref, c.record.source.control);
        EXPECT_EQ(notify != 0, c.hasNotify);
        EXPECT_EQ(notify, c.notify);
    }
}

TEST_F(ControlBaseTest, SentCommandIsHandledBeforeSendReturns)
{
    WindowProbe probe;
    probe.Install(GetWindowEventTarget(m_window));
    TQXControl control(Bevel(Rect{10, 10, 30, 30}));
    EXPECT_EQ(noErr, control.SendCommand(1, nullptr));
    // The loop is never turned here, so the one recorded command must have been delivered inside
    // SendCommand.
    EXPECT_EQ(1u, probe.commands.size());
}

TEST_F(ControlBaseTest, MoveErasesAndRedrawsAVisibleControlAndNeverDrawsAHiddenOne)
{
    TQXControl visible(Bevel(Rect{10, 10, 30, 30}));
    ASSERT_EQ(kBevelFace, Pixel(20, 20));
    // Move takes left, then top. The button leaves 10 to 30 across for 100 to 120, so the pixel at
    // 20 must be erased and the one at 110 painted.
    visible.Move(100, 10);
    EXPECT_EQ(kBackground, Pixel(20, 20));
    EXPECT_EQ(kBevelFace, Pixel(110, 20));
    EXPECT_TRUE(visible.IsVisible());

    // Top is 60 and left is 10, so the pixel at 20 across and 70 down lies inside this button.
    TQXControl hidden(Bevel(Rect{60, 10, 80, 30}));
    hidden.Hide(true);
    EXPECT_EQ(kBackground, Pixel(20, 70));
    // A hidden control still takes its new position, as the bounds show, but paints nothing there.
    hidden.Move(100, 60);
    EXPECT_FALSE(hidden.IsVisible());
    EXPECT_EQ(kBackground, Pixel(110, 70));
    Rect bounds;
    hidden.GetBounds(&bounds);
    EXPECT_EQ(100, bounds.left);
    EXPECT_EQ(60, bounds.top);

    // Width 40 and height 10 make the button cover 100 to 140 across and 10 to 20 down. The pixel
    // at 135, 15 is newly covered, while 110, 25 was covered before and must be erased.
    visible.SetSize(40, 10);
    EXPECT_EQ(kBevelFace, Pixel(135, 15));
    EXPECT_EQ(kBackground, Pixel(110, 25));
}

TEST_F(ControlBaseTest, ClosingTheWindowDetachesTheObjectAndRemovesItsHandler)
{
    Rect bounds = {10, 10, 50, 50};
    ControlRef ref = nullptr;
    ASSERT_EQ(noErr, CreateUserPaneControl(m_window, &bounds, 0, &ref));
    PaneProbe pane;
    pane.Attach(ref);
    EXPECT_TRUE(pane.Installed());

    DisposeWindow(m_window);
    // The window is already disposed, so its reference must not stay in the fixture's list.
    m_windows.clear();
    EXPECT_FALSE(pane.IsValid());
    EXPECT_FALSE(pane.Installed());
    // Exactly one dispose event is logged, and the object was still attached when it came, so a
    // subclass can use its control at that point; detaching follows afterwards.
    EXPECT_EQ(std::vector<std::string>{"dispose while attached"}, pane.log);
    // Outside event handling there is no current event, and calling the next handler fails with
    // paramErr.
    EXPECT_EQ(nullptr, pane.GetEventRef());
    EXPECT_EQ(paramErr, pane.CallNext());
}

TEST_F(ControlBaseTest, DrawFlushesTheControlAreaOnlyWhenAsked)
{
    TQXControl control(Bevel(Rect{10, 20, 30, 60}));
    SetControl32BitValue(control, 0);
    // Discards flushes from creating and drawing the control, so that only those caused by Draw
    // are counted.
    headless::ClearFlushes();
    control.Draw(false);
    EXPECT_TRUE(headless::Flushes().empty());
    EXPECT_EQ(kBevelFace, Pixel(30, 20));

    control.Draw(true);
    ASSERT_EQ(1u, headless::Flushes().size());
    const headless::Flush& flush = headless::Flushes()[0];
    EXPECT_EQ(m_window, flush.window);
    // The flushed area equals the control's bounds in window coordinates, not the whole window.
    const Rect expected = {10, 20, 30, 60};
    EXPECT_TRUE(EqualRect(&expected, &flush.area));
}

TEST_F(ControlBaseTest, UpdateInvalidatesTheBoundsForTheNextUpdate)
{
    TQXControl control(Bevel(Rect{10, 20, 30, 60}));
    // Lets the updates pending from creation finish first, so the region afterwards holds only
    // what Update adds.
    RunCurrentEventLoop(0);
    control.Update();
    RgnHandle update = NewRgn();
    ASSERT_EQ(noErr, GetWindowRegion(m_window, kWindowUpdateRgn, update));
    // The window region comes in global coordinates and has to be made local before it can be
    // compared with the control's bounds.
    QDGlobalToLocalRegion(GetWindowPort(m_window), update);
    Rect bounds;
    GetRegionBounds(update, &bounds);
    const Rect expected = {10, 20, 30, 60};
    EXPECT_TRUE(EqualRect(&expected, &bounds));
    // This turn handles the update, which empties the region. An empty region needs no conversion
    // to local coordinates.
    RunCurrentEventLoop(0);
    GetWindowRegion(m_window, kWindowUpdateRgn, update);
    EXPECT_TRUE(EmptyRgn(update));
    DisposeRgn(update);
}

TEST_F(ControlBaseTest, HelpTagOnlyOnAnAttachedControl)
{
    CFStringRef text = CFSTR("Noise colour");
    TQXControl detached(nullptr);
    // With no control attached the call must simply do nothing; the control made next starts
    // without help content.
    detached.SetHelpTag(text, kHMOutsideTopScriptAligned);

    ControlRef ref = Bevel(Rect{10, 10, 30, 30});
    HMHelpContentRec help;
    HMGetControlHelpContent(ref, &help);
    EXPECT_EQ(kHMNoContent, help.content[0].contentType);

    TQXControl control(ref);
    control.SetHelpTag(text, kHMOutsideTopScriptAligned);
    ASSERT_EQ(noErr, HMGetControlHelpContent(ref, &help));
    EXPECT_EQ(kMacHelpVersion, help.version);
    EXPECT_EQ(kHMOutsideTopScriptAligned, help.tagSide);
    EXPECT_TRUE(EmptyRect(&help.absHotRect));
    // The same text goes into both entries, the short tag and the expanded one, so the expanded
    // form never shows up blank.
    for (const HMHelpContent& content : help.content) {
        EXPECT_EQ(kHMCFStringContent, content.contentType);
        EXPECT_TRUE(CFEqual(text, content.u.tagCFString));
    }
    control.RemoveHelpTag();
    HMGetControlHelpContent(ref, &help);
    EXPECT_EQ(kHMNoContent, help.content[1].contentType);
}

TEST_F(ControlBaseTest, ThinOperationsForwardToTheControl)
{
    Rect bounds = {10, 10, 100, 100};
    ControlRef parentRef = nullptr;
    // The pane needs the embedding feature, or it could not take the button as a child.
    ASSERT_EQ(noErr, CreateUserPaneControl(m_window, &bounds, kControlSupportsEmbedding, &parentRef));
    TQXControl parent(parentRef);
    TQXControl child(Bevel(Rect{20, 20, 40, 40}));
    EXPECT_EQ(noErr, child.Embed(parent));
    EXPECT_EQ(parentRef, child.GetSuper());
    EXPECT_EQ(1, parent.CountSub());
    // Children are indexed from 1, so with one child index 1 finds it and index 2 gives null.
    EXPECT_EQ(child.GetControlRef(), parent.GetIndexedSub(1));
    EXPECT_EQ(nullptr, parent.GetIndexedSub(2));

    // The maximum is set first, and the value 25 is then cut down to 10.
    child.SetMaximum(10);
    child.SetValue(25);
    EXPECT_EQ(10, child.GetValue());
    EXPECT_EQ(noErr, child.Disable());
    EXPECT_FALSE(child.IsEnabled());
    EXPECT_EQ(noErr, parent.Deactivate());
    // Deactivating the parent reaches the embedded child, which was never deactivated itself.
    EXPECT_FALSE(child.IsActive());

    child.SetTitle("Zoom");
    char title[16] = {};
    EXPECT_TRUE(child.GetTitle(title, sizeof(title)));
    EXPECT_STREQ("Zoom", title);
    EXPECT_EQ(noErr, child.SetControlSize(kControlSizeSmall));
    ControlFontStyleRec style = {};
    style.flags = kControlUseForeColorMask;
    EXPECT_EQ(noErr, child.SetFontStyle(&style));
    ControlFontStyleRec read = {};
    EXPECT_EQ(noErr, child.GetFontStyle(&read));
    EXPECT_EQ(kControlUseForeColorMask, read.flags);
}

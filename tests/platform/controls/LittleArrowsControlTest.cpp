/*
 * Exercises a two-part arrow control by hit testing, synthetic mouse events and handlers installed
 * on it. Arrows() places each control in the same rectangle of the fixture's window, and the tests
 * then click there and read back the value, the highlight and the window's pixels. Mouse events
 * take effect once the event loop runs, so a check follows a run of the loop. Probe and TrackTaker
 * gather what happens during that run, for the test body to compare afterwards.
 */
#include "FieldTestSupport.h"

namespace {

const Rect kArrowsRect = {10, 10, 32, 23};  // 22 high: the halves meet at v = 21

class LittleArrowsControlTest : public FieldTest {
protected:
    ControlRef Arrows(SInt32 value, SInt32 minimum, SInt32 maximum, SInt32 increment)
    {
        ControlRef arrows = nullptr;
        EXPECT_EQ(noErr,
                  CreateLittleArrowsControl(m_window, &kArrowsRect, value, minimum, maximum, increment, &arrows));
        // Lets the loop handle what creation left pending before a test starts sending mouse
        // events.
        RunCurrentEventLoop(0);
        return arrows;
    }
};

TEST_F(LittleArrowsControlTest, TheUpperHalfIsTheUpArrowAndTheLowerHalfTheDownArrow)
{
    ControlRef arrows = Arrows(0, 0, 10, 1);
    ControlKind kind{};
    GetControlKind(arrows, &kind);
    EXPECT_EQ(kControlKindLittleArrows, kind.kind);
    struct Case {
        Point where;
        ControlPartCode part;
    };
    // Points are v first, then h. Top and left edges belong to the control, bottom and right do
    // not: v = 20 is the last row of the up arrow, v = 21 the first of the down arrow, while v =
    // 32 and h = 23 are already outside.
    for (const Case& c : {Case{{10, 16}, kControlUpButtonPart}, Case{{20, 10}, kControlUpButtonPart},
                          Case{{21, 22}, kControlDownButtonPart}, Case{{31, 16}, kControlDownButtonPart},
                          Case{{32, 16}, kControlNoPart}, Case{{15, 9}, kControlNoPart},
                          Case{{15, 23}, kControlNoPart}})
        EXPECT_EQ(c.part, TestControl(arrows, c.where)) << c.where.v << "," << c.where.h;
    ControlPartCode part = kControlNoPart;
    EXPECT_EQ(arrows, FindControlUnderMouse(Point{25, 16}, m_window, &part));
    EXPECT_EQ(kControlDownButtonPart, part);
    // The point below lies in the upper half, so only the disabled state can turn the answer into
    // no part.
    DisableControl(arrows);
    EXPECT_EQ(kControlNoPart, TestControl(arrows, Point{12, 16}));
}

// Samples the control from a timer, because the test body is blocked in RunCurrentEventLoop while
// the mouse is held. Entry i of each vector belongs to the same firing.
struct Probe {
    ControlRef arrows;
    WindowRef window;
    std::vector<ControlPartCode> hilites;
    std::vector<UInt32> upperFace, lowerFace;
    static void Fire(EventLoopTimerRef, void* data)
    {
        auto* self = static_cast<Probe*>(data);
        self->hilites.push_back(GetControlHilite(self->arrows));
        // The arguments are h, then v, unlike in Point: 12, 30 falls inside the control only when
        // read that way.
        self->upperFace.push_back(headless::PixelAt(self->window, 12, 12));
        self->lowerFace.push_back(headless::PixelAt(self->window, 12, 30));
    }
};

TEST_F(LittleArrowsControlTest, ThePressedArrowIsHighlightedWhileTheMouseIsOnItAndAPressStepsOnce)
{
    ControlRef arrows = Arrows(5, 0, 10, 2);
    Probe probe{arrows, m_window, {}, {}, {}};
    EventLoopTimerRef timer = nullptr;
    // Looks at 0.1 (pressed on the up arrow), 0.3 (dragged off) and 0.5 (back).
    ASSERT_EQ(noErr, InstallEventLoopTimer(GetMainEventLoop(), 0.1, 0.2, Probe::Fire, &probe, &timer));
    headless::MouseDown(m_window, Point{14, 16}, 0, 0.0);
    headless::MouseMove(m_window, Point{60, 60}, 0, 0.2);
    headless::MouseMove(m_window, Point{14, 16}, 0, 0.4);
    headless::MouseUp(m_window, Point{14, 16}, 0, 0.6);
    RunCurrentEventLoop(0.7);
    // The timer holds a pointer to the local probe, so it has to go before the probe does.
    RemoveEventLoopTimer(timer);

    // A further firing may come right at the end of the 0.7 run, so the count has only a lower
    // bound.
    ASSERT_GE(probe.hilites.size(), 3u);
    EXPECT_EQ(kControlUpButtonPart, probe.hilites[0]);
    EXPECT_EQ(kControlNoPart, probe.hilites[1]);
    EXPECT_EQ(kControlUpButtonPart, probe.hilites[2]);
    // Pressed, the upper half darkens while the lower one stays light.
    EXPECT_LT(Channel(probe.upperFace[0], 8), 0x80u);
    EXPECT_GT(Channel(probe.lowerFace[0], 8), 0xE0u);
    EXPECT_GT(Channel(probe.upperFace[1], 8), 0xE0u);
    EXPECT_EQ(kControlNoPart, GetControlHilite(arrows));
    EXPECT_GT(Channel(headless::PixelAt(m_window, 12, 12), 8), 0xE0u);
    // One step of 2 from 5, although the button was down for 0.6 and the mouse left the arrow and
    // came back.
    EXPECT_EQ(7, GetControl32BitValue(arrows));
}

TEST_F(LittleArrowsControlTest, AClickStepsByTheIncrementWithinTheRange)
{
    struct Case {
        SInt32 value, minimum, maximum, increment;
        Point where;
        SInt32 expected;
    };
    const Point up = {12, 16}, down = {29, 16};
    // Results are pinned to the range: 9 + 5 stops at 10 and 1 - 5 stops at 0.
    for (const Case& c : {Case{5, 0, 10, 1, up, 6}, Case{5, 0, 10, 1, down, 4}, Case{9, 0, 10, 5, up, 10},
                          Case{1, 0, 10, 5, down, 0}, Case{-3, -10, 10, 4, down, -7}}) {
        ControlRef arrows = Arrows(c.value, c.minimum, c.maximum, c.increment);
        ClickAt(c.where);
        EXPECT_EQ(c.expected, GetControl32BitValue(arrows)) << c.value << " by " << c.increment;
        // The next case uses the same rectangle, so the old control must not stay there to take
        // its click.
        DisposeControl(arrows);
    }
    // Released off the arrow it was pressed on: no step.
    ControlRef arrows = Arrows(5, 0, 10, 1);
    headless::MouseDown(m_window, up);
    // This point is still inside the control, but on the other arrow, and neither arrow may step.
    headless::MouseUp(m_window, down);
    RunCurrentEventLoop(0);
    EXPECT_EQ(5, GetControl32BitValue(arrows));
}

struct TrackTaker {
    int tracks = 0;
    std::vector<ControlPartCode> hits;
    static OSStatus Track(EventHandlerCallRef, EventRef event, void* data)
    {
        ++static_cast<TrackTaker*>(data)->tracks;
        // Names the down arrow although the test clicks the upper half, so the part seen by Hit
        // can only have come from here.
        const ControlPartCode part = kControlDownButtonPart;
        SetEventParameter(event, kEventParamControlPart, typeControlPartCode, sizeof(part), &part);
        // Reports the tracking as done, which keeps the control's own tracking, and with it the
        // step, from running.
        return noErr;
    }
    static OSStatus Hit(EventHandlerCallRef, EventRef event, void* data)
    {
        ControlPartCode part = kControlNoPart;
        GetEventParameter(event, kEventParamControlPart, typeControlPartCode, nullptr, sizeof(part), nullptr, &part);
        static_cast<TrackTaker*>(data)->hits.push_back(part);
        // Hit only observes; declining the event lets other handlers still receive it.
        return eventNotHandledErr;
    }
};

TEST_F(LittleArrowsControlTest, AHandlerThatTracksByItselfStepsByItselfAndNamesThePart)
{
    ControlRef arrows = Arrows(5, 0, 10, 1);
    TrackTaker taker;
    Listen(GetControlEventTarget(arrows), {{kEventClassControl, kEventControlHit}}, TrackTaker::Hit, &taker);
    Listen(GetControlEventTarget(arrows), {{kEventClassControl, kEventControlTrack}}, TrackTaker::Track, &taker);
    ClickAt(Point{12, 16});
    EXPECT_EQ(1, taker.tracks);
    EXPECT_EQ(5, GetControl32BitValue(arrows));
    EXPECT_EQ((std::vector<ControlPartCode>{kControlDownButtonPart}), taker.hits);
}

}  // namespace

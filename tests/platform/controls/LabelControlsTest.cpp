/*
 * Draws static texts, group boxes, push buttons and check boxes in a window and judges them by the
 * pixels they leave. The tests find the box around the ink in a region, then compare its edges and
 * size with the control's bounds, or look at how dark or light the pixels are. States such as
 * disabled, pressed and mixed are set on a live control and measured again in the same place.
 * Drawing has to be finished before a scan, which is why some steps run the event loop or draw
 * explicitly first.
 */
#include "FieldTestSupport.h"

namespace {

// The colour that counts as blank when scanning for ink on the bare window. Scans inside a button
// or a check box's square pass white instead.
constexpr UInt32 kBackground = 0xFFECECEC;

class LabelControlsTest : public FieldTest {
protected:
    ControlRef Label(Rect bounds, const std::string& text, const ControlFontStyleRec* style = nullptr)
    {
        CFStringRef string = MakeString(text);
        ControlRef label = nullptr;
        EXPECT_EQ(noErr, CreateStaticTextControl(m_window, &bounds, string, style, &label));
        CFRelease(string);
        // Gives pending drawing a chance to happen before the caller reads pixels.
        RunCurrentEventLoop(0);
        return label;
    }
};

TEST_F(LabelControlsTest, StaticTextDrawsItsTextWrappedInsideItsBounds)
{
    const Rect bounds = {10, 10, 60, 90};
    ControlRef label = Label(bounds, "Random seed of the noise");
    ControlKind kind{};
    GetControlKind(label, &kind);
    EXPECT_EQ(kControlKindStaticText, kind.kind);
    // Scans the full 320 by 140 window rather than the bounds, so that text spilling outside them
    // would be found.
    const InkBox ink = InkIn(m_window, Rect{0, 0, 140, 320}, kBackground);
    ASSERT_FALSE(ink.Empty());
    EXPECT_GE(ink.left, bounds.left);
    EXPECT_LE(ink.right, bounds.right);
    EXPECT_GE(ink.top, bounds.top);
    EXPECT_LE(ink.bottom, bounds.bottom);
    EXPECT_GT(ink.Height(), 24);  // more than one line
    EXPECT_LT(DarkestGreen(m_window, bounds), 0x30u);

    CFStringRef text = nullptr;
    ASSERT_EQ(noErr, GetControlData(label, 0, kControlStaticTextCFStringTag, sizeof(text), &text, nullptr));
    EXPECT_EQ("Random seed of the noise", Utf8(text));
    CFRelease(text);
    CFStringRef shorter = MakeString("Seed");
    ASSERT_EQ(noErr, SetControlData(label, 0, kControlStaticTextCFStringTag, sizeof(shorter), &shorter));
    CFRelease(shorter);
    // The old text is gone, not drawn under the new one.
    const InkBox after = InkIn(m_window, bounds, kBackground);
    // One line remains where there were several: under 16 high, against more than 24 before.
    EXPECT_LT(after.Height(), 16);
    EXPECT_LT(after.Width(), 40);
}

TEST_F(LabelControlsTest, TheFontStyleSetsColourSizeAndJustificationAndDisabledTextIsGrey)
{
    ControlFontStyleRec style{};
    // Each field set below counts only if its flag is given here.
    style.flags = kControlUseForeColorMask | kControlUseJustMask | kControlUseSizeMask;
    style.foreColor = {0, 0, 0xFFFF};
    style.just = teFlushRight;
    style.size = 18;
    const Rect right = {10, 10, 40, 200};
    Label(right, "Opacity", &style);
    const InkBox ink = InkIn(m_window, right, kBackground);
    ASSERT_FALSE(ink.Empty());
    // Flush right in 10 to 200: the ink must reach at least 198 and may not start before 91.
    EXPECT_GE(ink.right, right.right - 2);
    EXPECT_GT(ink.left, right.left + 80);
    EXPECT_GT(ink.Height(), 12);  // 18 px capitals
    // Smoothed glyph edges blend with the background, so one pixel of nearly pure blue is enough.
    // The background cannot pass for it: its blue is 0xEC, below the limit, and its red is just as
    // high.
    bool blue = false;
    for (SInt16 v = ink.top; v < ink.bottom; ++v)
        for (SInt16 h = ink.left; h < ink.right; ++h) {
            const UInt32 p = headless::PixelAt(m_window, h, v);
            blue = blue || (Channel(p, 0) > 0xF0 && Channel(p, 16) < 0x20);
        }
    EXPECT_TRUE(blue);

    // Two rectangles of the same size with the same text, so the untouched label serves as the
    // reference for the one that is disabled and enabled again.
    const Rect plainRect = {50, 10, 70, 200}, dimRect = {80, 10, 100, 200};
    Label(plainRect, "Opacity");
    ControlRef dim = Label(dimRect, "Opacity");
    DisableControl(dim);
    EXPECT_LT(DarkestGreen(m_window, plainRect), 0x30u);
    EXPECT_GT(DarkestGreen(m_window, dimRect), 0x70u);
    EnableControl(dim);
    // Exact equality: enabling must bring back the full text colour, not merely a darker grey.
    EXPECT_EQ(DarkestGreen(m_window, plainRect), DarkestGreen(m_window, dimRect));
}

TEST_F(LabelControlsTest, AGroupBoxSetsItsTitleIntoTheTopEdgeAndDrawsWhatItHolds)
{
    const Rect bounds = {10, 10, 120, 300};
    CFStringRef title = MakeString("Transform");
    ControlRef group = nullptr;
    ASSERT_EQ(noErr, CreateGroupBoxControl(m_window, &bounds, title, true, &group));
    CFRelease(title);
    ControlKind kind{};
    GetControlKind(group, &kind);
    EXPECT_EQ(kControlKindGroupBox, kind.kind);
    ControlRef inside = Label(Rect{40, 30, 60, 200}, "Rotate");
    // The label was created directly in the window; embedding makes it part of the group, and the
    // redraw that follows shows the two together.
    ASSERT_EQ(noErr, EmbedControl(inside, group));
    DrawControls(m_window);

    // The title near the top-left corner, the frame's top edge through the
    // title's middle with a gap for it, and the label inside.
    const InkBox titleInk = InkIn(m_window, Rect{bounds.top, SInt16(bounds.left + 4), SInt16(bounds.top + 20),
                                                 SInt16(bounds.left + 100)},
                                  kBackground);
    ASSERT_FALSE(titleInk.Empty());
    EXPECT_LE(titleInk.left, bounds.left + 10);
    // The frame line is expected at half the title's height. The loop tries the seven rows from 3
    // above to 3 below and keeps the best count, so a small shift in the font's metrics does no
    // harm.
    const SInt16 edge = SInt16((titleInk.top + titleInk.bottom) / 2);
    int edgePixels = 0;
    for (SInt16 v = SInt16(edge - 3); v <= edge + 3; ++v)
        edgePixels = std::max(edgePixels, CountPixels(m_window, Rect{v, SInt16(bounds.left + 120), SInt16(v + 1),
                                                                      SInt16(bounds.right - 10)},
                                                      0xFF909090));
    // The stretch from 130 to 290 lies to the right of the title, so the line must be unbroken
    // there: 160 pixels.
    EXPECT_EQ(bounds.right - 10 - (bounds.left + 120), edgePixels);
    // A Rect's bottom is exclusive, so the lowest row of the frame is bottom - 1. It has no gap
    // and must fill the full width of 290.
    EXPECT_EQ(bounds.right - bounds.left,
              CountPixels(m_window, Rect{SInt16(bounds.bottom - 1), bounds.left, bounds.bottom, bounds.right},
                          0xFF909090));
    EXPECT_FALSE(InkIn(m_window, Rect{40, 30, 60, 200}, kBackground).Empty());
}

TEST_F(LabelControlsTest, ButtonTitlesAreDrawnInTheThemeColoursOfTheirState)
{
    const Rect pushRect = {10, 10, 32, 110};
    CFStringRef ok = MakeString("OK");
    ControlRef push = nullptr;
    ASSERT_EQ(noErr, CreatePushButtonControl(m_window, &pushRect, ok, &push));
    CFRelease(ok);
    RunCurrentEventLoop(0);
    // Centred in the button.
    Rect inside = pushRect;
    // Leaves out the button's outline, which would otherwise count as ink and hide where the title
    // lies.
    InsetRect(&inside, 2, 2);
    const InkBox title = InkIn(m_window, inside, 0xFFFFFFFF);
    ASSERT_FALSE(title.Empty());
    // For this button the centre is 60 across and 21 down.
    EXPECT_NEAR((pushRect.left + pushRect.right) / 2, (title.left + title.right) / 2, 1);
    EXPECT_NEAR((pushRect.top + pushRect.bottom) / 2, (title.top + title.bottom) / 2, 2);
    EXPECT_LT(DarkestGreen(m_window, inside), 0x30u);
    // Pressed: light text on the dark face.
    HiliteControl(push, kControlButtonPart);
    // The title's box was measured while the button was up. The brightest green within it must now
    // be near white, which the dark face alone would not give.
    UInt32 lightest = 0;
    for (SInt16 v = title.top; v < title.bottom; ++v)
        for (SInt16 h = title.left; h < title.right; ++h)
            lightest = std::max(lightest, Channel(headless::PixelAt(m_window, h, v), 8));
    EXPECT_GT(lightest, 0xE0u);
    // The highlight is taken off first, so that the disabled look is measured without the pressed
    // one.
    HiliteControl(push, kControlNoPart);
    DisableControl(push);
    EXPECT_GT(DarkestGreen(m_window, inside), 0x70u);

    const Rect checkRect = {50, 10, 70, 150};
    CFStringRef invert = MakeString("Invert");
    ControlRef check = nullptr;
    ASSERT_EQ(noErr, CreateCheckBoxControl(m_window, &checkRect, invert, 0, true, &check));
    CFRelease(invert);
    RunCurrentEventLoop(0);
    // Starts 14 pixels in, past the square, so that only the title is measured.
    const InkBox label = InkIn(m_window, Rect{checkRect.top, SInt16(checkRect.left + 14), checkRect.bottom,
                                              checkRect.right},
                               kBackground);
    ASSERT_FALSE(label.Empty());
    EXPECT_GT(label.Width(), 25);
    // The box: empty when clear, a mark inside it when set, a dash when mixed.
    const Rect boxInside = {SInt16((checkRect.top + checkRect.bottom) / 2 - 5), SInt16(checkRect.left + 1),
                            SInt16((checkRect.top + checkRect.bottom) / 2 + 5), SInt16(checkRect.left + 11)};
    // The region is 10 by 10, from {55, 11} to {65, 21}, inside the square's outline.
    EXPECT_TRUE(InkIn(m_window, boxInside, 0xFFFFFFFF).Empty());
    // 2 is the mixed value of a check box. The explicit draw makes the new state visible before
    // the scan.
    SetControl32BitValue(check, 2);
    Draw1Control(check);
    const InkBox dash = InkIn(m_window, boxInside, 0xFFFFFFFF);
    EXPECT_EQ(2, dash.Height());
    // Back to clear, so that the click below has to turn 0 into 1.
    SetControl32BitValue(check, 0);
    Draw1Control(check);
    // Toggling redraws the box; the title stays as it was.
    std::vector<UInt32> before;
    // One row through the middle of the title is sampled as the reference. It must be taken before
    // the click.
    for (SInt16 h = label.left; h < label.right; ++h)
        before.push_back(headless::PixelAt(m_window, h, SInt16((label.top + label.bottom) / 2)));
    // The control was created with automatic toggling, so the click alone has to change the value.
    ClickAt(CentreOf(check));
    ASSERT_EQ(1, GetControl32BitValue(check));
    const InkBox mark = InkIn(m_window, boxInside, 0xFFFFFFFF);
    EXPECT_GE(mark.Width(), 7);
    EXPECT_GE(mark.Height(), 5);
    // The samples were stored from label.left on, hence the offset into the vector.
    for (SInt16 h = label.left; h < label.right; ++h)
        EXPECT_EQ(before[size_t(h - label.left)], headless::PixelAt(m_window, h, SInt16((label.top + label.bottom) / 2)));
}

}  // namespace

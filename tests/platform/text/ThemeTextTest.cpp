/*
 * Checks the theme layer over text drawing: colours per control state, measuring and drawing of
 * justified, wrapped and clipped boxes, theme fonts, and the focus ring. Most box tests first ask
 * GetThemeTextDimensions for a size, then draw the same string and compare the ink with it, so
 * measuring and drawing have to agree. Both work on Core Foundation strings, which each test
 * releases itself. A window must exist before drawing, since the output goes to the current port.
 */
#include "TextSupport.h"

namespace {

class ThemeTextTest : public TextPortTest {
protected:
    // The caller owns the returned string and must release it with CFRelease.
    static CFStringRef Make(const char* utf8) { return CFStringCreateWithCString(nullptr, utf8, kCFStringEncodingUTF8); }
};

TEST_F(ThemeTextTest, ThemeTextColoursForEachState)
{
    struct Case {
        ThemeTextColor color;
        UInt16 level;  // grey level of the colour
    };
    for (const Case& c : {Case{kThemeTextColorDialogActive, 0x0000}, Case{kThemeTextColorDialogInactive, 0x8080},
                          Case{kThemeTextColorPushButtonActive, 0x0000}, Case{kThemeTextColorPushButtonInactive, 0x8080},
                          Case{kThemeTextColorPushButtonPressed, 0xFFFF}, Case{kThemeTextColorBevelButtonInactive, 0x8080},
                          Case{kThemeTextColorPopupButtonActive, 0x0000}}) {
        // Starts with three unequal values that no case expects, so a call that reports success
        // without writing the colour is caught.
        RGBColor color = {1, 2, 3};
        EXPECT_EQ(noErr, GetThemeTextColor(c.color, 32, true, &color)) << c.color;
        EXPECT_EQ(c.level, color.red) << c.color;
        EXPECT_EQ(c.level, color.green) << c.color;
        EXPECT_EQ(c.level, color.blue) << c.color;
    }
    RGBColor color;
    EXPECT_EQ(themeInvalidColorErr, GetThemeTextColor(999, 32, true, &color));
    EXPECT_EQ(paramErr, GetThemeTextColor(kThemeTextColorDialogActive, 32, true, nullptr));

    WhiteWindow();
    // Setting a theme colour changes the fore colour of the current port, which is why a window is
    // made first and the result is read back with GetForeColor.
    EXPECT_EQ(noErr, SetThemeTextColor(kThemeTextColorDialogInactive, 32, true));
    GetForeColor(&color);
    EXPECT_EQ(0x8080, color.red);
}

TEST_F(ThemeTextTest, BoxesJustifyTheirLine)
{
    struct Case {
        SInt16 just;
        const char* name;
    };
    const Rect box = {10, 20, 40, 180};
    for (const Case& c : {Case{teFlushLeft, "left"}, Case{teFlushDefault, "default"}, Case{teCenter, "centre"},
                          Case{teFlushRight, "right"}}) {
        WindowRef window = WhiteWindow();
        CFStringRef text = Make("Brightness");
        Point size = {0, 0};
        ASSERT_EQ(noErr, GetThemeTextDimensions(text, kThemeSystemFont, kThemeStateActive, false, &size, nullptr));
        ASSERT_EQ(noErr, DrawThemeTextBox(text, kThemeSystemFont, kThemeStateActive, false, &box, c.just, nullptr));
        CFRelease(text);
        const InkBox ink = InkIn(window, All(window), kWhite);
        ASSERT_FALSE(ink.Empty()) << c.name;
        // Ink lies within the advance; 'B' starts a pixel in, 's' ends one short.
        SInt16 start = box.left;
        // The box runs from 20 to 180. For text 70 wide, centring starts at 20 + (160 - 70) / 2 =
        // 65 and flush right at 180 - 70 = 110; flush left and the default both keep the box's
        // left edge.
        if (c.just == teCenter)
            start = SInt16(box.left + (box.right - box.left - size.h) / 2);
        else if (c.just == teFlushRight)
            start = SInt16(box.right - size.h);
        EXPECT_GE(ink.left, start) << c.name;
        EXPECT_LE(ink.left, start + 2) << c.name;
        EXPECT_LE(ink.right, start + size.h) << c.name;
        EXPECT_GE(ink.right, start + size.h - 2) << c.name;
        EXPECT_GE(ink.top, box.top) << c.name;
    }
}

TEST_F(ThemeTextTest, LinesBreakAtLineEndsAndWrapBetweenWords)
{
    SInt16 lineHeight = 0;
    {
        WhiteWindow();
        FontInfo info;
        GetFontInfo(&info);
        lineHeight = SInt16(info.ascent + info.descent + info.leading);
    }
    struct Case {
        const char* text;
        bool wrap;
        SInt16 width;
        int lines;
    };
    // Line ends break even without wrapping, and "\r\n" counts as one break, not two. With
    // wrapping, 60 pixels give one word per line, while a single word wider than its limit stays
    // whole on one line.
    for (const Case& c : {Case{"Random seed", false, 0, 1}, Case{"Random\nseed", false, 0, 2},
                          Case{"Random\r\nseed", false, 0, 2}, Case{"Random seed value", true, 60, 3},
                          Case{"Random seed value", true, 400, 1}, Case{"Randomseedvalue", true, 30, 1}}) {
        CFStringRef text = Make(c.text);
        // Point holds v before h. On entry h carries the width to wrap at; on return it is the
        // measured width, and v the height.
        Point size = {0, c.width};
        SInt16 baseline = 0;
        ASSERT_EQ(noErr, GetThemeTextDimensions(text, kThemeSystemFont, kThemeStateActive, c.wrap, &size, &baseline));
        FontInfo info;
        GetFontInfo(&info);
        // Leading counts between lines but not after the last: with a line height of 15 that
        // includes a leading of 1, three lines measure 44.
        EXPECT_EQ(c.lines * lineHeight - info.leading, size.v) << c.text;
        EXPECT_EQ(info.ascent, baseline);
        // One-line cases are left out because an unbreakable word may be wider than the limit.
        if (c.wrap && c.lines > 1) {
            EXPECT_LE(size.h, c.width) << c.text;
        }

        // Drawn, the ink falls into as many bands of rows as there are lines.
        WindowRef window = WhiteWindow(420, 100);
        // Unwrapped text gets a box 400 wide, so clipping cannot hide part of a line.
        const Rect box = {0, 0, 100, SInt16(c.wrap ? c.width : 400)};
        ASSERT_EQ(noErr, DrawThemeTextBox(text, kThemeSystemFont, kThemeStateActive, c.wrap, &box, teFlushLeft, nullptr));
        CFRelease(text);
        int bands = 0;
        bool inBand = false;
        for (SInt16 v = 0; v < 100; ++v) {
            const bool inked = !InkIn(window, Rect{v, 0, SInt16(v + 1), 420}, kWhite).Empty();
            // A band starts where an inked row follows a blank one. Lines are told apart only by a
            // blank row between them, which works here because none of the texts has a descender.
            bands += inked && !inBand;
            inBand = inked;
        }
        EXPECT_EQ(c.lines, bands) << c.text;
    }
}

TEST_F(ThemeTextTest, BoxesClipTheirText)
{
    WindowRef window = WhiteWindow();
    CFStringRef text = Make("A long label that does not fit");
    // Only 8 pixels high and 50 wide, smaller than the text in both directions, so the clip has to
    // cut at the bottom as well as at the right.
    const Rect box = {10, 10, 18, 60};
    ASSERT_EQ(noErr, DrawThemeTextBox(text, kThemeSystemFont, kThemeStateActive, false, &box, teFlushLeft, nullptr));
    const InkBox ink = InkIn(window, All(window), kWhite);
    ASSERT_FALSE(ink.Empty());
    EXPECT_GE(ink.left, box.left);
    EXPECT_GE(ink.top, box.top);
    EXPECT_LE(ink.right, box.right);
    EXPECT_LE(ink.bottom, box.bottom);

    EXPECT_EQ(paramErr, DrawThemeTextBox(nullptr, kThemeSystemFont, 1, false, &box, teFlushLeft, nullptr));
    EXPECT_EQ(paramErr, DrawThemeTextBox(text, kThemeSystemFont, 1, false, nullptr, teFlushLeft, nullptr));
    int context = 0;
    // The last argument must be null; any real pointer there is refused, just like a missing
    // string or box.
    EXPECT_EQ(paramErr, DrawThemeTextBox(text, kThemeSystemFont, 1, false, &box, teFlushLeft, &context));
    CFRelease(text);
}

TEST_F(ThemeTextTest, ThemeFontsHaveTheirSizesAndTheCurrentPortFontFollowsThePort)
{
    WhiteWindow();
    CFStringRef text = Make("Opacity");
    // Measures the same word without wrapping, afresh on each call, so a change to the port in
    // between shows up.
    auto width = [&](ThemeFontID font) {
        Point size = {0, 0};
        EXPECT_EQ(noErr, GetThemeTextDimensions(text, font, kThemeStateActive, false, &size, nullptr));
        return size.h;
    };
    EXPECT_EQ(StringWidth(Pascal("Opacity").data()), width(kThemeSystemFont));
    EXPECT_EQ(width(kThemeSystemFont), width(kThemeCurrentPortFont));
    EXPECT_LT(width(kThemeSmallSystemFont), width(kThemeSystemFont));
    EXPECT_GT(width(kThemeEmphasizedSystemFont), width(kThemeSystemFont));
    // Only the current-port font may follow this change. The system font matched it above because
    // the port was still at its defaults.
    TextSize(20);
    EXPECT_EQ(StringWidth(Pascal("Opacity").data()), width(kThemeCurrentPortFont));
    EXPECT_GT(width(kThemeCurrentPortFont), width(kThemeSystemFont));
    CFRelease(text);
}

TEST_F(ThemeTextTest, FocusRingLiesJustOutsideTheRectangle)
{
    WindowRef window = WhiteWindow();
    const Rect r = {20, 30, 40, 90};
    ASSERT_EQ(noErr, DrawThemeFocusRect(&r, true));
    const InkBox ring = InkIn(window, All(window), kWhite);
    // The ring is two pixels thick and wholly outside: for this rectangle it spans 28 to 92 across
    // and 18 to 42 down, and the inside stays white.
    EXPECT_EQ(r.left - 2, ring.left);
    EXPECT_EQ(r.top - 2, ring.top);
    EXPECT_EQ(r.right + 2, ring.right);
    EXPECT_EQ(r.bottom + 2, ring.bottom);
    EXPECT_TRUE(InkIn(window, r, kWhite).Empty());
    // Column 29, row 25 lies in the ring's left side, halfway between the corners, where blue must
    // outweigh red.
    const UInt32 ringPixel = headless::PixelAt(window, SInt16(r.left - 1), SInt16(r.top + 5));
    EXPECT_GT(Channel(ringPixel, 0), Channel(ringPixel, 16));  // a blue

    // Passing false takes the ring away again, leaving the window as white as before.
    ASSERT_EQ(noErr, DrawThemeFocusRect(&r, false));
    EXPECT_TRUE(InkIn(window, All(window), kWhite).Empty());
}

}  // namespace

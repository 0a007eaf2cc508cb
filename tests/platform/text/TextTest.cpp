/*
 * Draws text with QuickDraw calls into blank white windows and reads the pixels back to check
 * placement, blending, widths, metrics, transfer modes, clipping, character mapping, pictures and
 * underlining. No stored images are involved: tests check bounds and sums, or produce the same
 * text by two routes and compare the results. Text settings belong to the current port, so a test
 * first makes a window, which also selects its port, and then sets size, face or mode. With two
 * windows, the one made last stays current until SetPort is called.
 */
#include <sys/wait.h>
#include <unistd.h>

#include "TextSupport.h"

namespace {

class TextTest : public TextPortTest {};

TEST_F(TextTest, DrawsAntiAliasedGlyphsInTheForeColourOnTheBaselineAtThePen)
{
    WindowRef window = WhiteWindow();
    const RGBColor red = {0xFFFF, 0, 0};
    RGBForeColor(&red);
    TextSize(24);  // stems wide enough to cover whole pixels
    FontInfo info;
    GetFontInfo(&info);
    MoveTo(20, 50);
    DrawString(Pascal("Hotel").data());

    // The box's right and bottom are exclusive, as the loops below use them. A bottom of at most
    // 51 therefore allows ink down to row 50, one row of overshoot for round letters such as 'o'
    // on a baseline at 50.
    const InkBox ink = InkIn(window, All(window), kWhite);
    ASSERT_FALSE(ink.Empty());
    EXPECT_GE(ink.left, 20 - 1);
    EXPECT_GE(ink.top, 50 - info.ascent);
    EXPECT_LE(ink.bottom, 50 + info.descent);
    // 'H' and 'l' reach well above the baseline; nothing here descends.
    EXPECT_LE(ink.top, 50 - 15);
    EXPECT_LE(ink.bottom, 51);

    int solid = 0, partial = 0;
    for (SInt16 v = ink.top; v < ink.bottom; ++v)
        for (SInt16 h = ink.left; h < ink.right; ++h) {
            const UInt32 p = headless::PixelAt(window, h, v);
            if (p == kWhite)
                continue;
            // Blending white towards red keeps red full and green equal to blue.
            ASSERT_EQ(255u, Channel(p, 16));
            ASSERT_EQ(Channel(p, 8), Channel(p, 0));
            if (p == 0xFFFF0000)
                ++solid;
            else
                ++partial;
        }
    // Both kinds must occur: solid pixels show that the fore colour arrives at full strength,
    // partial ones that edges are blended rather than cut hard.
    EXPECT_GT(solid, 10);
    EXPECT_GT(partial, 10);  // anti-aliased edges

    PenState pen;
    GetPenState(&pen);
    // Drawing must move the pen by exactly the width that measuring reports, or text drawn in
    // several pieces would drift from its measured length. The size is still 24 here, so both use
    // the same font.
    EXPECT_EQ(20 + StringWidth(Pascal("Hotel").data()), pen.pnLoc.h);
    EXPECT_EQ(50, pen.pnLoc.v);
    EXPECT_LE(ink.right, pen.pnLoc.h + 1);
}

TEST_F(TextTest, WidthsAreWholeAdvancesThatAddUpAndFollowSizeAndStyle)
{
    WhiteWindow();
    const SInt16 a = StringWidth(Pascal("Fractal").data());
    const SInt16 b = StringWidth(Pascal(" noise").data());
    // These sums are exact, with no tolerance. They could fail if fractional advances were added
    // up before rounding, or if neighbouring letters were kerned.
    EXPECT_EQ(a + b, StringWidth(Pascal("Fractal noise").data()));
    // The second argument is the first byte to measure and the third the count: skipping 1 and
    // taking 7 leaves "Fractal" without either 'x'.
    EXPECT_EQ(a, TextWidth("xFractalx", 1, 7));
    SInt16 sum = 0;
    for (char c : std::string("Fractal"))
        sum = SInt16(sum + CharWidth(c));
    EXPECT_EQ(a, sum);
    EXPECT_EQ(0, StringWidth(Pascal("").data()));
    EXPECT_EQ(0, TextWidth("abc", 0, 0));

    struct Case {
        SInt16 size;
        Style face;
        bool wider;  // than 12 px plain
    };
    // The reference width was taken in a fresh port, whose size 0 stands for 12. Each case sets
    // both size and face, so nothing carries over from the one before.
    for (const Case& c : {Case{24, normal, true}, Case{12, bold, true}, Case{12, condense, false},
                          Case{9, normal, false}}) {
        TextSize(c.size);
        TextFace(c.face);
        const SInt16 w = StringWidth(Pascal("Fractal").data());
        EXPECT_EQ(c.wider, w > a) << c.size << " " << int(c.face) << ": " << w << " against " << a;
        // Needed for the cases that are not wider: an unchanged width would also satisfy the check
        // above.
        EXPECT_NE(w, a);
    }
    TextSize(24);
    TextFace(normal);
    // Twice the size is about twice as wide; hinting may move it a little.
    EXPECT_NEAR(2 * a, StringWidth(Pascal("Fractal").data()), 4);
}

TEST_F(TextTest, LineMetricsScaleWithTheSizeAndZeroMeansTheDefault)
{
    WhiteWindow();
    FontInfo twelve, zero, twentyFour;
    TextSize(12);
    GetFontInfo(&twelve);
    TextSize(0);
    GetFontInfo(&zero);
    TextSize(24);
    GetFontInfo(&twentyFour);
    EXPECT_EQ(twelve.ascent, zero.ascent);
    EXPECT_EQ(twelve.descent, zero.descent);
    for (const FontInfo& f : {twelve, twentyFour}) {
        EXPECT_GT(f.ascent, f.descent);
        EXPECT_GT(f.descent, 0);
        EXPECT_GE(f.leading, 0);
        EXPECT_GT(f.widMax, 0);
    }
    // DejaVu Sans: the line is a little more than the size.
    EXPECT_GE(twelve.ascent + twelve.descent, 12);
    EXPECT_LE(twelve.ascent + twelve.descent, 17);
    // Both ascents are whole pixels, so doubling may miss by a little: an ascent of 11 at size 12
    // accepts 20 to 24 at size 24.
    EXPECT_NEAR(2 * twelve.ascent, twentyFour.ascent, 2);
}

TEST_F(TextTest, EachPortKeepsItsOwnTextState)
{
    WindowRef first = WhiteWindow();
    WindowRef second = WhiteWindow(200, 100, 300);
    CGrafPtr a = GetWindowPort(first), b = GetWindowPort(second);
    // Starting values of an untouched port. They are read before anything is set, so the later
    // checks on this port can tell whether the other one's settings leaked into it.
    EXPECT_EQ(0, GetPortTextFont(b));
    EXPECT_EQ(0, GetPortTextSize(b));
    EXPECT_EQ(normal, GetPortTextFace(b));
    EXPECT_EQ(srcOr, GetPortTextMode(b));

    // Making the second window left its port current; without this switch the four setters below
    // would change the wrong port.
    SetPort(a);
    TextFont(applFont);
    TextSize(18);
    TextFace(bold | italic);
    TextMode(srcCopy);
    EXPECT_EQ(applFont, GetPortTextFont(a));
    EXPECT_EQ(18, GetPortTextSize(a));
    EXPECT_EQ(bold | italic, GetPortTextFace(a));
    EXPECT_EQ(srcCopy, GetPortTextMode(a));
    EXPECT_EQ(0, GetPortTextSize(b));
    EXPECT_EQ(normal, GetPortTextFace(b));
    EXPECT_EQ(srcOr, GetPortTextMode(b));
}

TEST_F(TextTest, TheSameTextGivesTheSamePixelsAndCopyModeRepaintsItsBox)
{
    WindowRef first = WhiteWindow();
    WindowRef second = WhiteWindow(200, 100, 300);
    for (WindowRef w : {first, second}) {
        SetPort(GetWindowPort(w));
        TextSize(13);
        MoveTo(5, 30);
        DrawString(Pascal("Evolution 12.5 px").data());
    }
    // Two blank windows would also compare equal, so ink is required first.
    EXPECT_FALSE(InkIn(first, All(first), kWhite).Empty());
    EXPECT_TRUE(SamePixels(first, second, All(first)));

    // Drawn twice over itself, srcOr darkens the soft edges; srcCopy first
    // paints the text's box, so a second drawing changes nothing.
    for (int times : {1, 2}) {
        WindowRef w = times == 1 ? first : second;
        SetPort(GetWindowPort(w));
        TextMode(srcCopy);
        for (int i = 0; i < times; ++i) {
            // DrawString advances the pen, so it goes back to the same spot before each pass;
            // otherwise the second word would land beside the first instead of over it.
            MoveTo(5, 70);
            DrawString(Pascal("Contrast").data());
        }
    }
    EXPECT_TRUE(SamePixels(first, second, All(first)));
    // Counter-check: one more pass in srcOr blends the half-covered edge pixels again, so the
    // windows must now differ. This also shows that the comparison can see such small changes.
    SetPort(GetWindowPort(second));
    TextMode(srcOr);
    MoveTo(5, 70);
    DrawString(Pascal("Contrast").data());
    EXPECT_FALSE(SamePixels(first, second, All(first)));
}

// FNV-1a over the window's pixels.
UInt64 PixelHash(WindowRef window, const Rect& area)
{
    UInt64 hash = 1469598103934665603ull;
    for (SInt16 v = area.top; v < area.bottom; ++v)
        for (SInt16 h = area.left; h < area.right; ++h) {
            // Takes in a whole 32-bit pixel per step, row by row. The multiplication wraps at 64
            // bits, which is well defined for an unsigned type.
            hash ^= headless::PixelAt(window, h, v);
            hash *= 1099511628211ull;
        }
    return hash;
}

// Needs a fresh window: the first line relies on the port's plain face, and the port is left bold
// at size 15. A second call on the same window would draw its first line in bold and give a
// different hash.
UInt64 DrawSampleAndHash(WindowRef window)
{
    SetPort(GetWindowPort(window));
    TextSize(11);
    MoveTo(4, 20);
    DrawString(Pascal("Offset X -240.0 px").data());
    TextFace(bold);
    TextSize(15);
    MoveTo(4, 50);
    DrawString(Pascal("Annual Ring").data());
    Rect all;
    GetPortBounds(GetWindowPort(window), &all);
    return PixelHash(window, all);
}

TEST_F(TextTest, AnotherProcessDrawsTheSameTextToTheSamePixels)
{
    // The child starts with nothing loaded or cached, as a new run does.
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        // Fork copies the parent's memory, including whatever earlier tests set up, so the reset
        // must come before the child makes its window.
        headless::Reset();
        const UInt64 hash = DrawSampleAndHash(WhiteWindow());
        const ssize_t written = write(fds[1], &hash, sizeof(hash));
        // Leaves at once, without exit handlers or static destructors. A plain return would let
        // the child carry on with the test run alongside its parent.
        _exit(written == sizeof(hash) ? 0 : 1);
    }
    // With the parent's write end closed, a child that dies before writing makes the read return
    // 0; left open, the read would block forever.
    close(fds[1]);
    UInt64 theirs = 0;
    const ssize_t got = read(fds[0], &theirs, sizeof(theirs));
    close(fds[0]);
    int status = 0;
    // The child is reaped before any assertion can leave the test, so a failure leaves no zombie
    // process.
    waitpid(child, &status, 0);
    ASSERT_EQ(ssize_t(sizeof(theirs)), got);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    WindowRef window = WhiteWindow();
    const UInt64 ours = DrawSampleAndHash(window);
    EXPECT_FALSE(InkIn(window, All(window), kWhite).Empty());
    EXPECT_EQ(ours, theirs);
}

TEST_F(TextTest, TextStaysInsideTheClip)
{
    WindowRef window = WhiteWindow();
    // Rect fields run top, left, bottom, right, so this keeps only the leftmost 40 columns at full
    // height.
    const Rect clip = {0, 0, 100, 40};
    ClipRect(&clip);
    TextSize(16);
    MoveTo(10, 50);
    DrawString(Pascal("WWWWWWWWWW").data());
    const InkBox ink = InkIn(window, All(window), kWhite);
    ASSERT_FALSE(ink.Empty());
    EXPECT_LE(ink.right, 40);
    // The lower limit shows that the clip cuts through a letter at column 40, rather than dropping
    // every letter that does not fit whole.
    EXPECT_GE(ink.right, 38);
}

TEST_F(TextTest, MacRomanBytesDrawTheirUnicodeCharacters)
{
    // 0x8A is a-umlaut and 0xA5 the bullet in Mac Roman.
    WindowRef bytes = WhiteWindow();
    WindowRef unicode = WhiteWindow(200, 100, 300);
    FontInfo info;
    GetFontInfo(&info);
    SetPort(GetWindowPort(bytes));
    // DrawText places the baseline at the pen, while the box below starts its line at its top, 20.
    // Adding the ascent brings both to the same row: an ascent of 12 puts the baseline at 32.
    MoveTo(10, SInt16(20 + info.ascent));
    const char mac[] = {'G', char(0x8A), 'r', char(0xA5)};
    DrawText(mac, 0, 4);

    SetPort(GetWindowPort(unicode));
    CFStringRef text = CFStringCreateWithCString(nullptr, "G\xC3\xA4r\xE2\x80\xA2", kCFStringEncodingUTF8);
    const Rect box = {20, 10, 60, 190};
    EXPECT_EQ(noErr, DrawThemeTextBox(text, kThemeCurrentPortFont, kThemeStateActive, false, &box, teFlushLeft, nullptr));
    CFRelease(text);
    EXPECT_FALSE(InkIn(bytes, All(bytes), kWhite).Empty());
    EXPECT_TRUE(SamePixels(bytes, unicode, All(bytes)));
}

TEST_F(TextTest, APictureRecordsTextAndDrawsItBackAsDrawnDirectly)
{
    WindowRef direct = WhiteWindow();
    const RGBColor blue = {0, 0, 0xFFFF};
    RGBForeColor(&blue);
    TextFace(underline);
    MoveTo(10, 40);
    DrawString(Pascal("Preview 50%").data());

    WindowRef replayed = WhiteWindow(200, 100, 300);
    RGBForeColor(&blue);
    TextFace(underline);
    // Used both as the picture's frame and as the rectangle it is drawn into, so the replay is
    // neither scaled nor moved.
    const Rect frame = All(replayed);
    PicHandle picture = OpenPicture(&frame);
    ASSERT_NE(nullptr, picture);
    MoveTo(10, 40);
    DrawString(Pascal("Preview 50%").data());
    ClosePicture();
    EXPECT_TRUE(InkIn(replayed, frame, kWhite).Empty()) << "recording draws nothing";
    DrawPicture(picture, &frame);
    KillPicture(picture);

    // Position and amount of ink must match exactly; only the colour levels below get a tolerance
    // of one.
    const InkBox a = InkIn(direct, All(direct), kWhite), b = InkIn(replayed, frame, kWhite);
    ASSERT_FALSE(a.Empty());
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.top, b.top);
    EXPECT_EQ(a.right, b.right);
    EXPECT_EQ(a.bottom, b.bottom);
    EXPECT_EQ(a.count, b.count);
    // The two blends may round a level apart.
    for (SInt16 v = a.top; v < a.bottom; ++v)
        for (SInt16 h = a.left; h < a.right; ++h)
            for (int shift : {0, 8, 16})
                ASSERT_NEAR(int(Channel(headless::PixelAt(direct, h, v), shift)),
                            int(Channel(headless::PixelAt(replayed, h, v), shift)), 1);
}

TEST_F(TextTest, UnderlineRunsUnderTheWholeAdvance)
{
    WindowRef window = WhiteWindow();
    TextFace(underline);
    MoveTo(10, 40);
    DrawString(Pascal("a b").data());
    const SInt16 width = StringWidth(Pascal("a b").data());
    int fullRows = 0;
    // The space between the letters has no ink of its own, so a row filled from column 10 across
    // the whole width can only come from the underline. At a width of 20 that means columns 10 to
    // 29.
    for (SInt16 v = 40; v < 46; ++v) {
        bool full = true;
        for (SInt16 h = 10; h < 10 + width; ++h)
            full = full && headless::PixelAt(window, h, v) != kWhite;
        fullRows += full;
    }
    EXPECT_GE(fullRows, 1);
}

}  // namespace

/*
 * Checks what a bevel button shows as its content (pictures, icon references and icon suites) by
 * looking at the window's pixels. The fixture makes one 40 by 30 button; Swatch records a picture
 * of a single colour, and Extent finds the box that colour covers inside the button. A test sets
 * the content, lets the event loop or Draw1Control draw it, then compares that box with one worked
 * out by hand. Other tests cover who owns the content, which content is refused, and the drawing
 * state the theme resets.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "PlatformWindowTest.h"

namespace {

// Pixels are compared as 0xAARRGGBB, so an RGBColor of {0xFFFF, 0, 0} drawn opaque reads back as
// this value.
constexpr UInt32 kRed = 0xFFFF0000;
constexpr UInt32 kBlue = 0xFF0000FF;

class BevelButtonTest : public PlatformWindowTest {
protected:
    void SetUp() override
    {
        PlatformWindowTest::SetUp();
        m_window = NewWindow(200, 100);
        Rect bounds = {20, 20, 50, 60};  // 40 wide, 30 high
        ASSERT_EQ(noErr, CreateBevelButtonControl(m_window, &bounds, CFSTR("Seed"), 0, 0, nullptr, 0, 0, 0, &m_bevel));
    }
    // Kills the pictures still on the list, after the base class has torn down. A test that kills
    // one itself must take it off the list, or it would be killed twice.
    void TearDown() override
    {
        PlatformWindowTest::TearDown();
        for (PicHandle picture : m_pictures)
            KillPicture(picture);
    }

    // A picture of one rectangle filling its frame in a colour.
    PicHandle Swatch(SInt16 width, SInt16 height, RGBColor color)
    {
        GrafPtr saved = nullptr;
        GetPort(&saved);
        SetPort(GetWindowPort(m_window));
        const Rect frame = {0, 0, height, width};
        // From here to ClosePicture the drawing goes into the picture and not onto the window, so
        // making a swatch leaves no colour there for Extent to find.
        PicHandle picture = OpenPicture(&frame);
        RGBColor fore;
        // The port's own colour is put back after painting, so later drawing in this window does
        // not come out in the swatch's colour.
        GetForeColor(&fore);
        RGBForeColor(&color);
        PaintRect(&frame);
        RGBForeColor(&fore);
        ClosePicture();
        SetPort(saved);
        // The fixture keeps the handle and kills it in TearDown; callers only borrow it.
        m_pictures.push_back(picture);
        return picture;
    }

    // The rectangle of pixels of that colour inside the button, empty when
    // there are none.
    Rect Extent(UInt32 color)
    {
        Rect r;
        GetControlBounds(m_bevel, &r);
        Rect found = {0, 0, 0, 0};
        bool any = false;
        for (SInt16 v = r.top; v < r.bottom; ++v)
            for (SInt16 h = r.left; h < r.right; ++h)
                if (headless::PixelAt(m_window, h, v) == color) {
                    // The first match sets the box to that one pixel. Starting from the zero
                    // rectangle instead would hold top and left at 0. Bottom and right lie one
                    // past the last pixel: a last column of 44 gives a right of 45.
                    if (!any)
                        found = Rect{v, h, SInt16(v + 1), SInt16(h + 1)};
                    found.top = std::min(found.top, v);
                    found.left = std::min(found.left, h);
                    found.bottom = std::max<SInt16>(found.bottom, SInt16(v + 1));
                    found.right = std::max<SInt16>(found.right, SInt16(h + 1));
                    any = true;
                }
        return found;
    }

    // Turns a Rect into a vector in the order top, left, bottom, right, which EXPECT_EQ can
    // compare and print.
    static std::vector<SInt16> Sides(const Rect& r) { return {r.top, r.left, r.bottom, r.right}; }

    WindowRef m_window = nullptr;
    ControlRef m_bevel = nullptr;
    std::vector<PicHandle> m_pictures;
};

}  // namespace

TEST_F(BevelButtonTest, APictureIsDrawnCentredAtItsOwnSize)
{
    ControlButtonContentInfo info{};
    info.contentType = kControlContentPictHandle;
    info.u.picture = Swatch(10, 6, RGBColor{0xFFFF, 0, 0});
    ASSERT_EQ(noErr, SetBevelButtonContentInfo(m_bevel, &info));
    // Lets the pending redraw happen before pixels are read. The box then runs from 20 + 12 = 32
    // down to 32 + 6 = 38 and from 20 + 15 = 35 across to 35 + 10 = 45.
    RunCurrentEventLoop(0);
    // (40 - 10) / 2 = 15 and (30 - 6) / 2 = 12 from the button's corner (20, 20).
    EXPECT_EQ((std::vector<SInt16>{32, 35, 38, 45}), Sides(Extent(kRed)));

    // Pressed, the picture stays where it is.
    headless::MouseDown(m_window, CentreOf(m_bevel));
    // Runs once the queued press is used up, while the button is still held. It takes itself off
    // and then queues the release that ends the tracking.
    headless::OnInputExhausted([&] {
        EXPECT_EQ(kControlButtonPart, GetControlHilite(m_bevel));
        EXPECT_EQ((std::vector<SInt16>{32, 35, 38, 45}), Sides(Extent(kRed)));
        headless::OnInputExhausted(nullptr);
        headless::MouseUp(m_window, CentreOf(m_bevel));
    });
    RunCurrentEventLoop(0);

    ControlButtonContentInfo back{};
    ASSERT_EQ(noErr, GetBevelButtonContentInfo(m_bevel, &back));
    EXPECT_EQ(kControlContentPictHandle, back.contentType);
    // The same handle comes back, so the button hands out the caller's picture and not a copy.
    EXPECT_EQ(info.u.picture, back.u.picture);
}

TEST_F(BevelButtonTest, APictureDisposedByItsOwnerIsNotDrawn)
{
    ControlButtonContentInfo info{};
    info.contentType = kControlContentPictHandle;
    info.u.picture = Swatch(10, 6, RGBColor{0xFFFF, 0, 0});
    ASSERT_EQ(noErr, SetBevelButtonContentInfo(m_bevel, &info));
    KillPicture(info.u.picture);
    // The only picture on the list was just killed, so TearDown must not kill it again.
    m_pictures.clear();
    Draw1Control(m_bevel);
    const Rect red = Extent(kRed);
    EXPECT_TRUE(EmptyRect(&red));
    // The title shows in its place: dark text pixels near the middle.
    int dark = 0;
    for (SInt16 h = 24; h < 56; ++h)
        for (SInt16 v = 28; v < 42; ++v)
            dark += (headless::PixelAt(m_window, h, v) & 0xFF) < 0x60;
    EXPECT_GT(dark, 10);
}

TEST_F(BevelButtonTest, AnIconIsHeldByTheButtonWhileItShowsIt)
{
    IconFamilyHandle family = NewIconFamily();
    ASSERT_NE(nullptr, family);
    PicHandle picture = Swatch(16, 16, RGBColor{0, 0, 0xFFFF});
    ASSERT_EQ(noErr, SetIconFamilyData(family, kPictureIconElementType, reinterpret_cast<Handle>(picture)));
    IconRef icon = nullptr;
    ASSERT_EQ(noErr, GetIconRefFromIconFamilyPtr(*family, GetHandleSize(reinterpret_cast<Handle>(family)), &icon));
    // The family goes before the icon is used, so the icon reference has to stand without it.
    DisposeHandle(reinterpret_cast<Handle>(family));

    ControlButtonContentInfo info{};
    info.contentType = kControlContentIconRef;
    info.u.iconRef = icon;
    ASSERT_EQ(noErr, SetBevelButtonContentInfo(m_bevel, &info));
    UInt16 owners = 0;
    GetIconRefOwners(icon, &owners);
    // One owner is this test, which got the reference, and the other is the button.
    EXPECT_EQ(2, owners);
    // Gives up the test's share. From here only the button keeps the icon alive, which the
    // validity checks below rely on.
    ReleaseIconRef(icon);
    RunCurrentEventLoop(0);
    // A 16-pixel icon: (40 - 16) / 2 = 12 and (30 - 16) / 2 = 7.
    EXPECT_EQ((std::vector<SInt16>{27, 32, 43, 48}), Sides(Extent(kBlue)));
    EXPECT_TRUE(headless::WritePNG(m_window, PicturePath("bevel-icon.png")));

    EXPECT_TRUE(IsValidIconRef(icon)) << "the button's own reference";
    info.contentType = kControlContentTextOnly;
    ASSERT_EQ(noErr, SetBevelButtonContentInfo(m_bevel, &info));
    EXPECT_FALSE(IsValidIconRef(icon)) << "replacing the content let go of it";
    const Rect blue = Extent(kBlue);
    EXPECT_TRUE(EmptyRect(&blue));
}

TEST_F(BevelButtonTest, AnIconSuiteIsDrawnSixteenSquareThroughItsMask)
{
    // The picture fills 16 x 16 in blue; the mask keeps only its left half.
    PicHandle picture = Swatch(16, 16, RGBColor{0, 0, 0xFFFF});
    Handle data = nullptr;
    // The suite gets a copy of the picture's data. It is disposed of together with its data below,
    // while the fixture still kills the original picture.
    ASSERT_EQ(noErr, PtrToHand(*reinterpret_cast<Handle>(picture), &data,
                               GetHandleSize(reinterpret_cast<Handle>(picture))));
    // One byte for each pixel of 16 by 16, cleared to 0, which masks the pixel out.
    Handle mask = NewHandleClear(256);
    for (int row = 0; row < 16; ++row)
        for (int col = 0; col < 8; ++col)
            (*mask)[row * 16 + col] = char(0xFF);
    IconSuiteRef suite = nullptr;
    ASSERT_EQ(noErr, NewIconSuite(&suite));
    ASSERT_EQ(noErr, AddIconToSuite(data, suite, kPictureIconElementType));
    ASSERT_EQ(noErr, AddIconToSuite(mask, suite, kSmall8BitMask));

    ControlButtonContentInfo info{};
    info.contentType = kControlContentIconSuiteHandle;
    info.u.iconSuite = suite;
    ASSERT_EQ(noErr, SetBevelButtonContentInfo(m_bevel, &info));
    RunCurrentEventLoop(0);
    // Centred as an icon: (40 - 16) / 2 = 12 and (30 - 16) / 2 = 7; eight
    // columns wide through the mask.
    EXPECT_EQ((std::vector<SInt16>{27, 32, 43, 40}), Sides(Extent(kBlue)));

    // The suite stays its owner's: disposing it leaves the button drawing
    // its title instead of reading what is gone.
    DisposeIconSuite(suite, true);
    Draw1Control(m_bevel);
    const Rect blue = Extent(kBlue);
    EXPECT_TRUE(EmptyRect(&blue));
}

TEST_F(BevelButtonTest, ContentThatCannotBeShownIsRefused)
{
    Rect bounds = {60, 20, 80, 80};
    ControlRef push = nullptr;
    ASSERT_EQ(noErr, CreatePushButtonControl(m_window, &bounds, CFSTR("OK"), &push));
    ControlButtonContentInfo info{};
    info.contentType = kControlContentPictHandle;
    info.u.picture = Swatch(4, 4, RGBColor{0xFFFF, 0, 0});
    // Valid content goes in first, so the end of the test can tell whether a refused call
    // disturbed it.
    ASSERT_EQ(noErr, SetBevelButtonContentInfo(m_bevel, &info));

    ControlButtonContentInfo unknown{};
    unknown.contentType = 3;  // a picture resource ID: there are no resources
    struct Case {
        const char* what;
        OSStatus status;
        OSStatus expected;
    };
    // The calls run while the table is being filled, from top to bottom. The loop below only
    // compares the statuses they returned.
    const Case cases[] = {
        {"a kind of content not shown", SetBevelButtonContentInfo(m_bevel, &unknown), errDataNotSupported},
        {"no content record", SetBevelButtonContentInfo(m_bevel, nullptr), paramErr},
        {"a push button", SetBevelButtonContentInfo(push, &info), errInvalidControlPtr},
        {"reading a push button", GetBevelButtonContentInfo(push, &info), errInvalidControlPtr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.status) << c.what;
    ControlButtonContentInfo kept{};
    GetBevelButtonContentInfo(m_bevel, &kept);
    EXPECT_EQ(kControlContentPictHandle, kept.contentType) << "a refused change keeps what was shown";
}

TEST_F(BevelButtonTest, NormalizeThemeDrawingStateGivesPenNormalBlackOnWhite)
{
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetWindowPort(m_window));
    // A colour that is neither black nor white, together with a 3 by 4 pen, so values left
    // unchanged cannot pass for normal ones.
    const RGBColor odd = {0x1234, 0x5678, 0x9ABC};
    RGBForeColor(&odd);
    RGBBackColor(&odd);
    PenSize(3, 4);
    MoveTo(17, 9);
    EXPECT_EQ(noErr, NormalizeThemeDrawingState());
    RGBColor fore, back;
    GetForeColor(&fore);
    GetBackColor(&back);
    PenState pen;
    GetPenState(&pen);
    // The colours and the pen are read before this, because the getters look at the current port.
    SetPort(saved);
    EXPECT_EQ((std::vector<UInt16>{0, 0, 0}), (std::vector<UInt16>{fore.red, fore.green, fore.blue}));
    EXPECT_EQ((std::vector<UInt16>{0xFFFF, 0xFFFF, 0xFFFF}), (std::vector<UInt16>{back.red, back.green, back.blue}));
    EXPECT_EQ(1, pen.pnSize.h);
    EXPECT_EQ(1, pen.pnSize.v);
    EXPECT_EQ(patCopy, pen.pnMode);
    EXPECT_EQ((std::vector<UInt8>(8, 0xFF)), std::vector<UInt8>(pen.pnPat.pat, pen.pnPat.pat + 8)) << "black";
}

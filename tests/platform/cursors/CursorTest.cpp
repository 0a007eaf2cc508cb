/*
 * Sets cursors by id, theme, bitmap or registered name, then checks the name, the pixels or the
 * history of names that result. These routes lead to the same current cursor image, so one set of
 * checks serves them. The current cursor, the history and the registered names outlive a single
 * test, so the fixture puts them back before and after each one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PngBytes.h"
#include "platform/Carbon.h"
#include "platform/Headless.h"

namespace {

class CursorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The arrow is set before the reset so that it cannot appear in the history, which the
        // tests compare entry by entry.
        InitCursor();
        headless::Reset();
    }
    void TearDown() override
    {
        // Two tests leave "Masked" and "Far" registered, and a failed ASSERT can leave "Hand"
        // behind. A name that is not registered only returns an error, which is ignored here.
        for (const char* name : {"Hand", "Masked", "Far"})
            QDUnregisterNamedPixMapCursur(name);
        InitCursor();
    }
};

TEST_F(CursorTest, StandardCursorsShowByName)
{
    struct Case {
        SInt16 id;
        const char* name;
    } cases[] = {{iBeamCursor, "iBeam"}, {crossCursor, "cross"}, {plusCursor, "plus"}, {watchCursor, "watch"}};
    std::vector<std::string> shown;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CursHandle cursor = GetCursor(c.id);
        // This has to be an ASSERT because the handle is dereferenced next.
        ASSERT_NE(nullptr, cursor);
        SetCursor(*cursor);
        EXPECT_EQ(c.name, headless::CursorName());
        shown.push_back(c.name);
    }
    InitCursor();
    shown.push_back("arrow");
    EXPECT_EQ("arrow", headless::CursorName());
    EXPECT_EQ(shown, headless::CursorHistory());
    // The standard ids run from 1 to 4, so 0 and 5 are the nearest ones without a cursor.
    EXPECT_EQ(nullptr, GetCursor(0));
    EXPECT_EQ(nullptr, GetCursor(5));
}

TEST_F(CursorTest, ThemeCursorsShowByName)
{
    struct Case {
        ThemeCursor id;
        const char* name;
    } cases[] = {{kThemeArrowCursor, "arrow"},       {kThemeIBeamCursor, "iBeam"},
                 {kThemeCrossCursor, "cross"},       {kThemePlusCursor, "plus"},
                 {kThemeWatchCursor, "watch"},       {kThemePointingHandCursor, "pointingHand"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(noErr, SetThemeCursor(c.id));
        EXPECT_EQ(c.name, headless::CursorName());
    }
    EXPECT_EQ(themeBadCursorIndexErr, SetThemeCursor(200));
    // A refused index keeps the previous cursor and adds nothing to the history, which still holds
    // just the six entries from the loop.
    EXPECT_EQ("pointingHand", headless::CursorName());
    EXPECT_EQ(size_t(6), headless::CursorHistory().size());
}

TEST_F(CursorTest, BitCursorsOfOurOwnShowAsCustom)
{
    Cursor mine{};
    // The highest bit is the leftmost pixel: 0x8000 sets pixel 0 in the data, and 0xC000 covers
    // pixels 0 and 1 in the mask.
    mine.data[0] = 0x8000;
    mine.mask[0] = 0xC000;
    SetCursor(&mine);
    EXPECT_EQ("custom", headless::CursorName());
    const PlatformCursorImage image = GetCurrentCursorImage();
    EXPECT_EQ(0xFF000000u, image.pixels[0]);  // data bit: black
    EXPECT_EQ(0xFFFFFFFFu, image.pixels[1]);  // mask only: white
    EXPECT_EQ(0u, image.pixels[2]);           // neither: transparent
}

// The way the toolkit makes a named cursor: draw the picture into a 32-bit
// world and register the world's pixel map.
GWorldPtr WorldFromPicture(int width, int height, UInt32 colour)
{
    // One colour fills the whole picture, so a test can check whichever pixel it likes against the
    // value it passed in.
    const std::vector<UInt8> png = PngBytes(width, height, std::vector<UInt32>(size_t(width * height), colour));
    PicHandle picture = QDCreatePictureFromPNG(png.data(), Size(png.size()));
    Rect bounds;
    QDGetPictureBounds(picture, &bounds);
    GWorldPtr world = nullptr;
    EXPECT_EQ(noErr, NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0));
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    // DrawPicture draws into the current port, so the new world has to be made current for the
    // call. Restoring the old port keeps later drawing out of a world that the caller is going to
    // dispose of.
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(world, nullptr);
    DrawPicture(picture, &bounds);
    SetGWorld(savedPort, savedDevice);
    KillPicture(picture);
    // The caller owns the world and has to dispose of it.
    return world;
}

TEST_F(CursorTest, NamedCursorLivesFromRegistrationToUnregistration)
{
    GWorldPtr world = WorldFromPicture(16, 16, 0xFF336699u);
    EXPECT_FALSE(QDIsNamedPixMapCursorRegistered("Hand"));
    ASSERT_EQ(noErr, QDRegisterNamedPixMapCursor(GetGWorldPixMap(world), nullptr, Point{7, 7}, "Hand"));
    EXPECT_TRUE(QDIsNamedPixMapCursorRegistered("Hand"));
    // The second registration asks for a hot spot of {0, 0}. Finding {7, 7} further down shows
    // that the refusal left the first one unchanged.
    EXPECT_EQ(kQDCursorAlreadyRegistered,
              QDRegisterNamedPixMapCursor(GetGWorldPixMap(world), nullptr, Point{0, 0}, "Hand"));
    DisposeGWorld(world);  // the registration keeps its own pixels

    ASSERT_EQ(noErr, QDSetNamedPixMapCursor("Hand"));
    EXPECT_EQ("Hand", headless::CursorName());
    const PlatformCursorImage image = GetCurrentCursorImage();
    EXPECT_EQ(16, image.width);
    EXPECT_EQ(16, image.height);
    EXPECT_EQ(7, image.hotSpot.h);
    EXPECT_EQ(7, image.hotSpot.v);
    // Row 15, column 15 is the last pixel, at index 255. It is read after the world is gone, so
    // the colour can only come from the registration's own copy.
    EXPECT_EQ(0xFF336699u, image.pixels[15 * 16 + 15]);

    // Taking away the cursor on screen leaves the arrow, not a cursor that no longer exists.
    ASSERT_EQ(noErr, QDUnregisterNamedPixMapCursur("Hand"));
    EXPECT_EQ("arrow", headless::CursorName());
    EXPECT_FALSE(QDIsNamedPixMapCursorRegistered("Hand"));
    EXPECT_EQ(kQDCursorNotRegistered, QDSetNamedPixMapCursor("Hand"));
    EXPECT_EQ(kQDCursorNotRegistered, QDUnregisterNamedPixMapCursur("Hand"));
    EXPECT_EQ("arrow", headless::CursorName());
    // Neither the refused calls nor the second unregistration adds an entry.
    EXPECT_EQ((std::vector<std::string>{"Hand", "arrow"}), headless::CursorHistory());
}

TEST_F(CursorTest, RegistrationRefusesWhatCannotBeACursor)
{
    GWorldPtr world = WorldFromPicture(4, 4, 0xFF000000u);
    PixMapHandle pm = GetGWorldPixMap(world);
    GWorldPtr gone = WorldFromPicture(4, 4, 0xFF000000u);
    // The handle is fetched before its world is disposed of. It is therefore not null, and a null
    // check alone would not refuse it.
    PixMapHandle stale = GetGWorldPixMap(gone);
    DisposeGWorld(gone);
    struct Case {
        const char* what;
        PixMapHandle map;
        const char* name;
    } cases[] = {{"no map", nullptr, "Nothing"},
                 {"map of a disposed world", stale, "Nothing"},
                 {"no name", pm, nullptr},
                 {"empty name", pm, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(paramErr, QDRegisterNamedPixMapCursor(c.map, nullptr, Point{0, 0}, c.name));
    }
    EXPECT_FALSE(QDIsNamedPixMapCursorRegistered("Nothing"));
    EXPECT_FALSE(QDIsNamedPixMapCursorRegistered(nullptr));
    DisposeGWorld(world);
}

TEST_F(CursorTest, HotSpotOutsideTheMapMovesOntoItsEdge)
{
    GWorldPtr world = WorldFromPicture(16, 8, 0xFF000000u);
    // A Point is {v, h}. Here v = 20 lies below the 8 rows and moves to 7, and h = -3 lies left of
    // the map and moves to 0.
    ASSERT_EQ(noErr, QDRegisterNamedPixMapCursor(GetGWorldPixMap(world), nullptr, Point{20, -3}, "Far"));
    QDSetNamedPixMapCursor("Far");
    EXPECT_EQ(0, GetCurrentCursorImage().hotSpot.h);
    EXPECT_EQ(7, GetCurrentCursorImage().hotSpot.v);
    DisposeGWorld(world);
}

TEST_F(CursorTest, MaskMapGivesTheCoverage)
{
    GWorldPtr colour = WorldFromPicture(2, 1, 0xFF00FF00u);
    GWorldPtr mask = WorldFromPicture(2, 1, 0xFF000000u);
    // The top byte of a mask pixel becomes the coverage. The first stays at 0xFF; the second gets
    // 0x40, giving 0x4000FF00, with the green left at full strength and not multiplied by the
    // coverage.
    GetPortPixels(mask)[1] = 0x40000000u;
    ASSERT_EQ(noErr,
              QDRegisterNamedPixMapCursor(GetGWorldPixMap(colour), GetGWorldPixMap(mask), Point{0, 0}, "Masked"));
    QDSetNamedPixMapCursor("Masked");
    EXPECT_EQ(0xFF00FF00u, GetCurrentCursorImage().pixels[0]);
    EXPECT_EQ(0x4000FF00u, GetCurrentCursorImage().pixels[1]);
    DisposeGWorld(colour);
    DisposeGWorld(mask);
}

// A desktop backend draws the cursor from what the hook hands it.
class CursorBackend : public PlatformBackend {
public:
    // The test only sets a cursor, so time stands still, input is reported as exhausted and the
    // drawing calls do nothing.
    EventTime Now() override { return 0; }
    bool WaitForInput(EventTime, RawInput*) override { return false; }
    bool InputExhausted() override { return true; }
    void Present(WindowRef, const Rect&) override {}
    void Beep() override {}
    void ShowCursor(const PlatformCursorImage& cursor) override
    {
        name = cursor.name;
        // The pixels are copied, not pointed to, so the test can examine them after the backend
        // has been taken out.
        pixels.assign(cursor.pixels, cursor.pixels + cursor.width * cursor.height);
        hotSpot = cursor.hotSpot;
    }
    std::string name;
    std::vector<UInt32> pixels;
    Point hotSpot{0, 0};
};

TEST_F(CursorTest, BackendIsHandedTheCursorPixels)
{
    CursorBackend backend;
    SetPlatformBackend(&backend);
    SetCursor(*GetCursor(iBeamCursor));
    // The backend is a local object and has to be taken out before the function returns, or later
    // calls would reach a destroyed object. Doing it ahead of the checks covers the ASSERT below,
    // which returns early on failure.
    SetPlatformBackend(nullptr);
    EXPECT_EQ("iBeam", backend.name);
    ASSERT_EQ(size_t(256), backend.pixels.size());
    // The I-beam's top serif starts one pixel in; its stem is column 4.
    EXPECT_EQ(0u, backend.pixels[0]);
    EXPECT_EQ(0xFF000000u, backend.pixels[1]);
    // Row 5, column 4 is index 84, a point on the stem.
    EXPECT_EQ(0xFF000000u, backend.pixels[5 * 16 + 4]);
    EXPECT_EQ(4, backend.hotSpot.h);
    EXPECT_EQ(7, backend.hotSpot.v);
    // The cursor went to the installed backend, so the headless history received nothing.
    EXPECT_TRUE(headless::CursorHistory().empty());
}

// Writes the standard cursors at four times their size, for people to look at.
TEST_F(CursorTest, EveryStandardCursorHasItsHotSpotOnAnOpaquePixel)
{
    const ThemeCursor themes[] = {kThemeArrowCursor, kThemeIBeamCursor, kThemeCrossCursor,
                                  kThemePlusCursor,  kThemeWatchCursor, kThemePointingHandCursor};
    // The window is one row of six cells, 80 high and 480 wide. A 16-pixel cursor drawn at four
    // times its size is 64 wide, which leaves a margin of 8 on both sides of its cell.
    constexpr SInt16 kCell = 80;
    const Rect bounds{100, 100, SInt16(100 + kCell), SInt16(100 + kCell * 6)};
    WindowRef window = nullptr;
    ASSERT_EQ(noErr, CreateNewWindow(kDocumentWindowClass, 0, &bounds, &window));
    SetPort(GetWindowPort(window));
    const RGBColor grey{0xB0B0, 0xB0B0, 0xB0B0};
    RGBForeColor(&grey);
    const Rect all{0, 0, kCell, SInt16(kCell * 6)};
    PaintRect(&all);
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(noErr, SetThemeCursor(themes[i]));
        const PlatformCursorImage image = GetCurrentCursorImage();
        SCOPED_TRACE(image.name);
        ASSERT_EQ(16, image.width);
        ASSERT_EQ(16, image.height);
        // The top byte is the opacity. A hot spot on a transparent pixel would click where nothing
        // is drawn.
        EXPECT_EQ(0xFFu, image.pixels[image.hotSpot.v * 16 + image.hotSpot.h] >> 24);
        // A row is 16 pixels of 4 bytes, hence 64. The cast is needed because BitMap has no const
        // base address; the copy only reads from it.
        BitMap bits{reinterpret_cast<Ptr>(const_cast<UInt32*>(image.pixels)), 64, {0, 0, 16, 16}};
        const Rect src{0, 0, 16, 16};
        // The fields are top, left, bottom and right. For i = 2 the cursor spans columns 168 to
        // 232.
        const Rect dst{8, SInt16(i * kCell + 8), 72, SInt16(i * kCell + 72)};
        CopyBits(&bits, GetPortBitMapForCopyBits(GetWindowPort(window)), &src, &dst, srcCopy, nullptr);
    }
    EXPECT_TRUE(headless::WritePNG(window, std::string(FN_BINARY_DIR) + "/platform_standard_cursors.png"));
    DisposeWindow(window);
}

}  // namespace

// The drawing-state savers restore what they changed, and only that.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/Carbon.h"
#include "platform/Headless.h"
#include "tqxSavers.h"

namespace {

// Gives each test two 8 x 8 worlds of 32 bits with m_first as the current port. The savers act on
// the current port, so a test can switch to m_second and see whether m_first comes back.
class SaversTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        headless::Reset();
        const Rect bounds = {0, 0, 8, 8};
        ASSERT_EQ(NewGWorld(&m_first, 32, &bounds, nullptr, nullptr, 0), noErr);
        ASSERT_EQ(NewGWorld(&m_second, 32, &bounds, nullptr, nullptr, 0), noErr);
        SetGWorld(m_first, nullptr);
    }
    void TearDown() override
    {
        DisposeGWorld(m_second);
        DisposeGWorld(m_first);
    }
    static CGrafPtr Current()
    {
        GrafPtr port = nullptr;
        GetPort(&port);
        return port;
    }

    GWorldPtr m_first = nullptr;
    GWorldPtr m_second = nullptr;
};

// Compares the full 16-bit components with no tolerance, so a restored colour must match exactly.
bool Same(const RGBColor& a, const RGBColor& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

TEST_F(SaversTest, PortSaversSwapBackOrRestore)
{
    {
        TQXPortSaver saver(m_second);
        EXPECT_EQ(Current(), m_second);
    }
    EXPECT_EQ(Current(), m_first);
    {
        // A null port changes nothing, so nothing is swapped back.
        TQXPortSaver saver(static_cast<CGrafPtr>(nullptr));
        EXPECT_EQ(Current(), m_first);
        // Switches the port inside the scope on purpose: a saver that restored anyway would bring
        // back m_first, and the check after the scope would fail.
        SetPort(m_second);
    }
    EXPECT_EQ(Current(), m_second);
    SetPort(m_first);
    {
        // Without an argument the saver leaves the port alone but remembers it, so the later
        // switch to m_second is undone when the scope ends.
        TQXPortSaver restoreOnly;
        SetPort(m_second);
    }
    EXPECT_EQ(Current(), m_first);
    {
        TQXGWorldSaver saver(m_second, nullptr);
        EXPECT_EQ(Current(), m_second);
    }
    EXPECT_EQ(Current(), m_first);
}

TEST_F(SaversTest, ColourSaverSetsTheGivenColoursAndRestoresBoth)
{
    const RGBColor fore = {0x1111, 0x2222, 0x3333};
    const RGBColor back = {0x4444, 0x5555, 0x6666};
    RGBForeColor(&fore);
    RGBBackColor(&back);
    const RGBColor red = {0xFFFF, 0, 0};
    RGBColor now{};
    {
        // The null back colour means leave it as it is, so only the fore colour turns red.
        TQXColorSaver saver(&red, nullptr);
        GetForeColor(&now);
        EXPECT_TRUE(Same(now, red));
        GetBackColor(&now);
        EXPECT_TRUE(Same(now, back));
        // Sets black on white, thereby changing the back colour the constructor left alone. That
        // one must be restored after the scope too.
        saver.Normalize();
        GetForeColor(&now);
        EXPECT_TRUE(Same(now, (RGBColor{0, 0, 0})));
        GetBackColor(&now);
        EXPECT_TRUE(Same(now, (RGBColor{0xFFFF, 0xFFFF, 0xFFFF})));
    }
    GetForeColor(&now);
    EXPECT_TRUE(Same(now, fore));
    GetBackColor(&now);
    EXPECT_TRUE(Same(now, back));
}

TEST_F(SaversTest, PenSaverNormalizesAndRestores)
{
    // Size and position are chosen to differ from the normalized pen (size 1 x 1 at 0, 0), and
    // each pair has unequal values so that a swap of h and v would show.
    PenSize(3, 2);
    MoveTo(5, 6);
    PenState before{};
    GetPenState(&before);
    {
        TQXPenStateSaver saver;
        saver.Normalize();
        PenState now{};
        GetPenState(&now);
        EXPECT_EQ(now.pnLoc.h, 0);
        EXPECT_EQ(now.pnLoc.v, 0);
        EXPECT_EQ(now.pnSize.h, 1);
        EXPECT_EQ(now.pnSize.v, 1);
        EXPECT_EQ(now.pnMode, srcCopy);
        Pattern black{};
        GetQDGlobalsBlack(&black);
        EXPECT_EQ(0, std::memcmp(&now.pnPat, &black, sizeof(black)));
    }
    PenState after{};
    GetPenState(&after);
    EXPECT_EQ(after.pnLoc.h, 5);
    EXPECT_EQ(after.pnLoc.v, 6);
    EXPECT_EQ(after.pnSize.h, 3);
    EXPECT_EQ(after.pnSize.v, 2);
}

TEST_F(SaversTest, PixMapLockerUnlocksOnlyWhatItLocked)
{
    PixMapHandle first = GetGWorldPixMap(m_first);
    PixMapHandle second = GetGWorldPixMap(m_second);
    {
        TQXPixMapLocker locker(first);
        EXPECT_TRUE(locker.IsLocked());
        EXPECT_TRUE(GetPixelsState(first) & pixelsLocked);
        // Moving to other pixels unlocks the first ones.
        locker.Attach(second);
        EXPECT_FALSE(GetPixelsState(first) & pixelsLocked);
        EXPECT_TRUE(GetPixelsState(second) & pixelsLocked);
    }
    EXPECT_FALSE(GetPixelsState(second) & pixelsLocked);

    // The pixels are locked before the locker sees them. It then reports no lock of its own, and
    // its destructor must leave the earlier lock in place.
    LockPixels(first);
    {
        TQXPixMapLocker locker(first);
        EXPECT_FALSE(locker.IsLocked());
    }
    EXPECT_TRUE(GetPixelsState(first) & pixelsLocked);
    UnlockPixels(first);
}

TEST_F(SaversTest, ClipSaverClipsToTheRegionAndRestores)
{
    const Rect whole = {0, 0, 8, 8};
    ClipRect(&whole);
    RgnHandle small = NewRgn();
    // Covers columns and rows 2 and 3. The right and bottom edges are outside, so pixel (4, 4)
    // must stay unpainted.
    SetRectRgn(small, 2, 2, 4, 4);
    RgnHandle now = NewRgn();
    {
        TQXClipSaver saver(small);
        GetClip(now);
        EXPECT_TRUE(EqualRgn(now, small));
        // Painting while clipped reaches only the region.
        const RGBColor black = {0, 0, 0};
        RGBForeColor(&black);
        PaintRect(&whole);
    }
    GetClip(now);
    // 8 x 8 = 64 means the whole clip is back; the small region would give 4.
    EXPECT_EQ(GetRegionArea(now), 64);
    PixMapHandle pixels = GetGWorldPixMap(m_first);
    auto at = [&](int x, int y) {
        return reinterpret_cast<const UInt32*>(GetPixBaseAddr(pixels) + y * GetPixRowBytes(pixels))[x];
    };
    EXPECT_EQ(at(3, 3), 0xFF000000u);
    // Unpainted pixels of the new world read as 0, while painted black has its top byte set, so
    // the two can be told apart.
    EXPECT_EQ(at(1, 1), 0u);
    EXPECT_EQ(at(4, 4), 0u);
    DisposeRgn(now);
    DisposeRgn(small);
}

}  // namespace

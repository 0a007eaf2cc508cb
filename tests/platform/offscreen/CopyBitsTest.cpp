/*
 * Checks CopyBits pixel by pixel: which source pixel each destination pixel takes, what the clip
 * and the mask hold back, and what an overlapping copy reads. The source pixels carry their own
 * coordinates, so a wrong result also shows where it came from. The offscreen tests copy between
 * worlds and read the port memory directly. The window tests read through headless::PixelAt and
 * turn the event loop by hand, because flushing is expected only at the end of a turn.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/Carbon.h"
#include "platform/Headless.h"

namespace {

// A world whose pixel (h, v) is 0xFF000000 | v << 8 | h, so every copied
// pixel tells where it came from.
GWorldPtr NumberedWorld(SInt16 width, SInt16 height)
{
    // Rect lists top, left, bottom, right, so height comes before width. In the tables below {0,
    // 1, 1, 3} therefore means row 0, columns 1 and 2.
    const Rect bounds{0, 0, height, width};
    GWorldPtr world = nullptr;
    EXPECT_EQ(noErr, NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0));
    PixMapHandle pm = GetGWorldPixMap(world);
    // h and v get one byte each, so both must stay below 256 to read back unmixed. Pixel (2, 1)
    // holds 0xFF000102.
    for (int v = 0; v < height; ++v)
        for (int h = 0; h < width; ++h)
            *reinterpret_cast<UInt32*>(GetPixBaseAddr(pm) + v * GetPixRowBytes(pm) + h * 4) =
                0xFF000000u | UInt32(v) << 8 | UInt32(h);
    return world;
}

// Serves as the copy target. The tests rely on a new world being all zero, a value no numbered
// pixel has, since those carry 0xFF in the top byte.
GWorldPtr EmptyWorld(SInt16 width, SInt16 height)
{
    const Rect bounds{0, 0, height, width};
    GWorldPtr world = nullptr;
    EXPECT_EQ(noErr, NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0));
    return world;
}

UInt32 Pixel(CGrafPtr port, int h, int v)
{
    // The row length is in bytes while the pixels are indexed as UInt32, hence the division by 4.
    return GetPortPixels(port)[v * (GetPortRowBytes(port) / 4) + h];
}

// Source columns of row 0 as the destination shows them; -1 where nothing was copied.
std::vector<int> Columns(CGrafPtr port, int width)
{
    std::vector<int> columns;
    for (int h = 0; h < width; ++h) {
        const UInt32 p = Pixel(port, h, 0);
        // Source column 0 is stored as 0xFF000000, so it is not mistaken for an untouched pixel.
        columns.push_back(p == 0 ? -1 : int(p & 0xFF));
    }
    return columns;
}

// Takes the rectangles by value so that callers can pass brace lists, whose addresses CopyBits
// then gets.
void Copy(CGrafPtr from, CGrafPtr to, Rect srcRect, Rect dstRect, RgnHandle mask = nullptr)
{
    CopyBits(GetPortBitMapForCopyBits(from), GetPortBitMapForCopyBits(to), &srcRect, &dstRect, srcCopy, mask);
}

// Destination column x takes source column srcLeft + (x - dstLeft) * srcWidth / dstWidth.
TEST(CopyBitsTest, ScalesByNearestSourceColumn)
{
    // In "four to six", columns 0 to 5 give 0, 4, 8, 12, 16, 20; divided by 6 and rounded down,
    // that is 0, 0, 1, 2, 2, 3. Rectangles reaching past an edge keep their scale and just lose
    // the pixels that do not exist.
    struct Case {
        const char* name;
        Rect src;
        Rect dst;
        std::vector<int> columns;  // destination row 0, 8 columns
    } cases[] = {
        {"same size", {0, 0, 1, 4}, {0, 0, 1, 4}, {0, 1, 2, 3, -1, -1, -1, -1}},
        {"halved", {0, 0, 1, 4}, {0, 0, 1, 2}, {0, 2, -1, -1, -1, -1, -1, -1}},
        {"doubled", {0, 0, 1, 4}, {0, 0, 1, 8}, {0, 0, 1, 1, 2, 2, 3, 3}},
        {"four to three", {0, 0, 1, 4}, {0, 0, 1, 3}, {0, 1, 2, -1, -1, -1, -1, -1}},
        {"four to six", {0, 0, 1, 4}, {0, 0, 1, 6}, {0, 0, 1, 2, 2, 3, -1, -1}},
        {"part of the source", {0, 1, 1, 3}, {0, 0, 1, 4}, {1, 1, 2, 2, -1, -1, -1, -1}},
        {"moved right", {0, 0, 1, 4}, {0, 3, 1, 7}, {-1, -1, -1, 0, 1, 2, 3, -1}},
        {"beyond the destination", {0, 0, 1, 4}, {0, 6, 1, 10}, {-1, -1, -1, -1, -1, -1, 0, 1}},
        {"source beyond its edge", {0, 2, 1, 6}, {0, 0, 1, 4}, {2, 3, -1, -1, -1, -1, -1, -1}},
    };
    GWorldPtr source = NumberedWorld(4, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh world for each case, so that -1 means untouched by this copy.
        GWorldPtr dest = EmptyWorld(8, 1);
        Copy(source, dest, c.src, c.dst);
        EXPECT_EQ(c.columns, Columns(dest, 8));
        DisposeGWorld(dest);
    }
    DisposeGWorld(source);
}

TEST(CopyBitsTest, ScalesRowsLikeColumns)
{
    GWorldPtr source = NumberedWorld(2, 2);
    GWorldPtr dest = EmptyWorld(4, 4);
    Copy(source, dest, {0, 0, 2, 2}, {0, 0, 4, 4});
    for (int v = 0; v < 4; ++v)
        for (int h = 0; h < 4; ++h)
            EXPECT_EQ(0xFF000000u | UInt32(v / 2) << 8 | UInt32(h / 2), Pixel(dest, h, v)) << h << "," << v;
    DisposeGWorld(source);
    DisposeGWorld(dest);
}

TEST(CopyBitsTest, StaysInsideTheClipAndTheMask)
{
    GWorldPtr source = NumberedWorld(4, 4);
    GWorldPtr dest = EmptyWorld(4, 4);
    // ClipRect works on the current port, so the destination has to be current first.
    SetGWorld(dest, nullptr);
    const Rect clip{0, 0, 4, 2};  // left half
    ClipRect(&clip);
    RgnHandle mask = NewRgn();
    // SetRectRgn takes left, top, right, bottom, unlike the order in Rect.
    SetRectRgn(mask, 0, 1, 4, 4);  // all but the top row
    Copy(source, dest, {0, 0, 4, 4}, {0, 0, 4, 4}, mask);
    for (int v = 0; v < 4; ++v)
        for (int h = 0; h < 4; ++h) {
            const bool inside = h < 2 && v >= 1;
            EXPECT_EQ(inside ? 0xFF000000u | UInt32(v) << 8 | UInt32(h) : 0u, Pixel(dest, h, v)) << h << "," << v;
        }
    DisposeRgn(mask);
    DisposeGWorld(source);
    DisposeGWorld(dest);
}

TEST(CopyBitsTest, OverlappingCopyWithinOnePortReadsTheOldPixels)
{
    GWorldPtr world = NumberedWorld(4, 1);
    // Columns 0 to 2 move one to the right, onto part of themselves. Copying in place from left to
    // right would smear column 0 along the row and give 0, 0, 0, 0.
    Copy(world, world, {0, 0, 1, 3}, {0, 1, 1, 4});
    EXPECT_EQ((std::vector<int>{0, 0, 1, 2}), Columns(world, 4));
    DisposeGWorld(world);
}

// Gives each test a shown window with 40 x 20 content and a numbered world of the same size.
class CopyBitsWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        headless::Reset();
        FlushEventQueue(GetMainEventQueue());
        Rect bounds{100, 100, 120, 140};
        ASSERT_EQ(noErr, CreateNewWindow(kDocumentWindowClass, 0, &bounds, &m_window));
        ShowWindow(m_window);
        // One turn without waiting lets flushes caused by showing the window happen before
        // ClearFlushes, so a test sees only those of its own drawing.
        RunCurrentEventLoop(kEventDurationNoWait);
        headless::ClearFlushes();
        m_source = NumberedWorld(40, 20);
    }
    void TearDown() override
    {
        DisposeGWorld(m_source);
        DisposeWindow(m_window);
        FlushEventQueue(GetMainEventQueue());
    }
    WindowRef m_window = nullptr;
    GWorldPtr m_source = nullptr;
};

TEST_F(CopyBitsWindowTest, CopyIntoAWindowIsFlushedAtTheEndOfTheTurn)
{
    Copy(m_source, GetWindowPort(m_window), {0, 0, 4, 8}, {2, 3, 6, 11});
    // The copy starts at (3, 2) in the window, so window pixel (5, 3) shows source pixel (2, 1).
    EXPECT_EQ(0xFF000000u | 1u << 8 | 2u, headless::PixelAt(m_window, 5, 3));
    RunCurrentEventLoop(kEventDurationNoWait);
    const Rect copied{2, 3, 6, 11};
    bool shown = false;
    for (const headless::Flush& f : headless::Flushes()) {
        Rect common;
        // A larger flush counts too, as long as a single one covers the whole copied rectangle.
        if (f.window == m_window && SectRect(&f.area, &copied, &common) && EqualRect(&common, &copied))
            shown = true;
    }
    EXPECT_TRUE(shown);
}

// While updating, only the update region is visible.
TEST_F(CopyBitsWindowTest, DuringAnUpdateOnlyTheUpdateRegionIsDrawn)
{
    CGrafPtr port = GetWindowPort(m_window);
    const Rect content{0, 0, 20, 40};
    const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    SetPort(port);
    RGBForeColor(&white);
    // Painted before BeginUpdate, while the whole content can still be drawn, so that pixels the
    // copy must leave alone have a known colour.
    PaintRect(&content);
    const Rect invalid{5, 10, 10, 20};
    InvalWindowRect(m_window, &invalid);
    BeginUpdate(m_window);
    Copy(m_source, port, content, content);
    EndUpdate(m_window);
    for (SInt16 v = 0; v < 20; ++v)
        for (SInt16 h = 0; h < 40; ++h) {
            const Point p{v, h};
            const UInt32 expected = PtInRect(p, &invalid) ? 0xFF000000u | UInt32(v) << 8 | UInt32(h) : 0xFFFFFFFFu;
            ASSERT_EQ(expected, headless::PixelAt(m_window, h, v)) << h << "," << v;
        }
}

}  // namespace

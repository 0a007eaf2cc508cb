// CopyArea and StretchArea through the procedure table, on tiny images whose
// expected pixels are worked out by hand.
#include <gtest/gtest.h>

#include "HostSession.h"

using namespace epihost;

namespace {

// Runs CopyArea and StretchArea between small offscreens and compares each resulting pixel with a
// value worked out beforehand. Numbered builds sources whose colours encode their own coordinates,
// so a pixel that lands in the wrong place shows up as a wrong colour. New destinations start out
// zeroed, which lets an untouched pixel be recognised as Pixel{}.
class ImageOps : public ::testing::Test {
protected:
    HostSession session;
    EPIOFFSCREENPROCS& procs = *session.Record().pOffscreenProcs;

    // Pixel (x, y) gets red x*10+y, green 100+x, blue 200-y, alpha 255.
    Offscreen& Numbered(int w, int h, int depth = 32, const OffscreenFormat& f = {})
    {
        // Red tells all pixels apart only while h is at most 10, and x * 10 + y must stay within
        // 255. The values are given on a 0..255 scale and converted to the channel range of the
        // chosen depth.
        Offscreen& o = session.CreateOffscreen(w, h, depth, f);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                o.Set(x, y, ConvertPixel(Pixel{uint16_t(x * 10 + y), uint16_t(100 + x), uint16_t(200 - y), 255}, 255,
                                         o.ChannelMax()));
        return o;
    }
};

TEST_F(ImageOps, CopyAreaClipsToBothImages)
{
    Offscreen& src = Numbered(4, 4);
    Offscreen& dst = session.CreateOffscreen(3, 3, 32);
    // Asks for 4x4 at (-1, 1) from (0, 0): only source columns 1..3 of rows 0..1 land.
    procs.CopyArea(dst.Obj(), -1, 1, 4, 4, src.Obj(), 0, 0);
    // Row 0 lies above the target area and stays zero. Elsewhere the offset (-1, 1) is undone:
    // destination (0, 1) holds source (1, 0).
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(dst.Get(x, y), y == 0 ? Pixel{} : src.Get(x + 1, y - 1)) << x << "," << y;
}

TEST_F(ImageOps, CopyAreaWithinOneImageOverlapping)
{
    Offscreen& o = Numbered(5, 1);
    const Pixel p0 = o.Get(0, 0), p1 = o.Get(1, 0), p2 = o.Get(2, 0);
    // Source columns 0..2 and target columns 2..4 share column 2. Copying left to right in place
    // would overwrite p2 with p0 before it was read, and column 4 would end up as p0.
    procs.CopyArea(o.Obj(), 2, 0, 3, 1, o.Obj(), 0, 0);
    EXPECT_EQ(o.Get(2, 0), p0);
    EXPECT_EQ(o.Get(3, 0), p1);
    EXPECT_EQ(o.Get(4, 0), p2);
}

TEST_F(ImageOps, CopyAreaConvertsLayoutAndDepth)
{
    OffscreenFormat rgba;
    rgba.order = {3, 0, 1, 2};
    Offscreen& src = Numbered(2, 2, 32, rgba);
    Offscreen& dst = session.CreateOffscreen(2, 2, 64);
    procs.CopyArea(dst.Obj(), 0, 0, 2, 2, src.Obj(), 0, 0);
    // Pixel (1, 1) is red 11, green 101, blue 199. Widening multiplies by 257, which takes 255
    // exactly to 65535.
    EXPECT_EQ(dst.Get(1, 1), (Pixel{11 * 257, 101 * 257, 199 * 257, 65535}));
}

TEST_F(ImageOps, StretchAreaOfEqualSizeIsACopy)
{
    Offscreen& src = Numbered(3, 2, 64);
    Offscreen& dst = session.CreateOffscreen(3, 2, 64);
    procs.StretchArea(dst.Obj(), 0, 0, 3, 2, src.Obj(), 0, 0, 3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(dst.Get(x, y), src.Get(x, y));
}

TEST_F(ImageOps, StretchAreaHalvingAveragesTwoByTwoBoxes)
{
    Offscreen& src = Numbered(4, 2);
    Offscreen& dst = session.CreateOffscreen(2, 1, 32);
    procs.StretchArea(dst.Obj(), 0, 0, 2, 1, src.Obj(), 0, 0, 4, 2);
    // Box x 2..3, y 0..1: red (20+21+30+31)/4 = 25.5 -> 26, green 102.5 -> 103, blue 199.5 -> 200.
    EXPECT_EQ(dst.Get(1, 0), (Pixel{26, 103, 200, 255}));
    // Averages ending in a half round up: red is (0 + 1 + 10 + 11) / 4 = 5.5, stored as 6.
    EXPECT_EQ(dst.Get(0, 0), (Pixel{6, 101, 200, 255}));  // red 5.5, green 100.5, blue 199.5
}

TEST_F(ImageOps, StretchAreaEnlargingInterpolatesBetweenCentres)
{
    Offscreen& src = session.CreateOffscreen(2, 1, 32);
    src.Set(0, 0, Pixel{0, 0, 0, 255});
    src.Set(1, 0, Pixel{200, 100, 40, 255});
    Offscreen& dst = session.CreateOffscreen(4, 1, 32);
    procs.StretchArea(dst.Obj(), 0, 0, 4, 1, src.Obj(), 0, 0, 2, 1);
    // Destination centres map to source x -0.25, 0.25, 0.75, 1.25; the edges repeat.
    EXPECT_EQ(dst.Get(0, 0), (Pixel{0, 0, 0, 255}));
    // The centre of column 1 maps to (1 + 0.5) * 2 / 4 - 0.5 = 0.25, so a quarter of the right
    // pixel is mixed in: 200 * 0.25 = 50.
    EXPECT_EQ(dst.Get(1, 0), (Pixel{50, 25, 10, 255}));
    EXPECT_EQ(dst.Get(2, 0), (Pixel{150, 75, 30, 255}));
    EXPECT_EQ(dst.Get(3, 0), (Pixel{200, 100, 40, 255}));
}

TEST_F(ImageOps, StretchAreaIntoASubRectangleAcrossDepths)
{
    Offscreen& src = session.CreateOffscreen(1, 1, 64);
    src.Set(0, 0, Pixel{0x12FF, 0x3400, 0xFFFF, 0xFFFF});
    Offscreen& dst = session.CreateOffscreen(3, 3, 32);
    // The 5x5 target starting at (1, 1) runs past the 3x3 image, so only its first two columns and
    // rows are written.
    procs.StretchArea(dst.Obj(), 1, 1, 5, 5, src.Obj(), 0, 0, 1, 1);
    EXPECT_EQ(dst.Get(0, 0), Pixel{});
    EXPECT_EQ(dst.Get(0, 2), Pixel{});
    // Narrowing keeps the high byte: 0x12FF becomes 0x12, where rounding to nearest would give
    // 0x13.
    EXPECT_EQ(dst.Get(1, 1), (Pixel{0x12, 0x34, 0xFF, 0xFF}));
    EXPECT_EQ(dst.Get(2, 2), (Pixel{0x12, 0x34, 0xFF, 0xFF}));
}

TEST_F(ImageOps, DegenerateRectanglesChangeNothing)
{
    Offscreen& src = Numbered(2, 2);
    Offscreen& dst = session.CreateOffscreen(2, 2, 32);
    procs.StretchArea(dst.Obj(), 0, 0, 0, 2, src.Obj(), 0, 0, 2, 2);
    procs.StretchArea(dst.Obj(), 0, 0, 2, 2, src.Obj(), 0, 0, -2, 2);
    procs.StretchArea(dst.Obj(), 0, 0, 2, 2, src.Obj(), 5, 5, 2, 2);  // source wholly outside
    procs.CopyArea(dst.Obj(), 0, 0, -1, 2, src.Obj(), 0, 0);
    // Column 2 is the first one beyond a source of width 2, so nothing is left to copy.
    procs.CopyArea(dst.Obj(), 0, 0, 2, 2, src.Obj(), 2, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(dst.Get(x, y), Pixel{});
    // Empty, negative and wholly clipped areas are quiet no-ops, not misuse.
    EXPECT_TRUE(session.Errors().empty());
}

}  // namespace

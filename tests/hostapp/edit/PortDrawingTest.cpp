// DrawToPort through the host's procedure table into a platform offscreen
// world: pixels in the world's 0xAARRGGBB words from any image layout,
// scaling, clipping, and what is recorded.
#include <gtest/gtest.h>

#include "HostSession.h"
#include "platform/Carbon.h"
#include "platform/Headless.h"

using namespace epihost;

namespace {

// A world of w x h, freed at the end.
struct World {
    GWorldPtr port = nullptr;
    World(SInt16 w, SInt16 h)
    {
        const Rect bounds = {0, 0, h, w};
        EXPECT_EQ(NewGWorld(&port, 32, &bounds, nullptr, nullptr, 0), 0);
    }
    ~World() { DisposeGWorld(port); }
    UInt32 At(int x, int y) const
    {
        const auto* row = reinterpret_cast<const uint8_t*>(GetPortPixels(port)) + y * GetPortRowBytes(port);
        return reinterpret_cast<const UInt32*>(row)[x];
    }
};

// The image's pixel (x, y) is red 10x+1, green 10y+2, blue 100, alpha 200 (8 bits).
void Paint(Offscreen& image)
{
    const int max = image.ChannelMax();
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            image.Set(x, y, ConvertPixel({uint16_t(10 * x + 1), uint16_t(10 * y + 2), 100, 200}, 255, max));
}

UInt32 Word(int x, int y, UInt32 alpha = 200)
{
    return alpha << 24 | UInt32(10 * x + 1) << 16 | UInt32(10 * y + 2) << 8 | 100;
}

class PortDrawing : public ::testing::Test {
protected:
    void SetUp() override { headless::Reset(); }
    HostSession s;
    void Draw(GWorldPtr port, Offscreen& src, SInt32 dx, SInt32 dy, SInt32 dw, SInt32 dh, SInt32 sx, SInt32 sy,
              SInt32 sw, SInt32 sh)
    {
        s.OffscreenProcs().DrawToPort(port, dx, dy, dw, dh, src.Obj(), sx, sy, sw, sh);
    }
};

TEST_F(PortDrawing, EveryImageLayoutLandsAsTheWorldsWords)
{
    const struct {
        int bitsPerPixel;
        ChannelOrder order;
        UInt32 alpha;
    } cases[] = {
        {32, {3, 2, 1, 0}, 200},  // bgra
        {32, {0, 1, 2, 3}, 200},  // argb
        {64, {3, 2, 1, 0}, 200},  // 16-bit channels narrow to the high byte
        {24, {3, 2, 1, 0}, 255},  // no alpha: opaque
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bitsPerPixel);
        OffscreenFormat format;
        format.order = c.order;
        format.rowPadding = 3;
        Offscreen& image = s.CreateOffscreen(4, 3, c.bitsPerPixel, format);
        Paint(image);
        World world(6, 5);
        Draw(world.port, image, 2, 1, 3, 2, 1, 1, 3, 2);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) {
                const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
                EXPECT_EQ(world.At(x, y), inside ? Word(x - 1, y, c.alpha) : 0u) << x << "," << y;
            }
    }
    EXPECT_TRUE(s.Errors().empty());
}

TEST_F(PortDrawing, ScalesToTheDestinationByTheNearestPixel)
{
    Offscreen& image = s.CreateOffscreen(2, 2, 32);
    Paint(image);
    World world(4, 4);
    Draw(world.port, image, 0, 0, 4, 4, 0, 0, 2, 2);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(world.At(x, y), Word(x / 2, y / 2)) << x << "," << y;

    // Halving takes every other column and row.
    Offscreen& large = s.CreateOffscreen(4, 4, 32);
    Paint(large);
    World small(2, 2);
    Draw(small.port, large, 0, 0, 2, 2, 0, 0, 4, 4);
    EXPECT_EQ(small.At(1, 1), Word(2, 2));
}

TEST_F(PortDrawing, StaysInsideThePortItsClipAndTheImage)
{
    Offscreen& image = s.CreateOffscreen(3, 3, 32);
    Paint(image);
    World world(4, 4);
    // Hanging over every edge of the port, and a source partly outside the image.
    Draw(world.port, image, -1, -1, 6, 6, -1, -1, 6, 6);
    EXPECT_EQ(world.At(0, 0), Word(0, 0));  // port (0,0) is source (0,0)
    EXPECT_EQ(world.At(2, 2), Word(2, 2));
    EXPECT_EQ(world.At(3, 3), 0u);          // source (3,3) is outside the image

    World clipped(4, 4);
    CGrafPtr old = nullptr;
    GetPort(&old);
    SetPort(clipped.port);
    const Rect clip = {1, 1, 3, 3};
    ClipRect(&clip);
    SetPort(old);
    Draw(clipped.port, image, 0, 0, 3, 3, 0, 0, 3, 3);
    EXPECT_EQ(clipped.At(0, 0), 0u);
    EXPECT_EQ(clipped.At(1, 1), Word(1, 1));
    EXPECT_EQ(clipped.At(2, 2), Word(2, 2));
    EXPECT_EQ(clipped.At(2, 0), 0u);
}

TEST_F(PortDrawing, IsRecordedAndADeadPortIsReported)
{
    Offscreen& image = s.CreateOffscreen(3, 3, 32);
    World world(4, 4);
    Draw(world.port, image, 1, 2, 3, 4, 5, 6, 7, 8);
    int notAPort = 0;
    Draw(reinterpret_cast<GWorldPtr>(&notAPort), image, 0, 0, 1, 1, 0, 0, 1, 1);
    ASSERT_EQ(s.DialogCalls().size(), 2u);
    const DialogCall& c = s.DialogCalls()[0];
    EXPECT_EQ(c.proc, Proc::DrawToPort);
    EXPECT_EQ(std::vector<SInt32>(c.dst, c.dst + 4), (std::vector<SInt32>{1, 2, 3, 4}));
    EXPECT_EQ(std::vector<SInt32>(c.src, c.src + 4), (std::vector<SInt32>{5, 6, 7, 8}));
    ASSERT_EQ(s.Errors().size(), 1u);
    EXPECT_NE(s.Errors()[0].find("DrawToPort: the port is not a live port"), std::string::npos);
}

}  // namespace

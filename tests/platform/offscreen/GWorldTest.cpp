/*
 * Checks the life of an offscreen world: creation at the supported depths, size and initial
 * pixels, switching the current port, locking, clipping and disposal. Each test makes its own
 * worlds and reads pixels through the pixmap's base address and row bytes. Several tests go on
 * using a pointer or handle after its world is disposed, because the calls are expected to answer
 * for such values with false or null.
 */
#include <gtest/gtest.h>

#include "platform/Carbon.h"

namespace {

UInt32 WorldPixel(GWorldPtr world, int h, int v)
{
    PixMapHandle pm = GetGWorldPixMap(world);
    const Ptr base = GetPixBaseAddr(pm);
    return *reinterpret_cast<const UInt32*>(base + v * GetPixRowBytes(pm) + h * 4);
}

TEST(GWorldTest, DepthsOtherThan32AreRefused)
{
    const Rect bounds{0, 0, 4, 4};
    struct Case {
        SInt16 depth;
        QDErr result;
    } cases[] = {{32, noErr}, {0, noErr}, {16, cDepthErr}, {8, cDepthErr}, {1, cDepthErr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        // Starts as a non-null marker, so a null after a refused depth shows that NewGWorld wrote
        // it. DisposeGWorld below is then called with that null.
        GWorldPtr world = reinterpret_cast<GWorldPtr>(1);
        EXPECT_EQ(c.result, NewGWorld(&world, c.depth, &bounds, nullptr, nullptr, 0));
        EXPECT_EQ(c.result == noErr, world != nullptr);
        EXPECT_EQ(c.result == noErr, IsValidGWorld(world));
        DisposeGWorld(world);
    }
}

TEST(GWorldTest, WorldTakesTheSizeOfItsBoundsAndStartsTransparent)
{
    // Only the size carries over: 28 - 20 = 8 and 15 - 10 = 5, while the port's own bounds start
    // at (0, 0).
    const Rect bounds{10, 20, 15, 28};  // 8 wide, 5 high
    GWorldPtr world = nullptr;
    ASSERT_EQ(noErr, NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0));
    Rect portBounds;
    GetPortBounds(world, &portBounds);
    EXPECT_EQ(0, portBounds.left);
    EXPECT_EQ(0, portBounds.top);
    EXPECT_EQ(8, portBounds.right);
    EXPECT_EQ(5, portBounds.bottom);

    PixMapHandle pm = GetGWorldPixMap(world);
    ASSERT_NE(nullptr, pm);
    EXPECT_EQ(32, (**pm).pixelSize);
    // Rows are packed without padding, 32 bytes for 8 pixels. PolygonTest and PictureTest index
    // port pixels by width on the same footing.
    EXPECT_EQ(8 * 4, GetPixRowBytes(pm));
    for (int v = 0; v < 5; ++v)
        for (int h = 0; h < 8; ++h)
            ASSERT_EQ(0u, WorldPixel(world, h, v));
    DisposeGWorld(world);
}

TEST(GWorldTest, DrawingGoesToTheCurrentWorldAndTheOldOneComesBack)
{
    const Rect bounds{0, 0, 6, 6};
    GWorldPtr a = nullptr, b = nullptr;
    ASSERT_EQ(noErr, NewGWorld(&a, 32, &bounds, nullptr, nullptr, 0));
    ASSERT_EQ(noErr, NewGWorld(&b, 32, &bounds, nullptr, nullptr, 0));
    SetGWorld(a, nullptr);

    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    EXPECT_EQ(a, savedPort);
    // The null device passed to SetGWorld reads back as the main device.
    EXPECT_EQ(GetMainDevice(), savedDevice);

    SetGWorld(b, nullptr);
    const RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    const Rect dot{3, 2, 4, 3};  // pixel (2, 3)
    PaintRect(&dot);
    // The usual save and restore pattern: the pair from GetGWorld goes back in, and a is current
    // again although b was drawn into.
    SetGWorld(savedPort, savedDevice);

    CGrafPtr now = nullptr;
    GetGWorld(&now, nullptr);
    EXPECT_EQ(a, now);
    EXPECT_EQ(0xFFFF0000u, WorldPixel(b, 2, 3));
    EXPECT_EQ(0u, WorldPixel(b, 3, 3));
    EXPECT_EQ(0u, WorldPixel(a, 2, 3));
    DisposeGWorld(a);
    DisposeGWorld(b);
}

TEST(GWorldTest, DisposingTheCurrentWorldLeavesNoCurrentPort)
{
    const Rect bounds{0, 0, 2, 2};
    GWorldPtr world = nullptr;
    ASSERT_EQ(noErr, NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0));
    SetGWorld(world, nullptr);
    DisposeGWorld(world);
    // A non-null marker again, so the null below must have been written by GetGWorld.
    CGrafPtr now = reinterpret_cast<CGrafPtr>(1);
    GetGWorld(&now, nullptr);
    EXPECT_EQ(nullptr, now);
    // The pointer is stale here and serves only as a value to look up; both calls must recognise
    // that it no longer names a world.
    EXPECT_FALSE(IsValidGWorld(world));
    EXPECT_EQ(nullptr, GetGWorldPixMap(world));
}

TEST(GWorldTest, PixelsStateReportsTheLock)
{
    const Rect bounds{0, 0, 2, 2};
    GWorldPtr world = nullptr;
    ASSERT_EQ(noErr, NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0));
    PixMapHandle pm = GetGWorldPixMap(world);
    EXPECT_EQ(0u, GetPixelsState(pm) & pixelsLocked);
    EXPECT_TRUE(LockPixels(pm));
    EXPECT_EQ(pixelsLocked, GetPixelsState(pm) & pixelsLocked);
    UnlockPixels(pm);
    EXPECT_EQ(0u, GetPixelsState(pm) & pixelsLocked);
    DisposeGWorld(world);
    // The pixmap handle was taken before the disposal, and locking it must now fail.
    EXPECT_FALSE(LockPixels(pm));
}

TEST(GWorldTest, SectRegionWithPortClipRegionKeepsTheCommonPart)
{
    const Rect bounds{0, 0, 20, 20};
    GWorldPtr world = nullptr;
    ASSERT_EQ(noErr, NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0));
    SetGWorld(world, nullptr);
    const Rect clip{0, 0, 10, 10};
    ClipRect(&clip);
    RgnHandle rgn = NewRgn();
    SetRectRgn(rgn, 5, 5, 15, 15);
    // The region is changed in place and also returned. 0..10 and 5..15 share 5..10 on both axes,
    // an area of 5 * 5 = 25.
    EXPECT_EQ(rgn, SectRegionWithPortClipRegion(world, rgn));
    Rect got;
    GetRegionBounds(rgn, &got);
    EXPECT_EQ(5, got.left);
    EXPECT_EQ(5, got.top);
    EXPECT_EQ(10, got.right);
    EXPECT_EQ(10, got.bottom);
    EXPECT_EQ(25, GetRegionArea(rgn));
    DisposeRgn(rgn);
    DisposeGWorld(world);
}

}  // namespace

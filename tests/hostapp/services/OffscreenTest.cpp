// Offscreens through the procedure table the plug-in sees.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "HostSession.h"

using namespace epihost;

namespace {

// Calls the offscreen procedures through the plug-in's table and compares their effects with what
// the Offscreen object itself reports through Get, Set and Data. Single pixels are reached by a
// cursor: SetPos places it, NextPixel moves it one to the right, and the RGB and pixel value calls
// act where it stands. Direct access needs a Lock before GetBaseAddr and a matching Unlock
// afterwards. The tests outside the fixture use Offscreen without a session, for pixel memory
// across a fork, row fills and format checks.
class OffscreenProcs : public ::testing::Test {
protected:
    HostSession session;
    EPIOFFSCREENPROCS& procs = *session.Record().pOffscreenProcs;
};

TEST_F(OffscreenProcs, DepthsGiveChannelWidthsAndRowBytes)
{
    struct Case {
        // Row bytes are width * depth / 8 plus the padding: 5 * 4 + 12 = 32 in the last case. Only
        // 64-bit pixels have 16-bit channels, hence their maximum of 65535.
        int depth, padding, width, rowBytes, max;
    } cases[] = {{24, 0, 5, 15, 255}, {32, 0, 5, 20, 255}, {64, 0, 5, 40, 65535}, {32, 12, 5, 32, 255}};
    for (const Case& c : cases) {
        OffscreenFormat f;
        f.rowPadding = c.padding;
        Offscreen& o = session.CreateOffscreen(c.width, 3, c.depth, f);
        EXPECT_EQ(procs.GetDepth(o.Obj()), c.depth);
        EXPECT_EQ(procs.GetWidth(o.Obj()), c.width);
        EXPECT_EQ(procs.GetHeight(o.Obj()), 3);
        EXPECT_EQ(procs.GetRowBytes(o.Obj()), c.rowBytes);
        EXPECT_EQ(o.ChannelMax(), c.max);
    }
    EXPECT_TRUE(session.Errors().empty());
}

TEST_F(OffscreenProcs, BaseAddressOnlyWhileLockedAndLocksCount)
{
    Offscreen& o = session.CreateOffscreen(4, 4, 32);
    EXPECT_EQ(procs.GetBaseAddr(o.Obj()), nullptr);
    EXPECT_EQ(session.Errors().size(), 1u);
    procs.Lock(o.Obj(), 1);
    procs.Lock(o.Obj(), 0);
    EXPECT_EQ(procs.GetBaseAddr(o.Obj()), o.Data());
    procs.Unlock(o.Obj());
    // One of the two locks is still held, so the address has to remain available.
    EXPECT_EQ(procs.GetBaseAddr(o.Obj()), o.Data());
    procs.Unlock(o.Obj());
    EXPECT_EQ(o.LockCount(), 0);
    procs.Unlock(o.Obj());  // one too many
    EXPECT_EQ(session.Errors().size(), 2u);
    // The surplus Unlock must not take the count below zero, or the next Lock would not bring it
    // to 1.
    EXPECT_EQ(o.LockCount(), 0);
}

TEST_F(OffscreenProcs, RgbIsRedInTheLowByteWhateverTheChannelOrder)
{
    OffscreenFormat rgba;
    rgba.order = {3, 0, 1, 2};
    for (const OffscreenFormat& f : {OffscreenFormat{}, rgba}) {
        Offscreen& o = session.CreateOffscreen(2, 1, 32, f);
        o.Set(1, 0, Pixel{0x11, 0x22, 0x33, 0x44});
        procs.SetPos(o.Obj(), 0, 0);
        procs.NextPixel(o.Obj());
        // Red 0x11 is the lowest byte and blue 0x33 the third; alpha 0x44 is left out and the top
        // byte is zero.
        EXPECT_EQ(procs.GetRGB(o.Obj()), 0x00332211u);
        procs.SetRGB(o.Obj(), 0x00CCBBAA);
        EXPECT_EQ(o.Get(1, 0), (Pixel{0xAA, 0xBB, 0xCC, 0x44}));  // alpha kept
        // Pixel 1 starts at byte 4 of a 32-bit row; the channel order then says which of its bytes
        // holds red.
        EXPECT_EQ(o.Data()[4 + f.order.r], 0xAA);
        EXPECT_EQ(o.Data()[4 + f.order.a], 0x44);
    }
}

TEST_F(OffscreenProcs, SixteenBitChannelsNarrowByHighByteAndWidenBy257)
{
    Offscreen& o = session.CreateOffscreen(1, 1, 64);
    o.Set(0, 0, Pixel{0x12FF, 0xAB00, 0x00FF, 0xFFFF});
    procs.SetPos(o.Obj(), 0, 0);
    // Each channel gives its high byte: 0x12FF to 0x12, 0xAB00 to 0xAB, 0x00FF to 0x00.
    EXPECT_EQ(procs.GetRGB(o.Obj()), 0x0000AB12u);
    procs.SetRGB(o.Obj(), 0x0080FF01);
    // Multiplying by 257 repeats the byte, so 0x80 becomes 0x8080 and 0xFF reaches the full
    // 0xFFFF.
    EXPECT_EQ(o.Get(0, 0), (Pixel{0x0101, 0xFFFF, 0x8080, 0xFFFF}));
}

TEST_F(OffscreenProcs, CursorOutsideTheImageReadsZeroAndDropsWrites)
{
    Offscreen& o = session.CreateOffscreen(2, 2, 32);
    o.Fill(Pixel{1, 2, 3, 4});
    // A copy of all 2 * 2 * 4 = 16 bytes, so a stray write anywhere in the image is noticed, not
    // just one at the cursor.
    std::vector<uint8_t> before(o.Data(), o.Data() + 16);
    procs.SetPos(o.Obj(), 1, 1);
    procs.NextPixel(o.Obj());  // off the right edge; no wrap to the next row
    EXPECT_EQ(procs.GetRGB(o.Obj()), 0u);
    procs.SetRGB(o.Obj(), 0xFFFFFF);
    procs.SetPixelValue(o.Obj(), 0xFFFFFFFF);
    procs.SetPos(o.Obj(), -1, 0);
    procs.SetRGB(o.Obj(), 0xFFFFFF);
    EXPECT_EQ(std::memcmp(before.data(), o.Data(), 16), 0);
}

TEST_F(OffscreenProcs, PixelValuesCopyPixelsBetweenImagesOfOneLayout)
{
    for (int depth : {24, 32, 64}) {
        Offscreen& a = session.CreateOffscreen(1, 1, depth);
        Offscreen& b = session.CreateOffscreen(1, 1, depth);
        // The 64-bit channels are repeated bytes (0x1111 is 0x11 * 257), values that a trip
        // through 8 bits would not change.
        const Pixel p = depth == 64 ? Pixel{0x1111, 0x2222, 0x3333, 0x4444} : Pixel{0x11, 0x22, 0x33, 0x44};
        a.Set(0, 0, p);
        procs.SetPos(a.Obj(), 0, 0);
        procs.SetPos(b.Obj(), 0, 0);
        procs.SetPixelValue(b.Obj(), procs.GetPixelValue(a.Obj()));
        // Compared with what a holds rather than with p, since a 24-bit image has no place for p's
        // alpha.
        EXPECT_EQ(b.Get(0, 0), a.Get(0, 0)) << depth;
    }
}

TEST_F(OffscreenProcs, ChannelIndexByVersionAndDepth)
{
    OffscreenFormat argb;
    argb.order = {0, 1, 2, 3};
    Offscreen& o32 = session.CreateOffscreen(1, 1, 32, argb);
    // The marker -7 is no valid channel index, so an output that was not written can be told
    // apart.
    SInt32 a = -7, r = -7, g = -7, b = -7;
    procs.GetChannelIndex(o32.Obj(), &a, &r, &g, &b);
    EXPECT_EQ((std::vector<SInt32>{a, r, g, b}), (std::vector<SInt32>{0, 1, 2, 3}));

    OffscreenFormat rgb;
    rgb.order = {3, 0, 1, 2};
    Offscreen& o24 = session.CreateOffscreen(1, 1, 24, rgb);
    a = -7;
    procs.GetChannelIndex(o24.Obj(), &a, &r, &g, &b);
    EXPECT_EQ(a, -7);  // a 24-bit pixel has no alpha
    EXPECT_EQ((std::vector<SInt32>{r, g, b}), (std::vector<SInt32>{0, 1, 2}));

    // procs refers to the session's live table, so the change shows at once. Below version 184 the
    // two newer entries are null, and setting 184 puts them back.
    session.SetOffscreenVersion(183);
    EXPECT_EQ(procs.GetChannelIndex, nullptr);
    EXPECT_EQ(procs.StretchArea, nullptr);
    EXPECT_EQ(procs.nVersion, 183);
    session.SetOffscreenVersion(184);
    EXPECT_NE(procs.GetChannelIndex, nullptr);
    EXPECT_NE(procs.StretchArea, nullptr);
}

TEST_F(OffscreenProcs, AllocateChecksItsArgumentsAndFreeRefusesALockedImage)
{
    Offscreen& o = session.CreateOffscreen();
    EXPECT_EQ(procs.GetDepth(o.Obj()), 0);
    procs.Allocate(o.Obj(), 8, 8, 16, 72.0);
    procs.Allocate(o.Obj(), -1, 8, 32, 72.0);
    // 2^30 * 2^30 pixels of 8 bytes come to 2^63 bytes, more than a signed 64-bit size can hold.
    procs.Allocate(o.Obj(), 1 << 30, 1 << 30, 64, 72.0);
    EXPECT_EQ(session.Errors().size(), 3u);
    EXPECT_FALSE(o.IsAllocated());

    procs.Allocate(o.Obj(), 8, 4, 32, 144.0);
    EXPECT_EQ(o.Resolution(), 144.0);
    procs.Lock(o.Obj(), 1);
    procs.Free(o.Obj());
    // Free is refused while a lock is held, because the address given to the lock's holder would
    // otherwise point at released memory.
    EXPECT_TRUE(o.IsAllocated());
    EXPECT_EQ(session.Errors().size(), 4u);
    procs.Unlock(o.Obj());
    procs.Free(o.Obj());
    EXPECT_FALSE(o.IsAllocated());
    EXPECT_EQ(session.Errors().size(), 4u);
}

TEST_F(OffscreenProcs, ImageCountIsConfigurable)
{
    Offscreen& o = session.CreateOffscreen(1, 1, 32);
    EXPECT_EQ(procs.GetImageCount(o.Obj()), 1);
    o.SetImageCount(2);
    EXPECT_EQ(procs.GetImageCount(o.Obj()), 2);
}

// What a forked process writes into shared pixels, the parent reads; private
// pixels stay the child's own.
TEST(OffscreenMemory, SharedPixelsAreSeenByTheParentOfAFork)
{
    for (const PixelMemory memory : {PixelMemory::Shared, PixelMemory::Private}) {
        Offscreen o;
        ASSERT_TRUE(o.Allocate(5, 3, 64, 72.0, nullptr, memory));
        EXPECT_EQ(o.IsShared(), memory == PixelMemory::Shared);
        EXPECT_EQ(o.Get(4, 2), (Pixel{0, 0, 0, 0}));  // zeroed like heap pixels
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            o.Set(4, 2, {1, 2, 3, 4});
            // _exit ends the child without running exit handlers, flushing stdio buffers copied
            // from the parent, or going on with the remaining tests.
            _exit(0);
        }
        int status = 0;
        // Waiting for the child guarantees that its write has happened before the parent reads the
        // pixel.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const Pixel expected = memory == PixelMemory::Shared ? Pixel{1, 2, 3, 4} : Pixel{0, 0, 0, 0};
        EXPECT_EQ(o.Get(4, 2), expected);
    }
}

TEST(OffscreenMemory, RowFillsClipToTheImageAndLeaveOtherRows)
{
    OffscreenFormat padded;
    padded.rowPadding = 3;
    Offscreen o(padded);
    ASSERT_TRUE(o.Allocate(4, 5, 32, 72.0, nullptr));
    const Pixel red{255, 0, 0, 255}, none{0, 0, 0, 0};
    // The end row is exclusive: -2..2 is clipped to rows 0 and 1, and 4..9 below to row 4, which
    // leaves rows 2 and 3 zero.
    o.FillRows(-2, 2, red);
    o.FillRows(4, 9, red);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(o.Get(x, y), y == 2 || y == 3 ? none : red) << x << "," << y;
    // Padding bytes are not pixels and stay as they were.
    for (int y = 0; y < 5; ++y)
        for (int i = 16; i < 19; ++i)
            EXPECT_EQ(o.Data()[y * o.RowBytes() + i], 0) << y;
}

TEST(OffscreenFormatCheck, ChannelOrderMustBeAPermutation)
{
    EXPECT_EQ(Offscreen::CheckFormat({}, 32), "");
    // Blue is given byte 0, which alpha already occupies.
    EXPECT_EQ(Offscreen::CheckFormat({{0, 1, 2, 0}, 0, 1}, 32).empty(), false);
    EXPECT_EQ(Offscreen::CheckFormat({{3, 0, 1, 2}, 0, 1}, 24), "");  // alpha ignored at 24 bits
    // Blue at byte 3 lies outside a three-byte pixel, so an order that is fine at 32 bits is
    // rejected here.
    EXPECT_EQ(Offscreen::CheckFormat({{0, 1, 2, 3}, 0, 1}, 24).empty(), false);
}

}  // namespace

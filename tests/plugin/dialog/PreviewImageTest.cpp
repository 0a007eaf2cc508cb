// The preview's whole-image helpers on host images of the real host services.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "HostSession.h"
#include "PIOffscreen.h"
#include "PreviewImage.h"
#include "StretchArea.h"

using namespace epihost;

namespace {

// Channel orders a host may use; the helpers must address channels by the
// indices the host reports, not by position. Hosts of version 183 report
// none, so their images have the one fixed order, padded or not.
const OffscreenFormat kFormats[] = {
    {{3, 2, 1, 0}, 0, 1},
    {{0, 1, 2, 3}, 4, 1},
    {{1, 0, 3, 2}, 12, 1},
};
const OffscreenFormat kLegacyFormats[] = {
    {{3, 2, 1, 0}, 0, 1},
    {{3, 2, 1, 0}, 4, 1},
    {{3, 2, 1, 0}, 12, 1},
};

class PreviewImage : public ::testing::TestWithParam<SInt32> {
protected:
    HostSession session{SessionOptions{GetParam(), {}, 100, true}};
    EPIRECORD* record = &session.Record();
    const OffscreenFormat* formats = GetParam() > kOffscreenVersionLegacy ? kFormats : kLegacyFormats;
    void TearDown() override { EXPECT_TRUE(session.Errors().empty()) << session.Errors().front(); }
};

struct MatCase {
    int depth;
    Pixel before;  // r, g, b, a in the image's own scale
    Pixel after;
};

// Over white with coverage a: M - floor((M - c) * a / M), alpha full.
//   32 bits, a 128: r 0 -> 255 - 255*128/255 = 127; g 128 -> 255 - floor(127*128/255) = 255 - 63 = 192.
//   64 bits, a 32768: r 0 -> 65535 - 32768 = 32767; g 65535 stays.
const MatCase kMatCases[] = {
    {32, {10, 20, 30, 0}, {255, 255, 255, 255}},
    {32, {10, 20, 30, 255}, {10, 20, 30, 255}},
    {32, {0, 128, 255, 128}, {127, 192, 255, 255}},
    {32, {200, 100, 0, 1}, {255, 255, 254, 255}},
    {64, {1, 2, 3, 0}, {65535, 65535, 65535, 65535}},
    {64, {0, 65535, 0, 32768}, {32767, 65535, 32767, 65535}},
    {64, {1234, 5678, 9, 65535}, {1234, 5678, 9, 65535}},
};

TEST_P(PreviewImage, WhiteMatLaysEachPixelOverWhite)
{
    for (int f = 0; f < 3; ++f)
        for (const MatCase& c : kMatCases) {
            const OffscreenFormat& format = formats[f];
            SCOPED_TRACE(testing::Message() << "depth " << c.depth << " format " << f << " alpha " << c.before.a);
            Offscreen& host = session.CreateOffscreen(3, 2, c.depth, format);
            host.Fill(c.before);
            PIOffscreen image(record, host.Obj());
            SetWhiteMat(image, tagRECT{1, 0, 2, 2});
            EXPECT_EQ(image.fLocked, 0);
            EXPECT_EQ(host.LockCount(), 0);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 3; ++x)
                    EXPECT_EQ(host.Get(x, y), x == 1 ? c.after : c.before) << x << "," << y;
        }
}

TEST_P(PreviewImage, WhiteMatStopsAtTheImageEdges)
{
    Offscreen& host = session.CreateOffscreen(4, 3, 32, formats[1]);
    const Pixel clear{9, 9, 9, 0};
    host.Fill(clear);
    PIOffscreen image(record, host.Obj());
    SetWhiteMat(image, tagRECT{2, 1, 400, 300});
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
                    EXPECT_EQ(host.Get(x, y), ((x >= 2 && y >= 1) ? Pixel{255, 255, 255, 255} : clear)) << x << "," << y;
    // The padding after each row belongs to nobody and stays as it was.
    const uint8_t* data = host.Data();
    for (int y = 0; y < 3; ++y)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(data[y * host.RowBytes() + 16 + i], 0);
}

TEST_P(PreviewImage, WhiteMatLeavesOtherDepthsAlone)
{
    Offscreen& host = session.CreateOffscreen(2, 2, 24);
    host.Fill({1, 2, 3, 0});
    const std::vector<uint8_t> before(host.Data(), host.Data() + 2 * host.RowBytes());
    PIOffscreen image(record, host.Obj());
    SetWhiteMat(image, tagRECT{0, 0, 2, 2});
    EXPECT_EQ(std::vector<uint8_t>(host.Data(), host.Data() + 2 * host.RowBytes()), before);
    EXPECT_EQ(host.LockCount(), 0);
}

TEST_P(PreviewImage, WhiteMatEndsUnlockedWhoeverLocked)
{
    Offscreen& host = session.CreateOffscreen(1, 1, 32);
    PIOffscreen image(record, host.Obj());
    image.Lock(1);
    SetWhiteMat(image, tagRECT{0, 0, 1, 1});
    // The helpers unlock whatever is locked when they end, the caller's lock
    // included: that is the flag's contract.
    EXPECT_EQ(image.fLocked, 0);
    EXPECT_EQ(host.LockCount(), 0);
    EXPECT_EQ(session.Calls().Count(Proc::Lock), 1u);
    EXPECT_EQ(host.Get(0, 0), (Pixel{255, 255, 255, 255}));
}

TEST_P(PreviewImage, CopyAllCopiesEveryRowOfEqualImages)
{
    for (int depth : {32, 64}) {
        Offscreen& src = session.CreateOffscreen(5, 3, depth, formats[1]);
        Offscreen& dst = session.CreateOffscreen(5, 3, depth, formats[2]);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                src.Set(x, y, {uint16_t(x), uint16_t(y), uint16_t(x * y), uint16_t(7)});
        PIOffscreen d(record, dst.Obj()), s(record, src.Obj());
        CopyAllOffscreen(d, s);
        // Byte for byte: the destination's own channel order does not matter.
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(0, std::memcmp(dst.Data() + y * dst.RowBytes(), src.Data() + y * src.RowBytes(),
                                     size_t(5 * depth / 8)));
        EXPECT_EQ(src.LockCount() + dst.LockCount(), 0);
    }
}

TEST_P(PreviewImage, CopyAllIgnoresImagesThatDiffer)
{
    struct Mismatch {
        int w, h, depth;
    };
    for (Mismatch m : {Mismatch{4, 4, 64}, Mismatch{3, 4, 32}, Mismatch{4, 5, 32}}) {
        Offscreen& src = session.CreateOffscreen(4, 4, 32);
        src.Fill({1, 2, 3, 4});
        Offscreen& dst = session.CreateOffscreen(m.w, m.h, m.depth);
        session.Calls().Reset();
        PIOffscreen d(record, dst.Obj()), s(record, src.Obj());
        CopyAllOffscreen(d, s);
        EXPECT_EQ(dst.Get(0, 0), Pixel{});
        EXPECT_EQ(session.Calls().Count(Proc::Lock), 0u);
    }
}

TEST_P(PreviewImage, StretchCopyScalesTheWholeImage)
{
    Offscreen& src = session.CreateOffscreen(100, 4, 32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 100; ++x)
            src.Set(x, y, {uint16_t(x), uint16_t(y * 10), 0, 255});
    for (int width : {50, 200}) {
        Offscreen& dst = session.CreateOffscreen(width, 2, 32);
        PIOffscreen d(record, dst.Obj()), s(record, src.Obj());
        session.Calls().Reset();
        StretchCopy(d, s);
        EXPECT_EQ(src.LockCount() + dst.LockCount(), 0);
        if (GetParam() > kOffscreenVersionLegacy) {
            // The host scales, once, in one call.
            EXPECT_EQ(session.Calls().Count(Proc::StretchArea), 1u);
            EXPECT_EQ(session.Calls().Count(Proc::SetPixelValue), 0u);
            Offscreen& expected = session.CreateOffscreen(width, 2, 32);
            StretchArea(expected, 0, 0, width, 2, src, 0, 0, 100, 4);
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(dst.Get(x, 1), expected.Get(x, 1)) << x;
        } else {
            // Nearest neighbour: 100 -> 50 takes columns 0, 2, 4 ...; 100 -> 200
            // each column twice; rows 0 and 2 of 4.
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < width; ++x)
                    ASSERT_EQ(dst.Get(x, y), (Pixel{uint16_t(x * 100 / width), uint16_t(y * 20), 0, 255}))
                        << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(HostVersions, PreviewImage, ::testing::Values(kOffscreenVersionLegacy, kOffscreenVersionCurrent),
                         [](const auto& info) { return "version" + std::to_string(info.param); });

}  // namespace

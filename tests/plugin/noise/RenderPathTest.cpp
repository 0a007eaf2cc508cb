// The block renderer against the one-pixel-at-a-time loop, through EntryPoint
// of the plug-in linked into the test: random settings of every kind, each
// kernel path, the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "FractalParam.h"
#include "FuzzValues.h"
#include "RenderHost.h"
#include "RenderPathScope.h"

EPI_EXTERN_C SInt32 EntryPoint(UInt32 selector, EPIRECORD* record);

namespace {

struct CASE {
    int width, height;
    tagRECT rect;
    std::vector<epihost::Pixel> background;
};

double Uniform(std::mt19937_64& rng, double lo, double hi)
{
    return std::uniform_real_distribution<double>(lo, hi)(rng);
}

SInt32 Between(std::mt19937_64& rng, SInt32 lo, SInt32 hi)
{
    return std::uniform_int_distribution<SInt32>(lo, hi)(rng);
}

// Settings over their whole ranges, with a few out-of-range or non-finite
// fields so that the held values and the horizon take the block path too.
void RandomSettings(std::mt19937_64& rng, CFuzzValues& fuzz, CRenderHost& host)
{
    FRACTAL_SETTINGS& s = host.Settings();
    s.nFractalType = Between(rng, 0, 5);  // 0 and 5 are unknown: cloud
    s.nInvert = Between(rng, 0, 1);
    s.dComplexity = Between(rng, 0, 3) == 0 ? double(Between(rng, 1, 10)) : Uniform(rng, 1.0, 10.0);
    s.dMeshWidth = std::exp(Uniform(rng, 0.0, std::log(2000.0)));
    s.dMeshHeight = Between(rng, 0, 1) ? s.dMeshWidth : std::exp(Uniform(rng, 0.0, std::log(2000.0)));
    s.nRepeatX = Between(rng, 1, 100);
    s.nRepeatY = Between(rng, 1, 100);
    s.nRepeatTime = Between(rng, 1, 100);
    s.dRotate = Between(rng, 0, 2) == 0 ? 0.0 : Uniform(rng, -720.0, 720.0);
    s.nRandomSeed = Between(rng, -30000, 30000);
    s.uColor = UInt32(rng());
    s.nComposite = Between(rng, 0, 19) == 0 ? 13 * Between(rng, 0, 1) : Between(rng, 1, 12);  // 0, 13: unknown
    s.nOpacity = Between(rng, 1, 100);
    s.nPerspective = Between(rng, 0, 1);
    s.nPersAngle = Between(rng, 5, 175);
    s.dPersCenterX = Uniform(rng, -500.0, 1500.0);
    // A whole centre row lies on the horizon, one of the pixels without a point.
    s.dPersCenterY = Between(rng, 0, 3) == 0 ? double(Between(rng, 0, 4)) : Uniform(rng, -300.0, 300.0);
    s.dPersRotate = Between(rng, 0, 1) ? 0.0 : Uniform(rng, -360.0, 360.0);
    const double values[] = {Uniform(rng, -10000.0, 10000.0), double(Between(rng, 0, 1000)),
                             double(Between(rng, -100, 100)), Uniform(rng, -50000.0, 50000.0),
                             Uniform(rng, -50000.0, 50000.0)};
    for (int i = 0; i < 5; ++i)
        host.Session().SetParamValue(i, values[i]);
    EPIRECORD& record = host.Record();
    // Scaled or shifted now and then; mostly not, so that a whole centre row
    // stays a row of the image.
    const bool moved = Between(rng, 0, 3) == 0;
    record.dScale = moved ? Uniform(rng, 0.05, 4.0) : 1.0;
    record.nOriginX = moved ? Between(rng, -2000, 2000) : 0;
    record.nOriginY = moved ? Between(rng, -2000, 2000) : 0;

    if (Between(rng, 0, 7) == 0) {
        switch (Between(rng, 0, 6)) {
        case 0:
            s.dMeshWidth = fuzz.Double();
            break;
        case 1:
            s.dRotate = fuzz.Double();
            break;
        case 2:
            s.dPersCenterX = fuzz.Double();
            break;
        case 3:
            host.Session().SetParamValue(3, fuzz.Double());
            break;
        case 4:
            s.dComplexity = fuzz.Double();
            break;
        case 5:
            // Contrasts far past the dialog's range carry the ring shapes
            // to values where every float is a multiple of their period.
            host.Session().SetParamValue(1, Between(rng, 0, 1) ? double(fuzz.Long()) : fuzz.Double());
            break;
        default:
            record.dScale = fuzz.Double();
            break;
        }
    }
}

// Widths around the kernel's vector and block sizes, mostly odd; rectangles
// that begin and end anywhere, also outside the image.
CASE RandomCase(std::mt19937_64& rng, int maxValue)
{
    static const int widths[] = {1, 3, 7, 9, 15, 17, 31, 33, 511, 513, 1025, 1029};
    CASE c;
    c.width = Between(rng, 0, 1) ? widths[Between(rng, 0, int(std::size(widths)) - 1)] : 2 * Between(rng, 0, 600) + 1;
    c.height = Between(rng, 1, 5);
    // Mostly a non-empty span that may run past either edge; now and then
    // any four edges, empty and inverted ones included.
    auto span = [&](int size, SInt32& lo, SInt32& hi) {
        lo = Between(rng, 0, 5) == 0 ? Between(rng, -5, 0) : Between(rng, 0, size - 1);
        hi = Between(rng, 0, 5) == 0 ? Between(rng, size, size + 5) : Between(rng, std::max(lo, 0) + 1, size);
        if (Between(rng, 0, 19) == 0)
            hi = Between(rng, -5, size + 5);
    };
    span(c.width, c.rect.left, c.rect.right);
    span(c.height, c.rect.top, c.rect.bottom);
    auto channel = [&] { return uint16_t(Between(rng, 0, maxValue)); };
    for (int i = 0; i < c.width * c.height; ++i) {
        const uint16_t alpha = Between(rng, 0, 7) == 0 ? 0 : channel();
        c.background.push_back({channel(), channel(), channel(), alpha});
    }
    return c;
}

std::vector<uint8_t> Render(CRenderHost& host, const CASE& c)
{
    epihost::Offscreen& image = host.Image(c.width, c.height, {});
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            image.Set(x, y, c.background[size_t(y) * size_t(c.width) + size_t(x)]);
    EXPECT_EQ(host.Render(image, c.rect), 0);
    std::vector<uint8_t> bytes = CRenderHost::Bytes(image);
    host.Session().Destroy(image);
    return bytes;
}

class RenderPathTest : public ::testing::TestWithParam<IMAGE_FORMAT> {};

INSTANTIATE_TEST_SUITE_P(Formats, RenderPathTest, ::testing::ValuesIn(kImageFormats),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(RenderPathTest, EveryKernelPathGivesTheReferenceBytes)
{
    CRenderHost host(GetParam(), &EntryPoint);
    std::mt19937_64 rng(0xB10C5 + uint64_t(GetParam().depth) * 7 + uint64_t(GetParam().order.a));
    CFuzzValues fuzz(rng());
    CRenderPathScope paths;
    int differentFromBackground = 0;
    for (int i = 0; i < 150; ++i) {
        RandomSettings(rng, fuzz, host);
        const CASE c = RandomCase(rng, host.Max());
        paths.Set(true, CNoiseKernel::kPathScalar);
        const std::vector<uint8_t> reference = Render(host, c);
        // A path this processor lacks falls back to the best it has.
        for (CNoiseKernel::EPath path : {CNoiseKernel::kPathScalar, CNoiseKernel::kPathSse2, CNoiseKernel::kPathAvx2}) {
            paths.Set(false, path);
            ASSERT_TRUE(SameBytes(Render(host, c), reference))
                << "case " << i << ", kernel " << CNoiseKernel::PathName(path) << ", " << c.width << "x" << c.height
                << " rect " << c.rect.left << "," << c.rect.top << "," << c.rect.right << "," << c.rect.bottom;
        }
        epihost::Offscreen& untouched = host.Image(c.width, c.height, {});
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                untouched.Set(x, y, c.background[size_t(y) * size_t(c.width) + size_t(x)]);
        differentFromBackground += CRenderHost::Bytes(untouched) != reference;
        host.Session().Destroy(untouched);
    }
    // Most cases must paint something, or equal bytes would prove little.
    EXPECT_GT(differentFromBackground, 100);
    EXPECT_TRUE(host.Session().Errors().empty());
}

}  // namespace

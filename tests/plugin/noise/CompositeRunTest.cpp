// The output of a run of pixels against the one-pixel output, on every
// vector path: random rows with gaps, every mode, both depths, the channel
// orders hosts report, and for saturation every 8-bit colour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "Composite.h"
#include "FractalParam.h"

namespace {

struct RUN_CASE {
    bool wide;
    OUTPUT_COLOUR colour;
    std::vector<unsigned char> row;
    std::vector<SInt32> xs;
    std::vector<float> v;
};

// Values mostly inside 0..1, with the limits, a half and out-of-range ones.
float Strength(std::mt19937& rng)
{
    static const float kSpecial[] = {0.0f, 1.0f, 0.5f, -0.25f, 3.0f, std::nanf(""), -0.0f};
    std::uniform_int_distribution<int> pick(0, 15);
    const int i = pick(rng);
    if (i < int(std::size(kSpecial)))
        return kSpecial[i];
    return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
}

// Pixels in runs of 1..40 with gaps of 0..3 between, so that both whole
// groups of side-by-side pixels and the odd ones between them occur.
std::vector<SInt32> Gappy(std::mt19937& rng, SInt32 width)
{
    std::vector<SInt32> xs;
    std::uniform_int_distribution<int> run(1, 40), gap(0, 3);
    SInt32 x = gap(rng);
    while (x < width) {
        for (int i = run(rng); i > 0 && x < width; --i)
            xs.push_back(x++);
        x += gap(rng);
    }
    return xs;
}

RUN_CASE RandomRun(std::mt19937& rng, bool wide, const SInt32 (&order)[4], SInt32 width)
{
    RUN_CASE c;
    c.wide = wide;
    const int full = wide ? 65535 : 255;
    std::uniform_int_distribution<int> channel(0, full);
    const double opacities[] = {1.0, 0.37, 0.01, 0.5};
    c.colour = {channel(rng), channel(rng), channel(rng), opacities[rng() % 4], order[0], order[1], order[2], order[3]};
    c.row.resize(size_t(width) * (wide ? 8 : 4));
    for (size_t i = 0; i < c.row.size(); ++i)
        c.row[i] = uint8_t(rng());
    if (rng() % 3 == 0) {
        // Equal channels take the grey branches of the HSV conversion.
        for (size_t i = 0; i + 8 <= c.row.size(); i += 8)
            std::memset(c.row.data() + i, c.row[i], 8);
    }
    c.xs = rng() % 4 == 0 ? std::vector<SInt32>() : Gappy(rng, width);
    if (c.xs.empty())
        for (SInt32 x = 0; x < width; ++x)
            c.xs.push_back(x);
    for (size_t i = 0; i < c.xs.size(); ++i)
        c.v.push_back(Strength(rng));
    return c;
}

std::vector<unsigned char> OnePixelAtATime(SInt32 mode, const RUN_CASE& c)
{
    std::vector<unsigned char> row = c.row;
    const OUTPUT_COLOUR& k = c.colour;
    const auto output = c.wide ? &OutputPixel64 : &OutputPixel32;
    for (size_t i = 0; i < c.xs.size(); ++i)
        output(mode, row.data() + size_t(c.xs[i]) * (c.wide ? 8 : 4), c.v[i], k.o, k.R, k.G, k.B, k.ia, k.ir, k.ig,
               k.ib);
    return row;
}

std::vector<unsigned char> AsARun(SInt32 mode, const RUN_CASE& c, CNoiseKernel::EPath path)
{
    std::vector<unsigned char> row = c.row;
    OutputRun(mode, c.wide, path)(row.data(), c.xs.data(), c.v.data(), c.xs.size(), c.colour);
    return row;
}

size_t FirstDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return i;
    return a.size();
}

constexpr CNoiseKernel::EPath kPaths[] = {CNoiseKernel::kPathScalar, CNoiseKernel::kPathSse2,
                                          CNoiseKernel::kPathAvx2};

TEST(CompositeRun, EveryModeAndPathGivesTheOnePixelBytes)
{
    // The two layouts hosts report, a third, and one with a shared index,
    // which only the one-pixel order can write.
    const SInt32 orders[][4] = {{3, 2, 1, 0}, {0, 1, 2, 3}, {1, 3, 0, 2}, {0, 1, 1, 2}};
    std::mt19937 rng(1405);
    for (bool wide : {false, true})
        for (const auto& order : orders)
            for (SInt32 mode = 0; mode <= COMPOSITE_SCREEN + 1; ++mode)
                for (int repeat = 0; repeat < 3; ++repeat) {
                    const RUN_CASE c = RandomRun(rng, wide, order, 300 + SInt32(rng() % 40));
                    const std::vector<unsigned char> expected = OnePixelAtATime(mode, c);
                    for (CNoiseKernel::EPath path : kPaths) {
                        const std::vector<unsigned char> got = AsARun(mode, c, path);
                        const size_t at = FirstDifference(got, expected);
                        ASSERT_EQ(at, got.size())
                            << "mode " << mode << (wide ? " 16-bit" : " 8-bit") << " order " << order[0] << order[1]
                            << order[2] << order[3] << " path " << CNoiseKernel::PathName(path) << ": byte " << at
                            << " is " << int(got[at]) << ", one pixel at a time gives " << int(expected[at]);
                    }
                }
}

// Saturation converts through HSV with a branch for every hue sector and for
// grey; every 8-bit colour at a few strengths, and 16-bit colours near the
// sector edges.
TEST(CompositeRun, SaturationOfEveryEightBitColour)
{
    RUN_CASE c;
    c.wide = false;
    c.colour = {0, 0, 0, 1.0, 3, 2, 1, 0};
    c.row.resize(size_t(1) << 26);
    for (UInt32 rgb = 0; rgb < (1u << 24); ++rgb) {
        unsigned char* p = c.row.data() + size_t(rgb) * 4;
        p[3] = 255;
        p[2] = uint8_t(rgb >> 16);
        p[1] = uint8_t(rgb >> 8);
        p[0] = uint8_t(rgb);
        c.xs.push_back(SInt32(rgb));
    }
    for (float v : {0.0f, 0.3f, 0.5f, 0.77f, 1.0f}) {
        c.v.assign(c.xs.size(), v);
        const std::vector<unsigned char> expected = OnePixelAtATime(COMPOSITE_SATURATION, c);
        const std::vector<unsigned char> got = AsARun(COMPOSITE_SATURATION, c, CNoiseKernel::kPathAvx2);
        const size_t at = FirstDifference(got, expected);
        ASSERT_EQ(at, got.size()) << "v " << v << ": colour " << std::hex << (at / 4) << " byte " << at % 4;
    }

    RUN_CASE w;
    w.wide = true;
    w.colour = {0, 0, 0, 0.8, 0, 1, 2, 3};
    const uint16_t levels[] = {0, 1, 2, 255, 256, 32767, 32768, 65533, 65534, 65535};
    for (uint16_t r : levels)
        for (uint16_t g : levels)
            for (uint16_t b : levels) {
                const uint16_t pixel[4] = {65535, r, g, b};
                w.xs.push_back(SInt32(w.row.size() / 8));
                w.row.insert(w.row.end(), reinterpret_cast<const unsigned char*>(pixel),
                             reinterpret_cast<const unsigned char*>(pixel) + 8);
            }
    for (float v : {0.0f, 0.45f, 0.5f, 1.0f}) {
        w.v.assign(w.xs.size(), v);
        const std::vector<unsigned char> expected = OnePixelAtATime(COMPOSITE_SATURATION, w);
        const std::vector<unsigned char> got = AsARun(COMPOSITE_SATURATION, w, CNoiseKernel::kPathAvx2);
        EXPECT_EQ(FirstDifference(got, expected), got.size()) << "v " << v;
    }
}

}  // namespace

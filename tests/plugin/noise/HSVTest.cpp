/*
 * Tests the integer conversions between RGB and HSV at both channel widths. Worked values fix the
 * forward direction, sector edges fix the way back, and a run over the whole 8-bit colour cube
 * joins the two. Hue is measured in sectors of 65536 from red, while saturation and value go up to
 * 65535 for either width.
 */
#include "HSV.h"

#include <gtest/gtest.h>

namespace {

struct HSVCase {
    SInt32 r, g, b;
    SInt32 H, S, V;
};

TEST(HSV, WorkedValuesFrom8BitChannels)
{
    // For (100, 50, 250) the spread is 200, S is 200 * 65535 / 250 = 52428 and V is 250 * 257 =
    // 64250. Blue is largest, so H starts at 4 * 65536 and adds (100 - 50) * 65536 / 200 = 16384,
    // giving 278528. Grey and black have no spread or no maximum to divide by and must come out
    // with H and S at 0.
    const HSVCase cases[] = {
        {255, 0, 0, 0, 65535, 65535},
        {0, 255, 0, 131072, 65535, 65535},
        {0, 0, 255, 262144, 65535, 65535},
        {255, 0, 1, 392959, 65535, 65535},  // num -1: the magenta side of red
        {128, 128, 128, 0, 0, 32896},       // grey
        {0, 0, 0, 0, 0, 0},
        {200, 200, 0, 65536, 65535, 51400},   // red wins the tie with green
        {0, 200, 200, 196608, 65535, 51400},  // green wins the tie with blue
        {100, 50, 250, 278528, 52428, 64250},
    };
    for (const HSVCase& c : cases) {
        // -1 is not an expected result, so an output that is never written fails the checks.
        SInt32 H = -1, S = -1, V = -1;
        RGB32toHSV(H, S, V, c.r, c.g, c.b);
        EXPECT_EQ(H, c.H) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(S, c.S) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(V, c.V) << c.r << "," << c.g << "," << c.b;
    }
}

TEST(HSV, WorkedValuesFrom16BitChannels)
{
    // The last two need more than 31 bits before their divisions.
    const HSVCase cases[] = {
        {128, 128, 128, 0, 0, 128},
        {65535, 0, 0, 0, 65535, 65535},
        {0, 0, 65535, 262144, 65535, 65535},
        {51400, 51400, 0, 65536, 65535, 51400},
        {65535, 0, 1, 393215, 65535, 65535},
        {65535, 65534, 0, 65534, 65535, 65535},
    };
    for (const HSVCase& c : cases) {
        SInt32 H = -1, S = -1, V = -1;
        RGB64toHSV(H, S, V, c.r, c.g, c.b);
        EXPECT_EQ(H, c.H) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(S, c.S) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(V, c.V) << c.r << "," << c.g << "," << c.b;
    }
}

TEST(HSV, SectorsOfFullySaturatedColours)
{
    // The high part of H picks the sector and the low 16 bits the position in it. Full saturation
    // makes the lowest channel 0, so each row shows which channel rises or falls.
    const struct {
        SInt32 H;
        SInt32 R, G, B;
    } cases[] = {
        {0, 65535, 0, 0},          {65536, 65535, 65535, 0}, {131072, 0, 65535, 0},
        {196608, 0, 65535, 65535}, {262144, 0, 0, 65535},    {327680, 65535, 0, 65535},
        {393216, 65535, 0, 65535},  // sector 6 is drawn as sector 5
        {-1, 65535, 0, 1},          // sector -1 too, with position 0xFFFF
        {32768, 65535, 32768, 0},   // halfway to yellow: t = 65535 - (65535 * 32768 >> 16)
    };
    for (const auto& c : cases) {
        SInt32 R = -1, G = -1, B = -1;
        HSVtoRGB64(R, G, B, c.H, 65535, 65535);
        EXPECT_EQ(R, c.R) << c.H;
        EXPECT_EQ(G, c.G) << c.H;
        EXPECT_EQ(B, c.B) << c.H;
    }
}

TEST(HSV, ZeroSaturationIsGrey)
{
    for (SInt32 V : {0, 255, 32896, 65535})
        for (SInt32 H : {0, 100000, 393215}) {
            SInt32 R, G, B;
            HSVtoRGB64(R, G, B, H, 0, V);
            EXPECT_TRUE(R == V && G == V && B == V) << H << " " << V;
            // The 8-bit version returns the top byte of the 16-bit level: 32896 gives 128, and 255
            // gives 0.
            HSVtoRGB32(R, G, B, H, 0, V);
            EXPECT_TRUE(R == V >> 8 && G == V >> 8 && B == V >> 8) << H << " " << V;
        }
    SInt32 R, G, B;
    HSVtoRGB32(R, G, B, 0, 65535, 65535);
    EXPECT_EQ(R, 255);
    EXPECT_EQ(G, 0);
    EXPECT_EQ(B, 0);
}

TEST(HSV, EveryEightBitColourSurvivesTheRoundTrip)
{
    long failures = 0;
    for (SInt32 r = 0; r < 256; ++r)
        for (SInt32 g = 0; g < 256; ++g)
            for (SInt32 b = 0; b < 256; ++b) {
                SInt32 H, S, V, R, G, B;
                RGB32toHSV(H, S, V, r, g, b);
                HSVtoRGB32(R, G, B, H, S, V);
                if (R != r || G != g || B != b) {
                    // Failures are all counted but only five are printed, as a broken conversion
                    // could otherwise flood the log with millions of lines.
                    if (++failures <= 5)
                        ADD_FAILURE() << r << "," << g << "," << b << " came back as " << R << "," << G << "," << B;
                }
            }
    EXPECT_EQ(failures, 0);
}

}  // namespace

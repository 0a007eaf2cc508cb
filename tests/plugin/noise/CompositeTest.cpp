/*
 * Checks how the noise output step composites a colour onto one pixel, for 8-bit and 16-bit
 * channels. Output packs a pixel into raw bytes in a given channel order, calls the routine of
 * that width and unpacks the result. CheckTable drives it over hand-worked expectations in both
 * channel orders, while CheckFullStrengthProperties tests rules that need no table, such as a zero
 * blend leaving the pixel alone. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "FractalNoiseFilter.h"

namespace {

struct PIX {
    SInt32 a, r, g, b;
    // Compares the four channels, alpha included, so a mode that should keep alpha fails if it
    // disturbs it.
    bool operator==(const PIX&) const = default;
};

// Has to stay in the namespace of PIX, where GoogleTest finds it by argument lookup; a failed
// comparison then prints channels instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const PIX& p)
{
    return os << "(a " << p.a << ", r " << p.r << ", g " << p.g << ", b " << p.b << ")";
}

// Each field is the index of that channel within the pixel, so {3, 2, 1, 0} stores b first and a
// last.
struct ORDER {
    SInt32 a, r, g, b;
};
// The legacy host layout and its reverse.
constexpr ORDER kOrders[] = {{3, 2, 1, 0}, {0, 1, 2, 3}};

// Runs one pixel through the output of its width. 16-bit pixels start at an
// odd address: host rows promise no alignment.
template <typename T>
PIX Output(SInt32 mode, PIX px, float v, double o, SInt32 R, SInt32 G, SInt32 B, ORDER order)
{
    T elements[4] = {};
    // The cast to T drops high bits silently, so callers must pass channels that already fit the
    // width.
    elements[order.a] = T(px.a);
    elements[order.r] = T(px.r);
    elements[order.g] = T(px.g);
    elements[order.b] = T(px.b);
    // The spare byte leaves room for the shifted 16-bit pixel; without it the copy would run one
    // byte past the end.
    unsigned char buffer[1 + sizeof elements];
    unsigned char* pixel = buffer + (sizeof(T) == 2 ? 1 : 0);
    std::memcpy(pixel, elements, sizeof elements);
    if constexpr (sizeof(T) == 1)
        CFractalNoiseFilter::OutputPixel32(mode, pixel, v, o, R, G, B, order.a, order.r, order.g, order.b);
    else
        CFractalNoiseFilter::OutputPixel64(mode, pixel, v, o, R, G, B, order.a, order.r, order.g, order.b);
    std::memcpy(elements, pixel, sizeof elements);
    return {elements[order.a], elements[order.r], elements[order.g], elements[order.b]};
}

// For blends the strength is the product of v and o: 0.5 with 1.0 and 1.0 with 0.5 expect the same
// source copy.
struct ModeCase {
    SInt32 mode;
    float v;
    double o;
    PIX expected;
};

template <typename T>
void CheckTable(const PIX& pixel, SInt32 R, SInt32 G, SInt32 B, const ModeCase* cases, size_t count)
{
    // Going through both orders catches an index that is ignored or swapped, which a single layout
    // could hide.
    for (const ORDER& order : kOrders)
        for (size_t i = 0; i < count; ++i) {
            const ModeCase& c = cases[i];
            EXPECT_EQ(Output<T>(c.mode, pixel, c.v, c.o, R, G, B, order), c.expected)
                << "mode " << c.mode << " v " << c.v << " o " << c.o << " alpha index " << order.a;
        }
}

// Pixel (a 200, r 100, g 50, b 250), colour (200, 10, 128); with v 0.5 and o 1
// every blend is half the colour plus half the pixel, truncated.
TEST(Composite, EveryModeOn8BitChannels)
{
    const PIX pixel{200, 100, 50, 250};
    // Alpha mode scales by 1 - o + o * v, so v 0 with o 0.5 still leaves 100 of 200. Brightness
    // adds d = (2v - 1) * o * 255 and pins the sum. Absolute value blends the difference with the
    // pixel: green is |50 - 10| = 40, and half of 40 + 50 is 45. Modes 0, 13 and -7 must change
    // nothing.
    const ModeCase cases[] = {
        {COMPOSITE_SRC_COPY, 0.5f, 1.0, {200, 150, 30, 189}},
        {COMPOSITE_SRC_COPY, 1.0f, 0.5, {200, 150, 30, 189}},
        {COMPOSITE_OVERWRITE, 0.5f, 1.0, {127, 200, 10, 128}},
        {COMPOSITE_ALPHA, 0.5f, 1.0, {100, 100, 50, 250}},
        {COMPOSITE_ALPHA, 0.0f, 0.5, {100, 100, 50, 250}},
        {COMPOSITE_ALPHA, 1.0f, 0.5, {200, 100, 50, 250}},
        {COMPOSITE_BRIGHTNESS, 0.75f, 1.0, {200, 227, 177, 255}},  // d = 127, blue pinned
        {COMPOSITE_BRIGHTNESS, 0.25f, 1.0, {200, 0, 0, 123}},      // d = -127
        {COMPOSITE_BRIGHTNESS, 1.0f, 0.5, {200, 227, 177, 255}},
        // HSV (278528, 52428, 64250); S falls by 32767; sector 4 gives (t, p, V) >> 8.
        {COMPOSITE_SATURATION, 0.25f, 1.0, {200, 194, 175, 250}},
        {COMPOSITE_ADD_PIN, 0.5f, 1.0, {200, 200, 55, 255}},
        {COMPOSITE_ADD_MAX, 0.5f, 1.0, {200, 150, 50, 250}},
        {COMPOSITE_ADD_MIN, 0.5f, 1.0, {200, 100, 30, 189}},
        {COMPOSITE_SUB_PIN, 0.5f, 1.0, {200, 0, 45, 186}},
        {COMPOSITE_SUB_PIN, 1.0f, 1.0, {200, 0, 40, 122}},
        {COMPOSITE_ABSOLUTE_VALUE, 0.5f, 1.0, {200, 100, 45, 186}},
        {COMPOSITE_MULTIPLICATION, 0.5f, 1.0, {200, 89, 25, 187}},  // products 78, 1, 125
        {COMPOSITE_SCREEN, 0.5f, 1.0, {200, 161, 54, 251}},         // screens 222, 59, 253
        {0, 1.0f, 1.0, pixel},
        {13, 1.0f, 1.0, pixel},
        {-7, 1.0f, 1.0, pixel},
    };
    CheckTable<uint8_t>(pixel, 200, 10, 128, cases, std::size(cases));
}

// The same pixel and colour widened by 257.
TEST(Composite, EveryModeOn16BitChannels)
{
    const PIX pixel{51400, 25700, 12850, 64250};
    // These are not simply the 8-bit results times 257, because truncation acts on a finer scale:
    // half of 65535 gives 32767, while 127 * 257 is 32639. In the screen case green multiplies
    // 52685 by 62965, which is 3317311025 and more than a signed 32-bit integer holds.
    const ModeCase cases[] = {
        {COMPOSITE_SRC_COPY, 0.5f, 1.0, {51400, 38550, 7710, 48573}},
        {COMPOSITE_OVERWRITE, 0.5f, 1.0, {32767, 51400, 2570, 32896}},
        {COMPOSITE_ALPHA, 0.5f, 1.0, {25700, 25700, 12850, 64250}},
        {COMPOSITE_BRIGHTNESS, 0.75f, 1.0, {51400, 58467, 45617, 65535}},  // d = 32767
        {COMPOSITE_BRIGHTNESS, 0.25f, 1.0, {51400, 0, 0, 31483}},
        {COMPOSITE_SATURATION, 0.25f, 1.0, {51400, 49794, 44974, 64250}},
        {COMPOSITE_ADD_PIN, 0.5f, 1.0, {51400, 51400, 14135, 65535}},
        {COMPOSITE_ADD_MAX, 0.5f, 1.0, {51400, 38550, 12850, 64250}},
        {COMPOSITE_ADD_MIN, 0.5f, 1.0, {51400, 25700, 7710, 48573}},
        {COMPOSITE_SUB_PIN, 0.5f, 1.0, {51400, 0, 11565, 47802}},
        {COMPOSITE_SUB_PIN, 1.0f, 1.0, {51400, 0, 10280, 31354}},
        {COMPOSITE_ABSOLUTE_VALUE, 0.5f, 1.0, {51400, 25700, 11565, 47802}},
        {COMPOSITE_MULTIPLICATION, 0.5f, 1.0, {51400, 22928, 6676, 48250}},  // products past 2^31
        {COMPOSITE_SCREEN, 0.5f, 1.0, {51400, 41322, 13883, 64573}},
        {0, 1.0f, 1.0, pixel},
        {13, 1.0f, 1.0, pixel},
    };
    CheckTable<uint16_t>(pixel, 51400, 2570, 32896, cases, std::size(cases));
}

// Properties that hold for every pixel at both widths.
template <typename T>
void CheckFullStrengthProperties(const PIX& px, SInt32 M)
{
    const ORDER order = kOrders[0];
    // M is the largest channel value and divides exactly by 5 and 3, giving 51, 255 and 85 at 8
    // bits. Three different values make a channel mix-up visible.
    const SInt32 R = M / 5, G = M, B = M / 3;
    EXPECT_EQ(Output<T>(COMPOSITE_SRC_COPY, px, 1.0f, 1.0, R, G, B, order), (PIX{px.a, R, G, B}));
    EXPECT_EQ(Output<T>(COMPOSITE_SRC_COPY, px, 0.0f, 1.0, R, G, B, order), px);
    EXPECT_EQ(Output<T>(COMPOSITE_OVERWRITE, px, 1.0f, 1.0, R, G, B, order), (PIX{M, R, G, B}));
    EXPECT_EQ(Output<T>(COMPOSITE_OVERWRITE, px, 0.0f, 1.0, R, G, B, order), (PIX{0, R, G, B}));
    // At v 0.5 the brightness shift 2v - 1 is zero, so opacity has nothing to scale.
    for (double o : {0.01, 0.37, 1.0})
        EXPECT_EQ(Output<T>(COMPOSITE_BRIGHTNESS, px, 0.5f, o, R, G, B, order), px) << o;
    EXPECT_EQ(Output<T>(COMPOSITE_BRIGHTNESS, px, 1.0f, 1.0, R, G, B, order), (PIX{px.a, M, M, M}));
    EXPECT_EQ(Output<T>(COMPOSITE_BRIGHTNESS, px, 0.0f, 1.0, R, G, B, order), (PIX{px.a, 0, 0, 0}));
    // Only equality of the channels is checked, since the grey level depends on the pixel.
    const PIX grey = Output<T>(COMPOSITE_SATURATION, px, 0.0f, 1.0, R, G, B, order);
    EXPECT_TRUE(grey.r == grey.g && grey.g == grey.b && grey.a == px.a) << grey;
    EXPECT_EQ(Output<T>(COMPOSITE_ADD_PIN, px, 1.0f, 1.0, M, M, M, order), (PIX{px.a, M, M, M}));
    EXPECT_EQ(Output<T>(COMPOSITE_SUB_PIN, px, 1.0f, 1.0, M, M, M, order), (PIX{px.a, 0, 0, 0}));
    // Multiplying by M and dividing by M, or screening with 0, gives back each channel exactly; a
    // rounding slip of one would show here.
    EXPECT_EQ(Output<T>(COMPOSITE_MULTIPLICATION, px, 1.0f, 1.0, M, M, M, order), px);
    EXPECT_EQ(Output<T>(COMPOSITE_SCREEN, px, 1.0f, 1.0, 0, 0, 0, order), px);
    // Strengths outside 0..1 act as their nearest limit; NaN as no strength.
    EXPECT_EQ(Output<T>(COMPOSITE_SRC_COPY, px, 1.0f, 2.5, R, G, B, order), (PIX{px.a, R, G, B}));
    EXPECT_EQ(Output<T>(COMPOSITE_SRC_COPY, px, 7.0f, 1.0, R, G, B, order), (PIX{px.a, R, G, B}));
    // NaN compares false with both limits, so a plain pair of range checks would let it through.
    EXPECT_EQ(Output<T>(COMPOSITE_SRC_COPY, px, std::nanf(""), 1.0, R, G, B, order), px);
    EXPECT_EQ(Output<T>(COMPOSITE_BRIGHTNESS, px, 0.9f, std::nan(""), R, G, B, order), px);
}

TEST(Composite, FullStrengthProperties)
{
    const PIX pixels[] = {{255, 0, 0, 0}, {200, 100, 50, 250}, {1, 255, 255, 255}, {77, 12, 200, 3}};
    for (const PIX& p : pixels) {
        SCOPED_TRACE(::testing::Message() << p);
        CheckFullStrengthProperties<uint8_t>(p, 255);
        // The factor 257 carries 0..255 onto 0..65535 with both ends exact, as 255 * 257 = 65535.
        CheckFullStrengthProperties<uint16_t>({p.a * 257, p.r * 257, p.g * 257, p.b * 257}, 65535);
    }
    // Colour channels that are not multiples of 257 reach values the widened pixels cannot.
    CheckFullStrengthProperties<uint16_t>({65535, 1, 40000, 65534}, 65535);
}

TEST(Composite, HalfStrengthTruncates)
{
    const PIX black{255, 0, 0, 0};
    // Half of 255 is 127.5 and half of 65535 is 32767.5; rounding to nearest would give 128 and
    // 32768 instead.
    EXPECT_EQ(Output<uint8_t>(COMPOSITE_SRC_COPY, black, 0.5f, 1.0, 255, 255, 255, kOrders[1]), (PIX{255, 127, 127, 127}));
    EXPECT_EQ(Output<uint16_t>(COMPOSITE_SRC_COPY, {65535, 0, 0, 0}, 0.5f, 1.0, 65535, 65535, 65535, kOrders[1]),
              (PIX{65535, 32767, 32767, 32767}));
}

}  // namespace

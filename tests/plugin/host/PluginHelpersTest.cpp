// The shared helpers: rounding, multiply-divide, colour words, Str255 copies,
// the HSV terms and the resampler on images of the real host services.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "HSV.h"
#include "HostSession.h"
#include "PIOffscreen.h"
#include "PluginHelpers.h"

using namespace epihost;

namespace {

struct RoundCase {
    double value;
    SInt32 expected;
};

// The fraction is rounded to thousandths first (half up), then only a
// rounded fraction above .500 leaves the whole part:
//   0.4999 -> .500 stays 0;  0.5004 -> .500 stays 0;  0.5006 -> .501 gives 1;
//   2.9996 -> 1.000 a whole step;  3.0005 -> .001 stays 3;  -2.5 -> .500 stays -2.
const RoundCase kRoundCases[] = {
    {0.0, 0},        {1.0, 1},         {2.5, 2},         {-2.5, -2},     {2.5006, 3},
    {-2.5006, -3},   {2.9996, 3},      {-2.9996, -3},    {0.4999, 0},    {0.5004, 0},
    {0.5006, 1},     {-0.5006, -1},    {0.9996, 1},      {-0.9996, -1},  {3.0005, 3},
    {-1.0004, -1},   {123456.7, 123457}, {-123456.2, -123456},
};

TEST(Double2Int, RoundsTheFractionToThousandthsThenHalfTowardZero)
{
    for (const RoundCase& c : kRoundCases)
        EXPECT_EQ(Double2Int(c.value), c.expected) << c.value;
}

TEST(Double2Int, SaturatesOutsideTheIntegerRangeAndMapsNaNToZero)
{
    EXPECT_EQ(Double2Int(1e12), std::numeric_limits<SInt32>::max());
    EXPECT_EQ(Double2Int(-1e12), std::numeric_limits<SInt32>::min());
    EXPECT_EQ(Double2Int(std::numeric_limits<double>::infinity()), std::numeric_limits<SInt32>::max());
    EXPECT_EQ(Double2Int(std::nan("")), 0);
}

TEST(piMulDiv, DividesInDoublesAndRoundsLikeDouble2Int)
{
    struct Case {
        SInt32 a, b, c, expected;
    };
    // 2/3 = .667 -> 1; 7*2/4 = 3.5 stays 3; 100*100/7 = 1428.571 -> 1429;
    // the product 2^31 would overflow in 32 bits but not in doubles.
    const Case cases[] = {
        {3, 5, 0, 0},  {1, 1, 3, 0},         {2, 1, 3, 1},          {-2, 1, 3, -1},
        {7, 2, 4, 3},  {100, 100, 7, 1429},  {65536, 32768, 2, 1073741824},
    };
    for (const Case& c : cases)
        EXPECT_EQ(piMulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(ColourWord, TakesHighBytesAndWidensByRepeatingTheByte)
{
    EXPECT_EQ(RGBtoCOLORREF(RGBColor{0xFFFF, 0x8000, 0x00FF}), 0x000080FFu);
    RGBColor rgb{1, 2, 3};
    COLORREFtoRGB(rgb, 0x000080FF);
    EXPECT_EQ(rgb.red, 0xFFFF);
    EXPECT_EQ(rgb.green, 0x8080);
    EXPECT_EQ(rgb.blue, 0x0000);
    // The top byte (an alpha the picker call adds) is not a colour.
    COLORREFtoRGB(rgb, 0xFF123456);
    EXPECT_EQ(rgb.red, 0x5656);
    EXPECT_EQ(rgb.green, 0x3434);
    EXPECT_EQ(rgb.blue, 0x1212);
    // Widening then narrowing gives every byte of every channel back.
    for (UInt32 byte = 0; byte < 256; ++byte)
        for (int shift : {0, 8, 16}) {
            COLORREFtoRGB(rgb, byte << shift);
            ASSERT_EQ(RGBtoCOLORREF(rgb), byte << shift);
        }
}

TEST(CtoPascalString, StoresTheLengthAndCutsAt255Bytes)
{
    struct Case {
        std::string text;
        size_t stored;
    };
    const Case cases[] = {{"", 0}, {"abc", 3}, {std::string(255, 'x'), 255}, {std::string(300, 'y'), 255}};
    for (const Case& c : cases) {
        Str255 out;
        out[0] = 77;
        CtoPascalString(out, c.text.c_str());
        ASSERT_EQ(out[0], c.stored) << c.text.size();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out + 1), c.stored), c.text.substr(0, c.stored));
    }
}

TEST(HSVTerms, WorkedValues)
{
    // p = v (65535 - s) / 65535; q and t take (s f) >> 16 and (s (65536 - f)) >> 16.
    EXPECT_EQ(GetParam1(65535, 65535), 0u);
    EXPECT_EQ(GetParam1(65535, 0), 65535u);
    EXPECT_EQ(GetParam1(1000, 32768), 499u);  // 1000 * 32767 / 65535 = 499.99
    EXPECT_EQ(GetParam2(65535, 65535, 32768), 32768u);  // 65535 * 32768 >> 16 = 32767
    EXPECT_EQ(GetParam3(65535, 65535, 32768), 32768u);
    EXPECT_EQ(GetParam2(65535, 65535, 0), 65535u);
    EXPECT_EQ(GetParam3(65535, 65535, 0), 0u);  // s * 65536 >> 16 = s
}

TEST(HSVTerms, AgreeWithTheRenderersConversion)
{
    // Sector 0 gives (V, t, p), sector 1 (q, V, p): the helpers must be the
    // same terms.
    for (UInt32 v : {0u, 1u, 255u, 40000u, 65535u})
        for (UInt32 s : {0u, 1u, 32768u, 65534u, 65535u})
            for (UInt32 f : {0u, 1u, 12345u, 32768u, 65535u}) {
                SInt32 r = 0, g = 0, b = 0;
                HSVtoRGB64(r, g, b, SInt32(f), SInt32(s), SInt32(v));
                ASSERT_EQ(UInt32(g), GetParam3(v, s, f)) << v << " " << s << " " << f;
                ASSERT_EQ(UInt32(b), GetParam1(v, s));
                HSVtoRGB64(r, g, b, SInt32(65536 + f), SInt32(s), SInt32(v));
                ASSERT_EQ(UInt32(r), GetParam2(v, s, f));
            }
}

class ChangeResolutionTest : public ::testing::Test {
protected:
    HostSession session{SessionOptions{kOffscreenVersionCurrent, {}, 100, true}};
    EPIRECORD* record = &session.Record();
    void TearDown() override { EXPECT_TRUE(session.Errors().empty()) << session.Errors().front(); }

    static Pixel Grey(uint16_t value) { return Pixel{value, uint16_t(value / 2), uint16_t(255 - value), 255}; }
};

TEST_F(ChangeResolutionTest, EqualSizesAreOneHostCopy)
{
    Offscreen& src = session.CreateOffscreen(3, 2, 32);
    Offscreen& dst = session.CreateOffscreen(3, 2, 32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            src.Set(x, y, Grey(uint16_t(x * 40 + y)));
    PIOffscreen d(record, dst.Obj()), s(record, src.Obj());
    session.Calls().Reset();
    EXPECT_EQ(ChangeResolution(d, s), 0);
    EXPECT_EQ(session.Calls().Count(Proc::CopyArea), 1u);
    EXPECT_EQ(session.Calls().Count(Proc::GetRGB) + session.Calls().Count(Proc::SetRGB), 0u);
    EXPECT_EQ(dst.Get(2, 1), src.Get(2, 1));
}

TEST_F(ChangeResolutionTest, ShrinkingAveragesTheBoxAndGrowingRepeatsPixels)
{
    // Source 4 x 2, red = 10 x + 100 y (green, blue 0). Each case names the
    // destination size and the red expected at each destination pixel.
    //   2 x 1: boxes of 2 x 2: (0+10+100+110)/4 = 55, (20+30+120+130)/4 = 75.
    //   8 x 4: every source pixel twice in each direction.
    //   2 x 4: box 2 wide, rows repeated: (0+10)/2 = 5, (20+30)/2 = 25, 105, 125.
    //   3 x 1: x boxes [0,1) [1,2) [2,4) -> rows 0..1 averaged: 50, 60, (20+30+120+130)/4 = 75.
    struct Case {
        int width, height;
        std::vector<uint16_t> red;
    };
    const Case cases[] = {
        {2, 1, {55, 75}},
        {8, 4, {0, 0, 10, 10, 20, 20, 30, 30, 0, 0, 10, 10, 20, 20, 30, 30,
                100, 100, 110, 110, 120, 120, 130, 130, 100, 100, 110, 110, 120, 120, 130, 130}},
        {2, 4, {5, 25, 5, 25, 105, 125, 105, 125}},
        {3, 1, {50, 60, 75}},
    };
    Offscreen& src = session.CreateOffscreen(4, 2, 32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            src.Set(x, y, Pixel{uint16_t(10 * x + 100 * y), 0, 0, 255});
    for (const Case& c : cases) {
        Offscreen& dst = session.CreateOffscreen(c.width, c.height, 32);
        PIOffscreen d(record, dst.Obj()), s(record, src.Obj());
        EXPECT_EQ(ChangeResolution(d, s), 0);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                EXPECT_EQ(dst.Get(x, y).r, c.red[size_t(y * c.width + x)]) << c.width << "x" << c.height << " at "
                                                                             << x << "," << y;
        EXPECT_EQ(d.fLocked + s.fLocked, 0);
        EXPECT_EQ(dst.LockCount() + src.LockCount(), 0);
    }
}

TEST_F(ChangeResolutionTest, AnEmptyImageIsLeftAlone)
{
    Offscreen& src = session.CreateOffscreen();
    Offscreen& dst = session.CreateOffscreen(2, 2, 32);
    dst.Fill(Pixel{1, 2, 3, 4});
    PIOffscreen d(record, dst.Obj()), s(record, src.Obj());
    session.Calls().Reset();
    EXPECT_EQ(ChangeResolution(d, s), 0);
    EXPECT_EQ(session.Calls().Count(Proc::GetRGB) + session.Calls().Count(Proc::SetRGB), 0u);
    EXPECT_EQ(dst.Get(1, 1), (Pixel{1, 2, 3, 4}));
}

}  // namespace

// The front end's small parsers, where a wrong answer would not show up as a
// failed run but as a wrong frame.
#include <gtest/gtest.h>

#include <cmath>

#include "FractalNoiseSchema.h"
#include "Keyframes.h"
#include "OutputPattern.h"

using namespace epihost::cli;

namespace {

// Keys may come in any order, and a frame outside them takes the value of the nearest key. Between
// two keys the value is linear: frame 15 lies halfway from 100@10 to 40@20, so it gives 100 - 60 *
// 5 / 10 = 70.
TEST(Keyframes, ConstantsAndLinearKeysHeldAtTheEnds)
{
    // A bare number without a frame is a constant, the same at a negative frame as at any other.
    EXPECT_EQ(Keyframes::Parse("250").At(-5), 250);
    const Keyframes k = Keyframes::Parse("100@10,0@0,40@20");  // any order
    struct {
        int frame;
        double value;
    } cases[] = {{-3, 0}, {0, 0}, {5, 50}, {10, 100}, {15, 70}, {20, 40}, {99, 40}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(k.At(c.frame), c.value) << c.frame;
    // A missing frame or value, a trailing comma, a fractional frame and a value that is no finite
    // number are refused. So are two keys on one frame, which would leave a zero distance to
    // divide by.
    for (const char* bad : {"", "1@", "@3", "1@2,", "x@1", "1@1.5", "nan", "1@0,2@0"})
        EXPECT_THROW(Keyframes::Parse(bad), std::invalid_argument) << bad;
}

TEST(Keyframes, KeysAtTheEndsOfTheFrameRangeInterpolateWithoutOverflow)
{
    // The distance between these keys is 4294967295, which no 32-bit int can hold, so the
    // subtraction has to be done in a wider type.
    const Keyframes k = Keyframes::Parse("0@-2147483648,100@2147483647");
    // t = (frame - first) / (last - first), with last - first = 2^32 - 1.
    struct {
        int frame;
        double value;
    } cases[] = {{-2147483648, 0},
                 {2147483647, 100},
                 {-1, 100.0 * 2147483647.0 / 4294967295.0},
                 {0, 100.0 * 2147483648.0 / 4294967295.0},
                 {1073741823, 100.0 * 3221225471.0 / 4294967295.0}};
    for (const auto& c : cases) {
        const double v = k.At(c.frame);
        EXPECT_NEAR(v, c.value, 1e-9) << c.frame;
        // The tolerance above would let 100.0000000001 pass. This bound does not: rounding must
        // not push a value past its keys.
        EXPECT_TRUE(v >= 0 && v <= 100) << c.frame;
    }
    // Extreme values between keys stay between them.
    const Keyframes wide = Keyframes::Parse("-1e308@0,1e308@3");
    // The difference of the two values, 2e308, is beyond the largest double. Forming it first
    // would give infinity at frames 1 and 2.
    for (int f = 0; f <= 3; ++f)
        EXPECT_TRUE(std::isfinite(wide.At(f))) << f;
    // Compared exactly: the midpoint of two opposite values has to be zero itself, with no
    // rounding left over.
    EXPECT_EQ(0.0, Keyframes::Parse("-50000@0,50000@2").At(1));
}

TEST(OutputPattern, FrameNumbersAndLiteralPercent)
{
    EXPECT_EQ(OutputPattern("noise_%04d.png").PathFor(7), "noise_0007.png");
    EXPECT_EQ(OutputPattern("n%d.png").PathFor(12345), "n12345.png");
    // A width without a leading zero pads with spaces.
    EXPECT_EQ(OutputPattern("n%3d.png").PathFor(5), "n  5.png");
    EXPECT_EQ(OutputPattern("100%%_%02d.png").PathFor(3), "100%_03.png");
    // Without a conversion the pattern is a fixed path, and the frame number passed to PathFor has
    // no effect.
    EXPECT_FALSE(OutputPattern("still.png").HasFrameNumber());
    EXPECT_EQ(OutputPattern("still.png").PathFor(9), "still.png");
    // Refused are another conversion than %d, a second frame number, a lone percent at the end, a
    // flag other than zero and an excessive width.
    for (const char* bad : {"a%s.png", "%d_%d.png", "a%", "a%-4d.png", "a%999d.png"})
        EXPECT_THROW(OutputPattern{bad}, std::invalid_argument) << bad;
}

TEST(SettingNames, ReadableValuesBecomeStoredValues)
{
    struct Case {
        const char* name;
        const char* text;
        // A colour keeps red in its lowest byte, so #FF8000 is stored as 0x000080FF. The 0x form
        // is the stored number itself, which is why 0x00332211 reads back as #112233.
        epihost::ArchiveValue stored;
        const char* shown;
    } cases[] = {
        {"fractal-type", "annual-ring", epihost::ArchiveValue::Long(4), "annual-ring"},
        {"fractal-type", "2", epihost::ArchiveValue::Long(2), "turbulence"},
        {"composite", "absolute-value", epihost::ArchiveValue::Long(10), "absolute-value"},
        {"invert", "on", epihost::ArchiveValue::Long(1), "on"},
        {"perspective", "0", epihost::ArchiveValue::Long(0), "off"},
        {"color", "#FF8000", epihost::ArchiveValue::ULong(0x000080FF), "#FF8000"},
        {"color", "0x00332211", epihost::ArchiveValue::ULong(0x00332211), "#112233"},
        {"complexity", "9.5", epihost::ArchiveValue::Double(9.5), "9.5"},
        {"pers-center-x", "-50000", epihost::ArchiveValue::Double(-50000), "-50000"},
    };
    for (const Case& c : cases) {
        const int index = FindSetting(c.name);
        // Stops the test on an unknown name, whose negative index would become a huge size_t
        // below.
        ASSERT_GE(index, 0) << c.name;
        const SettingInfo& setting = FractalNoiseSettings()[size_t(index)];
        epihost::ArchiveValue v;
        // ParseSetting returns an error text, empty on success, and hands the value back through
        // its last argument.
        EXPECT_EQ(ParseSetting(setting, c.text, v), "") << c.name << "=" << c.text;
        EXPECT_EQ(v, c.stored) << c.name << "=" << c.text;
        EXPECT_EQ(DescribeSetting(setting, v), c.shown);
    }
    const SettingInfo& angle = FractalNoiseSettings()[size_t(FindSetting("pers-angle"))];
    epihost::ArchiveValue v;
    for (const char* bad : {"4", "176", "45.5", "", "0x10"})
        EXPECT_NE(ParseSetting(angle, bad, v), "") << bad;
    // Adding or moving a setting shows up here. The 4 is also the row of offset-y in the parameter
    // table that epihost info prints.
    EXPECT_EQ(FractalNoiseSettings().size(), 18u);
    EXPECT_EQ(FindAnimatable("offset-y"), 4);
}

}  // namespace

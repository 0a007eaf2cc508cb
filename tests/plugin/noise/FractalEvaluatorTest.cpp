/*
 * Tests the path from render parameters to a noise value: the position in the time loop, the
 * octave sum, and the shaping by contrast, brightness, fractal type, inversion and fade. CalcNoise
 * is compared with direct lattice samples, so an error in the sum shows apart from one in the
 * shaping. CFractalEvaluator is then checked against values worked by hand from the default
 * parameters. The last test feeds CalcNoise sums to the block routine on several vector paths and
 * wants the same bits as the one-point call.
 */
#include "FractalEvaluator.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "DefaultParam.h"
#include "CalcNoise.h"

namespace {

// One lattice step in time is 100 units of dTime. t0 and t1 are the layers before and after the
// moment, both inside 0..nRepeatTime - 1, and ft is the fraction between them.
struct TimeCase {
    double dTime;
    SInt32 nRepeatTime;
    SInt32 t0, t1;
    float ft;
};

TEST(FractalTimePosition, LoopsInBothDirections)
{
    // -50 is -0.5 steps, which a loop of 10 turns into 9.5: layer 9, next layer 0, fraction 0.5.
    // With a loop of 1 both layers are 0. -10000 in a loop of 3 is step -100, or 2 after wrapping,
    // followed by 0.
    const TimeCase cases[] = {
        {0, 10, 0, 1, 0.0f},      {-50, 10, 9, 0, 0.5f},   {950, 10, 9, 0, 0.5f},  {1000, 10, 0, 1, 0.0f},
        {-1000, 10, 0, 1, 0.0f},  {250, 10, 2, 3, 0.5f},   {50, 1, 0, 0, 0.5f},    {-25, 1, 0, 0, 0.75f},
        {10000, 100, 0, 1, 0.0f}, {-10000, 3, 2, 0, 0.0f}, {9925, 100, 99, 0, 0.25f},
    };
    for (const TimeCase& c : cases) {
        const FRACTAL_TIME_POSITION pos = FractalTimePosition(c.dTime, c.nRepeatTime);
        EXPECT_EQ(pos.t0, c.t0) << c.dTime << " / " << c.nRepeatTime;
        EXPECT_EQ(pos.t1, c.t1) << c.dTime << " / " << c.nRepeatTime;
        // Exact comparison works because the fractions are quarters, which a float holds without
        // rounding.
        EXPECT_EQ(pos.ft, c.ft) << c.dTime << " / " << c.nRepeatTime;
        // ft1 is the same moment measured from layer t1, hence one less and never above zero here.
        EXPECT_EQ(pos.ft1, c.ft - 1.0f) << c.dTime << " / " << c.nRepeatTime;
    }
}

TEST(FractalTimePosition, TinyNegativeTimeStaysInsideTheLoop)
{
    // fmod leaves -1e-20, and adding the period rounds to the period itself.
    const FRACTAL_TIME_POSITION pos = FractalTimePosition(-1e-18, 10);
    // Taken as it stands, the rounded period would give layer 10, one past the last layer of the
    // loop, which is 9.
    EXPECT_EQ(pos.t0, 0);
    EXPECT_EQ(pos.t1, 1);
    EXPECT_EQ(pos.ft, 0.0f);
}

// The octave count is the complexity rounded up, and the gain is 0.1 to the power 1 / complexity.
// For 2.5 that means 3 octaves and a gain of 0.1^0.4, about 0.398. The gain uses the unrounded
// complexity, so it moves smoothly while the count jumps.
TEST(FractalEvaluator, OctavesAndGainFollowTheComplexity)
{
    FRACTAL_PARAM param = DefaultParam();
    param.dComplexity = 2.5;
    CFractalEvaluator fractional(param);
    EXPECT_EQ(fractional.SumInputs().nOctaves, 3);
    EXPECT_NEAR(fractional.SumInputs().flGain, std::pow(0.1, 0.4), 1e-7);

    param.dComplexity = 1.0;
    EXPECT_EQ(CFractalEvaluator(param).SumInputs().nOctaves, 1);
    EXPECT_EQ(CFractalEvaluator(param).SumInputs().flGain, 0.1f);

    param.dComplexity = 3.0;
    EXPECT_EQ(CFractalEvaluator(param).SumInputs().nOctaves, 3);
    EXPECT_NEAR(CFractalEvaluator(param).SumInputs().flGain, std::cbrt(0.1), 1e-7);

    param.dComplexity = 10.0;
    EXPECT_EQ(CFractalEvaluator(param).SumInputs().nOctaves, 10);
}

TEST(FractalEvaluator, ComplexityOutsideItsRangeIsHeld)
{
    // A billion octaves would never finish; none would divide by a zero weight.
    FRACTAL_PARAM param = DefaultParam();
    // The count is held to 1..10. NaN lies on neither side of the range, so it needs an answer of
    // its own, and gets 3, the same count as the default complexity.
    const struct {
        double complexity;
        SInt32 octaves;
    } cases[] = {{1e9, 10}, {0.0, 1}, {-5.0, 1}, {std::nan(""), 3}, {INFINITY, 10}, {-INFINITY, 1}};
    for (const auto& c : cases) {
        param.dComplexity = c.complexity;
        EXPECT_EQ(CFractalEvaluator(param).SumInputs().nOctaves, c.octaves) << c.complexity;
    }
}

TEST(CalcNoise, OneOctaveIsTheLatticeSample)
{
    const CLatticeNoise lattice(5);
    // The time arguments differ in order between the two calls: CalcNoise takes t0, ft, t1, ft1,
    // while CalcLattice takes t0, t1, ft. The ft1 passed must be ft - 1, here 0.25 - 1 = -0.75.
    const float n = CalcNoise(3.25, 7.5, 10, 10, 1, 0.5f, lattice, 2, 0.25f, 3, -0.75f);
    EXPECT_EQ(n, lattice.CalcLattice(3, 4, 0.25f, 7, 8, 0.5f, 2, 3, 0.25f));
}

TEST(CalcNoise, DividesBySumOfSquaredAmplitudes)
{
    const CLatticeNoise lattice(5);
    const float gain = 0.5f;
    // y 9.5 lies in the last cell of a period of 10, so its far neighbour is row 0 and not row 10.
    const float n1 = lattice.CalcLattice(3, 4, 0.25f, 9, 0, 0.5f, 0, 1, 0.0f);
    // Second octave: point and period doubled, so 19 wraps to 0 in y.
    const float n2 = lattice.CalcLattice(6, 7, 0.5f, 19, 0, 0.0f, 0, 1, 0.0f);
    // With gain 0.5 the divisor is 1 + 0.25 = 1.25, not the amplitude sum 1.5. The odd grouping
    // and the added zeros matter because the comparison is exact: adding floats in another order
    // can change the last bit.
    const float expected = (n2 * gain + (n1 * 1.0f + 0.0f)) / (gain * gain + (1.0f * 1.0f + 0.0f));
    EXPECT_EQ(CalcNoise(3.25, 9.5, 10, 10, 2, gain, lattice, 0, 0.0f, 1, -1.0f), expected);
}

TEST(CalcNoise, TilesSeamlesslyAcrossTheRepeat)
{
    const CLatticeNoise lattice(1);
    for (double y : {0.0, 0.3, 4.75, 9.999}) {
        // Six octaves double the point five times, so the gap of 1e-7 grows to 3.2e-6 in the
        // finest one. The tolerance of 1e-4 leaves room for that and for the gradients.
        const float end = CalcNoise(10.0 - 1e-7, y, 10, 10, 6, 0.7f, lattice, 3, 0.2f, 4, -0.8f);
        const float start = CalcNoise(0.0, y, 10, 10, 6, 0.7f, lattice, 3, 0.2f, 4, -0.8f);
        EXPECT_NEAR(end, start, 1e-4) << y;
    }
}

TEST(CalcNoise, ZeroAtLatticePointsForEveryOctaveCount)
{
    const CLatticeNoise lattice(1);
    // Doubling a whole coordinate keeps it whole, so each octave samples a lattice point and adds
    // exactly 0, whatever the gain.
    for (SInt32 octaves = 1; octaves <= 10; ++octaves)
        EXPECT_EQ(CalcNoise(3.0, 8.0, 10, 10, octaves, 0.4f, lattice, 5, 0.0f, 6, -1.0f), 0.0f);
}

// With contrast 0 the noise drops out and v is the brightness offset, so the
// shaping of every fractal type can be worked by hand.
struct ShapeCase {
    SInt32 type;
    SInt32 brightness;
    SInt32 invert;
    float expected;
};

TEST(FractalEvaluator, ShapesOfTheFractalTypes)
{
    // The number s in each remark becomes (s + 1) / 2: cloud at brightness 30 gives 1.3 / 2 =
    // 0.65. Turbulence first doubles v and the ring types multiply it by 8, so 0.3 becomes 0.6 or
    // 2.4. Inversion negates s, which turns a result into one minus itself.
    const ShapeCase cases[] = {
        {FRACTALTYPE_CLOUD, 30, 0, 0.65f},         // 0.3
        {FRACTALTYPE_CLOUD, 30, 1, 0.35f},         // -0.3
        {FRACTALTYPE_TURBULENCE, 30, 0, 0.3f},     // |0.6| - 1 = -0.4
        {FRACTALTYPE_TURBULENCE, -30, 0, 0.3f},    // |-0.6| - 1
        {FRACTALTYPE_TURBULENCE, 100, 0, 1.0f},    // |2| - 1
        {FRACTALTYPE_RING, 30, 0, 0.8f},           // 2.4 folds to 1.6, minus 1
        {FRACTALTYPE_RING, -30, 0, 0.8f},          // |-2.4|
        {FRACTALTYPE_RING, 10, 0, 0.4f},           // 0.8 - 1
        {FRACTALTYPE_RING, 60, 0, 0.4f},           // 4.8 mod 4 = 0.8
        {FRACTALTYPE_ANNUAL_RING, 30, 0, 0.2f},    // 2.4 mod 2 = 0.4, minus 1
        {FRACTALTYPE_ANNUAL_RING, -30, 0, 0.8f},   // -2.4 mod 2 = -0.4, plus 2
        {FRACTALTYPE_ANNUAL_RING, -30, 1, 0.2f},
        {0, 30, 0, 0.65f},                         // unknown types draw as cloud
        {99, 30, 0, 0.65f},
        {FRACTALTYPE_CLOUD, 100, 0, 1.0f},
        {FRACTALTYPE_CLOUD, -100, 0, 0.0f},
    };
    FRACTAL_PARAM param = DefaultParam();
    param.nContrast = 0;
    for (const ShapeCase& c : cases) {
        param.nFractalType = c.type;
        param.nBrightness = c.brightness;
        param.nInvert = c.invert;
        const CFractalEvaluator evaluator(param);
        // Different points must give one answer; a change with x would mean noise leaks in despite
        // the zero contrast.
        for (double x : {0.0, 1.37, 6.5})
            EXPECT_NEAR(evaluator.Value(x, 2.0 * x, 1.0f), c.expected, 1e-6)
                << "type " << c.type << " brightness " << c.brightness << " invert " << c.invert;
    }
}

TEST(FractalEvaluator, NoiseZeroForEachType)
{
    // (0, 0) at time 0 is a lattice point: the noise is exactly 0.
    const struct {
        SInt32 type;
        float plain, inverted;
    } cases[] = {
        {FRACTALTYPE_CLOUD, 0.5f, 0.5f},
        {FRACTALTYPE_TURBULENCE, 0.0f, 1.0f},
        {FRACTALTYPE_RING, 0.0f, 1.0f},
        {FRACTALTYPE_ANNUAL_RING, 0.0f, 1.0f},
    };
    FRACTAL_PARAM param = DefaultParam();
    for (const auto& c : cases) {
        param.nFractalType = c.type;
        param.nInvert = 0;
        EXPECT_EQ(CFractalEvaluator(param).Value(0.0, 0.0, 1.0f), c.plain) << c.type;
        param.nInvert = 1;
        EXPECT_EQ(CFractalEvaluator(param).Value(0.0, 0.0, 1.0f), c.inverted) << c.type;
    }
}

TEST(FractalEvaluator, HorizonIsTheBrightnessLevel)
{
    FRACTAL_PARAM param = DefaultParam();
    for (SInt32 type : {1, 2, 3, 4}) {
        param.nFractalType = type;
        param.nBrightness = 40;
        param.nInvert = 0;
        // The level skips the shaping of the type. Brightness 40 gives 1.4 / 2 = 0.7 throughout,
        // whereas turbulence shaping would give |0.8| - 1 = -0.2 and so 0.4.
        EXPECT_FLOAT_EQ(CFractalEvaluator(param).HorizonValue(), 0.7f);
        param.nInvert = 1;
        EXPECT_FLOAT_EQ(CFractalEvaluator(param).HorizonValue(), 0.3f);
    }
}

TEST(FractalEvaluator, FadePullsTowardTheBrightnessLevel)
{
    FRACTAL_PARAM param = DefaultParam();
    param.nBrightness = 20;
    param.nContrast = 50;  // v = n + 0.2 stays inside -1..1, so nothing is clamped
    const CFractalEvaluator evaluator(param);
    for (double x : {0.3, 2.7, 5.55}) {
        const float full = evaluator.Value(x, 1.9, 1.0f);
        const float half = evaluator.Value(x, 1.9, 0.5f);
        // Guards the next check: if the noise were zero here, both distances would be zero and the
        // halving would pass without proving anything.
        EXPECT_NE(full, 0.6f) << x;
        // Half the fade leaves half the distance from the level 0.6.
        EXPECT_NEAR(half - 0.6f, (full - 0.6f) * 0.5f, 1e-6) << x;
        // Exact, since a fade of 0 must remove the noise completely and leave no trace of
        // rounding.
        EXPECT_EQ(evaluator.Value(x, 1.9, 0.0f), 0.6f) << x;
    }
}

TEST(FractalEvaluator, RunOfSumsGivesTheOnePointValues)
{
    // Contrasts up to the largest SInt32 carry the ring shapes past 2^25,
    // where every float is a multiple of their period; fades below 1 make a
    // wrong remainder there visible.
    std::mt19937_64 rng(0x5A9E);
    const SInt32 contrasts[] = {1, 100, 1000, 123456789, 2147483647};
    for (SInt32 type : {FRACTALTYPE_CLOUD, FRACTALTYPE_TURBULENCE, FRACTALTYPE_RING, FRACTALTYPE_ANNUAL_RING})
        for (SInt32 contrast : contrasts)
            for (SInt32 invert : {0, 1}) {
                FRACTAL_PARAM param = DefaultParam();
                param.nFractalType = type;
                param.nContrast = contrast;
                param.nBrightness = std::uniform_int_distribution<SInt32>(-100, 100)(rng);
                param.nInvert = invert;
                param.dComplexity = 3.0;
                const CFractalEvaluator e(param);
                // 203 leaves 3 points over after groups of 4 or of 8, so the tail handling of the
                // vector paths runs too.
                constexpr size_t kPoints = 203;
                std::vector<double> x(kPoints), y(kPoints);
                std::vector<float> noise(kPoints), fade(kPoints), out(kPoints);
                std::uniform_real_distribution<double> coordinate(0.0, 10.0);
                for (size_t i = 0; i < kPoints; ++i) {
                    x[i] = coordinate(rng);
                    y[i] = coordinate(rng);
                    // ValuesOf takes finished sums, so they are made here from the evaluator's own
                    // inputs; Value below does both steps itself.
                    noise[i] = CalcNoise(x[i], y[i], e.SumInputs());
                    // Every third point has full fade, which mixes unfaded and faded points within
                    // one vector group.
                    fade[i] = i % 3 == 0 ? 1.0f : float(std::uniform_real_distribution<double>(0.0, 1.0)(rng));
                }
                for (CNoiseKernel::EPath path :
                     {CNoiseKernel::kPathScalar, CNoiseKernel::kPathSse2, CNoiseKernel::kPathAvx2}) {
                    e.ValuesOf(noise.data(), fade.data(), out.data(), kPoints, path);
                    // Comparing bits also tells 0 from -0, which a float comparison treats as
                    // equal. ASSERT stops at the first mismatch, as one wrong path could otherwise
                    // report hundreds of points.
                    for (size_t i = 0; i < kPoints; ++i)
                        ASSERT_EQ(std::bit_cast<uint32_t>(out[i]),
                                  std::bit_cast<uint32_t>(e.Value(x[i], y[i], fade[i])))
                            << "type " << type << ", contrast " << contrast << ", invert " << invert << ", point " << i
                            << ", path " << CNoiseKernel::PathName(path);
                }
            }
}

}  // namespace

// Every kernel path against the renderer's one-point octave sum: the same
// float bits for every point, over random lattices and settings and runs of
// points mapped from pixels the way the render loop maps them.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "FractalEvaluator.h"
#include "CalcNoise.h"
#include "NoiseKernel.h"
#include "PlaneMapping.h"

namespace {

// A render's settings drawn at random over the documented ranges, with the
// complexity inside (octaves - 1, octaves].
FRACTAL_PARAM RandomParam(std::mt19937_64& rng, int32_t octaves)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::uniform_int_distribution<SInt32> repeat(1, 100);
    FRACTAL_PARAM p{};
    p.dTime = u(rng) < 0.1 ? 0.0 : u(rng) * 20000.0 - 10000.0;
    p.nContrast = 100;
    p.dOffsetX = u(rng) * 100000.0 - 50000.0;
    p.dOffsetY = u(rng) * 100000.0 - 50000.0;
    p.nFractalType = FRACTALTYPE_CLOUD;
    p.dComplexity = std::max(1.0, double(octaves) - u(rng));
    p.dMeshWidth = std::exp(u(rng) * std::log(10000.0));
    p.dMeshHeight = u(rng) < 0.5 ? p.dMeshWidth : std::exp(u(rng) * std::log(10000.0));
    p.nRepeatX = repeat(rng);
    p.nRepeatY = repeat(rng);
    p.nRepeatTime = repeat(rng);
    p.nRandomSeed = std::uniform_int_distribution<SInt32>(-20000, 20000)(rng);
    p.nOpacity = 100;
    p.nPersAngle = std::uniform_int_distribution<SInt32>(5, 175)(rng);
    p.dPersCenterX = u(rng) * 4000.0 - 1000.0;
    p.dPersCenterY = u(rng) * 2000.0 - 500.0;
    p.dPersRotate = u(rng) * 720.0 - 360.0;
    return p;
}

struct SETTINGS {
    std::unique_ptr<CFractalEvaluator> render;  // lattice, octaves, gain and time position
    SInt32 repeatX, repeatY;

    explicit SETTINGS(const FRACTAL_PARAM& param)
        : render(std::make_unique<CFractalEvaluator>(param)), repeatX(render->SumInputs().nRepeatX),
          repeatY(render->SumInputs().nRepeatY)
    {
    }

    float Expected(double x, double y) const
    {
        const CFractalEvaluator& r = *render;
        const FractalSumInputs s = r.SumInputs();
        return CalcNoise(x, y, repeatX, repeatY, s.nOctaves, s.flGain, *s.lattice, s.time.t0, s.time.ft, s.time.t1,
                         s.time.ft1);
    }

    CNoiseKernel Kernel(CNoiseKernel::EPath path) const
    {
        const CFractalEvaluator& r = *render;
        const FractalSumInputs s = r.SumInputs();
        return CNoiseKernel(CLatticeNoise::s_abPerm, &s.lattice->Gradient(0).x, repeatX, repeatY, s.nOctaves, s.flGain,
                            s.time.t0, s.time.ft, s.time.t1, s.time.ft1, path);
    }

    std::string Describe() const
    {
        std::ostringstream s;
        const FractalSumInputs in = render->SumInputs();
        s << "repeat " << repeatX << "x" << repeatY << ", octaves " << in.nOctaves << ", gain " << in.flGain << ", t0 "
          << in.time.t0 << ", t1 " << in.time.t1 << ", ft " << in.time.ft;
        return s.str();
    }
};

struct RUN {
    std::vector<double> x, y;
};

// Pixels left.. of one row through the render's own plane mapping; pixels
// on the horizon have no plane point and are left out.
RUN MappedRow(const FRACTAL_PARAM& param, SInt32 row, SInt32 left, size_t n)
{
    const CPlaneMapping mapping(param);
    RUN run;
    for (size_t i = 0; i < n; ++i) {
        double nx, ny;
        float fade;
        if (mapping.Map(double(left + SInt32(i)), double(row), nx, ny, fade)) {
            run.x.push_back(nx);
            run.y.push_back(ny);
        }
    }
    return run;
}

// Points on, just inside and just outside cell edges, negative ones
// included; all within the range where the one-point sum's truncations are
// defined for ten octaves.
RUN EdgePoints(SInt32 repeatX, SInt32 repeatY)
{
    std::vector<double> values = {0.0, -0.0, 0.5, 1.0, -1.0, -0.5, 2.0 - 1e-12, 3.0 + 1e-15, -7.25, -1e-300, 4e-320};
    for (SInt32 edge : {1, 2, 3, 17, 255, 256, 257, repeatX - 1, repeatX, repeatY - 1, repeatY, -1, -2, -256}) {
        for (double d : {0.0, 1e-9, -1e-9, 0.999999999, -0.999999999}) {
            values.push_back(double(edge) + d);
        }
        values.push_back(std::nextafter(double(edge), -1e9));
        values.push_back(std::nextafter(double(edge), 1e9));
    }
    RUN run;
    for (size_t i = 0; i < values.size(); ++i) {
        for (size_t j = 0; j < values.size(); j += 3) {
            run.x.push_back(values[i]);
            run.y.push_back(values[(i + j) % values.size()]);
        }
    }
    return run;
}

bool SameFloat(float a, float b)
{
    // NaN payloads depend on operand order, which the compiler may swap.
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b) || (std::isnan(a) && std::isnan(b));
}

class NoiseKernelPath : public testing::TestWithParam<CNoiseKernel::EPath> {
protected:
    void SetUp() override
    {
        if (!CNoiseKernel::IsSupported(GetParam())) {
            GTEST_SKIP() << CNoiseKernel::PathName(GetParam()) << " is not supported here";
        }
    }

    // Compares a whole run against the one-point sum; returns the number of
    // points that matched before the first that did not.
    size_t ExpectRunMatches(const SETTINGS& s, const RUN& run, const std::string& what) const
    {
        const CNoiseKernel kernel = s.Kernel(GetParam());
        EXPECT_EQ(kernel.Path(), GetParam());
        std::vector<float> out(run.x.size());
        kernel.CalcRun(run.x.data(), run.y.data(), out.data(), out.size());
        for (size_t i = 0; i < out.size(); ++i) {
            const float expected = s.Expected(run.x[i], run.y[i]);
            if (!SameFloat(out[i], expected)) {
                ADD_FAILURE() << what << ": point " << i << " of " << out.size() << " at (" << run.x[i] << ", "
                              << run.y[i] << "), " << s.Describe() << ": got " << out[i] << " (0x" << std::hex
                              << std::bit_cast<uint32_t>(out[i]) << "), expected " << expected << " (0x"
                              << std::bit_cast<uint32_t>(expected) << ")";
                return i;
            }
        }
        return out.size();
    }
};

// Rows of 1 to 700 pixels from random places of random renders: unrotated
// (one plane row per pixel row), rotated, and in perspective, at every
// octave count.
TEST_P(NoiseKernelPath, MappedRowsMatchTheOnePointSum)
{
    std::mt19937_64 rng(0x5eed0000u + unsigned(GetParam()));
    std::uniform_int_distribution<SInt32> coordinate(-1000, 3000);
    size_t checked = 0;
    size_t points = 0;
    for (int set = 0; set < 90; ++set) {
        FRACTAL_PARAM param = RandomParam(rng, 1 + set % 10);
        const int shape = set / 10 % 3;
        param.dRotate = shape == 0 ? 0.0 : std::uniform_real_distribution<double>(-360.0, 360.0)(rng);
        param.nPerspective = shape == 2;
        const SETTINGS s(param);
        for (int row = 0; row < 4; ++row) {
            const size_t n = std::uniform_int_distribution<size_t>(1, 700)(rng);
            const RUN run = MappedRow(param, coordinate(rng), coordinate(rng), n);
            points += run.x.size();
            checked += ExpectRunMatches(s, run, "set " + std::to_string(set) + " row " + std::to_string(row));
        }
    }
    EXPECT_EQ(checked, points);
    EXPECT_GT(points, 90u * 4u * 100u);
}

TEST_P(NoiseKernelPath, CellEdgesMatchTheOnePointSum)
{
    std::mt19937_64 rng(0xed9e0000u + unsigned(GetParam()));
    for (int32_t octaves = 1; octaves <= 10; ++octaves) {
        SETTINGS s(RandomParam(rng, octaves));
        if (octaves == 4) {
            s.repeatX = 0;  // an unwrapped axis
        }
        if (octaves == 5) {
            s.repeatX = 1, s.repeatY = 100;
        }
        const RUN run = EdgePoints(s.repeatX, s.repeatY);
        EXPECT_EQ(ExpectRunMatches(s, run, "octaves " + std::to_string(octaves)), run.x.size());
    }
}

// Points in the last row of the repeat, whose far row is row 0, among
// points in other rows: on one shared row, on neighbouring columns, and
// scattered over many columns far from the column repeat, at every octave
// (the last row at octave k starts 2^-k below the repeat).
TEST_P(NoiseKernelPath, FarRowsWrappingToRowZeroMatchTheOnePointSum)
{
    std::mt19937_64 rng(0x1a570000u);
    for (int32_t octaves = 1; octaves <= 10; ++octaves) {
        SETTINGS s(RandomParam(rng, octaves));
        s.repeatX = 100;
        const double last = double(s.repeatY) - 1e-4;
        for (double step : {1.3, 0.01}) {
            for (int rows = 0; rows < 2; ++rows) {
                RUN run;
                for (int i = 0; i < 40; ++i) {
                    run.x.push_back(0.1 + step * double(i));
                    run.y.push_back(rows == 0 || i % 3 == 0 ? last : std::fmod(0.37 * double(i), double(s.repeatY)));
                }
                EXPECT_EQ(ExpectRunMatches(s, run, "octaves " + std::to_string(octaves) + ", step " +
                                                       std::to_string(step) + (rows ? ", own rows" : ", shared row")),
                          run.x.size());
            }
        }
    }
}

// Beyond what a render produces (NaN, infinities, truncations outside the
// 32-bit range) the one-point sum is undefined; the scalar path defines
// these points and the vector paths must agree with it, on runs that share
// one row and on runs that do not.
TEST_P(NoiseKernelPath, AgreesWithTheScalarPathBeyondTheRenderedRange)
{
    if (GetParam() == CNoiseKernel::kPathScalar) {
        GTEST_SKIP() << "the scalar path is the reference here";
    }
    std::mt19937_64 rng(0xbad00000u);
    const SETTINGS s(RandomParam(rng, 10));
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> values = {2147483647.5, 2147483648.0, -2147483648.5, -2147483649.0, 4194304.5, 1e300,
                                        -1e300, inf, -inf, std::numeric_limits<double>::quiet_NaN(), 0.25, 99.5};
    std::vector<RUN> runs(values.size() + 1);
    for (size_t i = 0; i < values.size(); ++i) {
        for (double x : values) {
            runs[i].x.push_back(x);
            runs[i].y.push_back(values[i]);
            runs.back().x.push_back(x);
            runs.back().y.push_back(values[(i * 7 + runs.back().x.size()) % values.size()]);
        }
    }
    // Eight points whose rows are any eight integers, -2^31 + 1 and -2^31
    // among them: no pattern of rows may pass for "no row seen yet".
    runs.push_back({{0.25, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5},
                    {-2147483647.5, std::numeric_limits<double>::quiet_NaN(), 0.5, 0.25, 0.75, 0.5, 0.5, 0.125, 3.5}});
    for (const RUN& run : runs) {
        std::vector<float> scalar(run.x.size()), out(run.x.size());
        s.Kernel(CNoiseKernel::kPathScalar).CalcRun(run.x.data(), run.y.data(), scalar.data(), scalar.size());
        s.Kernel(GetParam()).CalcRun(run.x.data(), run.y.data(), out.data(), out.size());
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_TRUE(SameFloat(out[i], scalar[i])) << "(" << run.x[i] << ", " << run.y[i] << "): " << out[i]
                                                      << " against " << scalar[i];
        }
    }
}

// Far more octaves than a render asks for, on either side of the count the
// shared rows hold: points near the origin, so that every octave's
// truncation stays defined, on one shared row and on rows of their own; and
// past the octave where 2^k leaves the double range, the origin itself.
TEST_P(NoiseKernelPath, ManyOctavesMatchTheOnePointSum)
{
    std::mt19937_64 rng(0x0c7a0000u);
    const SETTINGS s(RandomParam(rng, 10));
    const FractalSumInputs in = s.render->SumInputs();
    std::uniform_real_distribution<double> near(0.0, 1.0 / 1024.0);
    for (int32_t octaves : {31, 32, 33, 40, 1100}) {
        const CNoiseKernel kernel(CLatticeNoise::s_abPerm, &in.lattice->Gradient(0).x, s.repeatX, s.repeatY, octaves,
                                  in.flGain, in.time.t0, in.time.ft, in.time.t1, in.time.ft1, GetParam());
        for (bool sharedRow : {true, false}) {
            RUN run;
            const double y = near(rng);
            for (int i = 0; i < 37; ++i) {
                if (octaves > 1000) {
                    run.x.push_back(i % 2 ? 0.0 : -0.0);
                    run.y.push_back(sharedRow || i % 3 ? 0.0 : -0.0);
                } else {
                    run.x.push_back(near(rng));
                    run.y.push_back(sharedRow ? y : near(rng));
                }
            }
            std::vector<float> out(run.x.size());
            kernel.CalcRun(run.x.data(), run.y.data(), out.data(), out.size());
            for (size_t i = 0; i < out.size(); ++i) {
                const float expected = CalcNoise(run.x[i], run.y[i], s.repeatX, s.repeatY, octaves, in.flGain,
                                                 *in.lattice, in.time.t0, in.time.ft, in.time.t1, in.time.ft1);
                ASSERT_TRUE(SameFloat(out[i], expected))
                    << octaves << " octaves, " << (sharedRow ? "shared row" : "own rows") << ", point " << i;
            }
        }
    }
}

// Runs of every length from every start within a vector, each point a
// different distance from its cell edge: the tail must come out right and
// nothing past the run may be written.
TEST_P(NoiseKernelPath, EveryRunLengthAndStart)
{
    std::mt19937_64 rng(0x7a110000u);
    const SETTINGS s(RandomParam(rng, 7));
    const CNoiseKernel kernel = s.Kernel(GetParam());
    std::vector<double> x(64), y(64);
    for (size_t i = 0; i < x.size(); ++i) {
        x[i] = 3.0 + 0.37 * double(i);
        y[i] = 5.0 + 0.11 * double(i);
    }
    const float guard = -12345.0f;
    for (size_t start = 0; start < 8; ++start) {
        for (size_t n = 0; n + start <= 40; ++n) {
            std::vector<float> out(n + 9, guard);
            kernel.CalcRun(x.data() + start, y.data() + start, out.data(), n);
            for (size_t i = 0; i < n; ++i) {
                ASSERT_TRUE(SameFloat(out[i], s.Expected(x[start + i], y[start + i])))
                    << "start " << start << ", length " << n << ", point " << i;
            }
            for (size_t i = n; i < out.size(); ++i) {
                ASSERT_EQ(out[i], guard) << "start " << start << ", length " << n << " wrote past its end";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, NoiseKernelPath,
                         testing::Values(CNoiseKernel::kPathScalar, CNoiseKernel::kPathSse2, CNoiseKernel::kPathAvx2),
                         [](const testing::TestParamInfo<CNoiseKernel::EPath>& info) {
                             return std::string(CNoiseKernel::PathName(info.param));
                         });

// The environment picks the path for a whole process; a name it does not
// know leaves the best one in place.
TEST(NoiseKernelDeathTest, EnvironmentSelectsThePath)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, so the choice is read anew
    for (CNoiseKernel::EPath path : {CNoiseKernel::kPathScalar, CNoiseKernel::kPathSse2, CNoiseKernel::kPathAvx2}) {
        if (!CNoiseKernel::IsSupported(path)) {
            continue;
        }
        EXPECT_EXIT(
            {
                setenv("FN_NOISE_PATH", CNoiseKernel::PathName(path), 1);
                std::exit(int(CNoiseKernel::DefaultPath()));
            },
            testing::ExitedWithCode(int(path)), "");
    }
    const int best = CNoiseKernel::IsSupported(CNoiseKernel::kPathAvx2) ? CNoiseKernel::kPathAvx2
                                                                         : CNoiseKernel::kPathSse2;
    EXPECT_EXIT(
        {
            setenv("FN_NOISE_PATH", "fastest-please", 1);
            std::exit(int(CNoiseKernel::DefaultPath()));
        },
        testing::ExitedWithCode(best), "");
}

}  // namespace

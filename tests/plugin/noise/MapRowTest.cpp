// The block mapping of a row against the one-pixel mapping, on every vector
// path, to the bit: the unrotated and level-horizon rows whose y is shared,
// negative and positive coordinates, rows through the origin and the
// horizon, coordinates past the inline wrap's range, and non-finite fields.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "DefaultParam.h"
#include "PlaneMapping.h"

namespace {

// One plane setup to run the rows through. The mesh sizes come last with defaults, so only the
// shape that needs tiny cells has to name them.
struct SHAPE {
    const char* name;
    double rotate;
    bool perspective;
    double persRotate;
    double offsetX, offsetY;
    double centreX, centreY;
    double meshWidth = 100.0, meshHeight = 100.0;
};

const SHAPE kShapes[] = {
    {"unrotated", 0, false, 0, 0, 0, 0, 0},
    {"unrotated, offset", 0, false, 0, 1234.5, -77.25, 0, 0},
    {"minus zero turn", -0.0, false, 0, -300, 5, 0, 0},
    {"rotated 30", 30, false, 0, 0, 0, 0, 0},
    {"rotated -150, offset", -150, false, 0, 4000, -4000, 0, 0},
    {"half turn", 180, false, 0, 0, 0, 0, 0},
    {"perspective, level", 0, true, 0, 0, 0, 960, -40},
    {"perspective, level, rotated", 30, true, 0, 50, -20, 300, 7},
    {"perspective, horizon inside", 0, true, 0, 0, 0, 100, 3},
    {"perspective, turned horizon", 0, true, 25, 10, 10, 500, 100},
    {"perspective, turned, rotated", -70, true, -120, 0, 0, 20, -500},
    {"cells far beyond the wrap", 10, false, 0, 0, 0, 0, 0, 1e-15, 1e-15},
    // Only the y that the row shares lies beyond the inline wrap's range.
    {"unrotated, y offset beyond the wrap", 0, false, 0, 0, 1e18, 0, 0},
    {"level horizon, y offset beyond the wrap", 0, true, 0, 0, 1e18, 960, -40},
    {"non-finite offset", 0, false, 0, std::numeric_limits<double>::infinity(), 0, 0, 0},
    {"NaN centre", 0, true, 0, 0, 0, std::numeric_limits<double>::quiet_NaN(), 0},
};

// Each path is asked for explicitly, so the scalar code is tested even where a vector path would
// normally be chosen.
constexpr CNoiseKernel::EPath kPaths[] = {CNoiseKernel::kPathScalar, CNoiseKernel::kPathSse2,
                                          CNoiseKernel::kPathAvx2};

// Plain equality would accept 0 for -0 and reject a NaN compared with itself; the bits settle
// both, which the non-finite shapes need.
bool SameBits(double a, double b)
{
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

TEST(MapRow, EveryPathGivesMapsBitsPacked)
{
    std::mt19937 rng(0x3A9);
    for (const SHAPE& shape : kShapes) {
        FRACTAL_PARAM param = DefaultParam();
        param.dRotate = shape.rotate;
        param.nPerspective = shape.perspective;
        param.dPersRotate = shape.persRotate;
        param.dOffsetX = shape.offsetX;
        param.dOffsetY = shape.offsetY;
        param.dPersCenterX = shape.centreX;
        param.dPersCenterY = shape.centreY;
        param.dMeshWidth = shape.meshWidth;
        param.dMeshHeight = shape.meshHeight;
        // The repeats differ and share no factor, so wrapping one axis by the other's period shows
        // up.
        param.nRepeatX = 7;
        param.nRepeatY = 13;
        const CPlaneMapping mapping(param);
        // Rows through the offset (Y = 0) and the centre (the horizon), and
        // others; the pixels in runs with gaps, of every length.
        const SInt32 rows[] = {-77, 0, 3, 5, 7, 100, 101, 777, -2000};
        for (SInt32 y : rows) {
            std::vector<SInt32> xs;
            // Steps of 1 or 2 leave a gap after about a third of the pixels, so a path that
            // assumes consecutive x goes wrong. The generator runs on between rows, which varies
            // the gap pattern.
            for (SInt32 x = -1500 + SInt32(rng() % 3); x < 2500; x += 1 + SInt32(rng() % 3 == 0))
                xs.push_back(x);
            // The short counts take the first n pixels of the same list, which always has well
            // over 513. Counts of 1 and 3 are smaller than a group of four, 8 fills such groups
            // exactly, and 513 leaves one over.
            for (size_t n : {xs.size(), size_t(1), size_t(3), size_t(8), size_t(513)}) {
                std::vector<double> nx(n), ny(n);
                std::vector<float> fade(n);
                std::vector<SInt32> slot(n);
                for (CNoiseKernel::EPath path : kPaths) {
                    // The mapped pixels come back packed at the front of the arrays, and k says
                    // how many there are.
                    const size_t k = mapping.MapRow(y, xs.data(), n, nx.data(), ny.data(), fade.data(), slot.data(), path);
                    size_t j = 0;
                    for (size_t i = 0; i < n; ++i) {
                        double px, py;
                        float f;
                        // A pixel that Map refuses must leave no entry, so j stays put while i
                        // moves on.
                        if (!mapping.Map(double(xs[i]), double(y), px, py, f))
                            continue;
                        // Checked before the arrays are read at j, because entries from k on are
                        // not part of the result.
                        ASSERT_LT(j, k);
                        const std::string where = std::string(shape.name) + ", row " + std::to_string(y) + ", x " +
                                                  std::to_string(xs[i]) + ", path " + CNoiseKernel::PathName(path);
                        ASSERT_TRUE(SameBits(nx[j], px)) << where << ": nx " << nx[j] << " for " << px;
                        ASSERT_TRUE(SameBits(ny[j], py)) << where << ": ny " << ny[j] << " for " << py;
                        ASSERT_EQ(std::bit_cast<uint32_t>(fade[j]), std::bit_cast<uint32_t>(f)) << where;
                        // The slot is the position in xs, not the x itself. It is compared only
                        // when some pixel was dropped; with k equal to n, entry and position
                        // coincide and the test asks nothing of the array.
                        if (k < n) {
                            ASSERT_EQ(slot[j], SInt32(i)) << where;
                        }
                        ++j;
                    }
                    // Catches surplus entries at the end, which the loop above would never look
                    // at.
                    ASSERT_EQ(j, k) << shape.name << ", row " << y;
                }
            }
        }
    }
}

}  // namespace

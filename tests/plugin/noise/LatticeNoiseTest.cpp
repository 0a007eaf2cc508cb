/*
 * Tests the gradient lattice behind the noise: its fixed permutation, the gradient table drawn
 * from a seed, and the sample that CalcLattice blends from the corners of a cell. The table tests
 * come first because the hand-computed samples rest on particular permutation entries and
 * gradients. Later tests cover what callers rely on when tiling, namely zero at lattice points,
 * hashing by the low eight bits and freely chosen neighbour indices.
 */
#include "LatticeNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

namespace {

TEST(LatticeNoise, PermutationHoldsEveryByteOnce)
{
    // A set drops repeats, so a duplicated entry would bring the count below 256. The single
    // entries checked after it pin the order, which the count cannot see.
    std::set<int> seen(std::begin(CLatticeNoise::s_abPerm), std::end(CLatticeNoise::s_abPerm));
    EXPECT_EQ(seen.size(), 256u);
    EXPECT_EQ(CLatticeNoise::s_abPerm[0], 57);
    EXPECT_EQ(CLatticeNoise::s_abPerm[92], 0);
    EXPECT_EQ(CLatticeNoise::s_abPerm[255], 78);
}

TEST(LatticeNoise, FirstGradientOfTheWorkedSeeds)
{
    // Seed 1: draws 5758 and 10113. Seed 0: first draw 21468.
    const CLatticeNoise one(1);
    // 1 - 5758 / 16384 is exact in a float, so z is compared exactly; x and y also go through
    // rounded functions and need a tolerance.
    EXPECT_EQ(one.Gradient(0).z, 0.6485595703125f);
    EXPECT_NEAR(one.Gradient(0).x, 0.2740753, 1e-6);
    EXPECT_NEAR(one.Gradient(0).y, 0.7101079, 1e-6);
    EXPECT_EQ(CLatticeNoise(0).Gradient(0).z, -0.310302734375f);
}

TEST(LatticeNoise, NegativeSeedUsesItsTwosComplementBits)
{
    // Seed -1 starts the state at 2^32 - 1103515245 + 12345; one draw from there.
    const UInt32 start = UInt32(4294967296ull - 1103515245ull + 12345ull);
    const UInt32 next = start * 1103515245u + 12345u;
    // A draw is 15 bits, 0..32767, so z runs from 1 down to just above -1.
    const float z = 1.0f - float((next >> 16) & 0x7FFF) / 16384.0f;
    EXPECT_EQ(CLatticeNoise(-1).Gradient(0).z, z);
}

TEST(LatticeNoise, SameSeedGivesSameTableWhateverCameBefore)
{
    const CLatticeNoise first(1234);
    const CLatticeNoise other(-98765);
    const CLatticeNoise again(1234);
    // Compares the whole object byte by byte, which works only while it holds plain table data; a
    // pointer or padding would break it.
    EXPECT_EQ(std::memcmp(&first, &again, sizeof first), 0);
    EXPECT_NE(std::memcmp(&first, &other, sizeof first), 0);
}

TEST(LatticeNoise, GradientsAreUnitVectors)
{
    const CLatticeNoise lattice(7);
    for (int i = 0; i < 256; ++i) {
        const auto& g = lattice.Gradient(i);
        EXPECT_NEAR(std::sqrt(double(g.x) * g.x + double(g.y) * g.y + double(g.z) * g.z), 1.0, 1e-6) << i;
    }
}

TEST(LatticeNoise, ZeroAtEveryLatticePoint)
{
    const CLatticeNoise lattice(1);
    // With all fractions 0 the near corner takes the full weight, and its offset is the zero
    // vector, so any gradient gives 0.
    for (SInt32 i : {-1000, -257, -1, 0, 1, 9, 255, 256, 100000})
        for (SInt32 t : {-3, 0, 7})
            EXPECT_EQ(lattice.CalcLattice(i, i + 1, 0.0f, i / 3, i / 3 + 1, 0.0f, t, t + 1, 0.0f), 0.0f) << i << " " << t;
}

TEST(LatticeNoise, IndicesHashThroughTheirLowEightBits)
{
    const CLatticeNoise lattice(3);
    const float base = lattice.CalcLattice(0, 1, 0.3f, 5, 6, 0.7f, 2, 3, 0.4f);
    EXPECT_EQ(lattice.CalcLattice(256, 257, 0.3f, 5, 6, 0.7f, 2, 3, 0.4f), base);
    // -256 and -255 have low bytes 0 and 1, and 5 - 512 has low byte 5, so negative indices reach
    // the same corners.
    EXPECT_EQ(lattice.CalcLattice(-256, -255, 0.3f, 5 - 512, 6 - 512, 0.7f, 2 + 256, 3 + 256, 0.4f), base);
    EXPECT_EQ(lattice.CalcLattice(-1, 0, 0.3f, 5, 6, 0.7f, 2, 3, 0.4f),
              lattice.CalcLattice(255, 256, 0.3f, 5, 6, 0.7f, 2, 3, 0.4f));
}

TEST(LatticeNoise, HandComputedSamples)
{
    const CLatticeNoise lattice(1);
    // Corner (0, 0, 0) hashes to gradient perm[perm[perm[0]]] = perm[perm[57]] =
    // perm[92] = 0, corner (1, 0, 0) to perm[93] = 243, corner (0, 0, 1) to
    // perm[perm[perm[1]]] = perm[perm[251]] = perm[171] = 106. Offsets of one
    // half give the weight one half exactly.
    const auto& g0 = lattice.Gradient(0);
    const auto& g243 = lattice.Gradient(243);
    const auto& g106 = lattice.Gradient(106);

    // The other two offsets are 0, leaving one product per corner. The far corner is measured
    // backwards, 0.5 - 1 = -0.5.
    const float a = 0.5f * g0.x, b = -0.5f * g243.x;
    EXPECT_EQ(lattice.CalcLattice(0, 1, 0.5f, 0, 1, 0.0f, 0, 1, 0.0f), a + (b - a) * 0.5f);

    const float n0 = 0.5f * g0.z, n1 = -0.5f * g106.z;
    EXPECT_EQ(lattice.CalcLattice(0, 1, 0.0f, 0, 1, 0.0f, 0, 1, 0.5f), n0 + (n1 - n0) * 0.5f);
}

TEST(LatticeNoise, WrappedFarIndexMakesTheCellSeamless)
{
    // A caller that wraps column 9's neighbour to 0 gets a sample that runs
    // continuously into column 0.
    const CLatticeNoise lattice(11);
    // The far corner of column 9 is given as 0, so at fraction 0.999999 the sample depends almost
    // wholly on the corner where column 0 begins.
    const float nearEnd = lattice.CalcLattice(9, 0, 0.999999f, 4, 5, 0.25f, 1, 2, 0.5f);
    const float start = lattice.CalcLattice(0, 1, 0.0f, 4, 5, 0.25f, 1, 2, 0.5f);
    EXPECT_NEAR(nearEnd, start, 1e-5);
}

}  // namespace

#include "PlaneMapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "DefaultParam.h"

namespace {

struct MAPPED {
    bool onPlane;
    double nx, ny;
    float fade;
};

MAPPED MapPixel(const CPlaneMapping& mapping, double x, double y)
{
    MAPPED m{};
    m.onPlane = mapping.Map(x, y, m.nx, m.ny, m.fade);
    return m;
}

TEST(PlaneMapping, TilesEveryRepeatTimesCellWidth)
{
    FRACTAL_PARAM param = DefaultParam();
    param.dMeshWidth = 128;
    param.nRepeatX = 8;
    const CPlaneMapping mapping(param);
    for (double y : {0.0, 17.0, 333.0})
        for (double x : {0.0, 1.0, 63.0, 500.0, 1023.0}) {
            const MAPPED a = MapPixel(mapping, x, y), b = MapPixel(mapping, x + 1024.0, y);
            ASSERT_TRUE(a.onPlane && b.onPlane);
            EXPECT_EQ(a.nx, b.nx) << x << "," << y;
            EXPECT_EQ(a.ny, b.ny) << x << "," << y;
            EXPECT_EQ(a.fade, 1.0f);
        }
}

TEST(PlaneMapping, OffsetCellSizeAndWrap)
{
    FRACTAL_PARAM param = DefaultParam();
    param.dOffsetX = 30;
    param.dOffsetY = -30;
    param.dMeshHeight = 50;
    const CPlaneMapping mapping(param);
    const MAPPED m = MapPixel(mapping, 130, 70);
    EXPECT_NEAR(m.nx, 1.0, 1e-12);
    EXPECT_NEAR(m.ny, 2.0, 1e-12);
    // Left of the origin the plane wraps into the last cells of the period.
    const MAPPED w = MapPixel(mapping, 0, 0);
    EXPECT_NEAR(w.nx, 9.7, 1e-12);
    EXPECT_NEAR(w.ny, 0.6, 1e-12);
}

TEST(PlaneMapping, QuarterTurn)
{
    FRACTAL_PARAM param = DefaultParam();
    param.dRotate = 90;
    const CPlaneMapping mapping(param);
    // A quarter turn: image down is plane x, image right is plane -y.
    EXPECT_NEAR(MapPixel(mapping, 0, 250).nx, 2.5, 1e-6);
    EXPECT_NEAR(MapPixel(mapping, 250, 0).ny, 7.5, 1e-6);
}

TEST(PlaneMapping, HairBelowZeroWrapsToTheTileStart)
{
    FRACTAL_PARAM param = DefaultParam();
    param.dOffsetX = 1e-20;
    const MAPPED m = MapPixel(CPlaneMapping(param), 0, 0);
    ASSERT_TRUE(m.onPlane);
    EXPECT_EQ(m.nx, 0.0);
}

TEST(PlaneMapping, HorizonRowOfAnIntegerCentre)
{
    FRACTAL_PARAM param = DefaultParam();
    param.nPerspective = 1;
    param.dPersCenterX = 300;
    param.dPersCenterY = 50;
    const CPlaneMapping mapping(param);
    for (double x : {0.0, 299.0, 300.0, 301.0, 1919.0}) {
        EXPECT_FALSE(MapPixel(mapping, x, 50).onPlane) << x;
        EXPECT_TRUE(MapPixel(mapping, x, 49).onPlane) << x;
        EXPECT_TRUE(MapPixel(mapping, x, 51).onPlane) << x;
    }
}

TEST(PlaneMapping, ContrastFadesBeyondTwentyCellHeights)
{
    FRACTAL_PARAM param = DefaultParam();
    param.nPerspective = 1;
    param.nPersAngle = 90;  // tan of half the angle is 1 up to single-precision pi
    const CPlaneMapping mapping(param);
    // Depth 250000 / row: row 62.5 lies at 4000 = 40 cell heights, row 200
    // at 1250, within 20.
    EXPECT_NEAR(MapPixel(mapping, 0, 62.5).fade, 0.5f, 1e-6);
    EXPECT_NEAR(MapPixel(mapping, 17, 62.5).fade, 0.5f, 1e-6);
    EXPECT_EQ(MapPixel(mapping, 0, 200).fade, 1.0f);
    // Beyond the horizon the mirror image's depth fades alike.
    EXPECT_NEAR(MapPixel(mapping, 0, -62.5).fade, 0.5f, 1e-6);
}

TEST(PlaneMapping, PixelsWithoutAPointOnThePlane)
{
    // Each of these would carry a NaN or an infinity into the integer lattice.
    const double tiny = std::numeric_limits<double>::denorm_min();
    struct Case {
        const char* what;
        void (*apply)(FRACTAL_PARAM&);
    } cases[] = {
        {"mesh width 0", [](FRACTAL_PARAM& p) { p.dMeshWidth = 0; }},
        {"mesh height NaN", [](FRACTAL_PARAM& p) { p.dMeshHeight = std::nan(""); }},
        {"rotation NaN", [](FRACTAL_PARAM& p) { p.dRotate = std::nan(""); }},
        {"offset infinite", [](FRACTAL_PARAM& p) { p.dOffsetX = INFINITY; }},
        {"horizon rotation infinite", [](FRACTAL_PARAM& p) { p.nPerspective = 1, p.dPersRotate = INFINITY; }},
    };
    for (const Case& c : cases) {
        FRACTAL_PARAM param = DefaultParam();
        c.apply(param);
        const CPlaneMapping mapping(param);
        for (double x : {0.0, 5.0})
            EXPECT_FALSE(MapPixel(mapping, x, 7.0).onPlane) << c.what;
    }
    // A centre a denormal off the row sends the projection to infinity.
    FRACTAL_PARAM param = DefaultParam();
    param.nPerspective = 1;
    param.dPersCenterY = tiny;
    EXPECT_FALSE(MapPixel(CPlaneMapping(param), 0, 0).onPlane);
}

TEST(PlaneMapping, DegenerateViewAnglesAreHeld)
{
    // At 0 degrees every pixel would sit at infinite depth, at 180 behind the eye.
    for (SInt32 angle : {0, -40, 180, 1000}) {
        FRACTAL_PARAM param = DefaultParam();
        param.nPerspective = 1;
        param.nPersAngle = angle;
        const CPlaneMapping mapping(param);
        EXPECT_TRUE(std::isfinite(mapping.m_dTanH));
        EXPECT_GT(mapping.m_dTanH, 0.0) << angle;
        EXPECT_TRUE(MapPixel(mapping, 10, 300).onPlane) << angle;
    }
}

}  // namespace

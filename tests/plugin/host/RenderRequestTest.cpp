/*
 * Renders small images through a simulated host and checks the pixels, the result code and the
 * host calls each render makes. Most tests run once for each image format on a fresh fixture: they
 * change stored settings, host values or the record, call Render, then compare pixels or whole
 * byte buffers. Many expected images come from a second render under equivalent settings, so what
 * is tested is a relation, such as a period, a clip or a clamp, not a stored picture. Host calls
 * are counted by the session and add up over renders until they are reset. The last two tests use
 * a plain host to check contrast sensitivity and the parameter descriptions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "FractalParam.h"
#include "RenderHost.h"

namespace {

using epihost::Offscreen;
using epihost::Pixel;
using epihost::Proc;

// Each test gets a new fixture, and with it a new host, so settings changed in one test do not
// reach another.
class RenderTest : public ::testing::TestWithParam<IMAGE_FORMAT> {
protected:
    CRenderHost host{GetParam()};
    // The channel value of full intensity and of opaque alpha in this format. It must stay
    // declared after host, because members are initialised in declaration order and this one calls
    // host.
    int M = host.Max();
};

// The format name becomes the suffix of the test name, so googletest needs it to be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Formats, RenderTest, ::testing::ValuesIn(kImageFormats),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(RenderTest, SeedOneDefaultsOnOpaqueBlack)
{
    Offscreen& image = host.Image(1100, 60, host.Opaque(0, 0, 0));
    ASSERT_EQ(host.Render(image), 0);
    // The noise is 0 at the lattice point (0, 0): v = 0.5, truncated.
    const int half = M / 2;
    // With M at 255, 0.5 * 255 = 127.5 gives 127, the same as the integer division above.
    EXPECT_EQ(image.Get(0, 0), (Pixel{uint16_t(half), uint16_t(half), uint16_t(half), uint16_t(M)}));
    // The two points are 1000 columns apart, a whole horizontal period at the default settings.
    EXPECT_EQ(image.Get(1050, 50), image.Get(50, 50));
    // Without this a flat image would satisfy the period check above.
    EXPECT_NE(image.Get(50, 50), image.Get(0, 0));
    // White noise over black stays grey and keeps the alpha.
    for (int x = 0; x < 1100; x += 37) {
        const Pixel p = image.Get(x, 17);
        EXPECT_TRUE(p.r == p.g && p.g == p.b && p.a == M) << x;
    }
    EXPECT_TRUE(host.Session().Errors().empty());
}

TEST_P(RenderTest, TilesEveryRepeatTimesCellSize)
{
    // The period is cell size times repeat count: 128 * 8 = 1024 columns and 10 * 3 = 30 rows. The
    // image is a little larger than one period each way, so that 76 columns and 40 rows have a
    // partner to compare with.
    host.Settings().dMeshWidth = 128;
    host.Settings().nRepeatX = 8;
    host.Settings().dMeshHeight = 10;
    host.Settings().nRepeatY = 3;
    host.Settings().dComplexity = 5.5;
    Offscreen& image = host.Image(1100, 70, host.Opaque(0, 0, 0));
    ASSERT_EQ(host.Render(image), 0);
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x + 1024 < 1100; ++x)
            ASSERT_EQ(image.Get(x, y), image.Get(x + 1024, y)) << x << "," << y;
    for (int y = 0; y + 30 < 70; ++y)
        for (int x = 0; x < 1100; x += 7)
            ASSERT_EQ(image.Get(x, y), image.Get(x, y + 30)) << x << "," << y;
}

TEST_P(RenderTest, ReRendersAndPartialRendersAreBitIdentical)
{
    // Ring noise, rotation and perspective together make each pixel's coordinates depend on both
    // its column and its row, the hardest case for a render that starts in the middle.
    host.Settings().nFractalType = FRACTALTYPE_RING;
    host.Settings().dRotate = 33;
    host.Settings().nPerspective = 1;
    // Places the horizon row above the image, so that all rows go through the ordinary perspective
    // mapping.
    host.Settings().dPersCenterY = -40;
    Offscreen& full = host.Image(90, 50, host.Opaque(30, 60, 90));
    Offscreen& again = host.Image(90, 50, host.Opaque(30, 60, 90));
    Offscreen& part = host.Image(90, 50, host.Opaque(30, 60, 90));
    ASSERT_EQ(host.Render(full), 0);
    ASSERT_EQ(host.Render(again), 0);
    EXPECT_TRUE(SameBytes(CRenderHost::Bytes(full), CRenderHost::Bytes(again)));
    // A pixel's value depends on where it is, not on the rectangle around it.
    ASSERT_EQ(host.Render(part, {13, 7, 61, 44}), 0);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 90; ++x) {
            // Left and top belong to the rectangle, right and bottom do not: columns 13 to 60 and
            // rows 7 to 43 are drawn, and the rest must keep the fill colour.
            const bool inside = x >= 13 && x < 61 && y >= 7 && y < 44;
            ASSERT_EQ(part.Get(x, y), inside ? full.Get(x, y) : host.Opaque(30, 60, 90)) << x << "," << y;
        }
}

TEST_P(RenderTest, RectangleIsClippedToTheImage)
{
    Offscreen& clipped = host.Image(40, 30, host.Opaque(0, 0, 0));
    Offscreen& whole = host.Image(40, 30, host.Opaque(0, 0, 0));
    // Reaches past the image on all four sides, so after clipping it is the same as the whole 40
    // by 30 image.
    ASSERT_EQ(host.Render(clipped, {-100, -5, 4000, 31}), 0);
    ASSERT_EQ(host.Render(whole), 0);
    EXPECT_TRUE(SameBytes(CRenderHost::Bytes(clipped), CRenderHost::Bytes(whole)));
    // Empty and inverted rectangles draw nothing.
    Offscreen& untouched = host.Image(40, 30, host.Opaque(1, 2, 3));
    const auto before = CRenderHost::Bytes(untouched);
    // Left equals right, so the width is zero. Drawing nothing still counts as success.
    EXPECT_EQ(host.Render(untouched, {20, 10, 20, 30}), 0);
    EXPECT_EQ(host.Render(untouched, {30, 25, 10, 5}), 0);
    // The bottom is the lowest 32-bit value, written as a subtraction because 2147483648 does not
    // fit an int.
    EXPECT_EQ(host.Render(untouched, {0, 0, 40, -2147483647 - 1}), 0);
    EXPECT_TRUE(SameBytes(CRenderHost::Bytes(untouched), before));
}

TEST_P(RenderTest, TimeLoopsEveryRepeatTimeSteps)
{
    // Renders into a new image for each time. The lambda returns a value, so it has to use
    // EXPECT_EQ: googletest's ASSERT macros work only in functions returning void.
    auto renderAt = [&](double time) {
        host.Session().SetParamValue(0, time);
        Offscreen& image = host.Image(48, 40, host.Opaque(0, 0, 0));
        EXPECT_EQ(host.Render(image), 0);
        return CRenderHost::Bytes(image);
    };
    const auto at0 = renderAt(0);
    EXPECT_TRUE(SameBytes(renderAt(1000), at0));
    EXPECT_TRUE(SameBytes(renderAt(-1000), at0));
    // Negative times wrap upwards by the default period of 1000: -50 + 1000 = 950, and below
    // -862.5 + 1000 = 137.5, which also shows that the fraction survives the wrap.
    EXPECT_TRUE(SameBytes(renderAt(-50), renderAt(950)));
    EXPECT_TRUE(SameBytes(renderAt(137.5), renderAt(-862.5)));
    // A time within the period must change the image, or the equalities above would prove nothing.
    EXPECT_FALSE(SameBytes(renderAt(50), at0));
}

TEST_P(RenderTest, TransparentPixelsKeepTheirValues)
{
    // Even columns transparent, odd ones opaque.
    auto striped = [&]() -> Offscreen& {
        Offscreen& image = host.Image(40, 8, host.Opaque(0, 0, 0));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 40; ++x)
                image.Set(x, y, {uint16_t(10 + x), uint16_t(20 + y), 30, uint16_t(x % 2 ? M : 0)});
        return image;
    };
    // Runs through the composite modes on one host. Each gets a freshly striped image, since the
    // previous render has painted the old one.
    for (SInt32 mode = 1; mode <= 12; ++mode) {
        host.Settings().nComposite = mode;
        Offscreen& image = striped();
        ASSERT_EQ(host.Render(image), 0);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 40; x += 2) {
                // The loop steps by two and so visits the transparent columns alone.
                const Pixel p = image.Get(x, y);
                // Overwrite is the one mode that paints where alpha is zero; the others must leave
                // even the invisible colour values alone.
                if (mode == COMPOSITE_OVERWRITE) {
                    EXPECT_EQ(p.r, M);  // painted in the white noise colour
                    EXPECT_EQ(p.b, M);
                } else {
                    EXPECT_EQ(p, (Pixel{uint16_t(10 + x), uint16_t(20 + y), 30, 0})) << "mode " << mode;
                }
            }
    }
}

TEST_P(RenderTest, HorizonRowTakesTheBrightnessLevel)
{
    // With the centre at row 30 and no perspective rotation, the whole of row 30 is the horizon.
    // It takes a constant level there, whatever the noise type or the column.
    host.Settings().nPerspective = 1;
    host.Settings().dPersCenterX = 17;
    host.Settings().dPersCenterY = 30;
    host.Session().SetParamValue(2, 40);
    for (SInt32 invert : {0, 1})
        for (SInt32 type : {1, 2, 3, 4}) {
            host.Settings().nInvert = invert;
            host.Settings().nFractalType = type;
            Offscreen& image = host.Image(64, 40, host.Opaque(0, 0, 0));
            ASSERT_EQ(host.Render(image), 0);
            // Brightness 40 counts as 0.4 on top of a noise value of 0, and (0.4 + 1) / 2 = 0.7;
            // inverted, (1 - 0.4) / 2 = 0.3. With M at 255 the levels are 178 and 76. The sum is
            // done in float and the scaling in double, because the truncation makes small rounding
            // differences count.
            const float v = invert ? (1.0f - 0.4f) * 0.5f : (0.4f + 1.0f) * 0.5f;
            const uint16_t level = uint16_t(double(M) * double(v));
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(image.Get(x, 30), (Pixel{level, level, level, uint16_t(M)})) << x;
        }
}

TEST_P(RenderTest, ColourReachesTheOutputInChannelScale)
{
    // Full green. Its 8-bit 255 must arrive as M in deeper formats too, and overwrite mode keeps
    // both the noise and the old fill of 9 out of the result.
    host.Settings().uColor = 0x0000FF00;
    host.Settings().nComposite = COMPOSITE_OVERWRITE;
    Offscreen& image = host.Image(16, 4, host.Opaque(9, 9, 9));
    ASSERT_EQ(host.Render(image), 0);
    for (int x = 0; x < 16; ++x) {
        const Pixel p = image.Get(x, 2);
        EXPECT_EQ(p.r, 0);
        EXPECT_EQ(p.g, M);
        EXPECT_EQ(p.b, 0);
    }
}

TEST_P(RenderTest, ProgressEveryTwentyRows)
{
    auto& calls = host.Session().Calls();
    // One row short of the first twenty-row step: no display is opened, but the host is still
    // asked once whether to abort.
    Offscreen& short19 = host.Image(8, 19, host.Opaque(0, 0, 0));
    ASSERT_EQ(host.Render(short19), 0);
    EXPECT_EQ(calls.Count(Proc::ProgressBegin), 0u);
    EXPECT_EQ(calls.Count(Proc::ProgressStep), 0u);
    EXPECT_EQ(calls.Count(Proc::ProgressEnd), 0u);
    EXPECT_EQ(calls.Count(Proc::IsAborted), 1u);

    // Drops the counts of the first render, so that the numbers below belong to the 40-row image
    // alone.
    calls.Reset();
    Offscreen& rows40 = host.Image(8, 40, host.Opaque(0, 0, 0));
    ASSERT_EQ(host.Render(rows40), 0);
    EXPECT_EQ(calls.Count(Proc::ProgressBegin), 1u);
    // 40 rows make 40 / 20 = 2 steps, and both have been reported by the end.
    EXPECT_EQ(host.Session().Progress().steps, 2);
    EXPECT_EQ(host.Session().Progress().done, 2);
    EXPECT_EQ(host.Session().Progress().text, "Rendering fractal noise…");
    EXPECT_FALSE(host.Session().Progress().active);
    EXPECT_EQ(calls.Count(Proc::ProgressEnd), 1u);
    // One query before the first pixel and one after each block of twenty rows: 1 + 2 = 3.
    EXPECT_EQ(calls.Count(Proc::IsAborted), 3u);
    EXPECT_EQ(rows40.LockCount(), 0);
    EXPECT_TRUE(host.Session().Errors().empty());
}

TEST_P(RenderTest, TheImageIsUnlockedBeforeTheProgressEnds)
{
    Offscreen& image = host.Image(8, 60, host.Opaque(0, 0, 0));
    std::vector<int> locksAtStep;
    // Starts at a value no lock count takes, so the check for 0 also proves that the end hook ran.
    int locksAtEnd = -1;
    epihost::ProgressHooks hooks;
    // A nonzero result stands for an open display; with 0 the step and end hooks would not be
    // called.
    hooks.begin = [](SInt32, const char*) -> SInt32 { return 1; };
    // The hooks hold references to the image and to the locals here, so those must outlive the
    // render.
    hooks.step = [&] { locksAtStep.push_back(image.LockCount()); };
    hooks.end = [&] { locksAtEnd = image.LockCount(); };
    host.Session().SetProgressHooks(std::move(hooks));
    ASSERT_EQ(host.Render(image), 0);
    // Locked while the rows are drawn, released before the display ends.
    EXPECT_EQ((std::vector<int>{1, 1, 1}), locksAtStep);
    EXPECT_EQ(0, locksAtEnd);
}

TEST_P(RenderTest, AbortBeforeTheFirstPixel)
{
    // The request is already pending when the render asks for the first time, which happens before
    // the image is locked.
    host.Session().RequestAbort();
    Offscreen& image = host.Image(8, 45, host.Opaque(5, 6, 7));
    const auto before = CRenderHost::Bytes(image);
    EXPECT_EQ(UInt32(host.Render(image)), EPIERR_ABORTED);
    EXPECT_TRUE(SameBytes(CRenderHost::Bytes(image), before));
    auto& calls = host.Session().Calls();
    EXPECT_EQ(calls.Count(Proc::Lock), 0u);
    EXPECT_EQ(calls.Count(Proc::ProgressBegin), 1u);
    // An aborted render still closes the display it opened.
    EXPECT_EQ(calls.Count(Proc::ProgressEnd), 1u);
    EXPECT_TRUE(host.Session().Errors().empty());
}

TEST_P(RenderTest, AbortAtATwentyRowBoundary)
{
    int queries = 0;
    // The first query, before drawing, is answered no and the second, after twenty rows, yes. The
    // render must stop there without asking a third time.
    host.Session().SetAbortQuery([&] { return ++queries == 2; });
    Offscreen& image = host.Image(8, 70, host.Opaque(5, 6, 7));
    Offscreen& reference = host.Image(8, 70, host.Opaque(5, 6, 7));
    EXPECT_EQ(UInt32(host.Render(image)), EPIERR_ABORTED);
    EXPECT_EQ(queries, 2);
    host.Session().SetAbortQuery({});
    ASSERT_EQ(host.Render(reference), 0);
    // Rows 0 to 19 were finished before the abort and stay in the image, equal to a full render.
    // The rows from 20 on keep the fill colour.
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(image.Get(x, y), y < 20 ? reference.Get(x, y) : host.Opaque(5, 6, 7)) << x << "," << y;
    EXPECT_EQ(image.LockCount(), 0);
    // One end for the aborted render and one for the complete reference render.
    EXPECT_EQ(host.Session().Calls().Count(Proc::ProgressEnd), 2u);
    EXPECT_TRUE(host.Session().Errors().empty());
}

TEST_P(RenderTest, UnsupportedImagesFail)
{
    auto& calls = host.Session().Calls();
    epihost::OffscreenFormat format;
    format.order = {3, 2, 1, 0};
    // 24 bits per pixel has no alpha and is refused. At 40 rows the image is tall enough to open a
    // progress display if it were accepted.
    Offscreen& rgb = host.Image(8, 40, 24, format, host.Opaque(1, 2, 3));
    const auto before = CRenderHost::Bytes(rgb);
    EXPECT_EQ(UInt32(host.Render(rgb)), EPIERR_FAILED);
    EXPECT_TRUE(SameBytes(CRenderHost::Bytes(rgb), before));

    // Goes back to a supported depth below, so the second image is refused for its image count
    // alone.
    format.imageCount = 2;
    Offscreen& stack = host.Image(8, 40, 32, format, host.Opaque(1, 2, 3));
    const auto stackBefore = CRenderHost::Bytes(stack);
    EXPECT_EQ(UInt32(host.Render(stack)), EPIERR_FAILED);
    EXPECT_TRUE(SameBytes(CRenderHost::Bytes(stack), stackBefore));
    // The counts cover both renders: the refusal comes before the host is asked for a display, an
    // abort answer or a lock.
    EXPECT_EQ(calls.Count(Proc::ProgressBegin), 0u);
    EXPECT_EQ(calls.Count(Proc::IsAborted), 0u);
    EXPECT_EQ(calls.Count(Proc::Lock), 0u);
}

TEST_P(RenderTest, ZeroOpacityDrawsNothingAndAsksNothing)
{
    // Nothing can be visible, so the render returns success at once. An image of 45 rows would
    // otherwise bring both progress and abort calls.
    host.Settings().nOpacity = 0;
    Offscreen& image = host.Image(8, 45, host.Opaque(5, 6, 7));
    const auto before = CRenderHost::Bytes(image);
    EXPECT_EQ(host.Render(image), 0);
    EXPECT_TRUE(SameBytes(CRenderHost::Bytes(image), before));
    EXPECT_EQ(host.Session().Calls().Count(Proc::ProgressBegin), 0u);
    EXPECT_EQ(host.Session().Calls().Count(Proc::IsAborted), 0u);
}

TEST_P(RenderTest, ReducedSizeMatchesTheScaledSettings)
{
    auto render = [&]() {
        Offscreen& image = host.Image(60, 45, host.Opaque(0, 0, 0));
        EXPECT_EQ(host.Render(image), 0);
        return CRenderHost::Bytes(image);
    };
    host.Settings().nPerspective = 1;
    host.Settings().dRotate = 30;
    host.Settings().dPersRotate = 10;
    // Values 3 and 4 are the horizontal and vertical offset.
    host.Session().SetParamValue(3, 100);
    host.Session().SetParamValue(4, 100);
    // A centre away from the origin, so that each of its coordinates shows
    // both the scale and the origin.
    host.Settings().dPersCenterX = 50;
    host.Settings().dPersCenterY = 70;
    // A position p becomes p * scale - origin: offset 100 * 0.5 - 10 = 40 and 100 * 0.5 - 20 = 30,
    // centre 50 * 0.5 - 10 = 15 and 70 * 0.5 - 20 = 15. Sizes are scaled without the origin.
    host.Record().dScale = 0.5;
    host.Record().nOriginX = 10;
    host.Record().nOriginY = 20;
    const auto scaled = render();

    // Offset (100, 100) becomes (40, 30), cells 50 by 50, centre (50, 70)
    // becomes (15, 15); the angles stay as stored.
    host.Record().dScale = 0;
    host.Record().nOriginX = 0;
    host.Record().nOriginY = 0;
    host.Session().SetParamValue(3, 40);
    host.Session().SetParamValue(4, 30);
    host.Settings().dMeshWidth = 50;
    host.Settings().dMeshHeight = 50;
    host.Settings().dPersCenterX = 15;
    host.Settings().dPersCenterY = 15;
    const auto mapped = render();
    EXPECT_TRUE(SameBytes(scaled, mapped));

    // Without a positive scale the origin is ignored.
    for (double noScale : {0.0, -2.0, std::nan("")}) {
        host.Record().dScale = noScale;
        host.Record().nOriginX = 77;
        host.Record().nOriginY = -5;
        EXPECT_TRUE(SameBytes(render(), mapped)) << noScale;
    }
}

// Host values and stored settings outside their ranges render like the
// nearest value inside them.
struct HeldCase {
    const char* what;
    // Applies the out-of-range value. Plain function pointers are enough, because the lambdas in
    // the table capture nothing.
    void (*odd)(CRenderHost&);
    // Applies the value the renderer is expected to use instead. An empty function means that the
    // defaults already are that value.
    void (*held)(CRenderHost&);
};

// Finite values go to the nearest limit, such as complexity 1e9 to 10, while NaN and infinity fall
// back to the default. Contrast and brightness drop their fraction. Where a case needs a second
// setting, such as perspective on or a time of 30, both functions set it, so that the pair differs
// in the tested value alone.
const HeldCase kHeldCases[] = {
    {"contrast 99.9 truncates", [](CRenderHost& h) { h.Session().SetParamValue(1, 99.9); },
     [](CRenderHost& h) { h.Session().SetParamValue(1, 99); }},
    {"brightness -0.5 truncates", [](CRenderHost& h) { h.Session().SetParamValue(2, -0.5); },
     [](CRenderHost& h) { h.Session().SetParamValue(2, 0); }},
    {"contrast NaN", [](CRenderHost& h) { h.Session().SetParamValue(1, std::nan("")); },
     [](CRenderHost& h) { h.Session().SetParamValue(1, 100); }},
    {"time NaN", [](CRenderHost& h) { h.Session().SetParamValue(0, std::nan("")); }, [](CRenderHost&) {}},
    {"offset infinite", [](CRenderHost& h) { h.Session().SetParamValue(3, INFINITY); }, [](CRenderHost&) {}},
    {"complexity 1e9", [](CRenderHost& h) { h.Settings().dComplexity = 1e9; },
     [](CRenderHost& h) { h.Settings().dComplexity = 10; }},
    {"complexity NaN", [](CRenderHost& h) { h.Settings().dComplexity = std::nan(""); }, [](CRenderHost&) {}},
    {"mesh 0", [](CRenderHost& h) { h.Settings().dMeshWidth = 0; },
     [](CRenderHost& h) { h.Settings().dMeshWidth = 1; }},
    {"mesh 1e300", [](CRenderHost& h) { h.Settings().dMeshHeight = 1e300; },
     [](CRenderHost& h) { h.Settings().dMeshHeight = 10000; }},
    {"repeat 0", [](CRenderHost& h) { h.Settings().nRepeatX = 0; }, [](CRenderHost& h) { h.Settings().nRepeatX = 1; }},
    {"repeat -5", [](CRenderHost& h) { h.Settings().nRepeatY = -5; },
     [](CRenderHost& h) { h.Settings().nRepeatY = 1; }},
    {"repeat time 0", [](CRenderHost& h) { h.Settings().nRepeatTime = 0, h.Session().SetParamValue(0, 30); },
     [](CRenderHost& h) { h.Settings().nRepeatTime = 1, h.Session().SetParamValue(0, 30); }},
    {"opacity 150", [](CRenderHost& h) { h.Settings().nOpacity = 150, h.Settings().nComposite = COMPOSITE_ADD_PIN; },
     [](CRenderHost& h) { h.Settings().nOpacity = 100, h.Settings().nComposite = COMPOSITE_ADD_PIN; }},
    {"perspective angle 0",
     [](CRenderHost& h) { h.Settings().nPerspective = 1, h.Settings().nPersAngle = 0; },
     [](CRenderHost& h) { h.Settings().nPerspective = 1, h.Settings().nPersAngle = 5; }},
    {"perspective angle 180",
     [](CRenderHost& h) { h.Settings().nPerspective = 1, h.Settings().nPersAngle = 180; },
     [](CRenderHost& h) { h.Settings().nPerspective = 1, h.Settings().nPersAngle = 175; }},
    {"rotation NaN", [](CRenderHost& h) { h.Settings().dRotate = std::nan(""); }, [](CRenderHost&) {}},
};

TEST_P(RenderTest, OutOfRangeValuesRenderLikeTheNearestValidOnes)
{
    for (const HeldCase& c : kHeldCases) {
        // Prepares the host and draws nothing; the render itself follows after each call.
        auto render = [&](void (*apply)(CRenderHost&)) {
            // Puts the stored settings back to their defaults. All cases share one host, so
            // without this the changes of the previous function would remain, and the empty
            // functions in the table rely on it.
            ASSERT_EQ(host.Call(EPISEL_INIT_FIXED_PARAM), 0);
            // The same defaults the parameter descriptions give: only contrast, at 100, is not
            // zero.
            const double defaults[] = {0, 100, 0, 0, 0};
            for (int i = 0; i < 5; ++i)
                host.Session().SetParamValue(i, defaults[i]);
            apply(host);
        };
        Offscreen& odd = host.Image(30, 24, host.Opaque(40, 80, 120));
        Offscreen& held = host.Image(30, 24, host.Opaque(40, 80, 120));
        render(c.odd);
        ASSERT_EQ(host.Render(odd), 0) << c.what;
        render(c.held);
        ASSERT_EQ(host.Render(held), 0) << c.what;
        EXPECT_TRUE(SameBytes(CRenderHost::Bytes(odd), CRenderHost::Bytes(held))) << c.what;
    }
}

TEST(RenderRequest, ContrastTruncationIsVisible)
{
    // Guards the held-value cases above: a contrast one step apart is a
    // different image, so equal images there mean equal values.
    CRenderHost host;
    Offscreen& a = host.Image(30, 24, host.Opaque(0, 0, 0));
    Offscreen& b = host.Image(30, 24, host.Opaque(0, 0, 0));
    host.Session().SetParamValue(1, 99);
    ASSERT_EQ(host.Render(a), 0);
    host.Session().SetParamValue(1, 100);
    ASSERT_EQ(host.Render(b), 0);
    EXPECT_FALSE(SameBytes(CRenderHost::Bytes(a), CRenderHost::Bytes(b)));
}

TEST(RenderRequest, ParamInfoDescribesTheFiveAnimatableValues)
{
    // The maximum stands before the minimum in each row, so keep that order when adding one. The
    // row number is the parameter index, which is also the index passed to SetParamValue.
    const struct {
        SInt32 kind;
        double def, max, min;
        const char* name;
    } rows[] = {
        {1, 0, 10000, -10000, "Evolution"}, {2, 100, 1000, 0, "Contrast"}, {2, 0, 100, -100, "Brightness"},
        {1, 0, 50000, -50000, "Offset X"},  {1, 0, 50000, -50000, "Offset Y"},
    };
    CRenderHost host;
    EPIPARAMINFO& info = host.Session().ParamInfo();
    for (UInt32 i = 0; i < 5; ++i) {
        // Fills the answer with a pattern, so that a field the plugin leaves unwritten cannot
        // match by chance.
        std::memset(&info, 0xAB, sizeof info);
        host.Record().nParamIndex = i;
        ASSERT_EQ(host.Call(EPISEL_PARAM_INFO), 0);
        EXPECT_EQ(info.nKind, rows[i].kind) << i;
        EXPECT_EQ(info.dDefault, rows[i].def) << i;
        EXPECT_EQ(info.dMax, rows[i].max) << i;
        EXPECT_EQ(info.dMin, rows[i].min) << i;
        EXPECT_STREQ(info.szName, rows[i].name) << i;
    }
    // The first index past the end, and one that would be -1 if read as signed. Both must return
    // success and leave the host's structure as it was.
    for (UInt32 index : {5u, 0xFFFFFFFFu}) {
        std::memset(&info, 0xAB, sizeof info);
        EPIPARAMINFO before = info;
        host.Record().nParamIndex = index;
        EXPECT_EQ(host.Call(EPISEL_PARAM_INFO), 0);
        EXPECT_EQ(std::memcmp(&before, &info, sizeof info), 0) << index;
    }
}

}  // namespace

// The renderer fed raw parameter records, the way the dialog's preview and
// any future caller reach it: any bit pattern must render without undefined
// behaviour, and the block loop must give the pixels of the one-pixel
// reference loop.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DefaultParam.h"
#include "FractalNoiseFilter.h"
#include "FuzzValues.h"
#include "HostSession.h"
#include "PIOffscreen.h"
#include "PIProgress.h"
#include "RenderHost.h"
#include "RenderPathScope.h"

namespace {

// One session and one 19 by 11 image, reused by every Render call. The session has to be declared
// before the image, because members are initialised in declaration order and MakeImage creates the
// image from the session.
struct RENDERER_HOST {
    epihost::HostSession session;
    epihost::Offscreen& image;

    RENDERER_HOST(int depth, const epihost::ChannelOrder& order)
        : session(), image(MakeImage(session, depth, order))
    {
    }
    static epihost::Offscreen& MakeImage(epihost::HostSession& s, int depth, const epihost::ChannelOrder& order)
    {
        epihost::OffscreenFormat format;
        format.order = order;
        return s.CreateOffscreen(19, 11, depth, format);
    }

    // Repaints the image before rendering, so that two calls start from the same pixels and their
    // bytes can be compared. The parameters are taken by non-const reference; a caller that needs
    // the same record again keeps a copy.
    SInt32 Render(FRACTAL_PARAM& param, tagRECT* rect)
    {
        image.Fill({70, 140, 210, uint16_t(image.ChannelMax())});
        // One pixel with zero alpha, so that a transparent background is covered too.
        image.Set(2, 2, {5, 6, 7, 0});
        PIOffscreen wrapper(&session.Record(), image.Obj());
        PIProgressBar progress = {session.Record().pProgressProcs, 0};
        PIAbort abort = {session.Record().pAbortProcs};
        // A new filter for each call, so no state in the filter object carries over from one
        // render to the next.
        CFractalNoiseFilter filter;
        const SInt32 result = filter.DoFractalNoise(&session.Record(), &wrapper, param, rect, &progress, &abort);
        progress.End();
        return result;
    }
    // Returns a copy, which outlives the next Render overwriting the image. The size comes from
    // RowBytes, so any bytes between the end of a row's pixels and the next row are compared as
    // well.
    std::vector<uint8_t> Bytes() const
    {
        return std::vector<uint8_t>(image.Data(), image.Data() + size_t(image.RowBytes()) * size_t(image.Height()));
    }
};

// The caller's record starts uninitialised, so a field added to FRACTAL_PARAM needs a line here
// too. The order of the draws decides which value a field gets under a fixed seed.
void Randomize(CFuzzValues& fuzz, FRACTAL_PARAM& p)
{
    p.dTime = fuzz.Double();
    p.nContrast = fuzz.Long();
    p.nBrightness = fuzz.Long();
    p.dOffsetX = fuzz.Double();
    p.dOffsetY = fuzz.Double();
    p.nFractalType = fuzz.Long();
    p.nInvert = fuzz.Long();
    p.dComplexity = fuzz.Double();
    p.dMeshWidth = fuzz.Double();
    p.dMeshHeight = fuzz.Double();
    p.nRepeatX = fuzz.Long();
    p.nRepeatY = fuzz.Long();
    p.nRepeatTime = fuzz.Long();
    p.dRotate = fuzz.Double();
    p.nRandomSeed = fuzz.Long();
    p.uColor = UInt32(fuzz.Long());
    p.nComposite = fuzz.Long();
    p.nOpacity = fuzz.Long();
    p.nPerspective = fuzz.Long();
    p.nPersAngle = fuzz.Long();
    p.dPersCenterX = fuzz.Double();
    p.dPersCenterY = fuzz.Double();
    p.dPersRotate = fuzz.Double();
}

// Every field, for the message of a failing case.
std::string Describe(const FRACTAL_PARAM& p, const tagRECT* rect)
{
    char text[1024];
    // Hexadecimal floats print finite doubles exactly, so a failing record can be rebuilt from the
    // message. The temporary string behind c_str() lives until the snprintf call is complete.
    std::snprintf(text, sizeof text,
                  "time %a contrast %d brightness %d offset %a,%a type %d invert %d complexity %a mesh %a x %a "
                  "repeat %d,%d,%d rotate %a seed %d colour %08X composite %d opacity %d perspective %d angle %d "
                  "centre %a,%a pers-rotate %a rect %s",
                  p.dTime, int(p.nContrast), int(p.nBrightness), p.dOffsetX, p.dOffsetY, int(p.nFractalType),
                  int(p.nInvert), p.dComplexity, p.dMeshWidth, p.dMeshHeight, int(p.nRepeatX), int(p.nRepeatY),
                  int(p.nRepeatTime), p.dRotate, int(p.nRandomSeed), unsigned(p.uColor), int(p.nComposite),
                  int(p.nOpacity), int(p.nPerspective), int(p.nPersAngle), p.dPersCenterX, p.dPersCenterY,
                  p.dPersRotate,
                  rect ? (std::to_string(rect->left) + "," + std::to_string(rect->top) + "," +
                          std::to_string(rect->right) + "," + std::to_string(rect->bottom))
                             .c_str()
                       : "none");
    return text;
}

TEST(RendererFuzz, ArbitraryParameterRecords)
{
    CFuzzValues fuzz(0xB17BA77E);
    for (int depth : {32, 64}) {
        RENDERER_HOST host(depth, {0, 1, 2, 3});
        for (int i = 0; i < 600; ++i) {
            FRACTAL_PARAM param;
            if (fuzz.Below(4) == 0) {
                // Raw bytes, no field boundaries respected.
                unsigned char raw[sizeof param];
                for (unsigned char& b : raw)
                    b = (unsigned char)fuzz.Below(256);
                // Copying bytes needs FRACTAL_PARAM to stay trivially copyable.
                std::memcpy(&param, raw, sizeof param);
            } else {
                Randomize(fuzz, param);
            }
            tagRECT rect = {fuzz.Long(), fuzz.Long(), fuzz.Long(), fuzz.Long()};
            // Four unrelated numbers seldom meet the image, so some cases use edges near it. Draws
            // of 1, 2, 24 and 5 give left -2, top -1, right 24 and bottom 5: past the left, top
            // and right edges, with rows 0 to 4 inside.
            if (fuzz.Below(2))
                rect = {SInt32(fuzz.Below(25)) - 3, SInt32(fuzz.Below(15)) - 3, SInt32(fuzz.Below(25)),
                        SInt32(fuzz.Below(15))};
            tagRECT* pRect = fuzz.Below(5) ? &rect : nullptr;
            // Taken before the first render, which could change param; both loops must start from
            // the same record.
            FRACTAL_PARAM copy = param;
            ASSERT_EQ(host.Render(param, pRect), 0) << depth << " #" << i;
            const auto block = host.Bytes();
            CRenderPathScope paths;
            // The block render is done by now; from here until Restore the reference loop draws
            // the same case.
            paths.Reference();
            ASSERT_EQ(host.Render(copy, pRect), 0) << depth << " #" << i;
            paths.Restore();
            ASSERT_TRUE(SameBytes(host.Bytes(), block)) << depth << " #" << i << ": " << Describe(copy, pRect);
        }
        EXPECT_TRUE(host.session.Errors().empty());
    }
}

// Found by the comparison above: with perspective, a negative mesh height
// makes the fade depth negative, where the fade's two branches differ from
// the block loop's single one.
TEST(RendererFuzz, ANegativeMeshHeightFadesTheSameInBothLoops)
{
    for (double meshHeight : {-0.5, -30.0, -1e6}) {
        SCOPED_TRACE(meshHeight);
        RENDERER_HOST host(64, {0, 1, 2, 3});
        FRACTAL_PARAM param = DefaultParam();
        param.nPerspective = 1;
        param.nPersAngle = 60;
        // The image ends at row 10, so even its last row lies 10.5 above the centre, and the half
        // keeps whole rows off the horizon itself.
        param.dPersCenterY = 20.5;  // every row beyond the horizon
        param.dMeshHeight = meshHeight;
        param.nComposite = COMPOSITE_SATURATION;
        FRACTAL_PARAM copy = param;
        ASSERT_EQ(host.Render(param, nullptr), 0);
        const auto block = host.Bytes();
        CRenderPathScope paths;
        paths.Reference();
        ASSERT_EQ(host.Render(copy, nullptr), 0);
        paths.Restore();
        EXPECT_TRUE(SameBytes(host.Bytes(), block));
    }
}

TEST(Renderer, NullRectangleRendersTheWholeImage)
{
    RENDERER_HOST host(32, {3, 2, 1, 0});
    FRACTAL_PARAM param = DefaultParam();
    ASSERT_EQ(host.Render(param, nullptr), 0);
    const auto whole = host.Bytes();
    // Right and bottom are the image's width and height, one past the last column 18 and the last
    // row 10.
    tagRECT rect = {0, 0, 19, 11};
    ASSERT_EQ(host.Render(param, &rect), 0);
    EXPECT_TRUE(SameBytes(host.Bytes(), whole));
}

}  // namespace

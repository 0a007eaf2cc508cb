// Arbitrary settings records, host values, scales and rectangles through
// EntryPoint: every render must finish, succeed and give the bytes of the
// one-pixel reference loop. Run
// in the sanitizer build it also shows that none of them reaches undefined
// behaviour.
#include <gtest/gtest.h>

#include <cstring>

#include "FuzzValues.h"
#include "RenderHost.h"
#include "RenderPathScope.h"

// Defined by the plugin; CRenderHost gets its address below, so each render goes through the real
// selector dispatch.
EPI_EXTERN_C SInt32 EntryPoint(UInt32 selector, EPIRECORD* record);

namespace {

// Overwrites the stored settings, the five host values and the record's scale and origin with the
// next draws. The draws come from one sequence, so adding or reordering a line changes each later
// case.
void Randomize(CFuzzValues& fuzz, CRenderHost& host)
{
    FRACTAL_SETTINGS& s = host.Settings();
    s.nFractalType = fuzz.Long();
    s.nInvert = fuzz.Long();
    s.dComplexity = fuzz.Double();
    s.dMeshWidth = fuzz.Double();
    s.dMeshHeight = fuzz.Double();
    s.nRepeatX = fuzz.Long();
    s.nRepeatY = fuzz.Long();
    s.nRepeatTime = fuzz.Long();
    s.dRotate = fuzz.Double();
    s.nRandomSeed = fuzz.Long();
    s.uColor = UInt32(fuzz.Long());
    s.nComposite = fuzz.Long();
    s.nOpacity = fuzz.Long();
    // Half the records get exactly 1, the value with which the render tests switch perspective on,
    // so that branch is sure to be exercised often.
    s.nPerspective = fuzz.Below(2) ? fuzz.Long() : 1;
    s.nPersAngle = fuzz.Long();
    s.dPersCenterX = fuzz.Double();
    s.dPersCenterY = fuzz.Below(4) ? fuzz.Double() : 5.0;  // an integer centre row is the horizon
    s.dPersRotate = fuzz.Below(4) ? fuzz.Double() : 0.0;
    for (int i = 0; i < 5; ++i)
        host.Session().SetParamValue(i, fuzz.Double());
    EPIRECORD& record = host.Record();
    record.dScale = fuzz.Double();
    record.nOriginX = fuzz.Long();
    record.nOriginY = fuzz.Long();
}

TEST(RenderFuzz, ArbitraryRecordsRenderDeterministically)
{
    // One generator with a fixed seed serves all formats, so a failure numbered #i comes back on
    // the next run.
    CFuzzValues fuzz(0x5EEDF00D);
    for (const IMAGE_FORMAT& format : kImageFormats) {
        CRenderHost host(format, &EntryPoint);
        for (int i = 0; i < 300; ++i) {
            Randomize(fuzz, host);
            // Left and top lie in -8..21, right and bottom in -4..25, around a 17 by 13 image, so
            // rectangles come out clipped, empty, inverted or wholly outside.
            tagRECT rect = {SInt32(fuzz.Below(30)) - 8, SInt32(fuzz.Below(30)) - 8, SInt32(fuzz.Below(30)) - 4,
                            SInt32(fuzz.Below(30)) - 4};
            if (fuzz.Below(8) == 0)
                rect = {fuzz.Long(), fuzz.Long(), fuzz.Long(), fuzz.Long()};
            epihost::Offscreen& first = host.Image(17, 13, host.Opaque(90, 40, 200));
            epihost::Offscreen& second = host.Image(17, 13, host.Opaque(90, 40, 200));
            // Puts one pixel with zero alpha among the opaque ones, in both images alike.
            first.Set(3, 4, {1, 2, 3, 0});
            second.Set(3, 4, {1, 2, 3, 0});
            ASSERT_EQ(host.Render(first, rect), 0) << format.name << " #" << i;
            CRenderPathScope paths;
            paths.Reference();
            ASSERT_EQ(host.Render(second, rect), 0) << format.name << " #" << i;
            // Must come before the next iteration, whose first render is to use the normal path
            // again.
            paths.Restore();
            ASSERT_TRUE(SameBytes(CRenderHost::Bytes(first), CRenderHost::Bytes(second))) << format.name << " #" << i;
            host.Session().Destroy(first);
            host.Session().Destroy(second);
        }
        EXPECT_TRUE(host.Session().Errors().empty()) << format.name;
    }
}

}  // namespace

/*
 * Checks region operations through area, bounds, membership and equality, then the plain rectangle
 * helpers. Regions are handles that the test has to dispose of, including those from RectRegion,
 * while rectangles are ordinary values changed in place.
 */
#include <gtest/gtest.h>

#include "platform/Regions.h"

namespace {

RgnHandle RectRegion(SInt16 left, SInt16 top, SInt16 right, SInt16 bottom)
{
    RgnHandle rgn = NewRgn();
    SetRectRgn(rgn, left, top, right, bottom);
    return rgn;
}

}  // namespace

TEST(Regions, SetOperationsKeepAreasRight)
{
    RgnHandle a = RectRegion(0, 0, 10, 10);
    RgnHandle b = RectRegion(5, 5, 15, 15);
    RgnHandle out = NewRgn();

    struct Case {
        void (*op)(RgnHandle, RgnHandle, RgnHandle);
        long area;
    };
    // The two 10 by 10 squares share a 5 by 5 corner: the union is 100 + 100 - 25 = 175, the
    // intersection 25 and the difference 100 - 25 = 75.
    const Case cases[] = {{UnionRgn, 175}, {SectRgn, 25}, {DiffRgn, 75}};
    for (const Case& c : cases) {
        c.op(a, b, out);
        EXPECT_EQ(c.area, GetRegionArea(out));
    }
    UnionRgn(a, b, out);
    Rect bounds;
    GetRegionBounds(out, &bounds);
    const Rect expected = {0, 0, 15, 15};
    EXPECT_TRUE(EqualRect(&expected, &bounds));
    EXPECT_TRUE(PtInRgn(Point{12, 12}, out));
    // Row 12, column 2 is inside the bounds but in a corner that neither square covers, so a test
    // of the bounds alone would get it wrong.
    EXPECT_FALSE(PtInRgn(Point{12, 2}, out));

    // The operands may be the destination.
    DiffRgn(out, b, out);
    // The union without b equals a without b, so a difference computed into a fresh region can
    // check the one computed in place.
    RgnHandle again = NewRgn();
    DiffRgn(a, b, again);
    EXPECT_TRUE(EqualRgn(out, again));
    OffsetRgn(again, 100, 0);
    EXPECT_FALSE(EqualRgn(out, again));

    SetEmptyRgn(out);
    EXPECT_TRUE(EmptyRgn(out));
    for (RgnHandle r : {a, b, out, again})
        DisposeRgn(r);
    EXPECT_FALSE(IsValidRgnHandle(a));
}

TEST(Regions, RectangleHelpers)
{
    Rect r = {0, 0, 10, 20};
    // The offset gives top 1, left 5, bottom 11, right 25, and the inset then gives 3, 7, 9, 23.
    OffsetRect(&r, 5, 1);
    EXPECT_EQ(5, r.left);
    EXPECT_EQ(1, r.top);
    InsetRect(&r, 2, 2);
    EXPECT_EQ(7, r.left);
    EXPECT_EQ(23, r.right);
    Rect other = {100, 100, 110, 110}, s;
    EXPECT_FALSE(SectRect(&r, &other, &s));
    EXPECT_TRUE(EmptyRect(&s));
    // Row 3, column 7 is the top left corner, which belongs to the rectangle.
    EXPECT_TRUE(PtInRect(Point{3, 7}, &r));
    EXPECT_FALSE(PtInRect(Point{3, 23}, &r)) << "right edge is outside";
}

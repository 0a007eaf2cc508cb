/*
 * Checks polygons from recording to drawing: OpenPoly collects the points of MoveTo and LineTo on
 * the current port until ClosePoly, and PaintPoly or FramePoly then draws them. The fixture keeps
 * an 8 x 8 world current, and results are compared as rows of text, so a failure shows the shape.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Carbon.h"

namespace {

struct Vertex {
    SInt16 h, v;
};

// Needs a current port and at least one vertex, since vertices[0] is read unchecked. It adds no
// closing edge, so a caller wanting the full outline repeats the first vertex. The caller must
// release the result with KillPoly.
PolyHandle MakePoly(const std::vector<Vertex>& vertices)
{
    PolyHandle poly = OpenPoly();
    EXPECT_NE(nullptr, poly);
    MoveTo(vertices[0].h, vertices[0].v);
    for (size_t i = 1; i < vertices.size(); ++i)
        LineTo(vertices[i].h, vertices[i].v);
    ClosePoly();
    return poly;
}

// Rows of the world: 'X' for painted pixels, '.' for untouched ones.
std::vector<std::string> Picture(GWorldPtr world, int width, int height)
{
    // Only opaque black counts as painted. Indexing by v * width needs the width to be the full
    // width of the world.
    std::vector<std::string> rows;
    for (int v = 0; v < height; ++v) {
        std::string row;
        for (int h = 0; h < width; ++h)
            row += GetPortPixels(world)[v * width + h] == 0xFF000000u ? 'X' : '.';
        rows.push_back(row);
    }
    return rows;
}

// Sets the black that Picture looks for and a normal pen, so that framed lines are one pixel
// thick.
class PolygonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const Rect bounds{0, 0, 8, 8};
        ASSERT_EQ(noErr, NewGWorld(&m_world, 32, &bounds, nullptr, nullptr, 0));
        SetGWorld(m_world, nullptr);
        const RGBColor black{0, 0, 0};
        RGBForeColor(&black);
        PenNormal();
    }
    void TearDown() override { DisposeGWorld(m_world); }
    GWorldPtr m_world = nullptr;
};

// A pixel is painted when its centre lies inside the polygon. For the
// triangle (0, 4) (4, 0) (8, 4), row v's centre line v + 0.5 crosses the
// sides at h = 3.5 - v and h = 4.5 + v, so row v covers the centres
// 3 - v + 0.5 ... 3 + v + 0.5: 1, 3, 5, 7 pixels.
TEST_F(PolygonTest, PaintPolyFillsThePixelsWhoseCentresAreInside)
{
    // A centre exactly on a left side counts, one exactly on a right side does not. Row 0 of "up"
    // runs from 3.5 to 4.5 and so paints column 3 alone.
    struct Case {
        const char* name;
        std::vector<Vertex> vertices;
        std::vector<std::string> rows;
    } cases[] = {
        {"up",
         {{0, 4}, {4, 0}, {8, 4}},
         {"...X....", "..XXX...", ".XXXXX..", "XXXXXXX.", "........", "........", "........", "........"}},
        {"down",
         {{0, 0}, {4, 4}, {8, 0}},
         {"XXXXXXX.", ".XXXXX..", "..XXX...", "...X....", "........", "........", "........", "........"}},
        // Centre line v + 0.5 meets the slanted sides at h = v + 0.5 and 7.5 - v.
        {"right",
         {{0, 0}, {4, 4}, {0, 8}},
         {"........", "X.......", "XX......", "XXX.....", "XXX.....", "XX......", "X.......", "........"}},
        {"square", {{2, 2}, {6, 2}, {6, 5}, {2, 5}},
         {"........", "........", "..XXXX..", "..XXXX..", "..XXXX..", "........", "........", "........"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one world, so its 8 * 8 = 64 pixels are cleared before each.
        std::fill(GetPortPixels(m_world), GetPortPixels(m_world) + 64, 0u);
        PolyHandle poly = MakePoly(c.vertices);
        PaintPoly(poly);
        EXPECT_EQ(c.rows, Picture(m_world, 8, 8));
        KillPoly(poly);
    }
}

TEST_F(PolygonTest, WhileAPolygonIsOpenLinesAreNotDrawn)
{
    PolyHandle poly = OpenPoly();
    ASSERT_NE(nullptr, poly);
    EXPECT_EQ(nullptr, OpenPoly());  // one at a time on a port
    MoveTo(0, 0);
    LineTo(7, 7);
    ClosePoly();
    EXPECT_EQ(std::vector<std::string>(8, "........"), Picture(m_world, 8, 8));
    // The size field takes 2 bytes, the bounding box 8 and each point 4, here one from MoveTo and
    // one from LineTo: 18 in all. The refused second OpenPoly must leave the first recording
    // intact.
    EXPECT_EQ(2 + 8 + 2 * 4, (**poly).polySize);
    KillPoly(poly);
}

TEST_F(PolygonTest, OffsetMovesPointsAndBounds)
{
    PolyHandle poly = MakePoly({{0, 0}, {4, 4}, {8, 0}});
    OffsetPoly(poly, 2, 3);
    // The box was (0, 0) to (8, 4) and moves by 2 across and 3 down along with the points; point 1
    // goes from (4, 4) to (6, 7).
    const Rect box = (**poly).polyBBox;
    EXPECT_EQ(2, box.left);
    EXPECT_EQ(3, box.top);
    EXPECT_EQ(10, box.right);
    EXPECT_EQ(7, box.bottom);
    EXPECT_EQ(6, (**poly).polyPoints[1].h);
    EXPECT_EQ(7, (**poly).polyPoints[1].v);
    KillPoly(poly);
}

TEST_F(PolygonTest, FramePolyDrawsTheEdgesWithThePen)
{
    // The first vertex is repeated to draw the fourth side. The pen paints the pixel right of and
    // below each point, so the frame covers column 5 and row 5, which filling the same square
    // would leave out.
    PolyHandle poly = MakePoly({{1, 1}, {5, 1}, {5, 5}, {1, 5}, {1, 1}});
    FramePoly(poly);
    EXPECT_EQ((std::vector<std::string>{"........", ".XXXXX..", ".X...X..", ".X...X..", ".X...X..", ".XXXXX..",
                                        "........", "........"}),
              Picture(m_world, 8, 8));
    KillPoly(poly);
}

}  // namespace

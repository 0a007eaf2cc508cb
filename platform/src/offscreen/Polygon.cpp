/*
 * Collects polygons from pen movements and later paints, frames or moves them. OpenPoly starts a
 * list of points for the current port, PolyRecordPoint adds to it, and ClosePoly packs the list
 * into the handle, which until then holds only an empty header. Painting, framing and moving read
 * the points back through PointsOf, which gives none when the recorded size differs from the
 * handle's. The caller owns the handle until KillPoly frees it.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "drawing/Port.h"
#include "offscreen/PolyRecording.h"

namespace {

struct OpenPolygon {
    PolyHandle handle = nullptr;
    std::vector<Point> points;
};

std::unordered_map<CGrafPtr, OpenPolygon>& OpenPolygons()
{
    static auto* open = new std::unordered_map<CGrafPtr, OpenPolygon>;
    return *open;
}

CGrafPtr Current()
{
    GrafPtr port = nullptr;
    GetPort(&port);
    return port;
}

constexpr Size kHeaderBytes = sizeof(SInt16) + sizeof(Rect);

// The vertices of a polygon handle, or none for data that is not one.
std::vector<Point> PointsOf(PolyHandle poly)
{
    Handle h = reinterpret_cast<Handle>(poly);
    const Size size = GetHandleSize(h);
    if (!IsHandleValid(h) || size < kHeaderBytes || (**poly).polySize != size)
        return {};
    const size_t count = size_t(size - kHeaderBytes) / sizeof(Point);
    std::vector<Point> points(count);
    std::memcpy(points.data(), (*poly)->polyPoints, count * sizeof(Point));
    return points;
}

void Store(PolyHandle poly, const std::vector<Point>& points)
{
    Handle h = reinterpret_cast<Handle>(poly);
    // polySize is a signed 16-bit field, so the block stops at 32767 bytes: after 10 header bytes,
    // 4 bytes a point leave room for 8189 points, and later ones are dropped.
    const size_t maxPoints = size_t(32767 - kHeaderBytes) / sizeof(Point);
    const size_t count = std::min(points.size(), maxPoints);
    SetHandleSize(h, Size(kHeaderBytes + count * sizeof(Point)));
    if (MemError() != noErr)
        return;
    // Taken after the resize, which may move the block.
    Polygon& p = **poly;
    p.polySize = SInt16(kHeaderBytes + count * sizeof(Point));
    p.polyBBox = Rect{0, 0, 0, 0};
    if (count > 0) {
        p.polyBBox = Rect{points[0].v, points[0].h, points[0].v, points[0].h};
        for (size_t i = 0; i < count; ++i) {
            p.polyBBox.top = std::min(p.polyBBox.top, points[i].v);
            p.polyBBox.left = std::min(p.polyBBox.left, points[i].h);
            p.polyBBox.bottom = std::max(p.polyBBox.bottom, points[i].v);
            p.polyBBox.right = std::max(p.polyBBox.right, points[i].h);
        }
    }
    std::memcpy(p.polyPoints, points.data(), count * sizeof(Point));
}

}  // namespace

bool PolyRecordPoint(CGrafPtr port, SInt16 h, SInt16 v)
{
    auto it = OpenPolygons().find(port);
    if (it == OpenPolygons().end())
        return false;
    it->second.points.push_back(Point{v, h});
    return true;
}

void ForgetOpenPoly(CGrafPtr port)
{
    OpenPolygons().erase(port);
}

PolyHandle OpenPoly()
{
    CGrafPtr port = Current();
    // A port has one open polygon at a time; a second call before ClosePoly gets null.
    if (!port || OpenPolygons().count(port))
        return nullptr;
    auto poly = reinterpret_cast<PolyHandle>(NewHandleClear(kHeaderBytes));
    if (!poly)
        return nullptr;
    (**poly).polySize = SInt16(kHeaderBytes);
    OpenPolygons()[port].handle = poly;
    return poly;
}

void ClosePoly()
{
    auto it = OpenPolygons().find(Current());
    if (it == OpenPolygons().end())
        return;
    if (IsHandleValid(reinterpret_cast<Handle>(it->second.handle)))
        Store(it->second.handle, it->second.points);
    OpenPolygons().erase(it);
}

void KillPoly(PolyHandle poly)
{
    // A polygon still open is also taken off the list, so ClosePoly cannot write to the freed
    // handle.
    for (auto it = OpenPolygons().begin(); it != OpenPolygons().end(); ++it)
        if (it->second.handle == poly) {
            OpenPolygons().erase(it);
            break;
        }
    DisposeHandle(reinterpret_cast<Handle>(poly));
}

void OffsetPoly(PolyHandle poly, SInt16 dh, SInt16 dv)
{
    std::vector<Point> points = PointsOf(poly);
    for (Point& p : points) {
        p.h = SInt16(p.h + dh);
        p.v = SInt16(p.v + dv);
    }
    if (!points.empty())
        Store(poly, points);
}

void PaintPoly(PolyHandle poly)
{
    const std::vector<Point> points = PointsOf(poly);
    if (points.size() < 3 || !Current())
        return;
    const Rect box = (**poly).polyBBox;
    std::vector<double> crossings;
    for (SInt16 y = box.top; y < box.bottom; ++y) {
        // Pixel centres: a pixel is inside when its centre is, by the even-odd rule.
        const double yc = y + 0.5;
        crossings.clear();
        for (size_t i = 0; i < points.size(); ++i) {
            const Point a = points[i], b = points[(i + 1) % points.size()];
            // An edge covers a half-open span of rows, so a vertex shared by two edges is not
            // counted twice. A horizontal edge never matches, which keeps the divisor from being
            // zero.
            if ((a.v <= yc && yc < b.v) || (b.v <= yc && yc < a.v))
                crossings.push_back(a.h + (yc - a.v) * (b.h - a.h) / double(b.v - a.v));
        }
        std::sort(crossings.begin(), crossings.end());
        for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
            // The run takes pixels whose centre lies from the left crossing up to, but not
            // including, the right one. For the triangle (0,0), (4,0), (0,4) in h, v order, row 1
            // has yc 1.5 and crossings 0 and 2.5, giving left 0 and right 2: pixels 0 and 1.
            const auto left = SInt16(std::ceil(crossings[i] - 0.5));
            const auto right = SInt16(std::ceil(crossings[i + 1] - 0.5));
            if (left < right) {
                const Rect run{y, left, SInt16(y + 1), right};
                PaintRect(&run);
            }
        }
    }
}

void FramePoly(PolyHandle poly)
{
    const std::vector<Point> points = PointsOf(poly);
    if (points.empty() || !Current())
        return;
    // The last vertex is not joined to the first, unlike in PaintPoly, so the outline closes only
    // if the points themselves end where they began.
    MoveTo(points[0].h, points[0].v);
    for (size_t i = 1; i < points.size(); ++i)
        LineTo(points[i].h, points[i].v);
}

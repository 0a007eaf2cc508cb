// Drawing state and the drawing calls on the current port. Every pixel
// operation goes through Fill, which clips to the port's clip and visible
// regions and notes the area for the next flush.
#include <algorithm>
#include <cstdlib>

#include "drawing/Port.h"
#include "drawing/Region.h"
#include "offscreen/PolyRecording.h"
#include "pictures/Recording.h"
#include "platform/Backend.h"

namespace {

// Null when no live port is set, so callers have to test the result before using it.
CGrafPtr Current()
{
    GrafPtr port = nullptr;
    GetPort(&port);
    return port;
}

// The dirty area is a single bounding rectangle: {0, 0, 10, 10} and {50, 50, 60, 60} together give
// {0, 0, 60, 60}. An empty one is replaced, so that its coordinates don't stretch the result.
void NoteDirty(CGrafPtr port, const Rect& r)
{
    if (EmptyRect(&port->dirty))
        port->dirty = r;
    else
        UnionRect(&port->dirty, &r, &port->dirty);
}

// Sets each pixel to op(old pixel) in every overlap of area, a clip rectangle and a visible
// rectangle. It relies on the rectangles within a region not overlapping, since an inverting op
// that met a pixel twice would undo itself.
template <class Op>
void Fill(CGrafPtr port, const Rect& area, Op op)
{
    if (!port)
        return;
    for (const Rect& c : port->clip->rects)
        for (const Rect& v : port->vis->rects) {
            Rect r;
            if (!SectRect(&area, &c, &r) || !SectRect(&r, &v, &r))
                continue;
            for (SInt16 y = r.top; y < r.bottom; ++y) {
                // There is no bounds check here. The visible region has to lie within the port's
                // pixels, because the clip may be far larger.
                UInt32* row = &port->pixels[size_t(y) * port->width];
                for (SInt16 x = r.left; x < r.right; ++x)
                    row[x] = op(row[x]);
            }
            NoteDirty(port, r);
        }
}

void FillWith(const Rect* r, UInt32 pixel)
{
    // The recorder is asked first; when it takes the fill, no pixels are touched.
    if (!r || PictureRecordFill(Current(), *r, pixel))
        return;
    Fill(Current(), *r, [pixel](UInt32) { return pixel; });
}

void PenDot(CGrafPtr port, SInt16 h, SInt16 v)
{
    // The pen hangs to the right of and below its point: a pen 2 wide and 3 high at h 10, v 20
    // covers columns 10 to 11 and rows 20 to 22.
    Rect dot{v, h, SInt16(v + port->pen.pnSize.v), SInt16(h + port->pen.pnSize.h)};
    const UInt32 pixel = PackColor(port->fore);
    if (!PictureRecordFill(port, dot, pixel))
        Fill(port, dot, [pixel](UInt32) { return pixel; });
}

}  // namespace

void RGBForeColor(const RGBColor* color)
{
    if (CGrafPtr port = Current(); port && color)
        port->fore = *color;
}

void RGBBackColor(const RGBColor* color)
{
    if (CGrafPtr port = Current(); port && color)
        port->back = *color;
}

void GetForeColor(RGBColor* color)
{
    if (CGrafPtr port = Current(); port && color)
        *color = port->fore;
}

void GetBackColor(RGBColor* color)
{
    if (CGrafPtr port = Current(); port && color)
        *color = port->back;
}

void GetClip(RgnHandle rgn)
{
    if (CGrafPtr port = Current())
        CopyRgn(port->clip, rgn);
}

void SetClip(RgnHandle rgn)
{
    if (CGrafPtr port = Current(); port && IsValidRgnHandle(rgn))
        CopyRgn(rgn, port->clip);
}

void ClipRect(const Rect* r)
{
    if (CGrafPtr port = Current(); port && r)
        RectRgn(port->clip, r);
}

void GetPenState(PenState* pnState)
{
    if (CGrafPtr port = Current(); port && pnState)
        *pnState = port->pen;
}

void SetPenState(const PenState* pnState)
{
    if (CGrafPtr port = Current(); port && pnState)
        port->pen = *pnState;
}

Pattern* GetQDGlobalsBlack(Pattern* black)
{
    if (black)
        std::fill(std::begin(black->pat), std::end(black->pat), UInt8(0xFF));
    return black;
}

// Resets size, mode and pattern but leaves the pen where it is.
void PenNormal()
{
    if (CGrafPtr port = Current()) {
        port->pen.pnSize = Point{1, 1};
        port->pen.pnMode = patCopy;
        GetQDGlobalsBlack(&port->pen.pnPat);
    }
}

void PenSize(SInt16 width, SInt16 height)
{
    if (CGrafPtr port = Current())
        port->pen.pnSize = Point{height, width};
}

void MoveTo(SInt16 h, SInt16 v)
{
    if (CGrafPtr port = Current()) {
        // The result is ignored because the pen moves whether or not the point was recorded.
        PolyRecordPoint(port, h, v);
        port->pen.pnLoc = Point{v, h};
    }
}

void LineTo(SInt16 h, SInt16 v)
{
    CGrafPtr port = Current();
    if (!port)
        return;
    // A recorded point draws nothing, but the pen still moves so that the next line starts from
    // here.
    if (PolyRecordPoint(port, h, v)) {
        port->pen.pnLoc = Point{v, h};
        return;
    }
    int x0 = port->pen.pnLoc.h, y0 = port->pen.pnLoc.v;
    // Bresenham's line, with dy kept negative so that one error term serves both axes and all
    // directions. From (0, 0) to (3, 1), dx is 3, dy is -1 and err starts at 2; the dots fall on
    // (0, 0), (1, 0), (2, 1) and (3, 1).
    const int dx = std::abs(h - x0), dy = -std::abs(v - y0);
    const int sx = x0 < h ? 1 : -1, sy = y0 < v ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        // Drawing comes before the end test, so the end point is included and a line of no length
        // still leaves one dot.
        PenDot(port, SInt16(x0), SInt16(y0));
        if (x0 == h && y0 == v)
            break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
    port->pen.pnLoc = Point{v, h};
}

void EraseRect(const Rect* r)
{
    if (CGrafPtr port = Current())
        FillWith(r, PackColor(port->back));
}

void PaintRect(const Rect* r)
{
    if (CGrafPtr port = Current())
        FillWith(r, PackColor(port->fore));
}

void FrameRect(const Rect* r)
{
    CGrafPtr port = Current();
    if (!port || !r || EmptyRect(r))
        return;
    const SInt16 ph = port->pen.pnSize.h, pv = port->pen.pnSize.v;
    // The four strips lie inside the rectangle: for {0, 0, 10, 10} and a pen of 1, the bottom one
    // is {9, 0, 10, 10}. They overlap at the corners, which does no harm because a solid fill can
    // be repeated.
    const Rect sides[4] = {
        {r->top, r->left, SInt16(r->top + pv), r->right},
        {SInt16(r->bottom - pv), r->left, r->bottom, r->right},
        {r->top, r->left, r->bottom, SInt16(r->left + ph)},
        {r->top, SInt16(r->right - ph), r->bottom, r->right},
    };
    for (const Rect& side : sides)
        FillWith(&side, PackColor(port->fore));
}

void InvertRect(const Rect* r)
{
    // Flips the colour bits and leaves alpha alone, so a second call on the same area restores it.
    if (r && !PictureRecordInvert(Current(), *r))
        Fill(Current(), *r, [](UInt32 p) { return p ^ 0x00FFFFFFu; });
}

void EraseRgn(RgnHandle rgn)
{
    if (!IsValidRgnHandle(rgn))
        return;
    // Each rectangle goes through EraseRect, so a recording receives them as separate fills.
    for (const Rect& r : rgn->rects)
        EraseRect(&r);
}

void PaintRgn(RgnHandle rgn)
{
    if (!IsValidRgnHandle(rgn))
        return;
    for (const Rect& r : rgn->rects)
        PaintRect(&r);
}

Boolean QDIsPortBuffered(CGrafPtr port)
{
    return IsLivePort(port) && port->buffered;
}

void QDFlushPortBuffer(CGrafPtr port, RgnHandle region)
{
    // A port without a window has nothing to present to.
    if (!IsLivePort(port) || !port->window)
        return;
    Rect area;
    GetPortBounds(port, &area);
    if (IsValidRgnHandle(region)) {
        Rect bounds;
        GetRegionBounds(region, &bounds);
        // Only the region's bounding box, cut to the port, is presented, not its exact shape.
        if (!SectRect(&bounds, &area, &area))
            return;
    }
    GetPlatformBackend()->Present(port->window, area);
    // The dirty area is cleared only after the whole port was presented; a region may have covered
    // just part of it.
    if (!IsValidRgnHandle(region))
        port->dirty = Rect{0, 0, 0, 0};
}

void SysBeep(SInt16)
{
    GetPlatformBackend()->Beep();
}

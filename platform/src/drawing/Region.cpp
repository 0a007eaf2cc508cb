/*
 * Regions are kept as lists of rectangles, and set operations are done by cutting and intersecting
 * those rectangles one by one. Calls that take a region first look its handle up in a registry of
 * live handles, so a null or disposed one reads as empty or false and changes nothing. Union,
 * difference and equality rest on SubtractRect, applied to whole lists by Difference. The calls
 * keep each list free of overlaps and empty rectangles, which the area sum depends on. The plain
 * rectangle helpers at the end need no registry.
 */
#include "drawing/Region.h"

#include <algorithm>
#include <unordered_set>

namespace {

// The set is allocated once and not destroyed, so regions can still be disposed by static
// destructors at exit.
std::unordered_set<RgnHandle>& LiveRegions()
{
    static auto* live = new std::unordered_set<RgnHandle>;
    return *live;
}

bool Valid(RgnHandle rgn)
{
    return rgn && LiveRegions().count(rgn) != 0;
}

// When the two do not overlap, the result has crossed or equal edges, so callers must test it with
// IsEmpty before storing it.
Rect Sect(const Rect& a, const Rect& b)
{
    Rect r{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
           std::min(a.right, b.right)};
    return r;
}

bool IsEmpty(const Rect& r)
{
    return r.bottom <= r.top || r.right <= r.left;
}

// Each cut is applied to what the earlier cuts left over. Pieces of disjoint rectangles stay
// disjoint, so the result can be stored in a region as it is.
std::vector<Rect> Difference(const std::vector<Rect>& a, const std::vector<Rect>& b)
{
    std::vector<Rect> pieces = a;
    for (const Rect& cut : b) {
        std::vector<Rect> next;
        for (const Rect& piece : pieces)
            for (const Rect& rest : SubtractRect(piece, cut))
                next.push_back(rest);
        pieces.swap(next);
    }
    return pieces;
}

}  // namespace

std::vector<Rect> SubtractRect(const Rect& a, const Rect& b)
{
    // Only the overlap is cut away. In top, left, bottom, right order, a = {0,0,10,10} and b =
    // {2,3,5,6} leave {0,0,2,10} above, {5,0,10,10} below, {2,0,5,3} left and {2,6,5,10} right: 91
    // of 100 units, none counted twice.
    Rect s = Sect(a, b);
    if (IsEmpty(s))
        return {a};
    std::vector<Rect> out;
    auto add = [&](Rect r) {
        if (!IsEmpty(r))
            out.push_back(r);
    };
    add({a.top, a.left, s.top, a.right});
    add({s.bottom, a.left, a.bottom, a.right});
    // The side strips span only the height of the overlap, since the strips above and below
    // already take the full width.
    add({s.top, a.left, s.bottom, s.left});
    add({s.top, s.right, s.bottom, a.right});
    return out;
}

RgnHandle NewRgn()
{
    auto* rgn = new OpaqueRgnHandle;
    LiveRegions().insert(rgn);
    return rgn;
}

void DisposeRgn(RgnHandle rgn)
{
    // The registry entry decides whether to delete, so disposing the same handle twice in a row
    // frees it once.
    if (LiveRegions().erase(rgn))
        delete rgn;
}

Boolean IsValidRgnHandle(RgnHandle rgn)
{
    return Valid(rgn);
}

void CopyRgn(RgnHandle srcRgn, RgnHandle dstRgn)
{
    if (Valid(srcRgn) && Valid(dstRgn))
        dstRgn->rects = srcRgn->rects;
}

void SetEmptyRgn(RgnHandle rgn)
{
    if (Valid(rgn))
        rgn->rects.clear();
}

void RectRgn(RgnHandle rgn, const Rect* r)
{
    if (!Valid(rgn) || !r)
        return;
    rgn->rects.clear();
    if (!IsEmpty(*r))
        rgn->rects.push_back(*r);
}

void SetRectRgn(RgnHandle rgn, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom)
{
    // Rect is filled as top, left, bottom, right, which differs from the parameter order.
    Rect r{top, left, bottom, right};
    RectRgn(rgn, &r);
}

void OffsetRgn(RgnHandle rgn, SInt16 dh, SInt16 dv)
{
    if (!Valid(rgn))
        return;
    for (Rect& r : rgn->rects)
        OffsetRect(&r, dh, dv);
}

void SectRgn(RgnHandle srcRgnA, RgnHandle srcRgnB, RgnHandle dstRgn)
{
    if (!Valid(srcRgnA) || !Valid(srcRgnB) || !Valid(dstRgn))
        return;
    std::vector<Rect> out;
    for (const Rect& a : srcRgnA->rects)
        for (const Rect& b : srcRgnB->rects) {
            Rect s = Sect(a, b);
            if (!IsEmpty(s))
                out.push_back(s);
        }
    // The result is swapped in after both sources have been read, so dstRgn may be the same region
    // as either source.
    dstRgn->rects.swap(out);
}

void UnionRgn(RgnHandle srcRgnA, RgnHandle srcRgnB, RgnHandle dstRgn)
{
    if (!Valid(srcRgnA) || !Valid(srcRgnB) || !Valid(dstRgn))
        return;
    std::vector<Rect> out = srcRgnA->rects;
    // Only the part of B outside A is added. For a 10 by 10 A and the same square moved 5 to the
    // right, a 10 by 5 strip is added and the area is 150, not 200.
    for (const Rect& piece : Difference(srcRgnB->rects, srcRgnA->rects))
        out.push_back(piece);
    dstRgn->rects.swap(out);
}

void DiffRgn(RgnHandle srcRgnA, RgnHandle srcRgnB, RgnHandle dstRgn)
{
    if (!Valid(srcRgnA) || !Valid(srcRgnB) || !Valid(dstRgn))
        return;
    std::vector<Rect> out = Difference(srcRgnA->rects, srcRgnB->rects);
    dstRgn->rects.swap(out);
}

Boolean EmptyRgn(RgnHandle rgn)
{
    return !Valid(rgn) || rgn->rects.empty();
}

long GetRegionArea(RgnHandle rgn)
{
    long area = 0;
    if (Valid(rgn))
        for (const Rect& r : rgn->rects)
            area += long(r.bottom - r.top) * long(r.right - r.left);
    return area;
}

Boolean EqualRgn(RgnHandle rgnA, RgnHandle rgnB)
{
    if (!Valid(rgnA) || !Valid(rgnB))
        return false;
    // The same shape can be cut into different rectangles, so the lists are not compared directly.
    // Both directions are needed, because one alone would accept a region that merely lies inside
    // the other.
    return Difference(rgnA->rects, rgnB->rects).empty() && Difference(rgnB->rects, rgnA->rects).empty();
}

Boolean PtInRgn(Point pt, RgnHandle rgn)
{
    if (!Valid(rgn))
        return false;
    return std::any_of(rgn->rects.begin(), rgn->rects.end(), [&](const Rect& r) { return PtInRect(pt, &r); });
}

Boolean RectInRgn(const Rect* r, RgnHandle rgn)
{
    if (!Valid(rgn) || !r)
        return false;
    // The overlap must have some area; rectangles that just share an edge do not count.
    return std::any_of(rgn->rects.begin(), rgn->rects.end(),
                       [&](const Rect& piece) { return !IsEmpty(Sect(piece, *r)); });
}

Rect* GetRegionBounds(RgnHandle rgn, Rect* bounds)
{
    if (!bounds)
        return bounds;
    *bounds = Rect{0, 0, 0, 0};
    if (!Valid(rgn) || rgn->rects.empty())
        return bounds;
    *bounds = rgn->rects.front();
    // The union starts from the first rectangle, because starting from the zero rectangle would
    // pull the point (0, 0) into the bounds.
    for (const Rect& r : rgn->rects)
        UnionRect(bounds, &r, bounds);
    return bounds;
}

void SetRect(Rect* r, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom)
{
    if (r)
        *r = Rect{top, left, bottom, right};
}

void OffsetRect(Rect* r, SInt16 dh, SInt16 dv)
{
    if (!r)
        return;
    r->left += dh;
    r->right += dh;
    r->top += dv;
    r->bottom += dv;
}

void InsetRect(Rect* r, SInt16 dh, SInt16 dv)
{
    if (!r)
        return;
    r->left += dh;
    r->right -= dh;
    r->top += dv;
    r->bottom -= dv;
    // An inset past the middle collapses to the zero rectangle: a width of 0 to 10 inset by 6
    // gives left 6 and right 4. Negative insets grow the rectangle.
    if (IsEmpty(*r))
        *r = Rect{0, 0, 0, 0};
}

Boolean SectRect(const Rect* a, const Rect* b, Rect* dst)
{
    // The overlap is worked out in a local first, so dst may be a or b; a null dst just asks
    // whether they overlap.
    Rect s = Sect(*a, *b);
    if (IsEmpty(s))
        s = Rect{0, 0, 0, 0};
    if (dst)
        *dst = s;
    return !IsEmpty(s);
}

void UnionRect(const Rect* a, const Rect* b, Rect* dst)
{
    if (!dst)
        return;
    Rect u{std::min(a->top, b->top), std::min(a->left, b->left), std::max(a->bottom, b->bottom),
           std::max(a->right, b->right)};
    *dst = u;
}

Boolean EmptyRect(const Rect* r)
{
    return !r || IsEmpty(*r);
}

Boolean EqualRect(const Rect* a, const Rect* b)
{
    return a->top == b->top && a->left == b->left && a->bottom == b->bottom && a->right == b->right;
}

Boolean PtInRect(Point pt, const Rect* r)
{
    // The right and bottom edges are outside: a rectangle from 0 to 10 holds 0 but not 10, so
    // neighbours do not both claim a point on their shared edge.
    return r && pt.h >= r->left && pt.h < r->right && pt.v >= r->top && pt.v < r->bottom;
}

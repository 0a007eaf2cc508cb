// Regions: sets of pixels made of rectangles, for update areas and clipping.
#pragma once

#include "platform/MacTypes.h"

struct OpaqueRgnHandle;
// The type stays opaque: a region comes from NewRgn, is changed through the calls below and is
// given back with DisposeRgn.
typedef OpaqueRgnHandle* RgnHandle;

RgnHandle NewRgn();
void DisposeRgn(RgnHandle rgn);
// The source comes first. The destination is passed by value, so it must already be a region from
// NewRgn; the call can only replace its contents.
void CopyRgn(RgnHandle srcRgn, RgnHandle dstRgn);
void SetEmptyRgn(RgnHandle rgn);
void RectRgn(RgnHandle rgn, const Rect* r);
// The order is left, top, right, bottom, whereas a Rect's fields run top, left, bottom, right.
void SetRectRgn(RgnHandle rgn, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom);
// The horizontal distance comes first, although a Point lists its vertical coordinate first.
void OffsetRgn(RgnHandle rgn, SInt16 dh, SInt16 dv);
void SectRgn(RgnHandle srcRgnA, RgnHandle srcRgnB, RgnHandle dstRgn);
void UnionRgn(RgnHandle srcRgnA, RgnHandle srcRgnB, RgnHandle dstRgn);
void DiffRgn(RgnHandle srcRgnA, RgnHandle srcRgnB, RgnHandle dstRgn);
Boolean EmptyRgn(RgnHandle rgn);
Boolean EqualRgn(RgnHandle rgnA, RgnHandle rgnB);
Boolean PtInRgn(Point pt, RgnHandle rgn);
Boolean RectInRgn(const Rect* r, RgnHandle rgn);
Rect* GetRegionBounds(RgnHandle rgn, Rect* bounds);
Boolean IsValidRgnHandle(RgnHandle rgn);
// Region area in pixels; for tests and diagnostics.
long GetRegionArea(RgnHandle rgn);

// Rectangle helpers.
void SetRect(Rect* r, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom);
void OffsetRect(Rect* r, SInt16 dh, SInt16 dv);
void InsetRect(Rect* r, SInt16 dh, SInt16 dv);
Boolean SectRect(const Rect* a, const Rect* b, Rect* dst);
void UnionRect(const Rect* a, const Rect* b, Rect* dst);
Boolean EmptyRect(const Rect* r);
Boolean EqualRect(const Rect* a, const Rect* b);
Boolean PtInRect(Point pt, const Rect* r);

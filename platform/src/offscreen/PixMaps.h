// The pixel-map and bit-map records handed out for ports, and the pixel
// memory that any BitMap (ours or one a caller filled in) stands for.
#pragma once

#include "platform/QDOffscreen.h"

struct PortMaps {
    PixMapPtr master = nullptr;  // must stay first: the PixMapHandle points here
    PixMap pixMap{};
    BitMap bitMap{};
    CGrafPtr port = nullptr;
    bool world = false;
    bool locked = false;
};

// The records of a live port, refreshed from its pixels; made on first use.
PortMaps* MapsOfPort(CGrafPtr port);
// The records behind a handle from GetGWorldPixMap or GetPortPixMap, or null.
PortMaps* MapsOfHandle(PixMapHandle pm);
// Drops everything kept beside a port (its maps, an open polygon, a picture
// it records) when the port goes away.
void ForgetPort(CGrafPtr port);

// 32-bit pixel memory with its local bounds, and the port it belongs to if
// any (then drawing into it clips and marks it dirty).
struct PixelView {
    UInt32* base = nullptr;
    long rowWords = 0;
    Rect bounds{};
    CGrafPtr port = nullptr;
    UInt32* At(SInt16 h, SInt16 v) const { return base + (v - bounds.top) * rowWords + (h - bounds.left); }
};
bool ViewOfBits(const BitMap* bits, PixelView* view);
// The same for a pixel map handle: one of ours, or a handle of the caller's
// holding a PixMap over 32-bit pixels. False for anything else.
bool ViewOfPixMap(PixMapHandle pm, PixelView* view);

// Adds r to the area the port shows at its next flush.
void MarkPortDirty(CGrafPtr port, const Rect& r);
// The parts of area inside the port's clip and visible regions (and inside
// mask when given).
void ForEachDrawableRect(CGrafPtr port, const Rect& area, RgnHandle mask, void (*fn)(const Rect&, void*), void* data);

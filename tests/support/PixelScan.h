// Looking at what was drawn into a headless window: the bounding box of
// pixels that differ from a background, and the darkest pixel of an area.
#pragma once

#include <algorithm>

#include "platform/Headless.h"

struct InkBox {
    SInt16 left = 32767, top = 32767, right = -32768, bottom = -32768;  // right and bottom exclusive
    int count = 0;
    bool Empty() const { return count == 0; }
    SInt16 Width() const { return Empty() ? 0 : SInt16(right - left); }
    SInt16 Height() const { return Empty() ? 0 : SInt16(bottom - top); }
};

inline UInt32 Channel(UInt32 pixel, int shift) { return (pixel >> shift) & 0xFF; }

// Pixels of the area (window-local) that are not `background`.
inline InkBox InkIn(WindowRef window, const Rect& area, UInt32 background)
{
    InkBox box;
    for (SInt16 v = area.top; v < area.bottom; ++v)
        for (SInt16 h = area.left; h < area.right; ++h)
            if (headless::PixelAt(window, h, v) != background) {
                box.left = std::min(box.left, h);
                box.top = std::min(box.top, v);
                box.right = std::max<SInt16>(box.right, SInt16(h + 1));
                box.bottom = std::max<SInt16>(box.bottom, SInt16(v + 1));
                ++box.count;
            }
    return box;
}

// The lowest green value in the area: how dark the darkest ink is.
inline UInt32 DarkestGreen(WindowRef window, const Rect& area)
{
    UInt32 darkest = 255;
    for (SInt16 v = area.top; v < area.bottom; ++v)
        for (SInt16 h = area.left; h < area.right; ++h)
            darkest = std::min(darkest, Channel(headless::PixelAt(window, h, v), 8));
    return darkest;
}

inline int CountPixels(WindowRef window, const Rect& area, UInt32 pixel)
{
    int n = 0;
    for (SInt16 v = area.top; v < area.bottom; ++v)
        for (SInt16 h = area.left; h < area.right; ++h)
            n += headless::PixelAt(window, h, v) == pixel;
    return n;
}

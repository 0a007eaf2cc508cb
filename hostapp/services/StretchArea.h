#pragma once

#include "Offscreen.h"

namespace epihost {

// Scales the source rectangle (sx, sy, sw, sh) onto the destination rectangle
// (dx, dy, dw, dh). Each axis is resampled on its own: an axis that shrinks
// averages the source pixels under each destination pixel by their coverage,
// one that grows interpolates linearly between pixel centres, and one that
// keeps its size copies. Source samples are taken from the part of the source
// rectangle inside the image, repeating its edge; destination pixels outside
// the image are skipped. Channels are straight and resampled independently;
// depths may differ (16 to 8 bits by the high byte, 8 to 16 by 257).
void StretchArea(Offscreen& dst, int dx, int dy, int dw, int dh, const Offscreen& src, int sx, int sy, int sw, int sh);

}  // namespace epihost

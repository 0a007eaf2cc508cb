#pragma once

#include "Offscreen.h"

namespace epihost {

// Copies a w x h rectangle from src at (sx, sy) to dst at (dx, dy), clipped to
// both images. Overlapping areas of one image copy as if through a buffer.
// Images of different depth or channel order are converted pixel by pixel.
void CopyArea(Offscreen& dst, int dx, int dy, int w, int h, const Offscreen& src, int sx, int sy);

}  // namespace epihost

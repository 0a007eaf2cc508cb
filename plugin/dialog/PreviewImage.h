// Whole-image operations of the preview: keep a scaled copy of the host's
// image, restore the work image from it, and flatten a render onto white.
#pragma once

#include "epi/EPI.h"

class PIOffscreen;

// Lays the rectangle's pixels over white and makes them opaque. The
// rectangle's left and top must lie inside the image; its right and bottom
// are clipped to it. 32- and 64-bit images only; others are left alone.
void SetWhiteMat(PIOffscreen& image, tagRECT const& rect);

// Scales the whole source into the whole destination: by the host when it
// can, else nearest neighbour through the pixel cursor.
void StretchCopy(PIOffscreen& dst, PIOffscreen& src);

// Copies the source into the destination row by row when both have the same
// size and depth; otherwise does nothing.
void CopyAllOffscreen(PIOffscreen& dst, PIOffscreen& src);

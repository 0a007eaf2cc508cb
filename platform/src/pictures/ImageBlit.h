// Drawing 32-bit pixels scaled into a rectangle of a port: clipped to the
// port's clip and visible regions, marked for the next flush, and recorded
// instead while a picture records on the port.
#pragma once

#include "pictures/Recording.h"

// rowWords is the source's stride in pixels. Destination pixel x takes source
// column (x - dst.left) * width / dstWidth, as CopyBits scales.
void DrawPixels(CGrafPtr port, const Rect& dst, SInt16 width, SInt16 height, const UInt32* pixels, long rowWords,
                PixelBlend blend);
// `over` laid on `under` by over's alpha; the result's alpha is the union's.
UInt32 BlendOver(UInt32 over, UInt32 under);

// DrawToPort: a rectangle of a host image drawn into a platform port (an
// offscreen world or a window's port), scaled to the destination rectangle.
#pragma once

#include <string>

#include "Offscreen.h"
#include "epi/EPI.h"

namespace epihost {

// Source pixels outside the image and destination pixels outside the port's
// bounds or clip region are left alone; each destination pixel takes the
// source pixel under it (nearest, by truncation). 16-bit channels narrow to
// their high byte, an image without alpha is opaque. Returns the problem,
// empty when the call was sound.
std::string DrawOffscreenToPort(void* port, SInt32 dx, SInt32 dy, SInt32 dw, SInt32 dh, const Offscreen& src,
                                SInt32 sx, SInt32 sy, SInt32 sw, SInt32 sh);

}  // namespace epihost

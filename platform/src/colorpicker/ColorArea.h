// The colour plane of the picker: hue runs left to right; from the top edge
// down to the middle white turns into the full hue, and from the middle down
// to the bottom edge the full hue darkens to black. Every tint and shade of
// every hue lies on it; the greyed tones are typed into the fields.
#pragma once

#include "platform/MacTypes.h"

namespace colorpicker {

struct Bytes {
    UInt8 red, green, blue;
};

// The colour at pixel (h, v) of a plane width by height pixels; points
// outside are taken at the nearest edge.
Bytes AreaColor(SInt32 h, SInt32 v, SInt32 width, SInt32 height);

}  // namespace colorpicker

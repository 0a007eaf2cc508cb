// Runs of UTF-16 text measured and drawn into a port: integer advances, so
// what is measured is exactly where the next run starts.
#pragma once

#include <string>
#include <vector>

#include "drawing/Port.h"
#include "text/Font.h"

namespace text {

typedef std::u16string Units;

Units UnitsOf(CFStringRef string);
Units UnitsOfMacRoman(const UInt8* bytes, size_t count);

SInt32 MeasureRun(const TextStyle& style, const UniChar* chars, size_t count);
// The x offset of every boundary between units, count + 1 of them; the
// inside of a surrogate pair gets the offset before the pair.
std::vector<SInt32> CaretOffsets(const TextStyle& style, const UniChar* chars, size_t count);
// The boundary nearest to x (relative to the run's start).
size_t BoundaryAt(const std::vector<SInt32>& offsets, SInt32 x);

// Draws with the baseline's left end at (h, v) in the colour, anti-aliased
// over the pixels, within the port's clip and visible regions. Underline is
// drawn for that face bit. Returns the advance.
SInt32 DrawRun(CGrafPtr port, const TextStyle& style, const UniChar* chars, size_t count, SInt32 h, SInt32 v,
               const RGBColor& color);

// Fills a rectangle of the port with a colour, clipped like DrawRun.
void FillPortRect(CGrafPtr port, const Rect& area, const RGBColor& color);

}  // namespace text

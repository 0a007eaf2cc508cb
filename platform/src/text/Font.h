// DejaVu Sans through FreeType: the faces of the one family the platform
// draws text with, their line metrics and the anti-aliased glyphs, cached
// per face, pixel size and character.
#pragma once

#include <string>
#include <vector>

#include "platform/Text.h"

namespace text {

// What text is drawn with: a style of the family at a pixel size.
struct TextStyle {
    SInt16 size = kDefaultTextSize;
    Style face = normal;
};

struct LineMetrics {
    SInt16 ascent = 0;
    SInt16 descent = 0;
    SInt16 leading = 0;
    SInt16 widMax = 0;
    SInt16 underlinePosition = 1;  // below the baseline
    SInt16 underlineThickness = 1;
};

struct Glyph {
    SInt16 advance = 0;  // whole pixels
    SInt16 left = 0;     // bitmap's left edge from the pen
    SInt16 top = 0;      // bitmap's top row above the baseline
    SInt16 width = 0;
    SInt16 rows = 0;
    std::vector<UInt8> coverage;  // rows * width, 0..255
};

// The size a port or control asks for, made usable (0 and less: the default).
TextStyle MakeStyle(SInt16 size, Style face);

// Null when the font cannot be loaded; FontError then says why.
const Glyph* GetGlyph(const TextStyle& style, char32_t ch);
bool GetLineMetrics(const TextStyle& style, LineMetrics* out);
// Empty while the font loads fine.
const std::string& FontError();
// The file a face comes from, found through FN_FONT_DIR when set, else the
// Debian path, else fontconfig; empty when none of them has it.
std::string LocateFontFile(Style face);

}  // namespace text

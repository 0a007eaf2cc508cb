// Text laid out in lines for the theme's text boxes and the controls.
#pragma once

#include <vector>

#include "platform/Appearance.h"
#include "text/TextRaster.h"

namespace text {

// The style a theme font stands for; kThemeCurrentPortFont is the port's.
TextStyle ThemeStyle(ThemeFontID font, CGrafPtr port);

struct Line {
    size_t begin;  // units of the string
    size_t end;
    SInt32 width;
};

// Lines broken at line feeds and returns and, with a width above 0, between
// words so that no line is wider than that unless one word is.
std::vector<Line> BreakLines(const TextStyle& style, const Units& units, SInt32 wrapWidth);
SInt32 LineHeight(const LineMetrics& m);

// Draws the lines into the port, the first one's top at box.top, each
// aligned in the box by the justification, clipped to the box.
void DrawLines(CGrafPtr port, const TextStyle& style, const Units& units, const Rect& box, bool wrap, SInt16 just,
               const RGBColor& color);

}  // namespace text

// Text in a port: the port's font, size, style and transfer mode, drawing at
// the pen and measuring. Every font ID draws DejaVu Sans (the one family the
// platform ships), bold, oblique and condensed faces included; sizes are in
// pixels. Glyphs are anti-aliased in the port's foreground colour over what
// is already there, and the same text gives the same pixels on every run.
// Byte strings are Mac Roman; CFStrings (Appearance.h) carry Unicode.
#pragma once

#include "platform/Drawing.h"

typedef UInt8 Style;
typedef SInt16 StyleParameter;

inline constexpr Style normal = 0;
inline constexpr Style bold = 0x01;
inline constexpr Style italic = 0x02;
inline constexpr Style underline = 0x04;
inline constexpr Style outline = 0x08;
inline constexpr Style shadow = 0x10;
inline constexpr Style condense = 0x20;
inline constexpr Style extend = 0x40;

inline constexpr SInt16 systemFont = 0;
inline constexpr SInt16 applFont = 1;

// Transfer mode of text: srcOr draws the glyphs only, srcCopy first fills
// the text's box with the background colour.
inline constexpr SInt16 srcOr = 1;

// Size of the text of a port whose size is 0.
inline constexpr SInt16 kDefaultTextSize = 12;

struct FontInfo {
    SInt16 ascent;
    SInt16 descent;
    SInt16 widMax;
    SInt16 leading;
};

// On the current port; a new port has font 0, size 0, style normal, srcOr.
void TextFont(SInt16 font);
void TextFace(StyleParameter face);
void TextSize(SInt16 size);
void TextMode(SInt16 mode);

SInt16 GetPortTextFont(CGrafPtr port);
Style GetPortTextFace(CGrafPtr port);
SInt16 GetPortTextSize(CGrafPtr port);
SInt16 GetPortTextMode(CGrafPtr port);

// Line metrics of the current port's font, in whole pixels.
void GetFontInfo(FontInfo* info);

// Draw with the baseline's left end at the pen, then move the pen right by
// the width drawn.
void DrawString(ConstStr255Param s);
void DrawText(const void* textBuf, SInt16 firstByte, SInt16 byteCount);
void DrawChar(SInt16 ch);

// Advance widths in whole pixels, as DrawString moves the pen.
SInt16 StringWidth(ConstStr255Param s);
SInt16 TextWidth(const void* textBuf, SInt16 firstByte, SInt16 byteCount);
SInt16 CharWidth(SInt16 ch);

// The text calls on the current port.
#include <algorithm>

#include "platform/Text.h"
#include "text/TextRaster.h"

namespace {

// Gives null when GetPort leaves no live port, so each caller has to test the result before
// touching a field.
CGrafPtr Current()
{
    GrafPtr port = nullptr;
    GetPort(&port);
    return IsLivePort(port) ? port : nullptr;
}

text::TextStyle StyleOf(CGrafPtr port)
{
    return text::MakeStyle(port->txSize, port->txFace);
}

// Draws at the pen and moves it, filling the text's box first in srcCopy.
void DrawUnits(const text::Units& units)
{
    CGrafPtr port = Current();
    if (!port)
        return;
    const text::TextStyle style = StyleOf(port);
    const SInt32 h = port->pen.pnLoc.h;
    const SInt32 v = port->pen.pnLoc.v;
    if (port->txMode == srcCopy) {
        text::LineMetrics m;
        if (text::GetLineMetrics(style, &m)) {
            const SInt32 width = text::MeasureRun(style, reinterpret_cast<const UniChar*>(units.data()), units.size());
            // The box runs from the ascent above the baseline to the descent below it: pen (h 10,
            // v 50), ascent 12, descent 3 and width 40 give top 38, left 10, bottom 53, right 50.
            // It has to be filled before DrawRun, or it would cover the glyphs.
            const Rect box = {SInt16(v - m.ascent), SInt16(h), SInt16(v + m.descent), SInt16(h + width)};
            text::FillPortRect(port, box, port->back);
        }
    }
    const SInt32 advance =
        text::DrawRun(port, style, reinterpret_cast<const UniChar*>(units.data()), units.size(), h, v, port->fore);
    // The sum is clamped as 32 bits before it is narrowed: 32760 + 100 stops at 32767 instead of
    // wrapping to a negative pen position.
    port->pen.pnLoc.h = SInt16(std::clamp<SInt32>(h + advance, -32767, 32767));
}

SInt16 WidthOf(const text::Units& units)
{
    CGrafPtr port = Current();
    if (!port)
        return 0;
    const SInt32 w = text::MeasureRun(StyleOf(port), reinterpret_cast<const UniChar*>(units.data()), units.size());
    return SInt16(std::min<SInt32>(w, 32767));
}

// A null buffer, a negative start or a count of 0 or less yields empty text, which draws nothing
// and measures 0.
text::Units Bytes(const void* textBuf, SInt16 firstByte, SInt16 byteCount)
{
    if (!textBuf || firstByte < 0 || byteCount <= 0)
        return {};
    return text::UnitsOfMacRoman(static_cast<const UInt8*>(textBuf) + firstByte, size_t(byteCount));
}

// The first byte holds the length, so the characters start at s + 1.
text::Units Pascal(ConstStr255Param s)
{
    return s ? text::UnitsOfMacRoman(s + 1, s[0]) : text::Units();
}

// Only the low byte counts: 0x0141 is taken as 0x41.
text::Units OneChar(SInt16 ch)
{
    const UInt8 byte = UInt8(ch);
    return text::UnitsOfMacRoman(&byte, 1);
}

}  // namespace

void TextFont(SInt16 font)
{
    if (CGrafPtr port = Current())
        port->txFont = font;
}

void TextFace(StyleParameter face)
{
    if (CGrafPtr port = Current())
        port->txFace = UInt8(face);
}

// Stored as given, so GetPortTextSize returns even 0 or a negative size; MakeStyle replaces those
// with the default when text is measured or drawn.
void TextSize(SInt16 size)
{
    if (CGrafPtr port = Current())
        port->txSize = size;
}

void TextMode(SInt16 mode)
{
    if (CGrafPtr port = Current())
        port->txMode = mode;
}

SInt16 GetPortTextFont(CGrafPtr port)
{
    return IsLivePort(port) ? port->txFont : 0;
}

Style GetPortTextFace(CGrafPtr port)
{
    return IsLivePort(port) ? Style(port->txFace) : normal;
}

SInt16 GetPortTextSize(CGrafPtr port)
{
    return IsLivePort(port) ? port->txSize : 0;
}

SInt16 GetPortTextMode(CGrafPtr port)
{
    return IsLivePort(port) ? port->txMode : srcOr;
}

// The zeros are written first and stay when there is no live port or the metrics cannot be had.
void GetFontInfo(FontInfo* info)
{
    if (!info)
        return;
    *info = FontInfo{0, 0, 0, 0};
    CGrafPtr port = Current();
    text::LineMetrics m;
    if (port && text::GetLineMetrics(StyleOf(port), &m))
        *info = FontInfo{m.ascent, m.descent, m.widMax, m.leading};
}

void DrawString(ConstStr255Param s)
{
    DrawUnits(Pascal(s));
}

void DrawText(const void* textBuf, SInt16 firstByte, SInt16 byteCount)
{
    DrawUnits(Bytes(textBuf, firstByte, byteCount));
}

void DrawChar(SInt16 ch)
{
    DrawUnits(OneChar(ch));
}

SInt16 StringWidth(ConstStr255Param s)
{
    return WidthOf(Pascal(s));
}

SInt16 TextWidth(const void* textBuf, SInt16 firstByte, SInt16 byteCount)
{
    return WidthOf(Bytes(textBuf, firstByte, byteCount));
}

SInt16 CharWidth(SInt16 ch)
{
    return WidthOf(OneChar(ch));
}

// Theme text colours, text boxes and the focus ring.
#include <algorithm>

#include "drawing/Region.h"
#include "platform/CFString.h"
#include "text/ThemeText.h"

namespace text {

namespace {

// Gives null for a port that is no longer live, so callers need only test for null.
CGrafPtr Current()
{
    GrafPtr port = nullptr;
    GetPort(&port);
    return IsLivePort(port) ? port : nullptr;
}

bool IsBreak(UniChar u)
{
    return u == '\n' || u == '\r';
}

}  // namespace

TextStyle ThemeStyle(ThemeFontID font, CGrafPtr port)
{
    switch (font) {
    case kThemeSmallSystemFont:
    case kThemeLabelFont:
        return MakeStyle(10, normal);
    case kThemeSmallEmphasizedSystemFont:
        return MakeStyle(10, bold);
    case kThemeEmphasizedSystemFont:
        return MakeStyle(12, bold);
    case kThemeCurrentPortFont:
        if (port)
            return MakeStyle(port->txSize, port->txFace);
        // Size 0 makes MakeStyle choose the default text size.
        return MakeStyle(0, normal);
    default:
        return MakeStyle(12, normal);
    }
}

SInt32 LineHeight(const LineMetrics& m)
{
    return m.ascent + m.descent + m.leading;
}

// Splits text into half-open ranges [begin, end) with their measured widths. Line breaks belong to
// no line: "ab\ncd" gives [0,2) and [3,5). Empty text still gives one empty line. A wrapWidth of 0
// or less turns wrapping off.
std::vector<Line> BreakLines(const TextStyle& style, const Units& units, SInt32 wrapWidth)
{
    std::vector<Line> lines;
    const UniChar* chars = reinterpret_cast<const UniChar*>(units.data());
    size_t start = 0;
    while (start <= units.size()) {
        size_t stop = start;
        while (stop < units.size() && !IsBreak(units[stop]))
            ++stop;
        // Wrap the paragraph [start, stop) at spaces.
        size_t begin = start;
        while (true) {
            size_t end = stop;
            if (wrapWidth > 0 && MeasureRun(style, chars + begin, stop - begin) > wrapWidth) {
                size_t fit = begin;
                // Keeps the last space whose preceding text still fits. If "aa bb cc" has room for
                // "aa bb", fit ends at 5 and the next line starts at 6.
                for (size_t i = begin; i < stop; ++i)
                    if (units[i] == ' ' && MeasureRun(style, chars + begin, i - begin) <= wrapWidth)
                        fit = i;
                if (fit > begin)
                    end = fit;
                else {  // the first word alone is too wide: it takes the line
                    end = begin;
                    while (end < stop && units[end] != ' ')
                        ++end;
                }
            }
            lines.push_back({begin, end, MeasureRun(style, chars + begin, end - begin)});
            begin = end;
            // The spaces at a wrap are dropped, so the next line starts with a word. This step
            // also moves the loop on when the line just added was empty.
            while (begin < stop && units[begin] == ' ' && end != stop)
                ++begin;
            if (begin >= stop)
                break;
        }
        if (stop >= units.size())
            break;
        // A carriage return followed by a line feed counts as one break, not two.
        start = stop + ((units[stop] == '\r' && stop + 1 < units.size() && units[stop + 1] == '\n') ? 2 : 1);
        // Text that ends in a break gets an empty last line: "a\n" gives [0,1) and [2,2).
        if (start == units.size()) {
            lines.push_back({start, start, 0});
            break;
        }
    }
    return lines;
}

// Draws each line from BreakLines with the port's clip narrowed to the box. Lines beyond the
// bottom are still passed to DrawRun and are cut off by the clip.
void DrawLines(CGrafPtr port, const TextStyle& style, const Units& units, const Rect& box, bool wrap, SInt16 just,
               const RGBColor& color)
{
    LineMetrics m;
    if (!port || !GetLineMetrics(style, &m))
        return;
    // A copy is needed because the port's own region is changed in place below. The metrics test
    // comes earlier, so its return leaves the clip untouched.
    RgnHandle saved = NewRgn();
    CopyRgn(port->clip, saved);
    RgnHandle boxRgn = NewRgn();
    RectRgn(boxRgn, &box);
    SectRgn(port->clip, boxRgn, port->clip);
    const SInt32 boxWidth = box.right - box.left;
    // Text is placed by its baseline: a box top of 10 and an ascent of 12 put the first line at
    // 22.
    SInt32 baseline = box.top + m.ascent;
    for (const Line& line : BreakLines(style, units, wrap ? boxWidth : 0)) {
        SInt32 h = box.left;
        // In a box 100 wide, a line of 60 starts 20 in. A line of 120 starts at -10 and is cut on
        // both sides. Other values of just than centre and flush right start at the left edge.
        if (just == teCenter)
            h += (boxWidth - line.width) / 2;
        else if (just == teFlushRight)
            h += boxWidth - line.width;
        DrawRun(port, style, reinterpret_cast<const UniChar*>(units.data()) + line.begin, line.end - line.begin, h,
                baseline, color);
        baseline += LineHeight(m);
    }
    CopyRgn(saved, port->clip);
    DisposeRgn(saved);
    DisposeRgn(boxRgn);
}

}  // namespace text

// Looks the colour up in a fixed table that ignores depth and device kind. For a colour not
// listed, outColor is left unset.
OSStatus GetThemeTextColor(ThemeTextColor inColor, SInt16, Boolean, RGBColor* outColor)
{
    if (!outColor)
        return paramErr;
    constexpr RGBColor kInk = {0x0000, 0x0000, 0x0000};
    constexpr RGBColor kGreyInk = {0x8080, 0x8080, 0x8080};
    constexpr RGBColor kOnDark = {0xFFFF, 0xFFFF, 0xFFFF};
    switch (inColor) {
    case kThemeTextColorDialogActive:
    case kThemeTextColorPushButtonActive:
    case kThemeTextColorBevelButtonActive:
    case kThemeTextColorBevelButtonPressed:
    case kThemeTextColorPopupButtonActive:
        *outColor = kInk;
        return noErr;
    case kThemeTextColorDialogInactive:
    case kThemeTextColorPushButtonInactive:
    case kThemeTextColorBevelButtonInactive:
    case kThemeTextColorPopupButtonInactive:
        *outColor = kGreyInk;
        return noErr;
    case kThemeTextColorPushButtonPressed:
    case kThemeTextColorPopupButtonPressed:
        *outColor = kOnDark;
        return noErr;
    default:
        return themeInvalidColorErr;
    }
}

OSStatus SetThemeTextColor(ThemeTextColor inColor, SInt16 inDepth, Boolean inColorDev)
{
    RGBColor color;
    const OSStatus status = GetThemeTextColor(inColor, inDepth, inColorDev, &color);
    // The port's colour changes only on success, since color has no value otherwise.
    if (status == noErr)
        RGBForeColor(&color);
    return status;
}

OSStatus DrawThemeTextBox(CFStringRef inString, ThemeFontID inFontID, ThemeDrawState, Boolean inWrapToWidth,
                          const Rect* inBoundingBox, SInt16 inJust, void* inContext)
{
    // A non-null context is refused, because the text goes to the current port, in that port's
    // fore colour.
    if (!inString || !inBoundingBox || inContext)
        return paramErr;
    CGrafPtr port = text::Current();
    if (!port)
        return paramErr;
    text::DrawLines(port, text::ThemeStyle(inFontID, port), text::UnitsOf(inString), *inBoundingBox, inWrapToWidth,
                    inJust, port->fore);
    return noErr;
}

// On entry ioBounds->h is the width to wrap at, if wrapping is asked for; on return it is the
// widest line, and v is the height. Breaking lines with the same function as DrawThemeTextBox
// keeps measuring and drawing in step.
OSStatus GetThemeTextDimensions(CFStringRef inString, ThemeFontID inFontID, ThemeDrawState, Boolean inWrapToWidth,
                                Point* ioBounds, SInt16* outBaseline)
{
    if (!inString || !ioBounds)
        return paramErr;
    const text::TextStyle style = text::ThemeStyle(inFontID, text::Current());
    text::LineMetrics m;
    if (!text::GetLineMetrics(style, &m))
        return paramErr;
    const auto lines = text::BreakLines(style, text::UnitsOf(inString), inWrapToWidth ? ioBounds->h : 0);
    SInt32 width = 0;
    for (const auto& line : lines)
        width = std::max(width, line.width);
    // Leading counts only between lines: three lines of height 14 with a leading of 2 measure 3 *
    // 14 - 2 = 40.
    const SInt32 height = SInt32(lines.size()) * text::LineHeight(m) - m.leading;
    // Capped so that very large text does not wrap round in the 16-bit Point.
    ioBounds->h = SInt16(std::min<SInt32>(width, 32767));
    ioBounds->v = SInt16(std::min<SInt32>(height, 32767));
    if (outBaseline)
        *outBaseline = m.ascent;
    return noErr;
}

// Paints a ring two pixels wide just outside the rectangle, or covers it with the port's
// background colour when focus is gone. For {10,10,20,30} the outer edge is {8,8,22,32}. The top
// and bottom strips include the corners and the side strips lie between them, so none overlap.
OSStatus DrawThemeFocusRect(const Rect* inRect, Boolean inHasFocus)
{
    if (!inRect)
        return paramErr;
    CGrafPtr port = text::Current();
    if (!port)
        return paramErr;
    constexpr RGBColor kFocusColor = {0x3030, 0x7878, 0xD8D8};
    const RGBColor color = inHasFocus ? kFocusColor : port->back;
    const Rect& r = *inRect;
    const SInt16 t = SInt16(r.top - 2), l = SInt16(r.left - 2), b = SInt16(r.bottom + 2), rt = SInt16(r.right + 2);
    text::FillPortRect(port, Rect{t, l, r.top, rt}, color);
    text::FillPortRect(port, Rect{r.bottom, l, b, rt}, color);
    text::FillPortRect(port, Rect{r.top, l, r.bottom, r.left}, color);
    text::FillPortRect(port, Rect{r.top, r.right, r.bottom, rt}, color);
    return noErr;
}

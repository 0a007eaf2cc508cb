/*
 * Turns strings into UTF-16 units, measures them and paints them as blended glyphs into a port's
 * 32-bit pixels. Measuring, caret offsets and drawing walk a run the same way, through CharAt and
 * GetGlyph, and add up the same whole-pixel advances, so their positions agree. Painting goes
 * through ForEachPixel, which limits it to the clip and visible regions and grows the port's dirty
 * rectangle. While a picture is being recorded, glyphs go to the recording instead of the pixels,
 * and fills do so when the recording accepts them.
 */
#include "text/TextRaster.h"

#include <algorithm>

#include "drawing/Region.h"
#include "pictures/Recording.h"
#include "platform/CFString.h"

namespace text {

namespace {

bool IsHighSurrogate(UniChar u) { return u >= 0xD800 && u < 0xDC00; }
bool IsLowSurrogate(UniChar u) { return u >= 0xDC00 && u < 0xE000; }

// The character starting at i and the units it takes.
char32_t CharAt(const UniChar* chars, size_t count, size_t i, size_t* used)
{
    // A high surrogate is joined only with a low one right after it inside the run. An unpaired
    // one is returned as its own value with one unit used, so the callers' loops still move on.
    if (IsHighSurrogate(chars[i]) && i + 1 < count && IsLowSurrogate(chars[i + 1])) {
        *used = 2;
        // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        return 0x10000 + ((char32_t(chars[i]) - 0xD800) << 10) + (char32_t(chars[i + 1]) - 0xDC00);
    }
    *used = 1;
    return chars[i];
}

// An empty dirty rectangle is replaced rather than merged, so its old coordinates cannot stretch
// the result.
void NoteDirty(CGrafPtr port, const Rect& r)
{
    if (EmptyRect(&port->dirty))
        port->dirty = r;
    else
        UnionRect(&port->dirty, &r, &port->dirty);
}

UInt32 Blend(UInt32 dst, UInt32 fg, UInt32 coverage)
{
    UInt32 out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int d = int((dst >> shift) & 0xFF);
        const int f = int((fg >> shift) & 0xFF);
        // Division truncates toward zero, so 127 is added in the direction of the change to round
        // to the nearest value. From 100 to 200 at coverage 129: (12900 + 127) / 255 = 51, giving
        // 151; from 200 to 100 it gives 149.
        const int v = d + ((f - d) * int(coverage) + (f >= d ? 127 : -127)) / 255;
        out |= UInt32(v) << shift;
    }
    return out;
}

// Calls op(x, y) for every pixel of area that may be drawn.
template <class Op>
void ForEachPixel(CGrafPtr port, const Rect& area, Op op)
{
    // Each clip rectangle is cut with each visible one. Rectangles within one region must not
    // overlap, or Blend would run twice on a pixel, and the visible region must stay inside the
    // port because the pixel index is not checked.
    for (const Rect& c : port->clip->rects)
        for (const Rect& v : port->vis->rects) {
            Rect r;
            if (!SectRect(&area, &c, &r) || !SectRect(&r, &v, &r))
                continue;
            for (SInt16 y = r.top; y < r.bottom; ++y)
                for (SInt16 x = r.left; x < r.right; ++x)
                    op(x, y, port->pixels[size_t(y) * size_t(port->width) + size_t(x)]);
            NoteDirty(port, r);
        }
}

Rect ClampedRect(SInt32 top, SInt32 left, SInt32 bottom, SInt32 right)
{
    // Clamping comes before the narrowing to 16 bits, so a far-off edge stays on its own side
    // instead of wrapping round.
    auto c = [](SInt32 v) { return SInt16(std::clamp<SInt32>(v, -32767, 32767)); };
    return Rect{c(top), c(left), c(bottom), c(right)};
}

}  // namespace

Units UnitsOf(CFStringRef string)
{
    Units units;
    if (!string)
        return units;
    units.resize(size_t(CFStringGetLength(string)));
    if (!units.empty())
        CFStringGetCharacters(string, CFRangeMake(0, CFIndex(units.size())),
                              reinterpret_cast<UniChar*>(units.data()));
    return units;
}

Units UnitsOfMacRoman(const UInt8* bytes, size_t count)
{
    Units units;
    if (!bytes || !count)
        return units;
    CFStringRef string = CFStringCreateWithBytes(nullptr, bytes, CFIndex(count), kCFStringEncodingMacRoman, false);
    units = UnitsOf(string);
    // The string was created here, so it is released here, after its units have been copied out.
    if (string)
        CFRelease(string);
    return units;
}

// A character without a glyph adds no width; DrawRun skips it likewise, which keeps both results
// equal.
SInt32 MeasureRun(const TextStyle& style, const UniChar* chars, size_t count)
{
    SInt32 width = 0;
    for (size_t i = 0, used = 1; i < count; i += used)
        if (const Glyph* g = GetGlyph(style, CharAt(chars, count, i, &used)))
            width += g->advance;
    return width;
}

// With advances 5, 10 and 5 for a letter, a surrogate pair and a letter, the four units give
// offsets 0, 5, 5, 15, 20.
std::vector<SInt32> CaretOffsets(const TextStyle& style, const UniChar* chars, size_t count)
{
    std::vector<SInt32> offsets(count + 1, 0);
    SInt32 x = 0;
    for (size_t i = 0, used = 1; i < count; i += used) {
        offsets[i] = x;
        const char32_t ch = CharAt(chars, count, i, &used);
        if (used == 2)
            offsets[i + 1] = x;
        if (const Glyph* g = GetGlyph(style, ch))
            x += g->advance;
    }
    offsets[count] = x;
    return offsets;
}

size_t BoundaryAt(const std::vector<SInt32>& offsets, SInt32 x)
{
    size_t best = 0;
    // The strict comparison keeps the earlier boundary on a tie: offsets 0 and 10 with x = 5 give
    // 0. It also means the inside of a surrogate pair, whose offset equals the one before it, is
    // not chosen.
    for (size_t i = 1; i < offsets.size(); ++i)
        if (std::abs(offsets[i] - x) < std::abs(offsets[best] - x))
            best = i;
    return best;
}

// With a null port nothing is painted, but the advance is still added up and returned.
SInt32 DrawRun(CGrafPtr port, const TextStyle& style, const UniChar* chars, size_t count, SInt32 h, SInt32 v,
               const RGBColor& color)
{
    const UInt32 fg = PackColor(color);
    SInt32 x = h;
    for (size_t i = 0, used = 1; i < count; i += used) {
        const Glyph* g = GetGlyph(style, CharAt(chars, count, i, &used));
        if (!g)
            continue;
        if (port && g->width > 0 && g->rows > 0) {
            const SInt32 left = x + g->left;
            const SInt32 top = v - g->top;
            const Rect box = ClampedRect(top, left, top + g->rows, left + g->width);
            if (PictureRecording(port)) {
                // A picture keeps the glyph as an image whose alpha is its coverage.
                std::vector<UInt32> image(g->coverage.size());
                for (size_t i = 0; i < image.size(); ++i)
                    image[i] = (UInt32(g->coverage[i]) << 24) | (fg & 0x00FFFFFFu);
                PictureRecordImage(port, box, g->width, g->rows, image.data(), g->width, PixelBlend::Over);
                x += g->advance;
                continue;
            }
            ForEachPixel(port, box, [&](SInt16 px, SInt16 py, UInt32& pixel) {
                // The index uses the unclamped left and top, so the right coverage value is found
                // even when the box was clamped or clipped.
                const UInt8 a = g->coverage[size_t(py - top) * size_t(g->width) + size_t(px - left)];
                if (a)
                    pixel = a == 255 ? fg : Blend(pixel, fg, a);
            });
        }
        x += g->advance;
    }
    // The underline is one bar under the whole run, drawn after the glyphs. With the baseline at
    // 50, position 1 and thickness 1 it fills row 51 only.
    if (port && (style.face & underline) && x > h) {
        LineMetrics m;
        if (GetLineMetrics(style, &m))
            FillPortRect(port, ClampedRect(v + m.underlinePosition, h, v + m.underlinePosition + m.underlineThickness, x),
                         color);
    }
    return x - h;
}

void FillPortRect(CGrafPtr port, const Rect& area, const RGBColor& color)
{
    if (!port)
        return;
    const UInt32 pixel = PackColor(color);
    // The pixels stay untouched when the recording takes the fill; otherwise it is painted as
    // usual.
    if (PictureRecording(port) && PictureRecordFill(port, area, pixel))
        return;
    ForEachPixel(port, area, [pixel](SInt16, SInt16, UInt32& p) { p = pixel; });
}

}  // namespace text

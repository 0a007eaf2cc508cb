/*
 * Reads, rebuilds and renders icon family data, a run of records that each start with a type and a
 * size. ParseFamily lists the elements and FamilyWith writes such a list back with one element
 * set. RenderElement turns an element into pixels, which PlotPixels then transforms and blends
 * into the current port. The listed elements point into the parsed bytes, so those bytes must stay
 * in place while the list is in use.
 */
#include "icons/IconFamily.h"

#include <cstring>

#include "pictures/ImageBlit.h"
#include "pictures/PngCodec.h"
#include "platform/Pictures.h"
#include "platform/QDOffscreen.h"

namespace {

constexpr size_t kRecordHeader = 8;  // type and size, of the family and of each element

// Words are stored least significant byte first: the bytes 1C 00 00 00 read as 28.
UInt32 Word(const UInt8* p)
{
    return UInt32(p[0]) | UInt32(p[1]) << 8 | UInt32(p[2]) << 16 | UInt32(p[3]) << 24;
}

void PutWord(std::vector<UInt8>& out, UInt32 v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(UInt8(v >> (8 * i)));
}

CGrafPtr CurrentPort()
{
    GrafPtr port = nullptr;
    GetPort(&port);
    return port;
}

}  // namespace

// The family's own size may be smaller than the buffer, and the bytes after it are ignored, but it
// may not be larger. When a later record is malformed the list can already hold the earlier ones,
// so it counts only if the result is true.
bool ParseFamily(const UInt8* bytes, size_t size, std::vector<FamilyElement>* elements)
{
    elements->clear();
    if (!bytes || size < kRecordHeader || Word(bytes) != kIconFamilyType)
        return false;
    const size_t total = Word(bytes + 4);
    if (total < kRecordHeader || total > size)
        return false;
    // A record's size includes its header. In a family of 28 bytes, a record of size 20 at offset
    // 8 holds 12 bytes of data and ends the walk at 28. The minimum of 8 guarantees progress, and
    // comparing with what is left keeps the offset from passing the total.
    for (size_t at = kRecordHeader; at < total;) {
        if (total - at < kRecordHeader)
            return false;
        const size_t elementSize = Word(bytes + at + 4);
        if (elementSize < kRecordHeader || elementSize > total - at)
            return false;
        elements->push_back({Word(bytes + at), bytes + at + kRecordHeader, elementSize - kRecordHeader});
        at += elementSize;
    }
    return true;
}

// The first element of the type is replaced where it stands, further ones of that type are
// dropped, and without a match the new element goes last. The result is a separate buffer, so the
// sources may lie in the block it will later overwrite.
std::vector<UInt8> FamilyWith(const std::vector<FamilyElement>& elements, OSType type, const UInt8* data,
                              size_t size)
{
    std::vector<UInt8> out;
    PutWord(out, kIconFamilyType);
    // Holds the place of the total size, which is known and filled in only after the last element.
    PutWord(out, 0);
    bool replaced = false;
    auto put = [&](OSType t, const UInt8* d, size_t n) {
        PutWord(out, t);
        PutWord(out, UInt32(n + kRecordHeader));
        out.insert(out.end(), d, d + n);
    };
    for (const FamilyElement& e : elements) {
        if (e.type == type) {
            if (!replaced)
                put(type, data, size);
            replaced = true;
        } else {
            put(e.type, e.data, e.size);
        }
    }
    if (!replaced)
        put(type, data, size);
    const UInt32 total = UInt32(out.size());
    std::memcpy(out.data() + 4, &total, 4);
    return out;
}

// On success the pixels come row by row with no gaps, width times height of them; on failure the
// vector is left as it was, so a caller can go on to another element.
bool RenderElement(OSType type, const UInt8* data, size_t size, SInt16 width, SInt16 height,
                   std::vector<UInt32>* pixels)
{
    if (width <= 0 || height <= 0)
        return false;
    PicHandle picture = nullptr;
    if (type == kPNGIconElementType) {
        picture = QDCreatePictureFromPNG(data, Size(size));
    } else if (type == kPictureIconElementType) {
        Handle h = nullptr;
        if (PtrToHand(data, &h, long(size)) == noErr)
            picture = reinterpret_cast<PicHandle>(h);
    }
    Rect frame{0, 0, 0, 0};
    if (!picture || EmptyRect(QDGetPictureBounds(picture, &frame))) {
        KillPicture(picture);
        return false;
    }
    // Rendered apart from the destination so that transforms see the icon's own coverage.
    const Rect bounds{0, 0, height, width};
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr) {
        KillPicture(picture);
        return false;
    }
    // Drawing needs the offscreen world as the current port; the caller's port is restored
    // afterwards because PlotPixels draws into whichever port is current.
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(world, nullptr);
    DrawPicture(picture, &bounds);
    SetGWorld(savedPort, savedDevice);
    const UInt32* drawn = GetPortPixels(world);
    // Copied out before the world that owns these pixels is disposed.
    pixels->assign(drawn, drawn + size_t(width) * size_t(height));
    DisposeGWorld(world);
    KillPicture(picture);
    return true;
}

// Changes the pixels in place and expects exactly one for each point of the rectangle. The
// selected flag and the low four bits are tested separately, so an icon can be darkened and faded
// at once.
void PlotPixels(const Rect& rect, IconTransformType transform, std::vector<UInt32>& pixels)
{
    for (UInt32& p : pixels) {
        if (transform & kTransformSelected) {
            // Darkened to two thirds, as a pressed icon.
            UInt32 rgb = 0;
            // Each colour byte is scaled on its own, 255 becoming 170, while alpha is kept so that
            // the icon's shape does not change.
            for (int shift = 0; shift <= 16; shift += 8)
                rgb |= (((p >> shift) & 0xFF) * 2 / 3) << shift;
            p = (p & 0xFF000000u) | rgb;
        }
        // Shifting by 25 instead of 24 halves the alpha, 255 becoming 127, and leaves the colour
        // bytes alone.
        if ((transform & 0x0F) == kTransformDisabled)
            p = ((p >> 25) << 24) | (p & 0x00FFFFFFu);
    }
    DrawPixels(CurrentPort(), rect, SInt16(rect.right - rect.left), SInt16(rect.bottom - rect.top), pixels.data(),
               rect.right - rect.left, PixelBlend::Over);
}

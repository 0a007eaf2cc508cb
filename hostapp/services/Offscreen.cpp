/*
 * Stores an image as rows of packed pixels and reads or writes them by coordinate or at a cursor.
 * Allocate checks format and size, obtains private or shared memory, and only then updates the
 * geometry that the accessors rely on. Channel access goes through Get and Set, which apply the
 * channel order, while the pixel-value calls use the elements as they lie in memory. Allocate and
 * Free refuse to run while the lock count is above zero, since both replace the pixel memory.
 */
#include "Offscreen.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace epihost {

namespace {

// Guards against sizes whose row bytes no longer fit the SInt32 that
// GetRowBytes reports, or whose total is absurd for one frame.
constexpr uint64_t kMaxImageBytes = uint64_t(1) << 33;

// Each index sets one bit in 'seen'. As many distinct indices as there are slots, all in range,
// must form a permutation: {2, 1, 0} gives 4, 6, then 7. The range test comes first so that the
// shift is valid.
bool IsPermutation(std::initializer_list<int> indices)
{
    unsigned seen = 0;
    for (int i : indices) {
        if (i < 0 || i >= int(indices.size()) || (seen & (1u << i)))
            return false;
        seen |= 1u << i;
    }
    return true;
}

}  // namespace

Offscreen::Offscreen(const OffscreenFormat& format) : HostObject(Kind::Offscreen), m_format(format) {}

std::string Offscreen::CheckFormat(const OffscreenFormat& format, int bitsPerPixel)
{
    if (!IsSupportedDepth(bitsPerPixel))
        return "unsupported depth " + std::to_string(bitsPerPixel) + " bits per pixel (24, 32 or 64)";
    const ChannelOrder& o = format.order;
    // At 24 bits the alpha index is ignored, so the default order with a = 3 passes at every
    // supported depth.
    const bool ok = bitsPerPixel == 24 ? IsPermutation({o.r, o.g, o.b}) : IsPermutation({o.a, o.r, o.g, o.b});
    if (!ok)
        return "channel order is not a permutation of the pixel's elements";
    if (format.rowPadding < 0)
        return "negative row padding";
    return {};
}

bool Offscreen::Allocate(int width, int height, int bitsPerPixel, double resolution, std::string* error,
                         PixelMemory memory)
{
    auto fail = [&](std::string why) {
        if (error)
            *error = std::move(why);
        return false;
    };
    if (m_lockCount > 0)
        return fail("Allocate on a locked offscreen");
    if (std::string why = CheckFormat(m_format, bitsPerPixel); !why.empty())
        return fail(why);
    if (width < 0 || height < 0)
        return fail("negative offscreen size");
    // Computed in 64 bits so the limits are tested before anything is narrowed: 100 pixels at 24
    // bits with padding 4 give 304 bytes. The row test runs first and keeps the product with the
    // height from overflowing.
    const uint64_t rowBytes = uint64_t(width) * uint64_t(bitsPerPixel / 8) + uint64_t(m_format.rowPadding);
    if (rowBytes > uint64_t(std::numeric_limits<SInt32>::max()) || rowBytes * uint64_t(height) > kMaxImageBytes)
        return fail("offscreen too large");
    try {
        const size_t size = size_t(rowBytes) * size_t(height);
        if (memory == PixelMemory::Shared) {
            m_shared = SharedMapping(size);
            // Swapping with an empty temporary gives the heap memory back, whereas clear() would
            // keep the capacity.
            std::vector<uint8_t>().swap(m_pixels);
            m_data = m_shared.Data();
        } else {
            // The new buffer exists before the old one is touched, so bad_alloc here leaves the
            // previous image and its geometry intact.
            std::vector<uint8_t> pixels(size, 0);
            m_pixels.swap(pixels);
            m_shared = SharedMapping();
            m_data = m_pixels.data();
        }
    } catch (const std::bad_alloc&) {
        return fail("out of memory for the offscreen");
    }
    m_width = width;
    m_height = height;
    m_depth = bitsPerPixel;
    m_rowBytes = int(rowBytes);
    m_resolution = resolution;
    return true;
}

bool Offscreen::Free(std::string* error)
{
    if (m_lockCount > 0) {
        if (error)
            *error = "Free on a locked offscreen";
        return false;
    }
    std::vector<uint8_t>().swap(m_pixels);
    m_shared = SharedMapping();
    m_data = nullptr;
    // Zero width and height make Contains false everywhere, so later pixel accesses never reach
    // the null data pointer. The format and the cursor are kept.
    m_width = m_height = m_depth = m_rowBytes = 0;
    m_resolution = 0;
    return true;
}

bool Offscreen::Unlock()
{
    if (m_lockCount == 0)
        return false;
    --m_lockCount;
    return true;
}

uint16_t Offscreen::Element(const uint8_t* p, int index) const
{
    if (m_depth == 64) {
        uint16_t v;
        // Copied with memcpy because an odd row padding can leave 16-bit elements unaligned.
        std::memcpy(&v, p + 2 * index, 2);
        return v;
    }
    return p[index];
}

void Offscreen::SetElement(uint8_t* p, int index, uint16_t value) const
{
    if (m_depth == 64)
        std::memcpy(p + 2 * index, &value, 2);
    else
        p[index] = uint8_t(value);
}

Pixel Offscreen::Get(int x, int y) const
{
    if (!Contains(x, y))
        return {};
    const uint8_t* p = PixelAt(x, y);
    const ChannelOrder& o = m_format.order;
    // Alpha starts at the channel maximum, so a 24-bit pixel reads as 255, and is replaced where
    // the pixel stores one.
    Pixel px{Element(p, o.r), Element(p, o.g), Element(p, o.b), uint16_t(ChannelMax())};
    if (m_depth != 24)
        px.a = Element(p, o.a);
    return px;
}

void Offscreen::Set(int x, int y, const Pixel& px)
{
    if (!Contains(x, y))
        return;
    uint8_t* p = PixelAt(x, y);
    const ChannelOrder& o = m_format.order;
    SetElement(p, o.r, px.r);
    SetElement(p, o.g, px.g);
    SetElement(p, o.b, px.b);
    if (m_depth != 24)
        SetElement(p, o.a, px.a);
}

void Offscreen::Fill(const Pixel& px)
{
    FillRows(0, m_height, px);
}

void Offscreen::FillRows(int top, int bottom, const Pixel& px)
{
    top = std::max(top, 0);
    bottom = std::min(bottom, m_height);
    // Also covers an image without pixels, whose height is 0.
    if (top >= bottom || m_width == 0)
        return;
    // One row through Set, the others copied from it: a large image is
    // filled at memory speed. Row padding is left as it is.
    for (int x = 0; x < m_width; ++x)
        Set(x, top, px);
    const size_t used = size_t(m_width) * size_t(BytesPerPixel());
    for (int y = top + 1; y < bottom; ++y)
        std::memcpy(PixelAt(0, y), PixelAt(0, top), used);
}

UInt32 Offscreen::GetRGB() const
{
    Pixel p = Get(m_posX, m_posY);
    if (m_depth == 64)
        p = ConvertPixel(p, 65535, 255);
    return UInt32(p.r) | UInt32(p.g) << 8 | UInt32(p.b) << 16;
}

void Offscreen::SetRGB(UInt32 colour)
{
    if (!Contains(m_posX, m_posY))
        return;
    // The current pixel is read first so its alpha survives. Colour 0x00102030 gives r = 0x30, g =
    // 0x20 and b = 0x10; at 64 bits r becomes 0x3030.
    Pixel p = Get(m_posX, m_posY);
    const Pixel c{uint16_t(colour & 0xFF), uint16_t((colour >> 8) & 0xFF), uint16_t((colour >> 16) & 0xFF), 255};
    const Pixel scaled = ConvertPixel(c, 255, ChannelMax());
    p.r = scaled.r;
    p.g = scaled.g;
    p.b = scaled.b;
    Set(m_posX, m_posY, p);
}

UInt32 Offscreen::GetPixelValue() const
{
    if (!Contains(m_posX, m_posY))
        return 0;
    const uint8_t* p = PixelAt(m_posX, m_posY);
    const int elements = m_depth == 24 ? 3 : 4;
    UInt32 value = 0;
    for (int i = 0; i < elements; ++i) {
        // Elements are taken in memory order, not by channel: with the default order byte 0 is
        // blue, whereas GetRGB puts red there.
        const UInt32 e = m_depth == 64 ? UInt32(Element(p, i) >> 8) : p[i];
        value |= e << (8 * i);
    }
    return value;
}

void Offscreen::SetPixelValue(UInt32 value)
{
    if (!Contains(m_posX, m_posY))
        return;
    uint8_t* p = PixelAt(m_posX, m_posY);
    const int elements = m_depth == 24 ? 3 : 4;
    for (int i = 0; i < elements; ++i) {
        const uint16_t byte = uint16_t((value >> (8 * i)) & 0xFF);
        // 0xAB is stored as 0xABAB, so GetPixelValue returns the same byte. The old low byte is
        // not kept: writing back a value read from 0xAB12 leaves 0xABAB.
        SetElement(p, i, m_depth == 64 ? uint16_t(byte * 257) : byte);
    }
}

Pixel ConvertPixel(const Pixel& p, int fromMax, int toMax)
{
    if (fromMax == toMax)
        return p;
    if (fromMax == 255 && toMax == 65535)
        return {uint16_t(p.r * 257), uint16_t(p.g * 257), uint16_t(p.b * 257), uint16_t(p.a * 257)};
    // Every other pair of scales lands here, so callers must pass only 255 and 65535. The shift
    // exactly undoes the widening, since (v * 257) >> 8 is v for 8-bit values.
    return {uint16_t(p.r >> 8), uint16_t(p.g >> 8), uint16_t(p.b >> 8), uint16_t(p.a >> 8)};
}

}  // namespace epihost

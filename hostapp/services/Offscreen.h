// A host image over real memory: 24, 32 or 64 bits per pixel, channels in a
// configurable order, rows optionally padded, and the pixel cursor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "HostObject.h"
#include "SharedMapping.h"

namespace epihost {

// Element index of each channel inside a pixel: a byte in 24- and 32-bit
// pixels, a 16-bit word in 64-bit pixels. Indices are a permutation of 0..3
// (of r, g, b over 0..2 at 24 bits, where alpha does not exist).
struct ChannelOrder {
    int a = 3, r = 2, g = 1, b = 0;
};

// A pixel in the image's own channel scale: 0..255 for 24/32 bits, 0..65535
// for 64 bits.
struct Pixel {
    uint16_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Pixel&) const = default;
};

// Where an image's pixels live. Shared pixels are one MAP_SHARED mapping,
// so processes forked later all render into the same image; private ones are
// ordinary heap memory, where the address sanitizer sees overruns.
enum class PixelMemory { Private, Shared };

struct OffscreenFormat {
    ChannelOrder order;
    int rowPadding = 0;  // extra bytes after every row
    int imageCount = 1;  // what GetImageCount reports
};

class Offscreen : public HostObject {
public:
    explicit Offscreen(const OffscreenFormat& format = {});

    static bool IsSupportedDepth(int bitsPerPixel) { return bitsPerPixel == 24 || bitsPerPixel == 32 || bitsPerPixel == 64; }
    static std::string CheckFormat(const OffscreenFormat& format, int bitsPerPixel);

    // Gives the image zeroed pixels. Fails (with the reason) for an
    // unsupported depth, a negative or too large size, or while locked.
    bool Allocate(int width, int height, int bitsPerPixel, double resolution, std::string* error,
                  PixelMemory memory = PixelMemory::Private);
    bool Free(std::string* error);

    bool IsAllocated() const { return m_depth != 0; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Depth() const { return m_depth; }
    double Resolution() const { return m_resolution; }
    int BytesPerPixel() const { return m_depth / 8; }
    int RowBytes() const { return m_rowBytes; }
    int ChannelMax() const { return m_depth == 64 ? 65535 : 255; }
    int ImageCount() const { return m_format.imageCount; }
    void SetImageCount(int count) { m_format.imageCount = count; }
    const ChannelOrder& Order() const { return m_format.order; }
    const OffscreenFormat& Format() const { return m_format; }

    void Lock() { ++m_lockCount; }
    bool Unlock();  // false when it was not locked
    int LockCount() const { return m_lockCount; }

    // Pixel memory, for the host's own use; a plug-in gets it only while
    // the image is locked.
    uint8_t* Data() { return m_data; }
    const uint8_t* Data() const { return m_data; }
    bool IsShared() const { return m_shared.Data() != nullptr; }

    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }
    // Outside the image Get gives a zero pixel and Set does nothing.
    Pixel Get(int x, int y) const;
    void Set(int x, int y, const Pixel& p);
    void Fill(const Pixel& p);
    // Rows top to bottom (exclusive), clipped to the image.
    void FillRows(int top, int bottom, const Pixel& p);

    // The cursor. It may stand anywhere; reads outside the image give 0 and
    // writes there are dropped.
    void SetPos(int x, int y) { m_posX = x, m_posY = y; }
    void NextPixel() { ++m_posX; }
    int PosX() const { return m_posX; }
    int PosY() const { return m_posY; }
    // 0x00BBGGRR, 16-bit channels narrowed by their high byte.
    UInt32 GetRGB() const;
    // Widens 8-bit components by 257 for 16-bit channels; alpha is kept.
    void SetRGB(UInt32 colour);
    // The raw pixel for 24/32 bits (element i in byte i); for 64 bits the
    // high byte of element i in byte i, widened by 257 when written back.
    UInt32 GetPixelValue() const;
    void SetPixelValue(UInt32 value);

private:
    uint8_t* PixelAt(int x, int y) { return m_data + size_t(y) * size_t(m_rowBytes) + size_t(x) * size_t(BytesPerPixel()); }
    const uint8_t* PixelAt(int x, int y) const { return const_cast<Offscreen*>(this)->PixelAt(x, y); }
    uint16_t Element(const uint8_t* p, int index) const;
    void SetElement(uint8_t* p, int index, uint16_t value) const;

    OffscreenFormat m_format;
    int m_width = 0, m_height = 0, m_depth = 0, m_rowBytes = 0;
    double m_resolution = 0;
    int m_lockCount = 0;
    int m_posX = 0, m_posY = 0;
    std::vector<uint8_t> m_pixels;
    SharedMapping m_shared;
    uint8_t* m_data = nullptr;  // into one of the two
};

// Changes a pixel's scale: 8 to 16 bits by 257, 16 to 8 by the high byte.
Pixel ConvertPixel(const Pixel& p, int fromMax, int toMax);

}  // namespace epihost

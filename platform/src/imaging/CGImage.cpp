/*
 * Keeps reference-counted images, colour spaces and data providers, and draws images into the
 * current QuickDraw port. An image holds one reference on its provider and one on its colour
 * space. It reads the provider's memory at draw time, so that memory must stay in place until the
 * provider's release callback runs. Each object type has a registry of live pointers, which
 * retain, release, the getters and drawing consult before they touch an object. CGImageCreate
 * checks the pixel format and buffer size once, and the draw loop relies on that.
 */
#include "platform/CGImage.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "pictures/ImageBlit.h"

struct CGDataProvider {
    int refs = 1;
    void* info = nullptr;
    const void* data = nullptr;
    size_t size = 0;
    // Called when the last reference goes, with the info, data and size given at creation. May be
    // null, and then the data is simply left alone.
    CGDataProviderReleaseDataCallback release = nullptr;
};

struct CGColorSpace {
    int refs = 1;
};

struct CGImage {
    int refs = 1;
    size_t width = 0, height = 0, bitsPerPixel = 32, bytesPerRow = 0;
    CGImageAlphaInfo alpha = kCGImageAlphaFirst;
    CGColorSpaceRef space = nullptr;
    CGDataProviderRef provider = nullptr;
};

namespace {

constexpr CGBitmapInfo kAlphaInfoMask = 0x1F;

// One registry per object type, built on first use. The set is not deleted, so it can still be
// used by code that runs during static destruction.
template <class T>
std::set<T*>& Live()
{
    static auto* live = new std::set<T*>;
    return *live;
}

// A null or unregistered pointer comes back unchanged and uncounted, so the result does not prove
// that the object is live.
template <class T>
T* Retain(T* object)
{
    if (object && Live<T>().count(object))
        ++object->refs;
    return object;
}

// True only when this call took the last reference. The object is then out of the registry but
// still allocated, and the caller must delete it and give up what it holds. With two references
// the first call returns false and the second true. The registry is checked before the count, so a
// stale pointer is not dereferenced.
template <class T>
bool Drop(T* object)
{
    if (!object || !Live<T>().count(object) || --object->refs > 0)
        return false;
    Live<T>().erase(object);
    return true;
}

bool AlphaFirst(CGImageAlphaInfo a)
{
    return a == kCGImageAlphaFirst || a == kCGImageAlphaPremultipliedFirst || a == kCGImageAlphaNoneSkipFirst;
}

bool AlphaLast(CGImageAlphaInfo a)
{
    return a == kCGImageAlphaLast || a == kCGImageAlphaPremultipliedLast || a == kCGImageAlphaNoneSkipLast;
}

// One pixel as 0xAARRGGBB with straight alpha.
UInt32 Straight(UInt32 word, CGImageAlphaInfo a)
{
    // Alpha-last words are 0xRRGGBBAA, so rotating right by eight bits brings alpha to the top:
    // 0x112233FF becomes 0xFF112233.
    UInt32 argb = AlphaLast(a) ? (word >> 8) | (word << 24) : word;
    // The alpha byte is mere padding in these formats, so the pixel is made opaque whatever it
    // holds.
    if (a == kCGImageAlphaNoneSkipFirst || a == kCGImageAlphaNoneSkipLast)
        return argb | 0xFF000000u;
    if (a == kCGImageAlphaPremultipliedFirst || a == kCGImageAlphaPremultipliedLast) {
        const UInt32 alpha = argb >> 24;
        // Avoids dividing by zero below; such a pixel is fully transparent anyway.
        if (alpha == 0)
            return 0;
        UInt32 out = argb & 0xFF000000u;
        // Undoes the premultiplication for blue, green and red in turn. Adding alpha / 2 rounds to
        // nearest: channel 64 at alpha 128 gives (16320 + 64) / 128 = 128. The cap matters when a
        // channel exceeds alpha, as the result would otherwise spill into the next channel.
        for (int shift = 0; shift <= 16; shift += 8)
            out |= std::min<UInt32>(255, (((argb >> shift) & 0xFF) * 255 + alpha / 2) / alpha) << shift;
        return out;
    }
    return argb;
}

}  // namespace

CGDataProviderRef CGDataProviderCreateWithData(void* info, const void* data, size_t size,
                                               CGDataProviderReleaseDataCallback releaseData)
{
    auto* provider = new CGDataProvider;
    provider->info = info;
    provider->data = data;
    provider->size = size;
    provider->release = releaseData;
    Live<CGDataProvider>().insert(provider);
    return provider;
}

CGDataProviderRef CGDataProviderRetain(CGDataProviderRef provider)
{
    return Retain(provider);
}

void CGDataProviderRelease(CGDataProviderRef provider)
{
    if (!Drop(provider))
        return;
    if (provider->release)
        provider->release(provider->info, provider->data, provider->size);
    delete provider;
}

CGColorSpaceRef CGColorSpaceCreateWithName(CFStringRef name)
{
    if (!name)
        return nullptr;
    // Both names give the same kind of space as the device call, and any other name gives null.
    // The caller owns the result.
    for (const char* known : {"kCGColorSpaceUserRGB", "kCGColorSpaceGenericRGB"}) {
        CFStringRef s = CFStringCreateWithCString(nullptr, known, kCFStringEncodingUTF8);
        const bool same = CFStringCompare(name, s, 0) == kCFCompareEqualTo;
        CFRelease(s);
        if (same)
            return CGColorSpaceCreateDeviceRGB();
    }
    return nullptr;
}

CGColorSpaceRef CGColorSpaceCreateDeviceRGB()
{
    auto* space = new CGColorSpace;
    Live<CGColorSpace>().insert(space);
    return space;
}

CGColorSpaceRef CGColorSpaceRetain(CGColorSpaceRef space)
{
    return Retain(space);
}

void CGColorSpaceRelease(CGColorSpaceRef space)
{
    if (Drop(space))
        delete space;
}

CGImageRef CGImageCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel,
                         size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo bitmapInfo,
                         CGDataProviderRef provider, const CGFloat*, bool, CGColorRenderingIntent)
{
    const auto alpha = CGImageAlphaInfo(bitmapInfo & kAlphaInfoMask);
    // Sides stop at 32767 because drawing narrows them to SInt16. Rows may carry padding, but the
    // provider must cover it: 10 by 4 pixels with 48-byte rows need 192 bytes, though only 40 in
    // each row are pixels.
    if (width == 0 || height == 0 || width > 32767 || height > 32767 || bitsPerComponent != 8 ||
        bitsPerPixel != 32 || bytesPerRow < width * 4 || !(AlphaFirst(alpha) || AlphaLast(alpha)) ||
        !Live<CGColorSpace>().count(space) || !Live<CGDataProvider>().count(provider) || !provider->data ||
        provider->size < bytesPerRow * height)
        return nullptr;
    auto* image = new CGImage;
    image->width = width;
    image->height = height;
    image->bytesPerRow = bytesPerRow;
    image->alpha = alpha;
    // The image takes its own references, so the caller may release the space and provider
    // straight after this call.
    image->space = CGColorSpaceRetain(space);
    image->provider = CGDataProviderRetain(provider);
    Live<CGImage>().insert(image);
    return image;
}

CGImageRef CGImageRetain(CGImageRef image)
{
    return Retain(image);
}

void CGImageRelease(CGImageRef image)
{
    if (!Drop(image))
        return;
    CGDataProviderRelease(image->provider);
    CGColorSpaceRelease(image->space);
    delete image;
}

size_t CGImageGetWidth(CGImageRef image)
{
    return Live<CGImage>().count(image) ? image->width : 0;
}

size_t CGImageGetHeight(CGImageRef image)
{
    return Live<CGImage>().count(image) ? image->height : 0;
}

size_t CGImageGetBitsPerPixel(CGImageRef image)
{
    return Live<CGImage>().count(image) ? image->bitsPerPixel : 0;
}

size_t CGImageGetBytesPerRow(CGImageRef image)
{
    return Live<CGImage>().count(image) ? image->bytesPerRow : 0;
}

CGImageAlphaInfo CGImageGetAlphaInfo(CGImageRef image)
{
    // CGImageCreate refuses kCGImageAlphaNone, so this answer always means that the image is not
    // live.
    return Live<CGImage>().count(image) ? image->alpha : kCGImageAlphaNone;
}

void QDDrawCGImage(CGImageRef image, const Rect* dstRect)
{
    GrafPtr port = nullptr;
    GetPort(&port);
    if (!Live<CGImage>().count(image) || !dstRect || !port)
        return;
    // Tightly packed copy: row padding is dropped, so the stride given to DrawPixels is the width.
    std::vector<UInt32> pixels(image->width * image->height);
    const auto* bytes = static_cast<const UInt8*>(image->provider->data);
    for (size_t y = 0; y < image->height; ++y)
        for (size_t x = 0; x < image->width; ++x) {
            UInt32 word;
            // Copied bytewise because the provider's data need not be aligned for UInt32. The word
            // is taken in the machine's byte order.
            std::memcpy(&word, bytes + y * image->bytesPerRow + x * 4, 4);
            pixels[y * image->width + x] = Straight(word, image->alpha);
        }
    DrawPixels(port, *dstRect, SInt16(image->width), SInt16(image->height), pixels.data(), long(image->width),
               PixelBlend::Over);
}

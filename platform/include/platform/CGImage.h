// Images over pixel memory: a data provider hands out bytes (and calls its
// release callback when the last image lets go of them), an image reads them
// as rows of pixels. Only 8 bits per component and 32 bits per pixel with
// alpha first or skipped are read; in our byte order "first" is the top byte
// of a machine word 0xAARRGGBB, as in a 32-bit world's pixels.
#pragma once

#include <cstddef>

#include "platform/CFString.h"
#include "platform/Drawing.h"

struct CGDataProvider;
typedef CGDataProvider* CGDataProviderRef;
struct CGColorSpace;
typedef CGColorSpace* CGColorSpaceRef;
struct CGImage;
typedef CGImage* CGImageRef;

typedef void (*CGDataProviderReleaseDataCallback)(void* info, const void* data, size_t size);

typedef UInt32 CGBitmapInfo;
enum CGImageAlphaInfo : UInt32 {
    kCGImageAlphaNone = 0,
    kCGImageAlphaPremultipliedLast = 1,
    kCGImageAlphaPremultipliedFirst = 2,
    kCGImageAlphaLast = 3,
    kCGImageAlphaFirst = 4,
    kCGImageAlphaNoneSkipLast = 5,
    kCGImageAlphaNoneSkipFirst = 6,
};
enum CGColorRenderingIntent : SInt32 { kCGRenderingIntentDefault = 0 };

// One reference for the caller; the callback (may be null) runs when the
// last reference goes.
CGDataProviderRef CGDataProviderCreateWithData(void* info, const void* data, size_t size,
                                               CGDataProviderReleaseDataCallback releaseData);
CGDataProviderRef CGDataProviderRetain(CGDataProviderRef provider);
void CGDataProviderRelease(CGDataProviderRef provider);

// Names we know: "kCGColorSpaceUserRGB" and "kCGColorSpaceGenericRGB"; null
// for others.
CGColorSpaceRef CGColorSpaceCreateWithName(CFStringRef name);
CGColorSpaceRef CGColorSpaceCreateDeviceRGB();
CGColorSpaceRef CGColorSpaceRetain(CGColorSpaceRef space);
void CGColorSpaceRelease(CGColorSpaceRef space);

// Holds a reference to the provider and the colour space. Null when the
// layout is not one we read, or the provider holds fewer than
// bytesPerRow * height bytes.
CGImageRef CGImageCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel,
                         size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo bitmapInfo,
                         CGDataProviderRef provider, const CGFloat* decode, bool shouldInterpolate,
                         CGColorRenderingIntent intent);
CGImageRef CGImageRetain(CGImageRef image);
void CGImageRelease(CGImageRef image);
size_t CGImageGetWidth(CGImageRef image);
size_t CGImageGetHeight(CGImageRef image);
size_t CGImageGetBitsPerPixel(CGImageRef image);
size_t CGImageGetBytesPerRow(CGImageRef image);
CGImageAlphaInfo CGImageGetAlphaInfo(CGImageRef image);

// Our own: draws the image scaled into dstRect of the current port, over
// what is there (alpha-skipping images are opaque).
void QDDrawCGImage(CGImageRef image, const Rect* dstRect);

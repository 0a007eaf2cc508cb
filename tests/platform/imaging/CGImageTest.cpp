/*
 * Wraps the pixels of one GWorld in a data provider and a CGImage, draws that image into a second
 * GWorld and compares single pixels with worked values. Ownership runs along the same chain: the
 * image holds the provider, and the provider's release callback disposes the source world and
 * counts the call. The second test hands CGImageCreate layouts it must turn down, and a colour
 * space name that gives no space.
 */
#include <gtest/gtest.h>

#include "platform/Carbon.h"

namespace {

int s_released = 0;

// The info argument is the first one given to CGDataProviderCreateWithData, here the world itself.
// The data pointer is left alone because the pixels go with the world.
void ReleaseWorld(void* info, const void*, size_t)
{
    DisposeGWorld(static_cast<GWorldPtr>(info));
    ++s_released;
}

// A world's pixels wrapped as an image, the world disposed with the image,
// drawn back into another world.
TEST(CGImageTest, ImageOverAWorldDrawsItsPixelsAndDisposesTheWorld)
{
    const Rect bounds{0, 0, 2, 2};
    GWorldPtr source = nullptr;
    ASSERT_EQ(noErr, NewGWorld(&source, 32, &bounds, nullptr, nullptr, 0));
    UInt32* pixels = GetPortPixels(source);
    pixels[0] = 0xFFFF0000u;
    pixels[1] = 0xFF00FF00u;
    pixels[2] = 0x00000000u;  // transparent: leaves the destination
    pixels[3] = 0x800000FFu;  // half blue
    PixMapHandle pm = GetGWorldPixMap(source);
    const long rowBytes = GetPixRowBytes(pm);

    // The counter outlives a single run of the test, so it starts from zero here.
    s_released = 0;
    // Two rows of rowBytes make up the whole pixel area, any padding at the end of a row included.
    CGDataProviderRef provider =
        CGDataProviderCreateWithData(source, GetPixBaseAddr(pm), size_t(rowBytes) * 2, ReleaseWorld);
    CFStringRef name = CFStringCreateWithCString(nullptr, "kCGColorSpaceUserRGB", kCFStringEncodingUTF8);
    CGColorSpaceRef space = CGColorSpaceCreateWithName(name);
    CFRelease(name);
    ASSERT_NE(nullptr, space);
    CGImageRef image = CGImageCreate(2, 2, 8, 32, size_t(rowBytes), space, kCGImageAlphaFirst, provider, nullptr,
                                     false, kCGRenderingIntentDefault);
    // The image keeps what it needs, so both local references can go. From here on the source
    // world lives exactly as long as the image.
    CGDataProviderRelease(provider);
    CGColorSpaceRelease(space);
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(0, s_released);  // the image still holds the provider
    EXPECT_EQ(size_t(2), CGImageGetWidth(image));
    EXPECT_EQ(kCGImageAlphaFirst, CGImageGetAlphaInfo(image));

    const Rect dst{0, 0, 4, 4};
    GWorldPtr target = nullptr;
    ASSERT_EQ(noErr, NewGWorld(&target, 32, &dst, nullptr, nullptr, 0));
    std::fill(GetPortPixels(target), GetPortPixels(target) + 16, 0xFFFFFFFFu);
    SetGWorld(target, nullptr);
    QDDrawCGImage(image, &dst);
    const UInt32* out = GetPortPixels(target);
    // Each source pixel becomes a 2 x 2 block, and the index is row * 4 + column. Row 0, column 1
    // shows pixels[0]; row 1, column 3 shows pixels[1]; row 2, column 0 shows pixels[2].
    EXPECT_EQ(0xFFFF0000u, out[0 * 4 + 1]);
    EXPECT_EQ(0xFF00FF00u, out[1 * 4 + 3]);
    EXPECT_EQ(0xFFFFFFFFu, out[2 * 4 + 0]);
    // Half blue (alpha 128) over white keeps 127 / 255 of the white: red and green 127.
    EXPECT_EQ(0xFF7F7FFFu, out[3 * 4 + 3]);

    CGImageRelease(image);
    EXPECT_EQ(1, s_released);
    // The callback has disposed the world, so the test must not do it again.
    EXPECT_FALSE(IsValidGWorld(source));
    DisposeGWorld(target);
}

TEST(CGImageTest, LayoutsWeDoNotReadGiveNoImage)
{
    static UInt32 pixels[4] = {};
    CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, pixels, sizeof pixels, nullptr);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    // Each case asks for 2 x 2 pixels over 16 bytes of data. Rows of 4 bytes cannot hold two
    // 4-byte pixels, and two rows of 16 bytes would need 32.
    struct Case {
        const char* name;
        size_t bitsPerComponent, bitsPerPixel, bytesPerRow;
        CGBitmapInfo info;
    } cases[] = {
        {"16 bits a component", 16, 64, 16, kCGImageAlphaFirst},
        {"24 bits a pixel", 8, 24, 8, kCGImageAlphaNone},
        {"rows shorter than the width", 8, 32, 4, kCGImageAlphaFirst},
        {"more rows than the data", 8, 32, 16, kCGImageAlphaFirst},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nullptr, CGImageCreate(2, 2, c.bitsPerComponent, c.bitsPerPixel, c.bytesPerRow, space, c.info,
                                         provider, nullptr, false, kCGRenderingIntentDefault));
    }
    CFStringRef unknown = CFStringCreateWithCString(nullptr, "kCGColorSpaceNoSuchSpace", kCFStringEncodingUTF8);
    EXPECT_EQ(nullptr, CGColorSpaceCreateWithName(unknown));
    CFRelease(unknown);
    CGColorSpaceRelease(space);
    CGDataProviderRelease(provider);
}

}  // namespace

/*
 * Saves a window's pixels, or a picture of the visible windows together, as a PNG file. WritePNG
 * passes a port's own pixels straight to WritePixels; WriteScreenPNG first composes the windows
 * into a buffer of its own. Both report failure by returning false.
 */
#include <png.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "drawing/Port.h"
#include "windows/Window.h"
#include "platform/Headless.h"

namespace headless {

namespace {

// Rows of 0xAARRGGBB words, `stride` words apart, as 8-bit RGBA.
bool WritePixels(const std::string& path, SInt32 width, SInt32 height, const UInt32* pixels, size_t stride)
{
    if (width <= 0 || height <= 0)
        return false;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        // Also reached when only the info struct failed, so the write struct must still be
        // released here.
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Allocated before setjmp so that a jump back out of libpng does not skip the vector's
    // construction or destructor.
    std::vector<png_byte> row(size_t(width) * 4);
    // libpng reports a write error by jumping back to this point with a nonzero value. The file is
    // closed by its owner, but what was already written stays on disk.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (SInt32 y = 0; y < height; ++y) {
        const UInt32* src = pixels + size_t(y) * stride;
        for (SInt32 x = 0; x < width; ++x) {
            // PNG wants the bytes as red, green, blue, alpha: the word 0xFF6E7478 becomes 6E, 74,
            // 78, FF whatever the machine's byte order.
            row[size_t(x) * 4 + 0] = png_byte(src[x] >> 16);
            row[size_t(x) * 4 + 1] = png_byte(src[x] >> 8);
            row[size_t(x) * 4 + 2] = png_byte(src[x]);
            row[size_t(x) * 4 + 3] = png_byte(src[x] >> 24);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool WritePNG(WindowRef window, const std::string& path)
{
    CGrafPtr port = GetWindowPort(window);
    if (!port)
        return false;
    return WritePixels(path, port->width, port->height, port->pixels.data(), size_t(port->width));
}

bool WriteScreenPNG(const std::string& path)
{
    constexpr UInt32 kDesktop = 0xFF6E7478;
    std::vector<WindowRef> shown;
    Rect screen = {0, 0, 0, 0};
    for (WindowRef window : WindowList()) {
        Rect bounds;
        if (!IsWindowVisible(window) || GetWindowBounds(window, kWindowContentRgn, &bounds) != noErr ||
            EmptyRect(&bounds))
            continue;
        // The first window sets the rectangle, so the initial 0, 0 corner does not stretch the
        // picture.
        if (shown.empty())
            screen = bounds;
        else
            UnionRect(&screen, &bounds, &screen);
        shown.push_back(window);
    }
    const SInt32 width = screen.right - screen.left, height = screen.bottom - screen.top;
    if (shown.empty())
        return false;
    // Gaps between windows keep the desktop colour.
    std::vector<UInt32> pixels(size_t(width) * size_t(height), kDesktop);
    // The window list runs back to front.
    for (WindowRef window : shown) {
        CGrafPtr port = GetWindowPort(window);
        for (SInt32 y = 0; y < port->height; ++y)
            for (SInt32 x = 0; x < port->width; ++x) {
                // From port to picture coordinates: with origin.h 50 and screen.left 20, column 5
                // lands in picture column 35.
                const SInt32 sx = port->origin.h - screen.left + x, sy = port->origin.v - screen.top + y;
                // A port's size and origin are read separately from the window bounds that sized
                // the picture, so pixels falling outside are skipped rather than written past the
                // buffer. Those kept are made opaque.
                if (sx >= 0 && sy >= 0 && sx < width && sy < height)
                    pixels[size_t(sy) * size_t(width) + size_t(sx)] =
                        0xFF000000u | port->pixels[size_t(y) * size_t(port->width) + size_t(x)];
            }
    }
    return WritePixels(path, width, height, pixels.data(), size_t(width));
}

}  // namespace headless

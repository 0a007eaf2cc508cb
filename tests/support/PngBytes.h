// Encodes small test images as PNG data in memory.
#pragma once

#include <png.h>

#include <vector>

#include "platform/MacTypes.h"

// pixels: width * height words 0xAARRGGBB.
inline std::vector<UInt8> PngBytes(int width, int height, const std::vector<UInt32>& pixels)
{
    std::vector<UInt8> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here with a non-zero value; the caller then gets an
    // empty vector instead of PNG data.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    // The address of the output vector travels as libpng's io pointer, so the callback, which
    // captures nothing, can append each chunk in the order it is produced.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t size) {
            auto* bytes = static_cast<std::vector<UInt8>*>(png_get_io_ptr(p));
            bytes->insert(bytes->end(), data, data + size);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(size_t(width) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const UInt32 p = pixels[size_t(y * width + x)];
            // PNG wants R, G, B, A in memory, while the word has alpha on top: 0x80FF4020 becomes
            // FF 40 20 80. Shifting values makes this independent of the machine's byte order.
            row[size_t(x) * 4 + 0] = png_byte(p >> 16);
            row[size_t(x) * 4 + 1] = png_byte(p >> 8);
            row[size_t(x) * 4 + 2] = png_byte(p);
            row[size_t(x) * 4 + 3] = png_byte(p >> 24);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

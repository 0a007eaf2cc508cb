#include <png.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "drawing/Port.h"
#include "platform/Headless.h"

namespace headless {

bool WritePNG(WindowRef window, const std::string& path)
{
    CGrafPtr port = GetWindowPort(window);
    if (!port || port->width == 0 || port->height == 0)
        return false;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_byte> row(size_t(port->width) * 4);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, png_uint_32(port->width), png_uint_32(port->height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (SInt16 y = 0; y < port->height; ++y) {
        const UInt32* src = &port->pixels[size_t(y) * port->width];
        for (SInt16 x = 0; x < port->width; ++x) {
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

}  // namespace headless

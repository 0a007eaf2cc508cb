/*
 * Decodes a PNG held in memory into packed 32-bit pixels through libpng. DecodePng checks the
 * signature, has libpng pull bytes through ReadFromMemory, and reorders the result. Errors inside
 * libpng jump back to the setjmp point, which frees its structures and returns false; the output
 * image is written only after a complete read.
 */
#include "pictures/PngCodec.h"

#include <png.h>

#include <cstring>

namespace {

struct Reader {
    const UInt8* data;
    size_t size;
    size_t at;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count)
{
    auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
    // Comparing with the remainder avoids the overflow that at + count could have.
    if (count > reader->size - reader->at)
        png_error(png, "truncated");
    std::memcpy(out, reader->data + reader->at, count);
    reader->at += count;
}

}  // namespace

bool DecodePng(const void* data, size_t size, DecodedImage* image)
{
    if (!data || size < 8 || png_sig_cmp(static_cast<png_const_bytep>(data), 0, 8) != 0)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    Reader reader{static_cast<const UInt8*>(data), size, 0};
    // Declared before setjmp so that an error jump does not skip their destructors.
    std::vector<png_byte> rgba;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, ReadFromMemory);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    if (width == 0 || height == 0 || width > 32767 || height > 32767)
        png_error(png, "size");
    // These conversions bring the input to 8-bit RGBA, which the four bytes per pixel below depend
    // on. Images without alpha become opaque.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    rgba.resize(size_t(width) * height * 4);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = &rgba[size_t(y) * width * 4];
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);

    image->width = SInt16(width);
    image->height = SInt16(height);
    image->pixels.resize(size_t(width) * height);
    for (size_t i = 0; i < image->pixels.size(); ++i) {
        const png_byte* p = &rgba[i * 4];
        // Bytes 10 20 30 FF (hex) become 0xFF102030.
        image->pixels[i] = (UInt32(p[3]) << 24) | (UInt32(p[0]) << 16) | (UInt32(p[1]) << 8) | UInt32(p[2]);
    }
    return true;
}

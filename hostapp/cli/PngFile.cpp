#include "PngFile.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "PngSegments.h"
#include "TempFile.h"

namespace epihost::cli {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void PngError(png_structp png, png_const_charp message)
{
    auto* what = static_cast<std::string*>(png_get_error_ptr(png));
    if (what)
        *what = message;
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp. The jump lands here, so the caller's
// frame, which owns every buffer, never sees it; the body must create no
// object with a destructor.
template <class F>
bool Guarded(png_structp png, F&& body)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    body();
    return true;
}

}  // namespace

PngImage ReadPng(const fs::path& path)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file)
        throw std::runtime_error("cannot open " + path.string() + ": " + std::strerror(errno));
    unsigned char header[8];
    if (std::fread(header, 1, 8, file.get()) != 8 || png_sig_cmp(header, 0, 8) != 0)
        throw std::runtime_error(path.string() + " is not a PNG file");

    std::string error = "unknown libpng error";
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, PngError, PngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        throw std::runtime_error("out of memory reading " + path.string());
    }
    png_uint_32 width = 0, height = 0;
    int outDepth = 8;
    size_t rowBytes = 0;
    const bool headerRead = Guarded(png, [&] {
        png_init_io(png, file.get());
        png_set_sig_bytes(png, 8);
        png_read_info(png, info);
        width = png_get_image_width(png, info);
        height = png_get_image_height(png, info);
        const int depth = png_get_bit_depth(png, info), colour = png_get_color_type(png, info);
        if (colour == PNG_COLOR_TYPE_PALETTE)
            png_set_palette_to_rgb(png);
        if (colour == PNG_COLOR_TYPE_GRAY && depth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS))
            png_set_tRNS_to_alpha(png);
        if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(png);
        if (!(colour & PNG_COLOR_MASK_ALPHA))
            png_set_add_alpha(png, depth == 16 ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        if (width > 32768 || height > 32768)
            png_error(png, "image too large");
        outDepth = png_get_bit_depth(png, info);
        rowBytes = png_get_rowbytes(png, info);
        if (png_get_channels(png, info) != 4 || rowBytes != size_t(width) * 4 * size_t(outDepth / 8))
            png_error(png, "unexpected pixel layout after conversion");
    });
    std::vector<uint8_t> data;
    std::vector<png_bytep> rows;
    if (headerRead) {
        data.resize(rowBytes * height);
        rows.resize(height);
        for (png_uint_32 y = 0; y < height; ++y)
            rows[y] = data.data() + y * rowBytes;
    }
    const bool ok = headerRead && Guarded(png, [&] {
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
    });
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok)
        throw std::runtime_error(path.string() + ": " + error);

    PngImage image;

    image.width = int(width);
    image.height = int(height);
    image.bitDepth = outDepth;
    image.rgba.resize(size_t(width) * height * 4);
    for (size_t i = 0; i < image.rgba.size(); ++i)
        image.rgba[i] = outDepth == 16 ? uint16_t(data[2 * i] << 8 | data[2 * i + 1]) : data[i];
    return image;
}

void LoadIntoOffscreen(const PngImage& png, Offscreen& image)
{
    LoadIntoOffscreen(png, image, 0, png.height);
}

void LoadIntoOffscreen(const PngImage& png, Offscreen& image, int top, int bottom)
{
    if (png.width != image.Width() || png.height != image.Height())
        throw std::invalid_argument("the background is " + std::to_string(png.width) + "x" + std::to_string(png.height) +
                                    ", the image " + std::to_string(image.Width()) + "x" +
                                    std::to_string(image.Height()));
    const int from = png.bitDepth == 16 ? 65535 : 255;
    for (int y = std::max(top, 0); y < std::min(bottom, png.height); ++y) {
        for (int x = 0; x < png.width; ++x) {
            const uint16_t* p = &png.rgba[(size_t(y) * size_t(png.width) + size_t(x)) * 4];
            image.Set(x, y, ConvertPixel(Pixel{p[0], p[1], p[2], p[3]}, from, image.ChannelMax()));
        }
    }
}

bool WritePng(const fs::path& path, const Offscreen& image, int bitDepth, const PngWriteControl& control)
{
    TempFile temp(path);
    if (control.tempCreated)
        control.tempCreated(temp.Path());
    const PngLayout layout(image.Width(), image.Height(), bitDepth);
    try {
        WritePngHead(temp.File(), layout);
        SegmentCompressor compressor;
        std::vector<uint8_t> buffer(layout.SegmentBound());
        std::vector<SegmentInfo> segments(size_t(layout.SegmentCount()));
        for (int s = 0; s < layout.SegmentCount(); ++s) {
            if (control.keepGoing && !control.keepGoing())
                return false;
            segments[size_t(s)] = compressor.Compress(image, layout, s, buffer.data(), buffer.size());
            const bool last = s == layout.SegmentCount() - 1;
            WriteSegmentChunk(temp.File(), layout, s, buffer.data(), segments[size_t(s)].size,
                              last ? StreamAdler(layout, segments.data()) : 0);
        }
        WritePngEnd(temp.File());
    } catch (const std::runtime_error& e) {
        throw std::runtime_error("cannot write " + path.string() + ": " + e.what());
    }
    if (control.keepGoing && !control.keepGoing())
        return false;
    temp.Commit();
    return true;
}

void WriteTextFile(const fs::path& path, const std::string& text)
{
    TempFile temp(path);
    if (std::fwrite(text.data(), 1, text.size(), temp.File()) != text.size())
        throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
    temp.Commit();
}

}  // namespace epihost::cli

#include "PngFile.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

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

// A temporary file in the target's directory, removed unless committed.
class TempFile {
public:
    explicit TempFile(const fs::path& target) : m_target(target)
    {
        const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
        // Appended piece by piece: GCC 12 warns falsely about "." + string.
        std::string name = ".";
        name += target.filename().string();
        name += ".XXXXXX";
        std::string pattern = (dir / name).string();
        const int fd = mkstemp(pattern.data());
        if (fd < 0)
            throw std::runtime_error("cannot create a file in " + dir.string() + ": " + std::strerror(errno));
        // mkstemp makes the file private; give it the permissions a new file would get.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
        m_path = pattern;
        m_file = fdopen(fd, "wb");
        if (!m_file) {
            close(fd);
            unlink(m_path.c_str());
            throw std::runtime_error("cannot open " + m_path.string());
        }
    }
    ~TempFile()
    {
        if (m_file)
            std::fclose(m_file);
        if (!m_committed)
            unlink(m_path.c_str());
    }
    FILE* File() { return m_file; }
    const fs::path& Path() const { return m_path; }
    void Commit()
    {
        const bool flushed = std::fflush(m_file) == 0 && fsync(fileno(m_file)) == 0;
        const bool closed = std::fclose(m_file) == 0;
        m_file = nullptr;
        if (!flushed || !closed)
            throw std::runtime_error("cannot write " + m_target.string() + ": " + std::strerror(errno));
        if (std::rename(m_path.c_str(), m_target.c_str()) != 0)
            throw std::runtime_error("cannot create " + m_target.string() + ": " + std::strerror(errno));
        m_committed = true;
    }

private:
    fs::path m_target, m_path;
    FILE* m_file = nullptr;
    bool m_committed = false;
};

// One image row as PNG samples: R, G, B, A, big-endian at 16 bits. The same
// scale changes as ConvertPixel (x257 up, high byte down), without a call
// per pixel: at 8192x8192 this loop is a noticeable part of the write.
void ConvertRow(const Offscreen& image, int y, int bitDepth, uint8_t* out)
{
    const ChannelOrder& o = image.Order();
    const int index[4] = {o.r, o.g, o.b, o.a};
    const size_t bytesPerPixel = size_t(image.BytesPerPixel());
    const uint8_t* p = image.Data() + size_t(y) * size_t(image.RowBytes());
    const uint8_t* const end = p + size_t(image.Width()) * bytesPerPixel;
    if (image.Depth() == 64) {
        for (; p < end; p += bytesPerPixel) {
            for (const int i : index) {
                uint16_t v;
                std::memcpy(&v, p + 2 * i, 2);
                *out++ = uint8_t(v >> 8);
                if (bitDepth == 16)
                    *out++ = uint8_t(v);
            }
        }
        return;
    }
    const bool alpha = image.Depth() != 24;
    for (; p < end; p += bytesPerPixel) {
        for (int c = 0; c < 4; ++c) {
            const uint8_t v = c < 3 || alpha ? p[index[c]] : 0xFF;
            *out++ = v;
            if (bitDepth == 16)
                *out++ = v;
        }
    }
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
    std::string error = "unknown libpng error";
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, PngError, PngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw std::runtime_error("out of memory writing " + path.string());
    }
    std::vector<uint8_t> row(size_t(image.Width()) * 4 * size_t(bitDepth / 8));
    bool stopped = false;
    const bool ok = Guarded(png, [&] {
        png_init_io(png, temp.File());
        png_set_IHDR(png, info, png_uint_32(image.Width()), png_uint_32(image.Height()), bitDepth, PNG_COLOR_TYPE_RGBA,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < image.Height(); ++y) {
            if (control.keepGoing && !control.keepGoing()) {
                stopped = true;
                return;
            }
            ConvertRow(image, y, bitDepth, row.data());
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    });
    png_destroy_write_struct(&png, &info);
    if (!ok)
        throw std::runtime_error("cannot write " + path.string() + ": " + error);
    if (stopped || (control.keepGoing && !control.keepGoing()))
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

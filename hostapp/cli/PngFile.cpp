#include "PngFile.h"

#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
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

namespace {

// Each pixel a file row holds, in bits, before any conversion.
int FileBitsPerPixel(int colour, int depth)
{
    switch (colour) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2 * depth;
    case PNG_COLOR_TYPE_RGB: return 3 * depth;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4 * depth;
    default: return depth;  // grey and palette: one sample
    }
}

// Deflate codes a 258-byte match in no fewer than two bits, so no stream
// inflates to more than 1032 times its own size: a file smaller than that
// share of its declared pixels is cut short or lying about its size.
constexpr uint64_t kDeflateMaxRatio = 1032;

// The libpng read struct of one decode, destroyed however the decode ends.
struct ReadStruct {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~ReadStruct() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

using RowSink = std::function<void(int y, int firstX, int stepX, int count, const uint8_t* rgba)>;

// Reads the header, checks the declared size against the side limit and
// the file's length, lets `start` see it before any pixel memory is taken,
// then hands over the rows one at a time as RGBA at 8 or 16 bits (big
// endian): an interlaced file's passes come as they are, every `stepX`-th
// pixel of a row from `firstX`, so no whole decoded image is ever held here.
void DecodePng(FILE* file, uint64_t fileSize, const std::string& name, const std::function<void(const PngHeader&)>& start,
               const RowSink& sink)
{
    unsigned char signature[8];
    if (std::fread(signature, 1, 8, file) != 8 || png_sig_cmp(signature, 0, 8) != 0)
        throw std::runtime_error(name + " is not a PNG file");

    std::string error = "unknown libpng error";
    ReadStruct r;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, PngError, PngWarning);
    r.info = r.png ? png_create_info_struct(r.png) : nullptr;
    if (!r.info)
        throw std::runtime_error("out of memory reading " + name);
    png_uint_32 width = 0, height = 0;
    int fileBits = 0, interlace = PNG_INTERLACE_NONE, outDepth = 8;
    size_t rowBytes = 0;
    // Of the ancillary chunks only tRNS matters here. The others are skipped
    // unread as unknown chunks are: libpng would buffer each whole, so a
    // text chunk that claims a gigabyte in a file of a few hundred bytes
    // would take that gigabyte.
    static const png_byte kUnused[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0"
                                      "sPLT\0sRGB\0tEXt\0tIME\0zTXt";
    const bool headerRead = Guarded(r.png, [&] {
        png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, kUnused, int(sizeof kUnused / 5));
        png_init_io(r.png, file);
        png_set_sig_bytes(r.png, 8);
        png_read_info(r.png, r.info);
        width = png_get_image_width(r.png, r.info);
        height = png_get_image_height(r.png, r.info);
        interlace = png_get_interlace_type(r.png, r.info);
        const int depth = png_get_bit_depth(r.png, r.info), colour = png_get_color_type(r.png, r.info);
        fileBits = FileBitsPerPixel(colour, depth);
        if (colour == PNG_COLOR_TYPE_PALETTE)
            png_set_palette_to_rgb(r.png);
        if (colour == PNG_COLOR_TYPE_GRAY && depth < 8)
            png_set_expand_gray_1_2_4_to_8(r.png);
        if (png_get_valid(r.png, r.info, PNG_INFO_tRNS))
            png_set_tRNS_to_alpha(r.png);
        if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(r.png);
        if (!(colour & PNG_COLOR_MASK_ALPHA))
            png_set_add_alpha(r.png, depth == 16 ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
        png_read_update_info(r.png, r.info);
        outDepth = png_get_bit_depth(r.png, r.info);
        rowBytes = png_get_rowbytes(r.png, r.info);
    });
    if (!headerRead)
        throw std::runtime_error(name + ": " + error);
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width > png_uint_32(kMaxImageSide) || height > png_uint_32(kMaxImageSide))
        throw std::runtime_error(name + " is " + size + "; images are 1 to " + std::to_string(kMaxImageSide) +
                                 " pixels a side");
    if (rowBytes != size_t(width) * 4 * size_t(outDepth / 8))
        throw std::runtime_error(name + ": unexpected pixel layout after conversion");
    // The filtered rows of a plain file; an interlaced one holds a few more
    // filter bytes, so this is the least it can inflate to.
    const uint64_t rawBytes = uint64_t(height) * (1 + (uint64_t(width) * uint64_t(fileBits) + 7) / 8);
    if (rawBytes > fileSize * kDeflateMaxRatio)
        throw std::runtime_error(name + " is too short for " + size + " pixels (" + std::to_string(fileSize) +
                                 " bytes cannot hold them): the file is cut short or damaged");
    start(PngHeader{int(width), int(height), outDepth});

    std::vector<uint8_t> row(rowBytes);
    const int passes = interlace == PNG_INTERLACE_NONE ? 1 : 7;
    const bool ok = Guarded(r.png, [&] {
        for (int pass = 0; pass < passes; ++pass) {
            const bool plain = passes == 1;
            const png_uint_32 rows = plain ? height : PNG_PASS_ROWS(height, pass);
            const png_uint_32 cols = plain ? width : PNG_PASS_COLS(width, pass);
            if (rows == 0 || cols == 0)
                continue;  // libpng skips empty passes too
            for (png_uint_32 i = 0; i < rows; ++i) {
                png_read_row(r.png, row.data(), nullptr);
                const png_uint_32 y = plain ? i : PNG_ROW_FROM_PASS_ROW(i, pass);
                sink(int(y), plain ? 0 : PNG_PASS_START_COL(pass), plain ? 1 : PNG_PASS_COL_OFFSET(pass), int(cols),
                     row.data());
            }
        }
        png_read_end(r.png, nullptr);
    });
    if (!ok)
        throw std::runtime_error(name + ": " + error);
}

uint16_t Sample(const uint8_t* rgba, size_t i, int depth)
{
    return depth == 16 ? uint16_t(rgba[2 * i] << 8 | rgba[2 * i + 1]) : rgba[i];
}

struct OpenFile {
    std::unique_ptr<FILE, int (*)(FILE*)> file{nullptr, std::fclose};
    uint64_t size = 0;
};

OpenFile Open(const fs::path& path)
{
    OpenFile f;
    f.file.reset(std::fopen(path.c_str(), "rb"));
    struct stat st {};
    if (!f.file || fstat(fileno(f.file.get()), &st) != 0)
        throw std::runtime_error("cannot open " + path.string() + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        throw std::runtime_error(path.string() + " is not a regular file");
    f.size = uint64_t(st.st_size);
    return f;
}

}  // namespace

PngImage ReadPng(const fs::path& path)
{
    OpenFile f = Open(path);
    PngImage image;
    DecodePng(
        f.file.get(), f.size, path.string(),
        [&](const PngHeader& h) {
            image.width = h.width;
            image.height = h.height;
            image.bitDepth = h.bitDepth;
            image.rgba.resize(size_t(h.width) * size_t(h.height) * 4);
        },
        [&](int y, int firstX, int stepX, int count, const uint8_t* rgba) {
            for (int i = 0; i < count; ++i) {
                uint16_t* p = &image.rgba[(size_t(y) * size_t(image.width) + size_t(firstX + i * stepX)) * 4];
                for (size_t c = 0; c < 4; ++c)
                    p[c] = Sample(rgba, size_t(i) * 4 + c, image.bitDepth);
            }
        });
    return image;
}

void ReadPngInto(FILE* file, uint64_t fileSize, const std::string& name,
                 const std::function<Offscreen&(const PngHeader&)>& prepare)
{
    Offscreen* image = nullptr;
    int depth = 8;
    DecodePng(
        file, fileSize, name,
        [&](const PngHeader& h) {
            image = &prepare(h);
            depth = h.bitDepth;
            if (image->Width() != h.width || image->Height() != h.height)
                throw std::invalid_argument("the image for " + name + " is not its size");
        },
        [&](int y, int firstX, int stepX, int count, const uint8_t* rgba) {
            const int from = depth == 16 ? 65535 : 255;
            for (int i = 0; i < count; ++i) {
                const size_t s = size_t(i) * 4;
                const Pixel p{Sample(rgba, s, depth), Sample(rgba, s + 1, depth), Sample(rgba, s + 2, depth),
                              Sample(rgba, s + 3, depth)};
                image->Set(firstX + i * stepX, y, ConvertPixel(p, from, image->ChannelMax()));
            }
        });
}

void ReadPngInto(const fs::path& path, const std::function<Offscreen&(const PngHeader&)>& prepare)
{
    OpenFile f = Open(path);
    ReadPngInto(f.file.get(), f.size, path.string(), prepare);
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

bool WritePng(const fs::path& path, const Offscreen& image, int bitDepth, const ImageWriteControl& control)
{
    TempFile temp(path);
    if (control.tempCreated)
        control.tempCreated(temp.Path());
    const PngLayout layout(image.Width(), image.Height(), bitDepth, control.level);
    double writing = 0;
    // The bytes reach the file while the segments are still being compressed:
    // the writes are timed one by one.
    auto timed = [&writing](auto&& write) {
        const auto start = std::chrono::steady_clock::now();
        write();
        writing += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    try {
        timed([&] { WritePngHead(temp.File(), layout); });
        SegmentCompressor compressor;
        std::vector<uint8_t> buffer(layout.SegmentBound());
        std::vector<SegmentInfo> segments(size_t(layout.SegmentCount()));
        for (int s = 0; s < layout.SegmentCount(); ++s) {
            if (control.keepGoing && !control.keepGoing())
                return false;
            segments[size_t(s)] = compressor.Compress(image, layout, s, buffer.data(), buffer.size());
            const bool last = s == layout.SegmentCount() - 1;
            timed([&] {
                WriteSegmentChunk(temp.File(), layout, s, buffer.data(), segments[size_t(s)].size,
                                  last ? StreamAdler(layout, segments.data()) : 0);
            });
        }
        timed([&] { WritePngEnd(temp.File()); });
    } catch (const std::runtime_error& e) {
        throw std::runtime_error("cannot write " + path.string() + ": " + e.what());
    }
    if (control.keepGoing && !control.keepGoing())
        return false;
    timed([&] { temp.Commit(); });
    if (control.writeMs)
        *control.writeMs += writing;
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

/*
 * Turns an image into the chunks of a PNG file, one band of rows at a time. SegmentCompressor
 * converts, filters and deflates a band from the image alone, so no band depends on another's
 * result. The writing functions then frame the data: the head first, the segments in ascending
 * order, then the end. The IDAT contents join into a single zlib stream, whose header travels with
 * the first segment and whose checksum, combined by StreamAdler from the per-segment ones, travels
 * with the last.
 */
#include "PngSegments.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "DeflateEnd.h"
#include "PngFilters.h"

namespace epihost::cli {

namespace {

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
                // Channel positions count 16-bit units here, hence 2 * i; memcpy reads the value
                // without assuming alignment.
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
            // 24-bit images hold no alpha, so it is written as opaque and index[3] is not used.
            const uint8_t v = c < 3 || alpha ? p[index[c]] : 0xFF;
            *out++ = v;
            if (bitDepth == 16)
                *out++ = v;
        }
    }
}

void Put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

struct Piece {
    const uint8_t* data;
    size_t size;
};

// The length field counts the data alone, while the CRC also covers the type. Pieces are hashed
// and written in turn, so the compressed data need not be copied together with its header and
// checksum.
void WriteChunk(FILE* file, const char* type, std::initializer_list<Piece> pieces)
{
    size_t length = 0;
    for (const Piece& p : pieces)
        length += p.size;
    if (length > 0x7FFFFFFF)
        throw std::runtime_error("a PNG chunk too large");
    uint8_t head[8];
    Put32(head, uint32_t(length));
    std::memcpy(head + 4, type, 4);
    uint32_t crc = libdeflate_crc32(0, head + 4, 4);
    bool ok = std::fwrite(head, 1, 8, file) == 8;
    for (const Piece& p : pieces) {
        if (p.size == 0)
            continue;
        crc = libdeflate_crc32(crc, p.data, p.size);
        ok = ok && std::fwrite(p.data, 1, p.size, file) == p.size;
    }
    uint8_t tail[4];
    Put32(tail, crc);
    ok = ok && std::fwrite(tail, 1, 4, file) == 4;
    if (!ok)
        throw std::runtime_error(std::string("cannot write the PNG data: ") + std::strerror(errno));
}

}  // namespace

int PngLayout::SegmentBottom(int segment) const { return std::min(height, (segment + 1) * kPngSegmentRows); }

// Counts one filter byte per row. StreamAdler relies on this being exactly the length that each
// segment's checksum covers.
size_t PngLayout::RawBytes(int segment) const
{
    return size_t(SegmentBottom(segment) - SegmentTop(segment)) * (RowBytes() + 1);
}

size_t PngLayout::SegmentBound() const
{
    // libdeflate's bound for any level, for the largest segment, plus the
    // empty stored block that lets the next segment follow.
    const size_t raw = size_t(std::min(height, kPngSegmentRows)) * (RowBytes() + 1);
    return libdeflate_deflate_compress_bound(nullptr, raw) + kDeflateContinueBytes;
}

int CompressionLevel(PngLevel level)
{
    switch (level) {
    case PngLevel::Fast:
        return 1;
    case PngLevel::Small:
        return 12;
    case PngLevel::Default:
        break;
    }
    // On rendered noise, libdeflate's level 4 makes files as small as zlib's
    // level 6 in a third of the time; its 5 and 6 are slower and larger.
    return 4;
}

// Matches the names exactly, case included, and leaves *level alone when none fits.
bool ParsePngLevel(const std::string& text, PngLevel* level)
{
    const struct {
        const char* name;
        PngLevel level;
    } names[] = {{"fast", PngLevel::Fast}, {"default", PngLevel::Default}, {"small", PngLevel::Small}};
    for (const auto& n : names)
        if (text == n.name) {
            *level = n.level;
            return true;
        }
    return false;
}

struct SegmentCompressor::State {
    libdeflate_compressor* compressor = nullptr;
    PngLevel level = PngLevel::Default;
    std::vector<uint8_t> rows;  // previous and current samples, with the room filters want
    std::vector<uint8_t> raw;   // the segment's filtered rows, each after its filter byte
};

SegmentCompressor::SegmentCompressor() : m_state(std::make_unique<State>()) {}

SegmentCompressor::~SegmentCompressor() { libdeflate_free_compressor(m_state->compressor); }

SegmentInfo SegmentCompressor::Compress(const Offscreen& image, const PngLayout& layout, int segment, uint8_t* out,
                                        size_t capacity)
{
    State& s = *m_state;
    // The compressor is made on first use and kept between calls until the level changes; s.level
    // means nothing while the pointer is null.
    if (!s.compressor || s.level != layout.level) {
        libdeflate_free_compressor(s.compressor);
        s.compressor = libdeflate_alloc_compressor(CompressionLevel(layout.level));
        if (!s.compressor)
            throw std::runtime_error("cannot start compressing: out of memory");
        s.level = layout.level;
    }
    const size_t n = layout.RowBytes(), bpp = size_t(layout.bitDepth / 2);
    // Each row has zeros before it (the pixel left of the first) and slack after.
    const size_t stride = kFilterSlack + n + kFilterSlack;
    s.rows.assign(2 * stride, 0);
    uint8_t* prev = s.rows.data() + kFilterSlack;
    uint8_t* cur = prev + stride;
    const int top = layout.SegmentTop(segment), bottom = layout.SegmentBottom(segment);
    // A later segment filters its first row against the last row of the segment above, because a
    // decoder will have that as the previous row; it is converted again from the image. For the
    // top segment prev stays zero.
    if (top > 0)
        ConvertRow(image, top - 1, layout.bitDepth, prev);
    // ApplyFilter's last store can spill past the final row; the extra bytes take it and are left
    // out of rawBytes.
    s.raw.resize(layout.RawBytes(segment) + kFilterSlack);
    uint8_t* raw = s.raw.data();
    for (int y = top; y < bottom; ++y, raw += n + 1) {
        ConvertRow(image, y, layout.bitDepth, cur);
        ApplyFilter(ChooseFilter(cur, prev, n, bpp), cur, prev, n, bpp, raw);
        // The converted row becomes the next one's predecessor. ConvertRow writes n bytes and
        // nothing around them, so the zeros before both rows survive.
        std::swap(prev, cur);
    }
    const size_t rawBytes = layout.RawBytes(segment);
    const bool last = segment == layout.SegmentCount() - 1;
    if (capacity < layout.SegmentBound())
        throw std::runtime_error("no room for a compressed segment");
    // Holding back kDeflateContinueBytes leaves room for ContinueDeflate; the capacity check above
    // also keeps this subtraction from wrapping.
    size_t size = libdeflate_deflate_compress(s.compressor, s.raw.data(), rawBytes, out,
                                              capacity - kDeflateContinueBytes);
    if (size == 0)
        throw std::runtime_error("libdeflate failed to compress the image");
    if (!last)
        size = ContinueDeflate(out, size);
    SegmentInfo info;
    info.size = uint64_t(size);
    info.adler = libdeflate_adler32(1, s.raw.data(), rawBytes);
    return info;
}

// Needs the infos of all segments, in image order: adler32_combine64 appends each checksum to the
// running one using the uncompressed length behind it, not the compressed size.
uint32_t StreamAdler(const PngLayout& layout, const SegmentInfo* segments)
{
    uLong adler = adler32(0, nullptr, 0);
    for (int s = 0; s < layout.SegmentCount(); ++s)
        adler = adler32_combine64(adler, segments[s].adler, z_off64_t(layout.RawBytes(s)));
    return uint32_t(adler);
}

void WritePngHead(FILE* file, const PngLayout& layout)
{
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (std::fwrite(signature, 1, 8, file) != 8)
        throw std::runtime_error(std::string("cannot write the PNG data: ") + std::strerror(errno));
    uint8_t ihdr[13];
    Put32(ihdr, uint32_t(layout.width));
    Put32(ihdr + 4, uint32_t(layout.height));
    ihdr[8] = uint8_t(layout.bitDepth);
    ihdr[9] = 6;  // RGBA
    ihdr[10] = 0;  // deflate
    ihdr[11] = 0;  // adaptive filters
    ihdr[12] = 0;  // not interlaced
    WriteChunk(file, "IHDR", {{ihdr, 13}});
}

void WriteSegmentChunk(FILE* file, const PngLayout& layout, int segment, const uint8_t* data, size_t size,
                       uint32_t streamAdler)
{
    // The zlib header says deflate with a 32 KiB window, and the level class
    // zlib would put there for the level.
    const int deflateLevel = CompressionLevel(layout.level);
    const int levelClass = deflateLevel < 2 ? 0 : deflateLevel < 6 ? 1 : deflateLevel == 6 ? 2 : 3;
    uint8_t header[2] = {0x78, uint8_t(levelClass << 6)};
    // The two bytes, read as a big-endian number, must be a multiple of 31. At deflate level 4 the
    // class is 1: 0x7840 leaves a remainder of 1, so 30 is added, giving 0x785E. The outer % 31
    // adds 0 when the number already divides.
    header[1] = uint8_t(header[1] + (31 - (header[0] * 256 + header[1]) % 31) % 31);
    uint8_t checksum[4];
    Put32(checksum, streamAdler);
    const bool first = segment == 0, last = segment == layout.SegmentCount() - 1;
    // An image of one segment gets both header and checksum in its single chunk; for segments
    // before the last, streamAdler is ignored.
    WriteChunk(file, "IDAT", {{header, first ? 2u : 0u}, {data, size}, {checksum, last ? 4u : 0u}});
}

void WritePngEnd(FILE* file) { WriteChunk(file, "IEND", {}); }

}  // namespace epihost::cli

#include "PngSegments.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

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

inline uint8_t Paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return uint8_t(a);
    return uint8_t(pb <= pc ? b : c);
}

// A filtered byte's weight: its distance from zero read as signed.
inline unsigned Weight(uint8_t v) { return v < 128 ? v : 256u - v; }

// Writes the five filtered forms of cur (each after its filter-type byte)
// and returns the number of the lightest.
int ChooseFilter(const uint8_t* cur, const uint8_t* prev, size_t n, size_t bpp, uint8_t* const out[5])
{
    unsigned long sums[5] = {};
    for (int f = 0; f < 5; ++f)
        out[f][0] = uint8_t(f);
    uint8_t *none = out[0] + 1, *sub = out[1] + 1, *up = out[2] + 1, *avg = out[3] + 1, *paeth = out[4] + 1;
    // The first pixel has no left neighbour; the loops stay branch-free.
    for (size_t i = 0; i < std::min(bpp, n); ++i) {
        none[i] = cur[i];
        sub[i] = cur[i];
        up[i] = uint8_t(cur[i] - prev[i]);
        avg[i] = uint8_t(cur[i] - (prev[i] >> 1));
        paeth[i] = uint8_t(cur[i] - prev[i]);
    }
    for (size_t i = bpp; i < n; ++i) {
        none[i] = cur[i];
        sub[i] = uint8_t(cur[i] - cur[i - bpp]);
        up[i] = uint8_t(cur[i] - prev[i]);
        avg[i] = uint8_t(cur[i] - ((unsigned(cur[i - bpp]) + prev[i]) >> 1));
    }
    for (size_t i = bpp; i < n; ++i)
        paeth[i] = uint8_t(cur[i] - Paeth(cur[i - bpp], prev[i], prev[i - bpp]));
    for (int f = 0; f < 5; ++f) {
        unsigned long s = 0;
        const uint8_t* b = out[f] + 1;
        for (size_t i = 0; i < n; ++i)
            s += Weight(b[i]);
        sums[f] = s;
    }
    int best = 0;
    for (int f = 1; f < 5; ++f)
        if (sums[f] < sums[best])
            best = f;
    return best;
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
    uLong crc = crc32(0, head + 4, 4);
    bool ok = std::fwrite(head, 1, 8, file) == 8;
    for (const Piece& p : pieces) {
        if (p.size == 0)
            continue;
        crc = crc32_z(crc, p.data, p.size);
        ok = ok && std::fwrite(p.data, 1, p.size, file) == p.size;
    }
    uint8_t tail[4];
    Put32(tail, uint32_t(crc));
    ok = ok && std::fwrite(tail, 1, 4, file) == 4;
    if (!ok)
        throw std::runtime_error(std::string("cannot write the PNG data: ") + std::strerror(errno));
}

}  // namespace

int PngLayout::SegmentBottom(int segment) const { return std::min(height, (segment + 1) * kPngSegmentRows); }

size_t PngLayout::RawBytes(int segment) const
{
    return size_t(SegmentBottom(segment) - SegmentTop(segment)) * (RowBytes() + 1);
}

size_t PngLayout::SegmentBound() const
{
    // deflateBound's figure for the largest segment, plus the empty stored
    // block a full flush ends with.
    const uLong raw = uLong(std::min(height, kPngSegmentRows)) * uLong(RowBytes() + 1);
    return size_t(compressBound(raw)) + 64;
}

struct SegmentCompressor::State {
    z_stream z{};
    bool ready = false;
    std::vector<uint8_t> rows;  // previous and current samples, then the five filtered forms
};

SegmentCompressor::SegmentCompressor() : m_state(std::make_unique<State>()) {}

SegmentCompressor::~SegmentCompressor()
{
    if (m_state->ready)
        deflateEnd(&m_state->z);
}

SegmentInfo SegmentCompressor::Compress(const Offscreen& image, const PngLayout& layout, int segment, uint8_t* out,
                                        size_t capacity)
{
    State& s = *m_state;
    z_stream& z = s.z;
    if (!s.ready) {
        // Raw deflate: the segments are pieces of one zlib stream whose
        // header and checksum the file writer adds.
        if (deflateInit2(&z, kPngCompressionLevel, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK)
            throw std::runtime_error("zlib cannot start compressing");
        s.ready = true;
    } else if (deflateReset(&z) != Z_OK) {
        throw std::runtime_error("zlib cannot start compressing");
    }
    const size_t n = layout.RowBytes(), bpp = size_t(layout.bitDepth / 2);
    s.rows.assign(2 * n + 5 * (n + 1), 0);
    uint8_t* prev = s.rows.data();
    uint8_t* cur = prev + n;
    uint8_t* const filtered[5] = {cur + n, cur + n + (n + 1), cur + n + 2 * (n + 1), cur + n + 3 * (n + 1),
                                  cur + n + 4 * (n + 1)};
    const int top = layout.SegmentTop(segment), bottom = layout.SegmentBottom(segment);
    if (top > 0)
        ConvertRow(image, top - 1, layout.bitDepth, prev);
    z.next_out = out;
    z.avail_out = uInt(std::min<size_t>(capacity, 0xFFFFFFFFu));
    uLong adler = adler32(0, nullptr, 0);
    for (int y = top; y < bottom; ++y) {
        ConvertRow(image, y, layout.bitDepth, cur);
        uint8_t* row = filtered[ChooseFilter(cur, prev, n, bpp, filtered)];
        adler = adler32_z(adler, row, n + 1);
        z.next_in = row;
        z.avail_in = uInt(n + 1);
        while (z.avail_in > 0) {
            if (z.avail_out == 0 || deflate(&z, Z_NO_FLUSH) != Z_OK)
                throw std::runtime_error("zlib failed to compress the image");
        }
        std::swap(prev, cur);
    }
    const bool last = segment == layout.SegmentCount() - 1;
    const int result = deflate(&z, last ? Z_FINISH : Z_FULL_FLUSH);
    if (last ? result != Z_STREAM_END : (result != Z_OK || z.avail_out == 0))
        throw std::runtime_error("zlib failed to compress the image");
    SegmentInfo info;
    info.size = uint64_t(z.next_out - out);
    info.adler = uint32_t(adler);
    return info;
}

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
    // zlib itself would put there for our level.
    const int levelClass = kPngCompressionLevel < 2 ? 0 : kPngCompressionLevel < 6 ? 1 : kPngCompressionLevel == 6 ? 2 : 3;
    uint8_t header[2] = {0x78, uint8_t(levelClass << 6)};
    header[1] = uint8_t(header[1] + (31 - (header[0] * 256 + header[1]) % 31) % 31);
    uint8_t checksum[4];
    Put32(checksum, streamAdler);
    const bool first = segment == 0, last = segment == layout.SegmentCount() - 1;
    WriteChunk(file, "IDAT", {{header, first ? 2u : 0u}, {data, size}, {checksum, last ? 4u : 0u}});
}

void WritePngEnd(FILE* file) { WriteChunk(file, "IEND", {}); }

}  // namespace epihost::cli

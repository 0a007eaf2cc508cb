#include "PngSegments.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace epihost::cli {

namespace {

// An empty stored block after up to seven bits of padding: the three header
// bits and the byte boundary fit in one byte, then LEN and NLEN.
constexpr size_t kStoredBlockBytes = 5;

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

#if defined(__SSE2__)
// Paeth's predictor for sixteen bytes at once, in 16-bit lanes: the same
// choice as Paeth(), a when |p - a| is the least, then b, then c.
inline __m128i PaethHalf(__m128i a, __m128i b, __m128i c)
{
    const __m128i pa = _mm_sub_epi16(b, c);  // p - a
    const __m128i pb = _mm_sub_epi16(a, c);  // p - b
    const __m128i pc = _mm_add_epi16(pa, pb);
    auto abs16 = [](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); };
    const __m128i da = abs16(pa), db = abs16(pb), dc = abs16(pc);
    const __m128i useA = _mm_and_si128(_mm_cmpgt_epi16(_mm_add_epi16(db, _mm_set1_epi16(1)), da),
                                       _mm_cmpgt_epi16(_mm_add_epi16(dc, _mm_set1_epi16(1)), da));
    const __m128i useB = _mm_cmpgt_epi16(_mm_add_epi16(dc, _mm_set1_epi16(1)), db);
    const __m128i bc = _mm_or_si128(_mm_and_si128(useB, b), _mm_andnot_si128(useB, c));
    return _mm_or_si128(_mm_and_si128(useA, a), _mm_andnot_si128(useA, bc));
}

inline __m128i Paeth16(__m128i a, __m128i b, __m128i c)
{
    const __m128i z = _mm_setzero_si128();
    const __m128i lo = PaethHalf(_mm_unpacklo_epi8(a, z), _mm_unpacklo_epi8(b, z), _mm_unpacklo_epi8(c, z));
    const __m128i hi = PaethHalf(_mm_unpackhi_epi8(a, z), _mm_unpackhi_epi8(b, z), _mm_unpackhi_epi8(c, z));
    return _mm_packus_epi16(lo, hi);
}

// The sum of Weight() over sixteen bytes, added into the two 64-bit lanes.
inline __m128i AddWeights(__m128i sum, __m128i v)
{
    const __m128i w = _mm_min_epu8(v, _mm_sub_epi8(_mm_setzero_si128(), v));
    return _mm_add_epi64(sum, _mm_sad_epu8(w, _mm_setzero_si128()));
}
#endif

// Writes the five filtered forms of cur (each after its filter-type byte)
// and returns the number of the lightest. The vector loop computes the same
// bytes and the same sums as the scalar one.
int ChooseFilter(const uint8_t* cur, const uint8_t* prev, size_t n, size_t bpp, uint8_t* const out[5])
{
    unsigned long sums[5] = {};
    for (int f = 0; f < 5; ++f)
        out[f][0] = uint8_t(f);
    uint8_t *none = out[0] + 1, *sub = out[1] + 1, *up = out[2] + 1, *avg = out[3] + 1, *paeth = out[4] + 1;
    // The first pixel has no left neighbour; the loops stay branch-free.
    const size_t first = std::min(bpp, n);
    for (size_t i = 0; i < first; ++i) {
        none[i] = cur[i];
        sub[i] = cur[i];
        up[i] = uint8_t(cur[i] - prev[i]);
        avg[i] = uint8_t(cur[i] - (prev[i] >> 1));
        paeth[i] = uint8_t(cur[i] - prev[i]);
        sums[0] += Weight(none[i]);
        sums[1] += Weight(sub[i]);
        sums[2] += Weight(up[i]);
        sums[3] += Weight(avg[i]);
        sums[4] += Weight(paeth[i]);
    }
    size_t i = first;
#if defined(__SSE2__)
    __m128i acc[5] = {};
    const __m128i one = _mm_set1_epi8(1);
    for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + i));
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + i - bpp));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i - bpp));
        // (a + b) >> 1 from the rounding-up average.
        const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
        const __m128i f[5] = {x, _mm_sub_epi8(x, a), _mm_sub_epi8(x, b), _mm_sub_epi8(x, mean),
                              _mm_sub_epi8(x, Paeth16(a, b, c))};
        uint8_t* const dst[5] = {none, sub, up, avg, paeth};
        for (int k = 0; k < 5; ++k) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[k] + i), f[k]);
            acc[k] = AddWeights(acc[k], f[k]);
        }
    }
    for (int k = 0; k < 5; ++k)
        sums[k] += (unsigned long)(_mm_cvtsi128_si64(acc[k]) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(acc[k], acc[k])));
#endif
    for (; i < n; ++i) {
        none[i] = cur[i];
        sub[i] = uint8_t(cur[i] - cur[i - bpp]);
        up[i] = uint8_t(cur[i] - prev[i]);
        avg[i] = uint8_t(cur[i] - ((unsigned(cur[i - bpp]) + prev[i]) >> 1));
        paeth[i] = uint8_t(cur[i] - Paeth(cur[i - bpp], prev[i], prev[i - bpp]));
        sums[0] += Weight(none[i]);
        sums[1] += Weight(sub[i]);
        sums[2] += Weight(up[i]);
        sums[3] += Weight(avg[i]);
        sums[4] += Weight(paeth[i]);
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
    // libdeflate's bound for the largest segment, plus the empty stored
    // block that ends a segment on a byte.
    const size_t raw = size_t(std::min(height, kPngSegmentRows)) * (RowBytes() + 1);
    return libdeflate_deflate_compress_bound(nullptr, raw) + kStoredBlockBytes + 8;
}

int CompressionLevel(PngLevel level)
{
    switch (level) {
    case PngLevel::Fast: return 1;
    case PngLevel::Small: return 9;
    default: return 4;
    }
}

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
    z_stream inflater{};
    bool inflaterReady = false;
    std::vector<uint8_t> rows;      // previous and current samples, then the five filtered forms
    std::vector<uint8_t> filtered;  // the segment's filtered rows, one after the other
    std::vector<uint8_t> scratch;   // what the block search inflates into
};

SegmentCompressor::SegmentCompressor() : m_state(std::make_unique<State>()) {}

SegmentCompressor::~SegmentCompressor()
{
    libdeflate_free_compressor(m_state->compressor);
    if (m_state->inflaterReady)
        inflateEnd(&m_state->inflater);
}

namespace {

// Where, in bits, the final block of a raw deflate stream begins and where
// the stream ends. libdeflate says neither, so the stream is inflated block
// by block (zlib's Z_BLOCK stops at every boundary and tells the bit).
void FindFinalBlock(z_stream& z, const uint8_t* data, size_t size, std::vector<uint8_t>& scratch, uint64_t& finalStart,
                    uint64_t& end)
{
    if (inflateReset(&z) != Z_OK)
        throw std::runtime_error("zlib cannot read the compressed segment");
    z.next_in = const_cast<uint8_t*>(data);
    z.avail_in = uInt(size);
    // Unused bits of the bytes taken so far; the flags sit above bit 5.
    auto position = [&] { return uint64_t(z.next_in - data) * 8 - uint64_t(z.data_type & 63); };
    // At a boundary before the final block's header has been read, the
    // "last" flag is clear; at the one after it, it is set, and that is the
    // end (the stream's end itself comes after the padding is dropped).
    uint64_t boundary = 0;
    bool ended = false;
    for (;;) {
        z.next_out = scratch.data();
        z.avail_out = uInt(scratch.size());
        const int result = inflate(&z, Z_BLOCK);
        if (result == Z_STREAM_END && ended) {
            finalStart = boundary;
            return;
        }
        if (result != Z_OK)
            throw std::runtime_error("zlib cannot read the compressed segment");
        if (z.data_type & 128) {
            if (z.data_type & 64) {
                end = position();
                ended = true;
            } else {
                boundary = position();
            }
        }
    }
}

}  // namespace

SegmentInfo SegmentCompressor::Compress(const Offscreen& image, const PngLayout& layout, int segment, uint8_t* out,
                                        size_t capacity)
{
    State& s = *m_state;
    if (!s.compressor || s.level != layout.level) {
        libdeflate_free_compressor(s.compressor);
        s.compressor = libdeflate_alloc_compressor(CompressionLevel(layout.level));
        s.level = layout.level;
        if (!s.compressor)
            throw std::runtime_error("cannot start compressing: out of memory");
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
    s.filtered.resize(layout.RawBytes(segment));
    uint8_t* raw = s.filtered.data();
    for (int y = top; y < bottom; ++y, raw += n + 1) {
        ConvertRow(image, y, layout.bitDepth, cur);
        std::memcpy(raw, filtered[ChooseFilter(cur, prev, n, bpp, filtered)], n + 1);
        std::swap(prev, cur);
    }
    if (capacity < kStoredBlockBytes + 1)
        throw std::runtime_error("no room for the compressed image");
    size_t size = libdeflate_deflate_compress(s.compressor, s.filtered.data(), s.filtered.size(), out,
                                              capacity - kStoredBlockBytes);
    if (size == 0)
        throw std::runtime_error("the compressed image does not fit its buffer");

    // Every segment but the last continues the one stream: its final block
    // is made an ordinary one, and an empty stored block (what a full flush
    // writes) takes the end to a byte boundary.
    if (segment != layout.SegmentCount() - 1) {
        if (!s.inflaterReady) {
            if (inflateInit2(&s.inflater, -15) != Z_OK)
                throw std::runtime_error("zlib cannot start reading");
            s.inflaterReady = true;
        }
        s.scratch.resize(std::max<size_t>(s.filtered.size(), 1));
        uint64_t finalStart = 0, end = 0;
        FindFinalBlock(s.inflater, out, size, s.scratch, finalStart, end);
        out[finalStart / 8] = uint8_t(out[finalStart / 8] & ~(1u << (finalStart % 8)));
        if (end % 8)
            out[end / 8] = uint8_t(out[end / 8] & ((1u << (end % 8)) - 1));
        const size_t aligned = size_t((end + 3 + 7) / 8);  // three header bits 000, then to the byte
        for (size_t i = size_t((end + 7) / 8); i < aligned; ++i)
            out[i] = 0;
        const uint8_t emptyStored[4] = {0x00, 0x00, 0xFF, 0xFF};
        std::memcpy(out + aligned, emptyStored, 4);
        size = aligned + 4;
    }
    SegmentInfo info;
    info.size = uint64_t(size);
    info.adler = uint32_t(adler32_z(adler32(0, nullptr, 0), s.filtered.data(), s.filtered.size()));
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
    // The zlib header says deflate with a 32 KiB window, and how hard the
    // compressor tried: fastest, default or maximum.
    const int levelClass = layout.level == PngLevel::Fast ? 0 : layout.level == PngLevel::Small ? 3 : 2;
    uint8_t header[2] = {0x78, uint8_t(levelClass << 6)};
    header[1] = uint8_t(header[1] + (31 - (header[0] * 256 + header[1]) % 31) % 31);
    uint8_t checksum[4];
    Put32(checksum, streamAdler);
    const bool first = segment == 0, last = segment == layout.SegmentCount() - 1;
    WriteChunk(file, "IDAT", {{header, first ? 2u : 0u}, {data, size}, {checksum, last ? 4u : 0u}});
}

void WritePngEnd(FILE* file) { WriteChunk(file, "IEND", {}); }

}  // namespace epihost::cli

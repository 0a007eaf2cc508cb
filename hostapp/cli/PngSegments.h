// Our PNG writer over libdeflate. The image's rows are cut into segments of
// a fixed number of rows, each filtered and deflated on its own, so that
// several processes can compress one frame and one of them then writes the
// chunks in order. The segment size never depends on how many processes
// share the work: every way of writing a frame gives the same bytes.
//
// libdeflate makes only whole streams; every segment but the last is made
// continuable (DeflateEnd.h) so that the segments join into one. The file
// is the signature, IHDR, one IDAT per segment (the first also carries the
// zlib header, the last the stream's Adler-32) and IEND. Each
// row's filter is the one of the five whose output has the least sum of
// absolute values, the bytes read as signed (ties go to the lower filter
// number); a segment's first row is filtered against the image row above
// it, as in one unbroken stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "Offscreen.h"

namespace epihost::cli {

constexpr int kPngSegmentRows = 32;

// What --png-level chooses: the speed against the size of the file.
enum class PngLevel { Fast, Default, Small };

// libdeflate's compression level for each.
int CompressionLevel(PngLevel level);
// "fast", "default" or "small"; false for anything else.
bool ParsePngLevel(const std::string& text, PngLevel* level);

struct PngLayout {
    int width = 0, height = 0;
    int bitDepth = 8;  // 8 or 16, RGBA
    PngLevel level = PngLevel::Default;

    PngLayout(int w, int h, int depth, PngLevel compression = PngLevel::Default)
        : width(w), height(h), bitDepth(depth), level(compression)
    {
    }
    size_t RowBytes() const { return size_t(width) * 4 * size_t(bitDepth / 8); }
    int SegmentCount() const { return (height + kPngSegmentRows - 1) / kPngSegmentRows; }
    int SegmentTop(int segment) const { return segment * kPngSegmentRows; }
    int SegmentBottom(int segment) const;
    // Bytes the segment's rows make before compression, filter bytes included.
    size_t RawBytes(int segment) const;
    // Room enough for any segment compressed.
    size_t SegmentBound() const;
};

struct SegmentInfo {
    uint64_t size = 0;   // compressed bytes
    uint32_t adler = 0;  // Adler-32 of the segment's raw bytes alone
    uint32_t unused = 0;
};

// Filters and deflates segments; keeps its compressor and row buffers from
// one segment to the next.
class SegmentCompressor {
public:
    SegmentCompressor();
    ~SegmentCompressor();
    SegmentCompressor(const SegmentCompressor&) = delete;
    SegmentCompressor& operator=(const SegmentCompressor&) = delete;

    // Compresses one segment of the image into out, which holds at least
    // layout.SegmentBound() bytes. Throws std::runtime_error should the
    // compression fail.
    SegmentInfo Compress(const Offscreen& image, const PngLayout& layout, int segment, uint8_t* out, size_t capacity);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The Adler-32 of the whole stream from the segments' own, in order.
uint32_t StreamAdler(const PngLayout& layout, const SegmentInfo* segments);

// The pieces of the file, in this order. Each throws std::runtime_error when
// the file cannot be written. streamAdler matters only for the last segment.
void WritePngHead(FILE* file, const PngLayout& layout);
void WriteSegmentChunk(FILE* file, const PngLayout& layout, int segment, const uint8_t* data, size_t size,
                       uint32_t streamAdler);
void WritePngEnd(FILE* file);

}  // namespace epihost::cli

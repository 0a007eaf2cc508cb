// Splicing whole deflate streams into one. A compressor that only makes
// complete streams (libdeflate) ends each with a block marked final and
// stops mid-byte; to follow it with another stream's blocks, the final mark
// comes off and an empty stored block brings the data to a byte boundary,
// as a zlib full flush would have. Finding both places takes a walk over
// every block, decoding the Huffman symbols but writing nothing out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace epihost::cli {

struct DeflateEnd {
    size_t lastBlockBit = 0;  // where the final block's header starts
    size_t endBit = 0;        // just past its end-of-block code
};

// Walks a complete raw deflate stream. Throws std::runtime_error if the data
// is not one (a bad code, a block past the end, no final block).
DeflateEnd FindDeflateEnd(const uint8_t* data, size_t size);

// The most ContinueDeflate adds.
constexpr size_t kDeflateContinueBytes = 5;

// Makes the complete stream in data[0, size) continuable: clears its final
// mark and appends an empty stored block. data holds at least size +
// kDeflateContinueBytes bytes. Returns the new size, a whole number of bytes
// after which another raw deflate stream may follow.
size_t ContinueDeflate(uint8_t* data, size_t size);

}  // namespace epihost::cli

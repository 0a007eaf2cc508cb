// Whole deflate streams joined into one: the end found by walking the blocks
// is checked by zlib, a second decoder, inflating the joined stream back to
// the pieces' bytes.
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "DeflateEnd.h"

using namespace epihost::cli;

namespace {

using Bytes = std::vector<uint8_t>;

// zlib makes every block kind: stored, fixed and dynamic Huffman.
Bytes ZlibRaw(const Bytes& in, int level, int strategy)
{
    // The zeroed struct makes zlib use its own allocator. Negative window bits ask for raw
    // deflate, with no zlib header or checksum around it, and a 32 KiB window.
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
    // With room for the worst case, the single deflate call below can finish the stream. With less
    // it would return Z_OK and leave the stream incomplete.
    Bytes out(deflateBound(&z, uLong(in.size())) + 16);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = uInt(in.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

Bytes Libdeflate(const Bytes& in, int level)
{
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    Bytes out(libdeflate_deflate_compress_bound(c, in.size()));
    // The compressor returns the bytes it wrote, or 0 if they did not fit, so an empty result
    // below means failure, even for empty input.
    out.resize(libdeflate_deflate_compress(c, in.data(), in.size(), out.data(), out.size()));
    libdeflate_free_compressor(c);
    EXPECT_GT(out.size(), 0u);
    return out;
}

// Inflates a raw stream that must end exactly at its last byte.
Bytes Inflate(const Bytes& stream)
{
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    Bytes out;
    uint8_t buffer[65536];
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = uInt(stream.size());
    int status = Z_OK;
    // Each pass offers the whole buffer again and appends the part that was filled. The loop ends
    // at the end of the stream or at an error, which the status check after it reports.
    while (status == Z_OK) {
        z.next_out = buffer;
        z.avail_out = sizeof buffer;
        status = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
        if (status == Z_BUF_ERROR && z.avail_in == 0)
            break;
    }
    EXPECT_EQ(status, Z_STREAM_END);
    // If a piece inside a joined stream still had its final bit set, inflate would report the end
    // there, with the later pieces left over as input.
    EXPECT_EQ(z.avail_in, 0u);
    inflateEnd(&z);
    return out;
}

// Image-like rows: smooth ramps with noise of a chosen strength.
Bytes Piece(std::mt19937& random, size_t size, int noise)
{
    Bytes b(size);
    // The ramp rises by one every 7 bytes and wraps at 256. A noise of 3 adds 0 to 2, a noise of
    // 256 makes any byte possible, and a noise of 0 draws nothing from the generator.
    for (size_t i = 0; i < size; ++i)
        b[i] = uint8_t(i / 7 + (noise ? random() % unsigned(noise) : 0));
    return b;
}

}  // namespace

// Each compressor's streams are continued one after another and joined, then closed by an ordinary
// finished stream. The result must inflate to the pieces in order.
TEST(DeflateEnd, JoinedStreamsInflateToTheirPieces)
{
    using Compress = std::function<Bytes(const Bytes&)>;
    struct Case {
        const char* name;
        Compress compress;
    } cases[] = {
        {"zlib stored", [](const Bytes& b) { return ZlibRaw(b, 0, Z_DEFAULT_STRATEGY); }},
        {"zlib fixed codes", [](const Bytes& b) { return ZlibRaw(b, 6, Z_FIXED); }},
        {"zlib Huffman only", [](const Bytes& b) { return ZlibRaw(b, 6, Z_HUFFMAN_ONLY); }},
        {"zlib 9", [](const Bytes& b) { return ZlibRaw(b, 9, Z_DEFAULT_STRATEGY); }},
        {"libdeflate 1", [](const Bytes& b) { return Libdeflate(b, 1); }},
        {"libdeflate 6", [](const Bytes& b) { return Libdeflate(b, 6); }},
        {"libdeflate 12", [](const Bytes& b) { return Libdeflate(b, 12); }},
    };
    // Size 0 gives streams without data. A stored block holds at most 65535 bytes, so the two
    // largest sizes need several blocks when stored.
    const size_t sizes[] = {0, 1, 2, 3, 17, 300, 4099, 70000, 250000};
    const int noises[] = {0, 3, 256};
    // A stored block's header takes three bits. In a stream of 10 bytes that ends at bit 77, three
    // bits are left in the last byte; at bit 78 only two are, and the header must run on into a
    // new byte.
    bool tightEnd = false, roomyEnd = false;  // both ways of placing the stored block
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same seed for each compressor, so all of them get the same pieces.
        std::mt19937 random(11);
        Bytes joined, expected;
        for (const size_t size : sizes) {
            for (const int noise : noises) {
                const Bytes piece = Piece(random, size, noise);
                Bytes stream = c.compress(piece);
                const DeflateEnd end = FindDeflateEnd(stream.data(), stream.size());
                // endBit is the position just past the last bit used, so rounding it up to bytes
                // must give the stream's size: bit 13 means 2 bytes.
                EXPECT_EQ((end.endBit + 7) / 8, stream.size()) << size << " " << noise;
                EXPECT_LT(end.lastBlockBit, end.endBit);
                (stream.size() * 8 - end.endBit >= 3 ? roomyEnd : tightEnd) = true;
                const size_t compressed = stream.size();
                // ContinueDeflate works in place and may write past the compressed bytes, so the
                // room is added first. The length it returns then cuts off what it did not use.
                stream.resize(compressed + kDeflateContinueBytes);
                stream.resize(ContinueDeflate(stream.data(), compressed));
                joined.insert(joined.end(), stream.begin(), stream.end());
                expected.insert(expected.end(), piece.begin(), piece.end());
            }
        }
        // This stream is not continued, so its final block ends the whole joined stream.
        const Bytes tail = Piece(random, 1000, 5), last = c.compress(tail);
        joined.insert(joined.end(), last.begin(), last.end());
        expected.insert(expected.end(), tail.begin(), tail.end());
        EXPECT_TRUE(Inflate(joined) == expected);
    }
    EXPECT_TRUE(tightEnd);
    EXPECT_TRUE(roomyEnd);
}

TEST(DeflateEnd, DataThatIsNoCompleteStreamIsRefused)
{
    std::mt19937 random(5);
    const Bytes good = Libdeflate(Piece(random, 20000, 40), 6);
    // At level 0 these 100 bytes become one stored block: a header byte, two bytes of length, two
    // of its complement, then the data.
    const Bytes stored = ZlibRaw(Piece(random, 100, 0), 0, Z_DEFAULT_STRATEGY);
    // In the reserved type's case 0x07 is binary 111: the final bit, then block type 3, which
    // deflate does not define.
    struct Case {
        const char* name;
        Bytes data;
    } cases[] = {
        {"nothing", {}},
        {"cut in half", Bytes(good.begin(), good.begin() + good.size() / 2)},
        {"a reserved block type", {0x07, 0x00}},
        {"a stored block's length without its complement", [&] {
             // Byte 3 is the low byte of the complement, so the two length fields no longer match.
             Bytes b = stored;
             b[3] ^= 0x01;
             return b;
         }()},
        {"a stored block longer than the data", Bytes(stored.begin(), stored.end() - 1)},
        {"no final block", [&] {
             Bytes b = good;
             // A block's first bit says whether it is the last. Deflate counts bits from the low
             // end of each byte, so bit 19 is bit 3 of byte 2. With it cleared, the walk looks for
             // another block and runs out of data.
             const size_t bit = FindDeflateEnd(good.data(), good.size()).lastBlockBit;
             b[bit / 8] &= uint8_t(~(1u << (bit % 8)));
             return b;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(FindDeflateEnd(c.data.data(), c.data.size()), std::runtime_error);
    }
    // Bytes after the final block are no stream to continue.
    Bytes extra = good;
    // The length passed below counts the extra zero byte but not the room added after it.
    extra.push_back(0x00);
    extra.resize(extra.size() + kDeflateContinueBytes);
    EXPECT_THROW(ContinueDeflate(extra.data(), good.size() + 1), std::runtime_error);
}

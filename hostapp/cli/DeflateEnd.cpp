/*
 * Walks a raw deflate stream bit by bit to find where its final block starts and ends, then edits
 * the stream so that another can follow. BitReader supplies the bits and Huffman turns them into
 * symbols; SkipSymbols uses both to pass over a block without producing output. FindDeflateEnd
 * loops over the blocks, and ContinueDeflate patches the bytes from the two positions it gets
 * back. Reading past the end yields zeros instead of failing, so the loops depend on regular calls
 * to BitReader::Check to stop on truncated data.
 */
#include "DeflateEnd.h"

#include <cstring>
#include <stdexcept>

namespace epihost::cli {

namespace {

[[noreturn]] void Bad(const char* what) { throw std::runtime_error(std::string("bad deflate data: ") + what); }

// The position is one running bit count, so block headers, codes and byte alignment share a single
// state. Peek does not move it and has no error of its own.
class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    // The next 32 bits, the first in bit 0; zeros past the end.
    uint32_t Peek() const
    {
        const size_t byte = m_pos >> 3;
        uint64_t word = 0;
        // Eight bytes are loaded so that 32 bits remain after dropping up to 7 used ones: 64 - 7 =
        // 57. Near the end the bytes are gathered one at a time, which keeps the load inside the
        // buffer and leaves the missing bits zero.
        if (byte + 8 <= m_size) {
            std::memcpy(&word, m_data + byte, 8);
        } else {
            for (size_t i = 0; byte + i < m_size && i < 8; ++i)
                word |= uint64_t(m_data[byte + i]) << (8 * i);
        }
        return uint32_t(word >> (m_pos & 7));
    }
    void Skip(unsigned n) { m_pos += n; }
    // n must stay below 32 for the shift to be defined; the largest used here is 16.
    uint32_t Take(unsigned n)
    {
        const uint32_t v = n == 0 ? 0 : Peek() & ((1u << n) - 1);
        m_pos += n;
        return v;
    }
    void AlignToByte() { m_pos = (m_pos + 7) & ~size_t(7); }
    size_t Position() const { return m_pos; }
    // Standing exactly at the end is allowed, since a stream may fill its last byte. Only a
    // position beyond it means that invented zeros were consumed.
    void Check() const
    {
        if (m_pos > m_size * 8)
            Bad("the data ends inside a block");
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// A canonical Huffman code: short codes by one table look-up, the few longer
// ones code length by code length.
class Huffman {
public:
    static constexpr unsigned kFastBits = 10;

    // Lengths must be 0 to 15, with 0 for an unused symbol. For lengths {2, 1, 3, 3} the codes
    // become 10, 0, 110 and 111, and m_symbols holds 1, 0, 2, 3: sorted by length, then by symbol.
    void Build(const uint8_t* lengths, int n)
    {
        std::memset(m_fast, 0, sizeof m_fast);
        std::memset(m_count, 0, sizeof m_count);
        for (int s = 0; s < n; ++s)
            ++m_count[lengths[s]];
        // Unused symbols must not count as codes of length 0, or every first code and offset below
        // would be shifted.
        m_count[0] = 0;
        int left = 1;
        for (int len = 1; len <= 15; ++len) {
            // left is the number of codes still free at this length. Three codes of length 1 give
            // 2 - 3 = -1 and are refused. A positive remainder is accepted, and Decode throws if
            // the data uses one of the unassigned codes.
            left = 2 * left - m_count[len];
            if (left < 0)
                Bad("an over-full code");
        }
        uint16_t offset[16] = {}, next[16] = {};
        uint16_t code = 0;
        for (int len = 1; len <= 15; ++len) {
            offset[len] = uint16_t(offset[len - 1] + m_count[len - 1]);
            code = uint16_t((code + m_count[len - 1]) << 1);
            next[len] = code;
        }
        for (int s = 0; s < n; ++s) {
            const unsigned len = lengths[s];
            if (len == 0)
                continue;
            m_symbols[offset[len]++] = uint16_t(s);
            const unsigned c = next[len]++;
            if (len > kFastBits)
                continue;
            // Codes arrive with their top bit first while Peek puts the first bit lowest, so the
            // table is indexed by the reversed code. Code 110 becomes 011 = 3 and fills slots 3,
            // 11, 19 and so on, one for each value of the seven bits that may follow.
            unsigned reversed = 0;
            for (unsigned b = 0; b < len; ++b)
                reversed |= ((c >> b) & 1u) << (len - 1 - b);
            // The symbol takes the low 9 bits, enough for 287, and the length the bits above. A
            // length is at least 1, so a filled entry is never 0 and 0 can mean "not here".
            for (unsigned fill = reversed; fill < (1u << kFastBits); fill += 1u << len)
                m_fast[fill] = uint16_t(s | len << 9);
        }
    }

    unsigned Decode(BitReader& in) const
    {
        const uint32_t bits = in.Peek();
        const uint16_t e = m_fast[bits & ((1u << kFastBits) - 1)];
        if (e != 0) {
            in.Skip(e >> 9);
            return e & 511u;
        }
        // Canonical order: the codes of one length are consecutive numbers
        // following on from the shorter ones.
        int code = 0, first = 0, index = 0;
        // With the codes 0, 10, 110 and 111, the bits 1, 1, 0 pass lengths 1 and 2; at length 3
        // code is 6, first is 6 and index is 2, which gives m_symbols[2]. Unassigned codes also
        // come this way and run out of lengths.
        for (int len = 1; len <= 15; ++len) {
            code |= int((bits >> (len - 1)) & 1u);
            const int count = m_count[len];
            if (code - count < first) {
                in.Skip(unsigned(len));
                return m_symbols[index + (code - first)];
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        Bad("a code that is not in the table");
    }

private:
    uint16_t m_fast[1u << kFastBits];
    uint16_t m_count[16];
    uint16_t m_symbols[320];
};

// Indexed by length symbol minus 257: how many extra bits follow that symbol.
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

void SkipSymbols(BitReader& in, const Huffman& literals, const Huffman& distances)
{
    for (;;) {
        const unsigned symbol = literals.Decode(in);
        if (symbol < 256) {
            // Checked on each literal too, because a code made of zeros would otherwise decode
            // without end past the data.
            in.Check();
            continue;
        }
        if (symbol == 256)
            return;
        if (symbol > 285)
            Bad("a length code out of range");
        in.Skip(kLengthExtra[symbol - 257]);
        const unsigned distance = distances.Decode(in);
        if (distance > 29)
            Bad("a distance code out of range");
        // The extra bits grow by one every two distance codes: code 4 has 1 and code 10 has 10 / 2
        // - 1 = 4. Their values do not matter here, just their number.
        in.Skip(distance < 4 ? 0 : distance / 2 - 1);
        in.Check();
    }
}

const Huffman& FixedLiterals()
{
    static const Huffman table = [] {
        uint8_t lengths[288];
        // Symbols 286 and 287 are needed to give the others their right codes, although
        // SkipSymbols refuses them when they turn up in data.
        for (int s = 0; s < 288; ++s)
            lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        Huffman h;
        h.Build(lengths, 288);
        return h;
    }();
    return table;
}

const Huffman& FixedDistances()
{
    static const Huffman table = [] {
        // Thirty of the 32 five-bit codes are assigned; the other two reach Decode's error.
        uint8_t lengths[30];
        std::memset(lengths, 5, sizeof lengths);
        Huffman h;
        h.Build(lengths, 30);
        return h;
    }();
    return table;
}

void ReadDynamicTables(BitReader& in, Huffman& literals, Huffman& distances)
{
    static const uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    // The three declarators are evaluated left to right, which is the order of the fields in the
    // stream, so they must not be rearranged.
    const int nLiterals = int(in.Take(5)) + 257, nDistances = int(in.Take(5)) + 1, nCodeLengths = int(in.Take(4)) + 4;
    if (nLiterals > 286 || nDistances > 30)
        Bad("too many codes");
    uint8_t codeLengthLengths[19] = {};
    for (int i = 0; i < nCodeLengths; ++i)
        codeLengthLengths[kOrder[i]] = uint8_t(in.Take(3));
    Huffman codeLengths;
    codeLengths.Build(codeLengthLengths, 19);
    uint8_t lengths[286 + 30] = {};
    // Both tables' lengths form one list, and a repeat may run from the literals into the
    // distances. That is why they are split after the loop and not read separately.
    for (int i = 0; i < nLiterals + nDistances;) {
        const unsigned symbol = codeLengths.Decode(in);
        in.Check();
        int repeat = 1;
        uint8_t value = uint8_t(symbol);
        if (symbol == 16) {
            if (i == 0)
                Bad("a repeat with nothing before it");
            value = lengths[i - 1];
            repeat = 3 + int(in.Take(2));
        } else if (symbol == 17) {
            value = 0;
            repeat = 3 + int(in.Take(3));
        } else if (symbol == 18) {
            value = 0;
            repeat = 11 + int(in.Take(7));
        }
        // Tested before the memset, as a repeat of up to 138 could otherwise write beyond the 316
        // entries.
        if (i + repeat > nLiterals + nDistances)
            Bad("code lengths past the table");
        std::memset(lengths + i, value, size_t(repeat));
        i += repeat;
    }
    // Without a code for symbol 256, SkipSymbols would have no way to finish the block.
    if (lengths[256] == 0)
        Bad("no end-of-block code");
    literals.Build(lengths, nLiterals);
    distances.Build(lengths + nLiterals, nDistances);
}

}  // namespace

DeflateEnd FindDeflateEnd(const uint8_t* data, size_t size)
{
    BitReader in(data, size);
    Huffman literals, distances;
    for (;;) {
        DeflateEnd end;
        // Noted for each block before its header is read, since whether it is the final one is
        // known just after the next bit. Empty input ends in an error: its zeros read as a stored
        // block whose length and complement are both 0.
        end.lastBlockBit = in.Position();
        const bool final = in.Take(1) != 0;
        switch (in.Take(2)) {
        case 0: {
            in.AlignToByte();
            const uint32_t length = in.Take(16), check = in.Take(16);
            if ((length ^ 0xFFFFu) != check)
                Bad("a stored block's length and its complement disagree");
            in.Skip(length * 8);
            break;
        }
        case 1:
            SkipSymbols(in, FixedLiterals(), FixedDistances());
            break;
        case 2:
            ReadDynamicTables(in, literals, distances);
            SkipSymbols(in, literals, distances);
            break;
        default:
            Bad("a reserved block type");
        }
        in.Check();
        if (final) {
            end.endBit = in.Position();
            return end;
        }
    }
}

size_t ContinueDeflate(uint8_t* data, size_t size)
{
    const DeflateEnd end = FindDeflateEnd(data, size);
    // The end must fall in the last byte, because the new bits are joined on there. This and the
    // walk come before the first write, so data is unchanged when either throws.
    if ((end.endBit + 7) / 8 != size)
        Bad("bytes after the final block");
    data[end.lastBlockBit / 8] &= uint8_t(~(1u << (end.lastBlockBit % 8)));
    // Padding bits may hold anything, but from now on they are read as the next block's header,
    // where zeros mean a stored block that is not final.
    if (end.endBit % 8 != 0)
        data[size - 1] &= uint8_t((1u << (end.endBit % 8)) - 1);
    // The stored block's three header bits go in the last byte's free bits
    // when there are enough; otherwise they start a byte of their own.
    const size_t freeBits = size * 8 - end.endBit;
    static const uint8_t kInPlace[] = {0x00, 0x00, 0xFF, 0xFF};
    static const uint8_t kOwnByte[] = {0x00, 0x00, 0x00, 0xFF, 0xFF};
    // With 5 free bits the header fits and four bytes follow. With 1 or 2 the zero header runs
    // over into the added zero byte, and the reader then skips to the next byte boundary, so the
    // same five bytes serve for 0, 1 and 2.
    if (freeBits >= 3) {
        std::memcpy(data + size, kInPlace, sizeof kInPlace);
        return size + sizeof kInPlace;
    }
    std::memcpy(data + size, kOwnByte, sizeof kOwnByte);
    return size + sizeof kOwnByte;
}

}  // namespace epihost::cli

// The segment PNG writer: files decode, with libpng checking every CRC and
// the zlib checksum, to the image's own pixels, for every depth, layout and
// size around the segment boundaries; damage anywhere is caught.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <random>
#include <set>
#include <stdexcept>

#include "PngFile.h"
#include "PngSegments.h"
#include "RunProgram.h"

using namespace epihost;
using namespace epihost::cli;
namespace fs = std::filesystem;

namespace {

// One entry per channel at either depth, so an 8-bit sample stays in 0 to 255 and a 16-bit one
// fills the range. A colour of -1 matches no PNG colour type.
struct Decoded {
    int width = 0, height = 0, depth = 0, colour = -1;
    std::vector<uint16_t> samples;  // RGBA
};

// libpng requires its error handler never to return. The message goes into the string registered
// as the error pointer, then control jumps to the setjmp in DecodeStrictly, which turns it into a
// C++ exception.
void Throw(png_structp png, png_const_charp message)
{
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}

// libpng told to stop at any CRC or checksum fault, ancillary chunks too.
Decoded DecodeStrictly(const std::string& bytes)
{
    // Everything with a destructor is declared ahead of setjmp, as are png and info, which the
    // error branch must still find valid after the jump.
    std::string error;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, Throw, nullptr);
    png_infop info = png_create_info_struct(png);
    struct Reader {
        const std::string* bytes;
        size_t pos = 0;
    } reader{&bytes};
    Decoded d;
    std::vector<uint8_t> data;
    std::vector<png_bytep> rows;
    // Zero on the first pass. Any png_error from the calls below comes back here with 1, so the
    // libpng structs are freed once before the throw.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw std::runtime_error(error);
    }
    // The lambda captures nothing, because libpng takes a plain function pointer; its state
    // travels through the io pointer. png_error does not return, so a short file never reaches the
    // memcpy.
    png_set_read_fn(png, &reader, [](png_structp p, png_bytep out, size_t n) {
        auto* r = static_cast<Reader*>(png_get_io_ptr(p));
        if (r->pos + n > r->bytes->size())
            png_error(p, "file ends early");
        std::memcpy(out, r->bytes->data() + r->pos, n);
        r->pos += n;
    });
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
#ifdef PNG_IGNORE_ADLER32
    // Newer libpng versions can be told to ignore the Adler-32. Where the option exists it is held
    // off, so that a bad checksum is not skipped.
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_OFF);
#endif
    png_read_info(png, info);
    d.width = int(png_get_image_width(png, info));
    d.height = int(png_get_image_height(png, info));
    d.depth = png_get_bit_depth(png, info);
    d.colour = png_get_color_type(png, info);
    // No transformations are requested, so this is the row size as stored in the file. The row
    // pointers are taken only after data has its final size, since a later resize could move the
    // buffer.
    const size_t rowBytes = png_get_rowbytes(png, info);
    data.resize(rowBytes * size_t(d.height));
    for (int y = 0; y < d.height; ++y)
        rows.push_back(data.data() + size_t(y) * rowBytes);
    png_read_image(png, rows.data());
    // Reads the chunks after the pixels up to IEND, so their CRCs are checked as well. Without it
    // a fault behind the image data would go unnoticed.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    // One byte at depth 8, two at 16; the loop relies on the depth being one of these. PNG stores
    // the high byte first, so 0x12, 0x34 becomes 0x1234.
    const size_t bytesPerSample = size_t(d.depth / 8);
    for (size_t i = 0; i < data.size(); i += bytesPerSample)
        d.samples.push_back(bytesPerSample == 2 ? uint16_t(data[i] << 8 | data[i + 1]) : data[i]);
    return d;
}

// Rows of noise, of smooth ramps and of one colour, so that the rows choose
// different filters.
void Fill(Offscreen& image, uint32_t seed)
{
    // The generator's sequence is fixed by the C++ standard and braces evaluate left to right, so
    // a seed gives the same image on every run.
    std::mt19937 random(seed);
    const int max = image.ChannelMax();
    for (int y = 0; y < image.Height(); ++y) {
        // Bands of three rows repeat every twelve: rows 0 to 2 are noise, 3 to 5 and 6 to 8 ramps,
        // 9 to 11 one colour. An image needs at least ten rows to hold all four kinds.
        const int kind = (y / 3) % 4;
        for (int x = 0; x < image.Width(); ++x) {
            Pixel p;
            if (kind == 0) {
                p = {uint16_t(random() % (max + 1)), uint16_t(random() % (max + 1)), uint16_t(random() % (max + 1)),
                     uint16_t(random() % (max + 1))};
            } else if (kind == 1) {
                // The modulo keeps values within the channel and makes the ramps wrap: with max
                // 255, x = 40 gives 280 % 256 = 24.
                p = {uint16_t(x * 7 % (max + 1)), uint16_t(y * 5 % (max + 1)), uint16_t((x + y) % (max + 1)),
                     uint16_t(max)};
            } else if (kind == 2) {
                p = {uint16_t((x * x + y) % (max + 1)), uint16_t(x * 3 % (max + 1)), uint16_t(y % (max + 1)),
                     uint16_t((x * 11) % (max + 1))};
            } else {
                p = {uint16_t(max / 3), uint16_t(max / 5), uint16_t(max), uint16_t(max / 2)};
            }
            image.Set(x, y, p);
        }
    }
}

// The samples every writer must give: each pixel through ConvertPixel, an
// image without alpha opaque.
std::vector<uint16_t> Expected(const Offscreen& image, int bitDepth)
{
    std::vector<uint16_t> samples;
    const int to = bitDepth == 16 ? 65535 : 255;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) {
            // Alpha is made opaque on the image's own scale, before the conversion, so that it is
            // scaled together with the colours.
            Pixel p = image.Get(x, y);
            if (image.Depth() == 24)
                p.a = uint16_t(image.ChannelMax());
            p = ConvertPixel(p, image.ChannelMax(), to);
            samples.insert(samples.end(), {p.r, p.g, p.b, p.a});
        }
    return samples;
}

// Each call writes the same out.png in dir and returns its bytes, so a result stays usable after
// the next call replaces the file.
std::string Written(const Offscreen& image, int bitDepth, const ScratchDir& dir, PngLevel level = PngLevel::Default)
{
    const fs::path path = dir / "out.png";
    ImageWriteControl control;
    control.level = level;
    EXPECT_TRUE(WritePng(path, image, bitDepth, control));
    return ReadFile(path);
}

struct Chunk {
    std::string type;
    size_t offset;  // of the length field
    // Counts the data only; the length, type and CRC fields add 12 bytes more.
    size_t size;
};

std::vector<Chunk> Chunks(const std::string& file)
{
    std::vector<Chunk> chunks;
    // Starts behind the 8-byte signature. An IHDR with 13 data bytes at 8 puts the next chunk at 8
    // + 12 + 13 = 33. CRCs are not looked at, so damaged files can be walked too.
    for (size_t pos = 8; pos + 12 <= file.size();) {
        const auto* p = reinterpret_cast<const uint8_t*>(file.data() + pos);
        const size_t size = size_t(p[0]) << 24 | size_t(p[1]) << 16 | size_t(p[2]) << 8 | p[3];
        chunks.push_back({file.substr(pos + 4, 4), pos, size});
        pos += 12 + size;
    }
    return chunks;
}

// The image's stream inflated by zlib, which checks the Adler-32 that
// libpng may leave unread.
int Inflate(const std::string& file, const PngLayout& layout, std::vector<uint8_t>& raw)
{
    std::string stream;
    for (const Chunk& c : Chunks(file))
        if (c.type == "IDAT")
            stream += file.substr(c.offset + 8, c.size);
    // Each row is preceded by its filter byte, hence the + 1. uncompress reports a stream too long
    // for this buffer by itself; one that ends cleanly but short returns Z_OK, so the size
    // comparison below turns that into Z_DATA_ERROR.
    raw.assign(size_t(layout.height) * (layout.RowBytes() + 1), 0);
    uLongf size = uLongf(raw.size());
    const int status = uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(stream.data()), uLong(stream.size()));
    return status == Z_OK && size != raw.size() ? Z_DATA_ERROR : status;
}

// The filter bytes of the rows.
std::set<int> FiltersUsed(const std::string& file, const PngLayout& layout)
{
    std::vector<uint8_t> raw;
    EXPECT_EQ(Inflate(file, layout, raw), Z_OK);
    std::set<int> filters;
    // Steps from one filter byte to the next, a whole row plus one at a time.
    for (size_t i = 0; i < raw.size(); i += layout.RowBytes() + 1)
        filters.insert(raw[i]);
    return filters;
}

TEST(PngWriter, FilesDecodeToTheImagesPixels)
{
    ScratchDir dir;
    struct Case {
        int width, height, bitsPerPixel, bitDepth;
        ChannelOrder order;
    } cases[] = {
        {1, 1, 32, 8, {}},            // one pixel
        {53, 1, 64, 16, {}},          // one row
        {7, 31, 32, 8, {0, 1, 2, 3}}, // under one segment
        {9, 32, 64, 16, {}},          // exactly one
        {33, 33, 32, 16, {}},         // one row into the second, 8 bits widened
        {17, 65, 64, 8, {0, 3, 2, 1}},// 16 bits narrowed
        {130, 97, 24, 8, {}},         // no alpha
        {255, 100, 64, 16, {1, 0, 3, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.bitsPerPixel << " bpp as "
                                        << c.bitDepth << " bits");
        OffscreenFormat format;
        // Fill and Expected go through Set and Get, so the expected samples do not depend on the
        // order or padding chosen here.
        format.order = c.order;
        format.rowPadding = 3;
        Offscreen image(format);
        ASSERT_TRUE(image.Allocate(c.width, c.height, c.bitsPerPixel, 72, nullptr));
        Fill(image, uint32_t(c.width * 1000 + c.height));
        // Every compression level gives the same pixels.
        for (const PngLevel level : {PngLevel::Fast, PngLevel::Small}) {
            const Decoded d = DecodeStrictly(Written(image, c.bitDepth, dir, level));
            EXPECT_TRUE(d.samples == Expected(image, c.bitDepth)) << CompressionLevel(level);
        }
        const std::string file = Written(image, c.bitDepth, dir);
        const Decoded d = DecodeStrictly(file);
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
        EXPECT_EQ(d.depth, c.bitDepth);
        EXPECT_EQ(d.colour, PNG_COLOR_TYPE_RGBA);
        EXPECT_TRUE(d.samples == Expected(image, c.bitDepth));
        // One IDAT per segment, between the header and the end.
        const PngLayout layout(c.width, c.height, c.bitDepth);
        std::vector<std::string> types;
        for (const Chunk& ch : Chunks(file))
            types.push_back(ch.type);
        std::vector<std::string> expected = {"IHDR"};
        expected.insert(expected.end(), size_t(layout.SegmentCount()), "IDAT");
        expected.push_back("IEND");
        EXPECT_EQ(types, expected);
    }
}

TEST(PngWriter, EveryFilterIsChosenSomewhereAndDecodes)
{
    // Otherwise a wrong filter could go unseen by the test above.
    ScratchDir dir;
    for (const int depth : {8, 16}) {
        Offscreen image;
        ASSERT_TRUE(image.Allocate(61, 150, depth == 16 ? 64 : 32, 72, nullptr));
        // 150 rows run through the twelve-row pattern of Fill more than twelve times, giving each
        // filter many chances to win.
        Fill(image, 7);
        const std::string file = Written(image, depth, dir);
        EXPECT_EQ(FiltersUsed(file, PngLayout(61, 150, depth)), (std::set<int>{0, 1, 2, 3, 4})) << depth;
        EXPECT_TRUE(DecodeStrictly(file).samples == Expected(image, depth)) << depth;
    }
}

// The filters as the format defines them, byte by byte, for the row at y of
// samples (big-endian bytes of RGBA rows; the row above the first is zeros).
std::vector<std::vector<uint8_t>> FilteredForms(const std::vector<uint8_t>& bytes, size_t rowBytes, size_t bpp,
                                                size_t y)
{
    // The byte above or beside, or zero past the edge.
    auto at = [&](size_t row, size_t i, bool left) -> int {
        // The first pixel of a row has no left neighbour. With bpp 4, byte 3 yields 0 while byte 5
        // refers to byte 1, the same channel one pixel earlier.
        if (left && i < bpp)
            return 0;
        return bytes[row * rowBytes + i - (left ? bpp : 0)];
    };
    std::vector<std::vector<uint8_t>> forms(5, std::vector<uint8_t>(rowBytes));
    for (size_t i = 0; i < rowBytes; ++i) {
        const int x = bytes[y * rowBytes + i];
        const int a = at(y, i, true);
        // Row 0 must be tested before y - 1 is formed, because y is unsigned and would wrap round.
        const int b = y == 0 ? 0 : at(y - 1, i, false);
        const int c = y == 0 ? 0 : at(y - 1, i, true);
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        // The order of the tests settles ties: left, then above, then above left. For a = 50, b =
        // 60, c = 55 the estimate p is 55, the distances are 5, 5 and 0, and c is taken.
        const int paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        forms[0][i] = uint8_t(x);
        forms[1][i] = uint8_t(x - a);
        forms[2][i] = uint8_t(x - b);
        // The sum is formed in int so its carry survives: a = 200 and b = 101 average to 150, and
        // x = 100 is then stored as 206, which is -50 modulo 256.
        forms[3][i] = uint8_t(x - (a + b) / 2);
        forms[4][i] = uint8_t(x - paeth);
    }
    return forms;
}

TEST(PngWriter, EachRowHasItsLightestFilter)
{
    ScratchDir dir;
    struct Case {
        int width, height, depth;
    } cases[] = {{1, 5, 8}, {4, 40, 8}, {61, 70, 8}, {61, 70, 16}, {300, 9, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.depth);
        Offscreen image;
        ASSERT_TRUE(image.Allocate(c.width, c.height, c.depth == 16 ? 64 : 32, 72, nullptr));
        Fill(image, uint32_t(c.width));
        const PngLayout layout(c.width, c.height, c.depth);
        const std::string file = Written(image, c.depth, dir);
        std::vector<uint8_t> raw;
        ASSERT_EQ(Inflate(file, layout, raw), Z_OK);
        std::vector<uint8_t> bytes;
        // The unfiltered bytes are rebuilt from the decoded samples, high byte first at depth 16,
        // since filters work on bytes and not on samples. The loop's reference to the member keeps
        // the temporary Decoded alive.
        for (const uint16_t v : DecodeStrictly(file).samples) {
            if (c.depth == 16)
                bytes.push_back(uint8_t(v >> 8));
            bytes.push_back(uint8_t(v));
        }
        // Four channels of depth / 8 bytes each come to depth / 2: 4 bytes per pixel at depth 8, 8
        // at depth 16.
        const size_t n = layout.RowBytes(), bpp = size_t(c.depth / 2);
        for (size_t y = 0; y < size_t(c.height); ++y) {
            const std::vector<std::vector<uint8_t>> forms = FilteredForms(bytes, n, bpp, y);
            int lightest = 0;
            unsigned long sums[5] = {};
            for (int f = 0; f < 5; ++f) {
                for (const uint8_t v : forms[size_t(f)])
                    sums[f] += v < 128 ? v : 256u - v;
                // Strictly less, so a tie keeps the lower filter number. In row 0 the forms 0 and
                // 2 are equal, and 0 is the one expected.
                if (sums[f] < sums[lightest])
                    lightest = f;
            }
            const uint8_t* row = raw.data() + y * (n + 1);
            // Stops the test on a wrong choice, as comparing the bytes with another filter's form
            // would say nothing more.
            ASSERT_EQ(int(row[0]), lightest) << "row " << y;
            EXPECT_TRUE(std::equal(row + 1, row + 1 + n, forms[size_t(lightest)].begin())) << "row " << y;
        }
    }
}

TEST(PngWriter, DamageIsCaughtByTheChecksums)
{
    ScratchDir dir;
    Offscreen image;
    ASSERT_TRUE(image.Allocate(40, 100, 32, 72, nullptr));
    Fill(image, 3);
    const std::string good = Written(image, 8, dir);
    // Shows that the undamaged file decodes, so each throw below can be put down to the flipped
    // bit.
    ASSERT_NO_THROW(DecodeStrictly(good));
    const std::vector<Chunk> chunks = Chunks(good);
    // The indices below depend on this count: 100 rows at 32 to a segment make three full segments
    // and one of four rows.
    ASSERT_EQ(chunks.size(), 6u);  // IHDR, four IDAT, IEND
    const Chunk& lastIdat = chunks[4];
    struct Case {
        const char* name;
        size_t offset;
    } cases[] = {
        {"the IHDR CRC", chunks[0].offset + 8 + chunks[0].size},
        {"a byte inside the second IDAT", chunks[2].offset + 8 + chunks[2].size / 2},
        {"the last IDAT's CRC", lastIdat.offset + 8 + lastIdat.size + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bad = good;
        // XOR with a nonzero mask is certain to change the byte, whatever it held, and each case
        // starts from a fresh copy.
        bad[c.offset] = char(bad[c.offset] ^ 0x10);
        EXPECT_THROW(DecodeStrictly(bad), std::runtime_error);
    }
    // The stream's checksum closes the last IDAT.
    const PngLayout layout(40, 100, 8);
    std::vector<uint8_t> raw;
    EXPECT_EQ(Inflate(good, layout, raw), Z_OK);
    std::string bad = good;
    // The last data byte of the final IDAT is the low byte of the Adler-32. Inflate skips the
    // chunk CRCs, so only the stream's own checksum can report this change; DecodeStrictly would
    // already stop at the chunk's CRC.
    const size_t adler = lastIdat.offset + 8 + lastIdat.size - 1;
    bad[adler] = char(bad[adler] ^ 0x01);
    EXPECT_EQ(Inflate(bad, layout, raw), Z_DATA_ERROR);
}

TEST(PngWriter, AStoppedWriteLeavesNoFile)
{
    ScratchDir dir;
    Offscreen image;
    ASSERT_TRUE(image.Allocate(20, 100, 32, 72, nullptr));
    for (const int stopAfter : {0, 2, 4}) {
        int asked = 0;
        ImageWriteControl control;
        // Says yes stopAfter times, then no: with 2, the third question is refused. The case of 4
        // passes only if the writer asks at least five times for this image of four segments.
        control.keepGoing = [&] { return asked++ < stopAfter; };
        EXPECT_FALSE(WritePng(dir / "stopped.png", image, 8, control)) << stopAfter;
        // Looks at the whole directory and not just at stopped.png, so a partial file left under
        // another name would fail too.
        EXPECT_TRUE(dir.Files().empty()) << stopAfter;
    }
}

}  // namespace

// PNG backgrounds are decoded row by row straight into an image: every
// colour type, depth and interlacing gives the pixels the file holds, a
// file is refused from its header when it declares a size over the limit or
// more pixels than its bytes can hold, and a large background costs its
// image and no decode buffer beside it.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

#include "Background.h"
#include "PngFile.h"
#include "RunProgram.h"

using namespace epihost;
using namespace epihost::cli;
namespace fs = std::filesystem;

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define FN_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FN_SANITIZED 1
#endif
#endif

// The program under a data limit, except where the sanitizers' own mappings
// would count against it.
std::vector<std::string> Limited(long bytes, std::vector<std::string> args)
{
#ifndef FN_SANITIZED
    args.insert(args.begin(), {"/usr/bin/prlimit", "--data=" + std::to_string(bytes)});
#else
    (void)bytes;
#endif
    return args;
}

struct Source {
    int width, height, colour, depth;
    bool interlaced;
};

// The file's sample of channel c at (x, y), from a pattern that differs
// in every pixel and channel.
unsigned SampleAt(const Source& s, int x, int y, int c)
{
    const unsigned max = (1u << s.depth) - 1;
    return (unsigned(x) * 37u + unsigned(y) * 101u + unsigned(c) * 59u + unsigned(x * y)) % (max + 1);
}

int Channels(int colour)
{
    switch (colour) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    default: return 4;
    }
}

// What a reader must give for (x, y) as RGBA at 8 or 16 bits: grey spread
// to r, g, b; low depths scaled to 8 bits; no alpha channel means opaque.
Pixel Expected(const Source& s, int x, int y)
{
    const int n = Channels(s.colour);
    const unsigned max = (1u << s.depth) - 1, outMax = s.depth == 16 ? 65535 : 255;
    auto scaled = [&](int c) { return uint16_t(SampleAt(s, x, y, c) * outMax / max); };
    if (n <= 2)
        return {scaled(0), scaled(0), scaled(0), n == 2 ? scaled(1) : uint16_t(outMax)};
    return {scaled(0), scaled(1), scaled(2), n == 4 ? scaled(3) : uint16_t(outMax)};
}

std::string Encode(const Source& s)
{
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng could not write the test file");
    }
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, size_t n) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), n);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(s.width), png_uint_32(s.height), s.depth, s.colour,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_interlace_handling(png);
    const int n = Channels(s.colour);
    std::vector<std::vector<uint8_t>> rows(size_t(s.height), std::vector<uint8_t>(size_t(s.width * n * 2 + 8)));
    for (int y = 0; y < s.height; ++y) {
        // Samples packed big endian at the file's depth, as PNG stores them.
        size_t bit = 0;
        for (int x = 0; x < s.width; ++x)
            for (int c = 0; c < n; ++c, bit += size_t(s.depth)) {
                const unsigned v = SampleAt(s, x, y, c);
                if (s.depth == 16) {
                    rows[size_t(y)][bit / 8] = uint8_t(v >> 8);
                    rows[size_t(y)][bit / 8 + 1] = uint8_t(v);
                } else {
                    rows[size_t(y)][bit / 8] |= uint8_t(v << (8 - s.depth - bit % 8));
                }
            }
    }
    std::vector<png_bytep> pointers;
    for (auto& r : rows)
        pointers.push_back(r.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

void AppendChunk(std::string& file, const char* type, const std::string& data)
{
    const uint32_t length = uint32_t(data.size());
    const char len[4] = {char(length >> 24), char(length >> 16), char(length >> 8), char(length)};
    file.append(len, 4);
    const std::string body = std::string(type, 4) + data;
    file += body;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
    const char c[4] = {char(crc >> 24), char(crc >> 16), char(crc >> 8), char(crc)};
    file.append(c, 4);
}

// A well-formed file that declares any size over a few compressed rows.
std::string Crafted(uint32_t width, uint32_t height, int depth, int colour)
{
    std::string file("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    for (uint32_t v : {width, height})
        ihdr += {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    ihdr += {char(depth), char(colour), 0, 0, 0};
    AppendChunk(file, "IHDR", ihdr);
    std::string raw(64, '\0');
    uLongf size = compressBound(uLong(raw.size()));
    std::string idat(size, '\0');
    compress(reinterpret_cast<Bytef*>(idat.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()));
    idat.resize(size);
    AppendChunk(file, "IDAT", idat);
    AppendChunk(file, "IEND", "");
    return file;
}

// The peak resident memory of one epihost run, in KiB.
long PeakMemoryKb(const std::vector<std::string>& args, const fs::path& dir, int* status)
{
    std::vector<std::string> all = {EPIHOST_EXE};
    all.insert(all.end(), args.begin(), args.end());
    WriteFile(dir / "stdout.txt", "");
    long peakKb = 0;
    *status = RunProgramToFiles(all, dir / "stdout.txt", dir / "stderr.txt", &peakKb);
    return peakKb;
}

class PngBackground : public ::testing::Test {
protected:
    ScratchDir m_dir;
};

TEST_F(PngBackground, EveryColourTypeDepthAndInterlacingGivesTheFilesPixels)
{
    const std::vector<Source> sources = {
        {13, 7, PNG_COLOR_TYPE_GRAY, 1, true},      {13, 7, PNG_COLOR_TYPE_GRAY, 4, false},
        {9, 11, PNG_COLOR_TYPE_GRAY_ALPHA, 8, true}, {9, 11, PNG_COLOR_TYPE_RGB, 16, true},
        {17, 3, PNG_COLOR_TYPE_RGB, 8, false},       {5, 9, PNG_COLOR_TYPE_RGB_ALPHA, 16, false},
        {1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, true},   {3, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8, true},  // empty passes
        {33, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 16, true}, {1, 33, PNG_COLOR_TYPE_RGB, 8, true},
    };
    for (const Source& s : sources) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + " colour " + std::to_string(s.colour) +
                     " depth " + std::to_string(s.depth) + (s.interlaced ? " interlaced" : ""));
        const fs::path path = m_dir / "in.png";
        WriteFile(path, Encode(s));
        const PngImage image = ReadPng(path);
        ASSERT_EQ(s.width, image.width);
        ASSERT_EQ(s.height, image.height);
        ASSERT_EQ(s.depth == 16 ? 16 : 8, image.bitDepth);
        for (int bits : {32, 64}) {
            Offscreen into;
            ReadPngInto(path, [&](const PngHeader& h) -> Offscreen& {
                EXPECT_TRUE(into.Allocate(h.width, h.height, bits, 72, nullptr));
                return into;
            });
            const int from = image.bitDepth == 16 ? 65535 : 255;
            for (int y = 0; y < s.height; ++y)
                for (int x = 0; x < s.width; ++x) {
                    const Pixel want = Expected(s, x, y);
                    const uint16_t* got = &image.rgba[(size_t(y) * size_t(s.width) + size_t(x)) * 4];
                    ASSERT_EQ(want, (Pixel{got[0], got[1], got[2], got[3]})) << x << "," << y;
                    ASSERT_EQ(ConvertPixel(want, from, into.ChannelMax()), into.Get(x, y)) << x << "," << y << " " << bits;
                }
        }
    }
}

TEST_F(PngBackground, ImpossibleSizesAreRefusedFromTheHeaderBeforeAnyPixelMemory)
{
    struct Case {
        const char* name;
        uint32_t width, height;
        int depth, colour;
        const char* message;
    } cases[] = {
        {"huge 16-bit in a few bytes", 32768, 32768, 16, PNG_COLOR_TYPE_RGB_ALPHA, "too short for 32768x32768"},
        {"a photo's header and a few bytes", 4000, 3000, 8, PNG_COLOR_TYPE_RGB, "too short for 4000x3000"},
        {"over the side limit", 32769, 1, 8, PNG_COLOR_TYPE_RGB, "1 to 32768 pixels a side"},
        {"far over it", 1, 1000000, 8, PNG_COLOR_TYPE_GRAY, "1 to 32768 pixels a side"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = m_dir / "crafted.png";
        WriteFile(path, Crafted(c.width, c.height, c.depth, c.colour));
        bool prepared = false;
        try {
            ReadPngInto(path, [&](const PngHeader&) -> Offscreen& {
                prepared = true;
                throw std::logic_error("asked for an image");
            });
            ADD_FAILURE() << "read";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(nullptr, std::strstr(e.what(), c.message)) << e.what();
        }
        EXPECT_FALSE(prepared);
        EXPECT_THROW(ReadPng(path), std::runtime_error);

        // The program fails at once, as for any invalid input file, with a
        // data limit far below what the declared pixels would take.
        const auto start = std::chrono::steady_clock::now();
        const ProgramResult r = RunProgram(Limited(
            256l << 20, {EPIHOST_EXE, "render", "--background", path.string(), "--out", (m_dir / "out.png").string()}));
        EXPECT_EQ(4, r.status) << r.err;
        EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_FALSE(fs::exists(m_dir / "out.png"));
    }
}

TEST_F(PngBackground, AnAncillaryChunkClaimingMoreThanTheFileIsNotBuffered)
{
    // A 4x4 file whose text or profile chunk says it is 1.4 GB long, and the
    // file ends a few bytes later.
    for (const char* type : {"iTXt", "zTXt", "tEXt", "iCCP", "sPLT"}) {
        SCOPED_TRACE(type);
        std::string file = Encode({4, 4, PNG_COLOR_TYPE_RGB, 8, false});
        const size_t idat = file.find("IDAT") - 4;
        std::string chunk = std::string("\x58\x97\x00\x00", 4) + type + "some text";
        file.insert(idat, chunk);
        file.resize(idat + chunk.size());
        WriteFile(m_dir / "claims.png", file);
        int status = -1;
        const long peakKb = PeakMemoryKb({"render", "--background", (m_dir / "claims.png").string(), "--out",
                                          (m_dir / "out.png").string()},
                                         m_dir.Path(), &status);
        EXPECT_EQ(4, status) << ReadFile(m_dir / "stderr.txt");
        EXPECT_LT(peakKb, 200 * 1024);
    }
}

TEST_F(PngBackground, CutShortDataFailsAsInvalidInput)
{
    const std::string whole = Encode({64, 64, PNG_COLOR_TYPE_RGB, 8, false});
    for (size_t keep : {whole.size() - 12, whole.size() / 2, size_t(60)}) {
        SCOPED_TRACE(keep);
        WriteFile(m_dir / "cut.png", whole.substr(0, keep));
        const ProgramResult r = RunEpihost({"render", "--background", (m_dir / "cut.png").string(), "--out",
                                            (m_dir / "out.png").string()});
        EXPECT_EQ(4, r.status) << r.err;
        EXPECT_NE(std::string::npos, r.err.find("cut.png")) << r.err;
        EXPECT_FALSE(fs::exists(m_dir / "out.png"));
    }
}

TEST_F(PngBackground, ALargeBackgroundCostsItsImageAndNoDecodeBufferBesideIt)
{
#ifdef FN_SANITIZED
    GTEST_SKIP() << "the sanitizers' own mappings count against the data limit";
#endif
    // 4096x4096 at 8 bits: 64 MiB as the stored background and 64 MiB as
    // the frame. A decode buffer of the file's rows, or a widened copy of
    // them, would take the process past the limit.
    const fs::path big = m_dir / "big.png";
    ProgramResult r = RunEpihost({"render", "--width", "4096", "--height", "4096", "--rect", "0,0,1,1",
                                  "--background", "#336699", "--out", big.string()});
    ASSERT_EQ(0, r.status) << r.err;
    r = RunProgram(Limited(176l << 20, {EPIHOST_EXE, "render", "--jobs", "1", "--background", big.string(), "--rect",
                                        "0,0,1,1", "--out", (m_dir / "out.png").string()}));
    ASSERT_EQ(0, r.status) << r.err;
    const PngImage out = ReadPng(m_dir / "out.png");
    ASSERT_EQ(4096, out.width);
    const uint16_t* corner = &out.rgba[(size_t(4095) * 4096 + 4095) * 4];
    EXPECT_EQ((std::vector<uint16_t>{0x33, 0x66, 0x99, 0xFF}), std::vector<uint16_t>(corner, corner + 4));
}

}  // namespace

// EXR and TIFF frames hold exactly the image's values, as the formats' own
// libraries read them: EXR as value / 255 or value / 65535 (rounded once to
// the file's type), TIFF as the integers themselves; and epihost reads them
// back as backgrounds.
#include <gtest/gtest.h>

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfStringAttribute.h>
#include <half.h>
#include <tiffio.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "ExitCodes.h"
#include "ImageFormat.h"

namespace fs = std::filesystem;
using namespace epihost;
using namespace epihost::cli;

namespace {

// A small image whose pixels differ in every channel, alpha included, in an
// unusual layout with padded rows.
struct TestImage : Offscreen {
    explicit TestImage(int bitsPerPixel);
};

// Values scale with ChannelMax so that one formula serves both depths. With a maximum of 255, the
// pixel at (6, 4) gets red 226, green 237, blue 160 and alpha 66.
TestImage::TestImage(int bitsPerPixel) : Offscreen(OffscreenFormat{ChannelOrder{0, 3, 1, 2}, 3, 1})
{
    Offscreen& image = *this;
    std::string error;
    // A constructor cannot use ASSERT_TRUE, which returns from the function, so a failed
    // allocation is recorded without stopping here.
    EXPECT_TRUE(image.Allocate(7, 5, bitsPerPixel, 72, &error)) << error;
    const int max = image.ChannelMax();
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            image.Set(x, y, Pixel{uint16_t((x * 37 + y) % (max + 1)), uint16_t(max - x * 3), uint16_t(y * 1000 % (max + 1)),
                                  uint16_t((x + y) % 2 ? max : x * 11)});
}

// Returns the pixels as interleaved RGBA floats, row by row. The type is taken from the R channel
// alone, and alphaNote keeps its old value if the file lacks the attribute.
std::vector<float> ReadExrChannels(const fs::path& path, Imf::PixelType* type, std::string* alphaNote)
{
    Imf::InputFile file(path.c_str());
    // Both corners of a data window are inclusive, hence the + 1: columns 0 to 6 are 7 pixels.
    const Imath::Box2i w = file.header().dataWindow();
    const int width = w.max.x - w.min.x + 1, height = w.max.y - w.min.y + 1;
    *type = file.header().channels().findChannel("R")->type;
    if (const auto* note = file.header().findTypedAttribute<Imf::StringAttribute>("alphaAssociation"))
        *alphaNote = note->value();
    std::vector<float> rgba(size_t(width) * height * 4);
    Imf::FrameBuffer frame;
    const char* names[4] = {"R", "G", "B", "A"};
    // Each channel starts c floats into the buffer and steps 16 bytes, the size of four floats, so
    // the four slices interleave. The base pointer stands for pixel (0, 0), so this layout relies
    // on a data window that starts there. OpenEXR converts half samples to the FLOAT slices while
    // reading.
    for (int c = 0; c < 4; ++c)
        frame.insert(names[c], Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(rgba.data() + c), 16, size_t(width) * 16));
    file.setFrameBuffer(frame);
    file.readPixels(w.min.y, w.max.y);
    return rgba;
}

class ImageFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process ID keeps test programs that run at the same time out of each other's
        // directory.
        m_dir = fs::path(::testing::TempDir()) / ("formats_" + std::to_string(getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path m_dir;
};

TEST_F(ImageFiles, ExrHoldsValueOverMaximumInHalfOrFloat)
{
    const struct {
        int bitsPerPixel;
        ExrOptions options;
    } cases[] = {
        {32, {ExrOptions::Type::Half, ExrOptions::Compression::Zip}},
        {64, {ExrOptions::Type::Half, ExrOptions::Compression::Piz}},
        {32, {ExrOptions::Type::Float, ExrOptions::Compression::None}},
        {64, {ExrOptions::Type::Float, ExrOptions::Compression::Zip}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bitsPerPixel);
        const TestImage image(c.bitsPerPixel);
        const fs::path path = m_dir / "frame.exr";
        // The depth passed must fit the image: 16 bits a channel for 64 bits a pixel, 8 for 32.
        // Every case writes the same path, so each write must also replace the file before it.
        ASSERT_TRUE(WriteImageFile(path, image, c.bitsPerPixel == 64 ? 16 : 8, c.options));
        Imf::PixelType type;
        std::string alphaNote;
        const std::vector<float> rgba = ReadExrChannels(path, &type, &alphaNote);
        EXPECT_EQ(c.options.type == ExrOptions::Type::Half ? Imf::HALF : Imf::FLOAT, type);
        // Readers of EXR commonly expect colour multiplied by alpha, so the file has to say that
        // its colour is not.
        EXPECT_NE(std::string::npos, alphaNote.find("unassociated"));
        // Being a double, it makes the division below a double division that is rounded to float
        // once.
        const double max = image.ChannelMax();
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                const Pixel p = image.Get(x, y);
                const uint16_t v[4] = {p.r, p.g, p.b, p.a};
                for (int ch = 0; ch < 4; ++ch) {
                    const float exact = float(v[ch] / max);
                    // Every half is exactly representable as a float, so equality can be demanded.
                    // For example, 128 / 255 is about 0.50196 and becomes 0.501953125 as a half.
                    const float expected = c.options.type == ExrOptions::Type::Half ? float(half(exact)) : exact;
                    ASSERT_EQ(expected, rgba[(size_t(y) * 7 + x) * 4 + ch]) << x << "," << y << " channel " << ch;
                }
            }
    }
}

TEST_F(ImageFiles, TiffHoldsTheIntegersWithUnassociatedAlpha)
{
    for (int bits : {8, 16}) {
        SCOPED_TRACE(bits);
        const TestImage image(bits == 16 ? 64 : 32);
        const fs::path path = m_dir / "frame.tif";
        ASSERT_TRUE(WriteImageFile(path, image, bits));
        TIFF* tiff = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(nullptr, tiff);
        uint16_t bps = 0, spp = 0, compression = 0, count = 0;
        // Will point into memory that belongs to the TIFF handle, so it may be used only before
        // TIFFClose.
        uint16_t* extra = nullptr;
        TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bps);
        TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &spp);
        TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
        TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &extra);
        EXPECT_EQ(bits, bps);
        EXPECT_EQ(4, spp);
        EXPECT_EQ(COMPRESSION_ADOBE_DEFLATE, compression);
        // Must stop the test on failure, because extra[0] can be read only if the tag has an
        // entry.
        ASSERT_EQ(1, count);
        EXPECT_EQ(EXTRASAMPLE_UNASSALPHA, extra[0]);
        // One row of 7 RGBA pixels takes 28 bytes at 8 bits and 56 at 16.
        std::vector<uint8_t> row(TIFFScanlineSize(tiff));
        for (int y = 0; y < 5; ++y) {
            ASSERT_EQ(1, TIFFReadScanline(tiff, row.data(), y, 0));
            for (int x = 0; x < 7; ++x) {
                const Pixel p = image.Get(x, y);
                const uint16_t v[4] = {p.r, p.g, p.b, p.a};
                for (int ch = 0; ch < 4; ++ch) {
                    // libtiff returns 16-bit samples in the machine's own byte order, so they can
                    // be read as uint16_t without swapping.
                    const uint16_t got = bits == 16 ? reinterpret_cast<uint16_t*>(row.data())[x * 4 + ch] : row[x * 4 + ch];
                    ASSERT_EQ(v[ch], got) << x << "," << y << " channel " << ch;
                }
            }
        }
        TIFFClose(tiff);
    }
}

// ReadImageFile returns the same PngImage structure for each format, so one comparison serves
// TIFF, EXR and PNG.
TEST_F(ImageFiles, WrittenFramesReadBackAsBackgrounds)
{
    const struct {
        const char* name;
        int bitsPerPixel, bits;
    } cases[] = {{"a.tif", 32, 8}, {"b.tiff", 64, 16}, {"c.exr", 64, 16}, {"d.png", 32, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TestImage image(c.bitsPerPixel);
        // Float matters for c.exr: its 24 significant bits bring every value / 65535 back to the
        // same integer, whereas the 11 bits of a half would merge neighbouring values.
        ASSERT_TRUE(WriteImageFile(m_dir / c.name, image, c.bits, {ExrOptions::Type::Float}));
        const PngImage back = ReadImageFile(m_dir / c.name);
        ASSERT_EQ(7, back.width);
        ASSERT_EQ(5, back.height);
        // For c.exr this asks for 16 although the file stores floats.
        EXPECT_EQ(c.bits, back.bitDepth);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                const Pixel p = image.Get(x, y);
                // Four samples a pixel, rows without padding: pixel (2, 3) starts at (3 * 7 + 2) *
                // 4 = 92.
                const uint16_t* q = &back.rgba[(size_t(y) * 7 + x) * 4];
                EXPECT_EQ(p, (Pixel{q[0], q[1], q[2], q[3]})) << x << "," << y;
            }
    }
}

TEST_F(ImageFiles, UnknownTypesAndFailedWritesLeaveNothing)
{
    const TestImage image(32);
    // The last name shows that an .exr in the middle does not count; the extension has to end the
    // name.
    for (const char* name : {"frame.jpg", "frame", "frame.exr.bak"}) {
        try {
            WriteImageFile(m_dir / name, image, 8);
            // Reached only if no exception was thrown, which would otherwise pass unnoticed.
            ADD_FAILURE() << name << " was accepted";
        } catch (const CliError& e) {
            EXPECT_EQ(kExitUsage, e.Code());
            EXPECT_NE(std::string::npos, std::string(e.what()).find(".png, .exr, .tif, .tiff")) << e.what();
        }
    }
    // The parent directory does not exist, so the type is accepted but the file cannot be created.
    for (const char* name : {"missing/frame.exr", "missing/frame.tif"})
        EXPECT_ANY_THROW(WriteImageFile(m_dir / name, image, 8)) << name;
    // A damaged file is refused with the file's name, never half-read.
    std::ofstream(m_dir / "bad.exr") << "not an image";
    std::ofstream(m_dir / "bad.tif") << "II*\0garbage";
    for (const char* name : {"bad.exr", "bad.tif"}) {
        try {
            ReadImageFile(m_dir / name);
            ADD_FAILURE() << name << " was read";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string::npos, std::string(e.what()).find(name)) << e.what();
        }
    }
    // Collects what is in the directory apart from the two damaged files made above. Any entry
    // left would come from a refused or failed write, such as a partial file or a created
    // "missing" directory.
    EXPECT_EQ((std::vector<fs::path>{}), [&] {
        std::vector<fs::path> left;
        // rfind with position 0 can match only at the start, so this tests for the prefix "bad.".
        for (const auto& e : fs::directory_iterator(m_dir))
            if (e.path().filename().string().rfind("bad.", 0) != 0)
                left.push_back(e.path());
        return left;
    }());
}

}  // namespace

// `render --out` by extension: the EXR and TIFF frames of a render hold the
// pixels of the PNG of the same render, read back with each format's own
// library; they serve as backgrounds like a PNG does.
#include <gtest/gtest.h>
#include <png.h>

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <half.h>
#include <tiffio.h>

#include <filesystem>
#include <vector>

#include "RunProgram.h"

namespace fs = std::filesystem;

namespace {

// Renders one fixed look through the epihost program in several file formats and compares the
// results. Render builds the command line from kLook, and a reader for each format decodes the
// file into Pixels: RGBA rows in order, with samples as fractions of the maximum. Because the
// readers share that layout, frames can be compared as plain vectors, with the PNG as the
// reference. The other tests use such frames as backgrounds and check the exit status of refused
// names, refused options and failed writes.
struct Pixels {
    int width = 0, height = 0;
    std::vector<double> rgba;  // 0..1
};

// Takes 8-bit files through libpng's simplified interface and 16-bit files through the full one.
// The caller must pass the depth the file was written with, and the 16-bit path counts on four
// channels.
Pixels ReadPngPixels(const fs::path& path, int bits)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_file(&png, path.c_str())) << png.message;
    png.format = bits == 16 ? PNG_FORMAT_LINEAR_RGB_ALPHA : PNG_FORMAT_RGBA;
    Pixels p{int(png.width), int(png.height), {}};
    std::vector<uint8_t> raw(PNG_IMAGE_SIZE(png));
    // The linear format would convert gamma; read 16-bit rows through the
    // plain API instead.
    if (bits == 16) {
        // Ends the first read, which served to open the file and get its header, before the file
        // is opened again.
        png_image_free(&png);
        FILE* f = std::fopen(path.c_str(), "rb");
        png_structp s = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(s);
        png_init_io(s, f);
        // The identity transform leaves the samples as stored, which for 16-bit PNG means the high
        // byte first.
        png_read_png(s, info, PNG_TRANSFORM_IDENTITY, nullptr);
        png_bytepp rows = png_get_rows(s, info);
        p.width = int(png_get_image_width(s, info));
        p.height = int(png_get_image_height(s, info));
        // Joins two bytes to one sample: 0x12 and 0x34 give 0x1234, or 4660, then divided by
        // 65535.
        for (int y = 0; y < p.height; ++y)
            for (int i = 0; i < p.width * 4; ++i)
                p.rgba.push_back((rows[y][2 * i] << 8 | rows[y][2 * i + 1]) / 65535.0);
        // The row pointers belong to the read structure, so this must come after the loop.
        png_destroy_read_struct(&s, &info, nullptr);
        std::fclose(f);
        return p;
    }
    // A row stride of 0 means rows without gaps, which is how PNG_IMAGE_SIZE sized the buffer.
    EXPECT_TRUE(png_image_finish_read(&png, nullptr, raw.data(), 0, nullptr)) << png.message;
    for (uint8_t v : raw)
        p.rgba.push_back(v / 255.0);
    return p;
}

// Returns the file's samples unscaled, since EXR already stores fractions.
Pixels ReadExrPixels(const fs::path& path)
{
    Imf::InputFile file(path.c_str());
    const Imath::Box2i w = file.header().dataWindow();
    Pixels p{w.max.x - w.min.x + 1, w.max.y - w.min.y + 1, {}};
    std::vector<float> rgba(size_t(p.width) * p.height * 4);
    Imf::FrameBuffer frame;
    const char* names[4] = {"R", "G", "B", "A"};
    // Steps of 16 bytes, four floats, interleave the channels, each starting one float after the
    // last.
    for (int c = 0; c < 4; ++c)
        frame.insert(names[c], Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(rgba.data() + c), 16, size_t(p.width) * 16));
    file.setFrameBuffer(frame);
    file.readPixels(w.min.y, w.max.y);
    // Widening float to double is exact, so the test can narrow the values back without loss.
    p.rgba.assign(rgba.begin(), rgba.end());
    return p;
}

// The bits argument decides how the row bytes are read, so it must equal the depth of the render.
// The divisions are those of the PNG reader, so equal integers give identical doubles.
Pixels ReadTiffPixels(const fs::path& path, int bits)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    EXPECT_NE(nullptr, tiff);
    Pixels p;
    uint32_t w = 0, h = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h);
    p.width = int(w), p.height = int(h);
    std::vector<uint8_t> row(TIFFScanlineSize(tiff));
    for (uint32_t y = 0; y < h; ++y) {
        TIFFReadScanline(tiff, row.data(), y, 0);
        for (uint32_t i = 0; i < w * 4; ++i)
            p.rgba.push_back(bits == 16 ? reinterpret_cast<uint16_t*>(row.data())[i] / 65535.0 : row[i] / 255.0);
    }
    TIFFClose(tiff);
    return p;
}

// Part of each Render call, so that two files differ only by depth, name and extra options.
const std::vector<std::string> kLook = {"--width", "37", "--height", "21", "--set", "fractal-type=turbulence",
                                        "--set", "color=#ff8000", "--background", "#20406080", "--jobs", "3"};

ProgramResult Render(const fs::path& out, int depth, std::vector<std::string> extra = {})
{
    std::vector<std::string> args = {"render", "--depth", std::to_string(depth), "--out", out.string()};
    args.insert(args.end(), kLook.begin(), kLook.end());
    args.insert(args.end(), extra.begin(), extra.end());
    return RunEpihost(args);
}

TEST(RenderFormats, ExrAndTiffHoldThePixelsOfThePngOfTheSameRender)
{
    ScratchDir dir;
    for (int depth : {8, 16}) {
        SCOPED_TRACE(depth);
        ASSERT_EQ(0, Render(dir / "f.png", depth).status);
        const Pixels png = ReadPngPixels(dir / "f.png", depth);
        ASSERT_EQ(37, png.width);
        for (const char* name : {"f.tif", "f.tiff"}) {
            const ProgramResult r = Render(dir / name, depth);
            ASSERT_EQ(0, r.status) << r.err;
            const Pixels tif = ReadTiffPixels(dir / name, depth);
            // Exact equality is right here: both formats store integers, and both readers divide
            // them alike.
            EXPECT_EQ(png.rgba, tif.rgba) << name;
        }
        const struct {
            const char* type;
            const char* compression;
        } exrs[] = {{"half", "zip"}, {"float", "none"}, {"float", "piz"}};
        // Each pass replaces f.exr, so it must be read before the next render.
        for (const auto& e : exrs) {
            SCOPED_TRACE(std::string(e.type) + " " + e.compression);
            const ProgramResult r = Render(dir / "f.exr", depth, {"--exr-type", e.type, "--exr-compression", e.compression});
            ASSERT_EQ(0, r.status) << r.err;
            const Pixels exr = ReadExrPixels(dir / "f.exr");
            // A shorter EXR would otherwise be indexed past its end in the loop.
            ASSERT_EQ(png.rgba.size(), exr.rgba.size());
            for (size_t i = 0; i < png.rgba.size(); ++i) {
                // The PNG fraction is rounded to float, and for half files on to half, to follow
                // the precision the file can hold.
                const float exact = float(png.rgba[i]);
                ASSERT_EQ(std::string(e.type) == "half" ? float(half(exact)) : exact, float(exr.rgba[i])) << i;
            }
        }
    }
}

TEST(RenderFormats, FramesInEveryFormatServeAsBackgrounds)
{
    ScratchDir dir;
    // The same background picture in three files; a render over each gives
    // the same PNG.
    ASSERT_EQ(0, Render(dir / "bg.png", 16).status);
    ASSERT_EQ(0, Render(dir / "bg.tif", 16).status);
    // A half has 11 significant bits and cannot keep all 16-bit values apart, so the default of a
    // half file could change the composite; float keeps them.
    ASSERT_EQ(0, Render(dir / "bg.exr", 16, {"--exr-type", "float"}).status);
    std::string first;
    for (const char* bg : {"bg.png", "bg.tif", "bg.exr"}) {
        SCOPED_TRACE(bg);
        // Leaves kLook out, as that sets a background of its own.
        const ProgramResult r = RunEpihost({"render", "--depth", "16", "--background", (dir / bg).string(), "--set",
                                            "composite=screen", "--jobs", "1", "--out", (dir / "over.png").string()});
        ASSERT_EQ(0, r.status) << r.err;
        const std::string bytes = ReadFile(dir / "over.png");
        // The PNG background comes first and sets the reference, so its own comparison is
        // trivially true; the TIFF and EXR passes do the checking.
        if (first.empty())
            first = bytes;
        EXPECT_EQ(first, bytes);
    }
}

TEST(RenderFormats, UnknownExtensionsAndBadExrOptionsAreUsageErrors)
{
    ScratchDir dir;
    // In "f.png.tmp" the last extension decides, not the .png before it.
    for (const char* name : {"f.jpg", "f", "f.png.tmp"}) {
        const ProgramResult r = Render(dir / name, 8);
        EXPECT_EQ(2, r.status) << name;
        EXPECT_NE(std::string::npos, r.err.find(".png, .exr, .tif, .tiff")) << r.err;
    }
    EXPECT_EQ(2, Render(dir / "f.exr", 8, {"--exr-type", "double"}).status);
    // B44 is a real OpenEXR compression, but not one this option accepts.
    EXPECT_EQ(2, Render(dir / "f.exr", 8, {"--exr-compression", "b44"}).status);
    // A frame that cannot be written leaves nothing behind.
    fs::create_directories(dir / "f.exr");
    // Status 1 instead of 2: the arguments are valid, but a file cannot take the place of the
    // directory f.exr.
    EXPECT_EQ(1, Render(dir / "f.exr", 8).status);
    EXPECT_EQ(1, Render(dir / "missing" / "f.tif", 8).status);
    EXPECT_TRUE(fs::is_directory(dir / "f.exr"));
    // The one entry is the directory made above. A temporary file, a created "missing" directory
    // or output from the refused names would raise the count.
    EXPECT_EQ(1, std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()));
}

}  // namespace

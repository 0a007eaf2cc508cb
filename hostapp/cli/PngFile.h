// PNG files: read with libpng, written with our own segment writer
// (PngSegments.h). Output files appear only complete: they are written to a
// temporary file beside the target and renamed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Offscreen.h"
#include "PngSegments.h"

namespace epihost::cli {

struct PngImage {
    int width = 0, height = 0;
    int bitDepth = 8;             // 8 or 16: the channel scale of rgba
    std::vector<uint16_t> rgba;   // width * height * 4, straight alpha
};

// The largest side of an image epihost reads or makes.
constexpr int kMaxImageSide = 32768;

struct PngHeader {
    int width = 0, height = 0;
    int bitDepth = 8;  // 8 or 16, after expansion to RGBA
};

// Any PNG colour type and depth, expanded to RGBA at 8 or 16 bits (16 only
// for 16-bit files). Files with a side over kMaxImageSide, or too short to
// hold the pixels they declare, are refused before any pixel memory is
// taken. Throws std::runtime_error naming the file.
PngImage ReadPng(const std::filesystem::path& path);

// The same checks, decoding row by row straight into an image at its own
// channel scale: `prepare` sees the header first (it may throw to refuse
// the size) and gives the image to fill, which must have the header's size.
void ReadPngInto(const std::filesystem::path& path, const std::function<Offscreen&(const PngHeader&)>& prepare);
// From an open stream of `fileSize` bytes; `name` is for messages.
void ReadPngInto(FILE* file, uint64_t fileSize, const std::string& name,
                 const std::function<Offscreen&(const PngHeader&)>& prepare);

// Copies the PNG into the image, converting the channel scale; sizes must
// match. The row range (bottom exclusive, clipped) lets processes that share
// one image each load their own rows.
void LoadIntoOffscreen(const PngImage& png, Offscreen& image);
void LoadIntoOffscreen(const PngImage& png, Offscreen& image, int top, int bottom);

// How a file of any format is written: the stop check and the temporary file
// for all of them, the level and the write time for PNG.
struct ImageWriteControl {
    // Asked before every part written (a PNG segment, EXR chunk, TIFF row):
    // when it says no, the temporary file is removed and the writer returns
    // false, leaving no file behind.
    std::function<bool()> keepGoing;
    // Told the temporary file's path before anything is written to it, so
    // that whoever watches this process can remove it should it die.
    std::function<void(const std::filesystem::path&)> tempCreated;
    PngLevel level = PngLevel::Default;
    // When set, the milliseconds spent handing PNG bytes to the file and
    // committing it are added to it.
    double* writeMs = nullptr;
};

// Writes the image as an RGBA PNG of 8 or 16 bits per channel, one segment
// after the other in this process: the only buffers are a few rows and one
// compressed segment. Throws
// std::runtime_error when the file cannot be written.
bool WritePng(const std::filesystem::path& path, const Offscreen& image, int bitDepth,
              const ImageWriteControl& control = {});

// Writes text the same way (temporary file, then rename).
void WriteTextFile(const std::filesystem::path& path, const std::string& text);

}  // namespace epihost::cli

// PNG reading and writing with libpng. Output files appear only complete:
// they are written to a temporary file beside the target and renamed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Offscreen.h"

namespace epihost::cli {

struct PngImage {
    int width = 0, height = 0;
    int bitDepth = 8;             // 8 or 16: the channel scale of rgba
    std::vector<uint16_t> rgba;   // width * height * 4, straight alpha
};

// Any PNG colour type and depth, expanded to RGBA at 8 or 16 bits (16 only
// for 16-bit files). Throws std::runtime_error naming the file.
PngImage ReadPng(const std::filesystem::path& path);

// Copies the PNG into the image, converting the channel scale; sizes must
// match.
void LoadIntoOffscreen(const PngImage& png, Offscreen& image);

// Writes the image as an RGBA PNG of 8 or 16 bits per channel. The
// keepGoing check runs once the data is written: when it says no, the
// temporary file is removed and false returned, leaving no file behind.
// Throws std::runtime_error when the file cannot be written.
bool WritePng(const std::filesystem::path& path, const Offscreen& image, int bitDepth,
              const std::function<bool()>& keepGoing);

// Writes text the same way (temporary file, then rename).
void WriteTextFile(const std::filesystem::path& path, const std::string& text);

}  // namespace epihost::cli

// TIFF frames: RGBA, 8 or 16 bits per channel, unassociated alpha, deflate.
#pragma once

#include <filesystem>

#include "ImageFormat.h"

namespace epihost::cli {

// Throws std::runtime_error; the target is untouched on failure.
void WriteTiff(const std::filesystem::path& path, const Offscreen& image, int bitDepth);
PngImage ReadTiff(const std::filesystem::path& path);

}  // namespace epihost::cli

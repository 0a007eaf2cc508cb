// TIFF frames: RGBA, 8 or 16 bits per channel, unassociated alpha, deflate.
#pragma once

#include <filesystem>

#include "ImageFormat.h"

namespace epihost::cli {

// Throws std::runtime_error; the target is untouched on failure. The
// control is used as WriteExr uses it, keepGoing asked between rows.
bool WriteTiff(const std::filesystem::path& path, const Offscreen& image, int bitDepth,
               const ImageWriteControl& control = {});
PngImage ReadTiff(const std::filesystem::path& path);

}  // namespace epihost::cli

// OpenEXR frames: RGBA, half or float, values in 0..1 as value / 255 or
// value / 65535 of the image's channels, alpha unassociated as epihost
// stores it (and a header attribute saying so).
#pragma once

#include <filesystem>

#include "ImageFormat.h"

namespace epihost::cli {

// Throws std::runtime_error; the target is untouched on failure. Of the
// control, keepGoing is asked between chunks of rows and tempCreated told
// the temporary file, as WritePng does; false: stopped, no file left.
bool WriteExr(const std::filesystem::path& path, const Offscreen& image, const ExrOptions& options,
              const ImageWriteControl& control = {});
PngImage ReadExr(const std::filesystem::path& path);

}  // namespace epihost::cli

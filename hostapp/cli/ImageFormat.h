// The image files epihost reads and writes, chosen by the file's extension:
// PNG (8/16-bit RGBA), OpenEXR (half or float RGBA) and TIFF (8/16-bit RGBA).
#pragma once

#include <filesystem>
#include <string>

#include "PngFile.h"

namespace epihost::cli {

enum class ImageFormat { Png, Exr, Tiff };

constexpr const char* kImageExtensions = ".png, .exr, .tif, .tiff";

struct ExrOptions {
    enum class Type { Half, Float } type = Type::Half;
    enum class Compression { None, Zip, Piz, Dwaa } compression = Compression::Zip;
};

// Throws CliError(kExitUsage) naming the option and the supported extensions.
ImageFormat ImageFormatOf(const std::filesystem::path& path, const std::string& option);
bool IsImagePath(const std::string& text);  // has one of the extensions

ExrOptions::Type ParseExrType(const std::string& text);                // half, float
ExrOptions::Compression ParseExrCompression(const std::string& text);  // none, zip, piz, dwaa

// Any supported file as RGBA at 8 or 16 bits. EXR values are 0..1 (clamped)
// and come back at 16 bits. Throws std::runtime_error naming the file.
PngImage ReadImageFile(const std::filesystem::path& path);

// Writes the frame in the format its extension names; bitDepth 8 or 16 is
// the PNG's and TIFF's channel width. A file appears only complete.
bool WriteImageFile(const std::filesystem::path& path, const Offscreen& image, int bitDepth,
                    const ExrOptions& exr = {}, const ImageWriteControl& control = {});

}  // namespace epihost::cli

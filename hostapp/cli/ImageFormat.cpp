/*
 * Picks PNG, EXR or TIFF from a path's extension and passes reads and writes on to the code for
 * that format. Only the name decides; the content of a file is not examined here. The two EXR
 * parsers turn option words into enum values, match them exactly and throw a usage error for
 * anything else.
 */
#include "ImageFormat.h"

#include <algorithm>
#include <cctype>

#include "ExitCodes.h"
#include "ExrFile.h"
#include "TiffFile.h"

namespace fs = std::filesystem;

namespace epihost::cli {

namespace {

// Compares a lowercased copy, so "A.TIFF" is Tiff. On false the output is left unset, and callers
// must not read it.
bool FormatOf(const fs::path& path, ImageFormat* out)
{
    std::string ext = path.extension().string();
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == ".png")
        *out = ImageFormat::Png;
    else if (ext == ".exr")
        *out = ImageFormat::Exr;
    else if (ext == ".tif" || ext == ".tiff")
        *out = ImageFormat::Tiff;
    else
        return false;
    return true;
}

}  // namespace

ImageFormat ImageFormatOf(const fs::path& path, const std::string& option)
{
    ImageFormat format;
    if (!FormatOf(path, &format))
        throw CliError(kExitUsage, option + " " + path.string() + ": unknown image type; supported: " + kImageExtensions);
    return format;
}

bool IsImagePath(const std::string& text)
{
    ImageFormat format;
    return FormatOf(text, &format);
}

ExrOptions::Type ParseExrType(const std::string& text)
{
    if (text == "half")
        return ExrOptions::Type::Half;
    if (text == "float")
        return ExrOptions::Type::Float;
    throw CliError(kExitUsage, "--exr-type " + text + ": expected half or float");
}

ExrOptions::Compression ParseExrCompression(const std::string& text)
{
    if (text == "none")
        return ExrOptions::Compression::None;
    if (text == "zip")
        return ExrOptions::Compression::Zip;
    if (text == "piz")
        return ExrOptions::Compression::Piz;
    if (text == "dwaa")
        return ExrOptions::Compression::Dwaa;
    throw CliError(kExitUsage, "--exr-compression " + text + ": expected none, zip, piz or dwaa");
}

PngImage ReadImageFile(const fs::path& path)
{
    // The option name passed here only serves the error message for an unknown extension.
    switch (ImageFormatOf(path, "--background")) {
    case ImageFormat::Exr: return ReadExr(path);
    case ImageFormat::Tiff: return ReadTiff(path);
    case ImageFormat::Png: break;
    }
    return ReadPng(path);
}

bool WriteImageFile(const fs::path& path, const Offscreen& image, int bitDepth, const ExrOptions& exr,
                    const ImageWriteControl& control)
{
    switch (ImageFormatOf(path, "--out")) {
    // The EXR writer gets no bitDepth, since its channel type comes from the EXR options.
    case ImageFormat::Exr: return WriteExr(path, image, exr, control);
    case ImageFormat::Tiff: return WriteTiff(path, image, bitDepth, control);
    case ImageFormat::Png: break;
    }
    return WritePng(path, image, bitDepth, control);
}

}  // namespace epihost::cli

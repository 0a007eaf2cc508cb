/*
 * Turns a background argument into either a solid fill or a decoded picture, and copies such a
 * picture into an image to be drawn on. An argument that is not an image path is parsed as a
 * colour at the caller's channel scale. For an image path, the picture's size is first reconciled
 * with the width and height the caller holds, which are filled in where none was given, and only
 * then is the pixel buffer allocated. Failures carry the exit code for their cause: usage, input
 * or general failure. The copying functions need both images to have the same size, but depth and
 * channel order may differ.
 */
#include "Background.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>

#include "ExitCodes.h"
#include "ImageFormat.h"

namespace epihost::cli {

Pixel ParseColourBackground(const std::string& backgroundArg, int max)
{
    unsigned v = 0;
    if (!backgroundArg.empty() && backgroundArg[0] == '#') {
        // Parsing stops at the first character that is not a hex digit, so the end pointer must be
        // checked as well as the length: "#12345G" has a valid length but stops early.
        const auto [ptr, ec] = std::from_chars(backgroundArg.data() + 1, backgroundArg.data() + backgroundArg.size(), v, 16);
        if ((backgroundArg.size() != 7 && backgroundArg.size() != 9) || ec != std::errc() || ptr != backgroundArg.data() + backgroundArg.size())
            throw CliError(kExitUsage, "--background " + backgroundArg + ": not #RRGGBB or #RRGGBBAA");
        // Six digits mean opaque: #112233 becomes 0x112233FF, which splits into 0x11, 0x22, 0x33
        // and alpha 0xFF.
        if (backgroundArg.size() == 7)
            v = v << 8 | 0xFF;
        const Pixel p{uint16_t(v >> 24), uint16_t((v >> 16) & 0xFF), uint16_t((v >> 8) & 0xFF), uint16_t(v & 0xFF)};
        return ConvertPixel(p, 255, max);
    }
    const uint16_t m = uint16_t(max);
    if (backgroundArg == "black")
        return {0, 0, 0, m};
    if (backgroundArg == "white")
        return {m, m, m, m};
    if (backgroundArg == "transparent")
        return {0, 0, 0, 0};
    throw CliError(kExitUsage, "--background " + backgroundArg + ": expected black, white, transparent, #RRGGBB[AA] or an image file (" +
                                   kImageExtensions + ")");
}

namespace {

std::string SizeText(int width, int height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

Background ReadBackground(const std::string& backgroundArg, int channelMax, int& width, bool widthGiven, int& height,
                          bool heightGiven, const std::string& what)
{
    Background b;
    if (!IsImagePath(backgroundArg)) {
        b.fill = ParseColourBackground(backgroundArg, channelMax);
        return b;
    }
    const int bitsPerPixel = channelMax == 65535 ? 64 : 32;
    auto picture = std::make_shared<Offscreen>();
    // Takes the picture's size where none was given, refuses another one.
    auto fit = [&](int pictureWidth, int pictureHeight) -> Offscreen& {
        if (!widthGiven)
            width = pictureWidth;
        if (!heightGiven)
            height = pictureHeight;
        // Only a size that was given can differ here. With width 640 given and no height, an
        // 800x600 picture sets height to 600 and is then refused as 800x600 against 640x600.
        if (width != pictureWidth || height != pictureHeight)
            throw CliError(kExitUsage, "--background " + backgroundArg + " is " + SizeText(pictureWidth, pictureHeight) + ", " +
                                           what + " " + SizeText(width, height));
        std::string error;
        if (!picture->Allocate(pictureWidth, pictureHeight, bitsPerPixel, 72, &error))
            throw CliError(kExitFailure, "--background " + backgroundArg + ": " + error);
        return *picture;
    };
    try {
        if (ImageFormatOf(backgroundArg, "--background") == ImageFormat::Png) {
            ReadPngInto(backgroundArg, [&](const PngHeader& h) -> Offscreen& { return fit(h.width, h.height); });
        } else {
            const PngImage decoded = ReadImageFile(backgroundArg);
            LoadIntoOffscreen(decoded, fit(decoded.width, decoded.height));
        }
    } catch (const CliError&) {
        // Keeps the exit codes chosen in fit; other exceptions become input errors below.
        throw;
    } catch (const std::exception& e) {
        throw CliError(kExitInput, std::string("--background: ") + e.what());
    }
    b.picture = std::move(picture);
    return b;
}

void LoadIntoOffscreen(const Offscreen& picture, Offscreen& image)
{
    LoadIntoOffscreen(picture, image, 0, picture.Height());
}

// Copies rows from top up to but not including bottom, clamped to the picture; rows outside stay
// untouched. For height 8, -5 to 10 copies rows 0 to 7.
void LoadIntoOffscreen(const Offscreen& picture, Offscreen& image, int top, int bottom)
{
    if (picture.Width() != image.Width() || picture.Height() != image.Height())
        throw std::invalid_argument("the background is " + SizeText(picture.Width(), picture.Height()) +
                                    ", the image " + SizeText(image.Width(), image.Height()));
    const ChannelOrder &a = picture.Order(), &b = image.Order();
    const bool sameLayout = picture.Depth() == image.Depth() && a.a == b.a && a.r == b.r && a.g == b.g && a.b == b.b;
    const size_t rowBytes = size_t(picture.Width()) * size_t(picture.BytesPerPixel());
    for (int y = std::max(top, 0); y < std::min(bottom, picture.Height()); ++y) {
        if (sameLayout) {
            // Row strides are taken from each image separately, and only the pixel bytes are
            // copied.
            std::memcpy(image.Data() + size_t(y) * size_t(image.RowBytes()),
                        picture.Data() + size_t(y) * size_t(picture.RowBytes()), rowBytes);
            continue;
        }
        for (int x = 0; x < picture.Width(); ++x)
            image.Set(x, y, ConvertPixel(picture.Get(x, y), picture.ChannelMax(), image.ChannelMax()));
    }
}

}  // namespace epihost::cli

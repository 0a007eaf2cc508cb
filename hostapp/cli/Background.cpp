#include "Background.h"

#include <charconv>

#include "ExitCodes.h"
#include "ImageFormat.h"

namespace epihost::cli {

Pixel ParseColourBackground(const std::string& spec, int max)
{
    unsigned v = 0;
    if (!spec.empty() && spec[0] == '#') {
        const auto [ptr, ec] = std::from_chars(spec.data() + 1, spec.data() + spec.size(), v, 16);
        if ((spec.size() != 7 && spec.size() != 9) || ec != std::errc() || ptr != spec.data() + spec.size())
            throw CliError(kExitUsage, "--background " + spec + ": not #RRGGBB or #RRGGBBAA");
        if (spec.size() == 7)
            v = v << 8 | 0xFF;
        const Pixel p{uint16_t(v >> 24), uint16_t((v >> 16) & 0xFF), uint16_t((v >> 8) & 0xFF), uint16_t(v & 0xFF)};
        return ConvertPixel(p, 255, max);
    }
    const uint16_t m = uint16_t(max);
    if (spec == "black")
        return {0, 0, 0, m};
    if (spec == "white")
        return {m, m, m, m};
    if (spec == "transparent")
        return {0, 0, 0, 0};
    throw CliError(kExitUsage, "--background " + spec + ": expected black, white, transparent, #RRGGBB[AA] or an image file (" +
                                   kImageExtensions + ")");
}

Background ReadBackground(const std::string& spec, int channelMax, int& width, bool widthGiven, int& height,
                          bool heightGiven, const std::string& what)
{
    Background b;
    if (!IsImagePath(spec)) {
        b.fill = ParseColourBackground(spec, channelMax);
        return b;
    }
    try {
        b.picture = ReadImageFile(spec);
    } catch (const std::exception& e) {
        throw CliError(kExitInput, std::string("--background: ") + e.what());
    }
    if (!widthGiven)
        width = b.picture->width;
    if (!heightGiven)
        height = b.picture->height;
    if (width != b.picture->width || height != b.picture->height)
        throw CliError(kExitUsage, "--background " + spec + " is " + std::to_string(b.picture->width) + "x" +
                                       std::to_string(b.picture->height) + ", " + what + " " + std::to_string(width) +
                                       "x" + std::to_string(height));
    return b;
}

}  // namespace epihost::cli

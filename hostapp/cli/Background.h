// What an image holds before the plug-in draws on it: the colours and image
// files --background takes.
#pragma once

#include <optional>
#include <string>

#include "Offscreen.h"
#include "PngFile.h"

namespace epihost::cli {

// black, white (opaque), transparent (all zero), #RRGGBB (opaque) or
// #RRGGBBAA, at the channel scale max (255 or 65535). Throws
// CliError(kExitUsage).
Pixel ParseColourBackground(const std::string& spec, int max);

struct Background {
    std::optional<PngImage> picture;  // an image file,
    std::optional<Pixel> fill;        // or a colour at the channel scale asked for
};
// A colour, or an image file (.png, .exr, .tif): a picture gives the image
// its size when width or height was not given and must match what was.
// `what` names the image in messages ("the render"). Throws CliError:
// kExitInput for an unreadable file, kExitUsage otherwise.
Background ReadBackground(const std::string& spec, int channelMax, int& width, bool widthGiven, int& height,
                          bool heightGiven, const std::string& what);

}  // namespace epihost::cli

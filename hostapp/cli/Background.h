// What an image holds before the plug-in draws on it: the colours and image
// files --background takes.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Offscreen.h"
#include "PngFile.h"

namespace epihost::cli {

// black, white (opaque), transparent (all zero), #RRGGBB (opaque) or
// #RRGGBBAA, at the channel scale max (255 or 65535). Throws
// CliError(kExitUsage).
Pixel ParseColourBackground(const std::string& backgroundArg, int max);

struct Background {
    // An image file, decoded once into an image at the channel scale asked
    // for and copied into each frame,
    std::shared_ptr<const Offscreen> picture;
    std::optional<Pixel> fill;  // or a colour at that scale
};
// A colour, or an image file (.png, .exr, .tif): a picture gives the image
// its size when width or height was not given and must match what was; a
// PNG of another size is refused from its header, before its pixels are
// read. `what` names the image in messages ("the render"). Throws CliError:
// kExitInput for an unreadable file, kExitUsage otherwise.
Background ReadBackground(const std::string& backgroundArg, int channelMax, int& width, bool widthGiven, int& height,
                          bool heightGiven, const std::string& what);

// Copies the picture's rows top to bottom (exclusive, clipped) into an image
// of its size, converting channel order and scale where they differ.
void LoadIntoOffscreen(const Offscreen& picture, Offscreen& image);
void LoadIntoOffscreen(const Offscreen& picture, Offscreen& image, int top, int bottom);

}  // namespace epihost::cli

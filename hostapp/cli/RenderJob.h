// A checked render request: what every frame, band and process of one
// `render` command shares once the command line is parsed and the plug-in
// loaded.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Background.h"
#include "ImageFormat.h"
#include "Keyframes.h"
#include "Offscreen.h"
#include "OutputPattern.h"
#include "PluginHost.h"
#include "PngFile.h"

namespace epihost::cli {

struct AnimatedParam {
    int index;
    Keyframes keys;
};

struct RenderJob {
    OutputPattern pattern{""};
    int firstFrame = 0, lastFrame = 0;
    int width = 0, height = 0;
    int depth = 8;          // bits per channel of the PNG
    PngLevel pngLevel = PngLevel::Default;
    int bitsPerPixel = 32;  // of the host image
    tagRECT area{};         // as handed to the plug-in; it clips
    double scale = 0;
    SInt32 originX = 0, originY = 0;
    std::vector<AnimatedParam> animated;
    std::optional<Pixel> fill;            // either a colour
    std::shared_ptr<const Offscreen> background;  // or a picture
    bool stats = false;
    ImageFormat format = ImageFormat::Png;  // of the output files, from their extension
    ExrOptions exr;
    int octaves = 0;  // of the plug-in's settings, for the --stats summary; 0: not known

    // 64 bits: frames 0 to 2147483647 are 2^31 of them.
    int64_t FrameCount() const { return int64_t(lastFrame) - int64_t(firstFrame) + 1; }
    // The rows of the area that lie in the image (empty when none do).
    int RenderTop() const;
    int RenderBottom() const;
};

struct RenderOptions;
// The job a render command line asks for, with everything RunRender checks
// before it loads the plug-in checked. Throws CliError.
RenderJob CheckRender(const RenderOptions& options);

// The animatable values of a frame: defaults, then the keys.
void SetFrameParams(PluginHost& host, const RenderJob& job, int frame);
// Rows top to bottom (exclusive) of the image before the render.
void FillBackground(const RenderJob& job, Offscreen& image, int top, int bottom);

// A plug-in result code as 0x%08X.
std::string ResultText(SInt32 result);

// Milliseconds on the system's monotonic clock: comparable between the
// processes of one render.
double NowMs();
// Milliseconds of processor time this process has used.
double CpuMs();

struct FrameStats {
    int frame = 0;
    int width = 0, height = 0;
    double renderMs = 0;  // DoFilter; for a frame in bands, summed over them
    double encodeMs = 0;  // conversion and compression (for EXR and TIFF, writing too)
    double writeMs = 0;   // PNG: writing the bytes to the file, up to the rename
    double renderCpuMs = 0, encodeCpuMs = 0;  // the processor time of both
    int bands = 1;
    double renderWallMs = 0;  // first band's start to last band's end
};
// "frame 3 1920x1080 render-ms: 812.4 encode-ms: 40.1 write-ms: 1.2", with
// "bands: 8 render-wall-ms: 120.5" after it for a frame rendered in bands.
std::string StatsLine(const FrameStats& stats);

}  // namespace epihost::cli

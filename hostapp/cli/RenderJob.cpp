/*
 * Helpers for carrying out a RenderJob: they clip its rows, prepare the parameters and background
 * of a frame, read the clocks and format results.
 */
#include "RenderJob.h"

#include <time.h>

#include <algorithm>
#include <cstdio>

#include "FractalNoiseSchema.h"

namespace epihost::cli {

int RenderJob::RenderTop() const
{
    return std::clamp(area.top, 0, height);
}

// Never less than RenderTop, so the row count cannot be negative: in an image 1080 high, an area
// from row 1200 to 1300 gives 1080 for both.
int RenderJob::RenderBottom() const
{
    return std::max(RenderTop(), std::clamp(area.bottom, 0, height));
}

void SetFrameParams(PluginHost& host, const RenderJob& job, int frame)
{
    HostSession& s = host.Session();
    // Resetting to the defaults first keeps values of an earlier frame from lingering.
    for (int i = 0; i < kAnimatableCount && size_t(i) < host.Params().size(); ++i)
        s.SetParamValue(i, host.Params()[size_t(i)].defaultValue);
    for (const AnimatedParam& p : job.animated)
        s.SetParamValue(p.index, p.keys.At(frame));
}

void FillBackground(const RenderJob& job, Offscreen& image, int top, int bottom)
{
    // Without a picture the colour must be set, since fill is dereferenced untested.
    if (job.background)
        LoadIntoOffscreen(*job.background, image, top, bottom);
    else
        image.FillRows(top, bottom, *job.fill);
}

std::string ResultText(SInt32 result)
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", unsigned(result));
    return code;
}

double CpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

double NowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

std::string StatsLine(const FrameStats& s)
{
    char line[256];
    int n = std::snprintf(line, sizeof line, "frame %d %dx%d render-ms: %.1f encode-ms: %.1f write-ms: %.1f",
                          s.frame, s.width, s.height, s.renderMs, s.encodeMs, s.writeMs);
    // snprintf returns the length it wanted, so n is checked against the buffer before appending
    // at the terminator.
    if (s.bands > 1 && n > 0 && size_t(n) < sizeof line)
        std::snprintf(line + n, sizeof line - size_t(n), " bands: %d render-wall-ms: %.1f", s.bands, s.renderWallMs);
    return line;
}

}  // namespace epihost::cli

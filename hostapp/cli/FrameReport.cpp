/*
 * Turns render events into labels, messages and output lines, and adds up the frames' times. Each
 * Written call feeds the totals that Summary prints, so Summary has to follow the last of them.
 * Stdout receives only file paths; everything else goes through the TerminalProgress.
 */
#include "FrameReport.h"

#include <algorithm>
#include <cstdio>

namespace epihost::cli {

void FrameReporter::LabelFrame(int frame)
{
    // Widened before subtracting, so distant frame numbers cannot overflow int.
    if (m_job.FrameCount() > 1)
        m_progress.SetLabel("frame " + std::to_string(frame) + " (" + std::to_string(int64_t(frame) - m_job.firstFrame + 1) +
                            "/" + std::to_string(m_job.FrameCount()) + ")");
}

void FrameReporter::LabelWritten(int64_t written)
{
    if (m_job.FrameCount() > 1)
        m_progress.SetLabel("frames " + std::to_string(m_job.firstFrame) + "-" + std::to_string(m_job.lastFrame) +
                            " (" + std::to_string(written) + "/" + std::to_string(m_job.FrameCount()) + ")");
}

// rowBottom is exclusive: 0 and 32 print as "rows 0-31". A negative rowTop leaves the rows out.
std::string FrameReporter::RenderFailure(int frame, SInt32 result, int rowTop, int rowBottom)
{
    std::string rows;
    if (rowTop >= 0)
        rows = "rows " + std::to_string(rowTop) + "-" + std::to_string(rowBottom - 1) + ", ";
    return "the plug-in failed to render frame " + std::to_string(frame) + " (" + rows + "result " +
           ResultText(result) + ")";
}

std::string FrameReporter::NotWritten(int frame) const
{
    return m_job.pattern.PathFor(frame) + " was not written";
}

void FrameReporter::Written(const FrameStats& stats)
{
    ++m_frames;
    m_renderCpuMs += stats.renderCpuMs;
    m_encodeCpuMs += stats.encodeCpuMs;
    m_writeMs += stats.writeMs;
    if (m_job.stats)
        m_progress.Message(StatsLine(stats));
    std::printf("%s\n", m_job.pattern.PathFor(stats.frame).c_str());
    // Stdout into a pipe is buffered; the flush lets a reader see each path at once.
    std::fflush(stdout);
}

void FrameReporter::Summary(double wallMs)
{
    if (!m_job.stats)
        return;
    // The pixels handed to the plug-in: the area's part inside the image.
    const int64_t columns = std::max(0, std::min(m_job.area.right, m_job.width) - std::max(m_job.area.left, 0));
    // 1920 columns by 1080 rows over 16 frames give 33177600. An area outside the image gives 0.
    const int64_t pixels = columns * std::max(0, m_job.RenderBottom() - m_job.RenderTop()) * m_frames;
    char line[256];
    int n = std::snprintf(line, sizeof line, "summary: frames %d pixels %lld render-cpu-ms: %.1f encode-cpu-ms: %.1f write-ms: %.1f wall-ms: %.1f",
                          m_frames, static_cast<long long>(pixels), m_renderCpuMs, m_encodeCpuMs, m_writeMs, wallMs);
    // Skipped when the divisor would be zero or the line was already cut short. With those pixels,
    // 480.2 ms and 10 octaves give 1.45.
    if (pixels > 0 && m_job.octaves > 0 && n > 0 && size_t(n) < sizeof line)
        std::snprintf(line + n, sizeof line - size_t(n), " ns-per-pixel-octave: %.2f",
                      m_renderCpuMs * 1e6 / (double(pixels) * m_job.octaves));
    m_progress.Message(line);
}

}  // namespace epihost::cli

#include "FrameReport.h"

#include <cstdio>

namespace epihost::cli {

void FrameReporter::LabelFrame(int frame)
{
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
    if (m_job.stats)
        m_progress.Message(StatsLine(stats));
    std::printf("%s\n", m_job.pattern.PathFor(stats.frame).c_str());
    std::fflush(stdout);
}

}  // namespace epihost::cli

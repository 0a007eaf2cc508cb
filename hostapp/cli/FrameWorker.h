// The worker side of a render in workers: it renders bands of frames into
// the shared images, compresses their PNG segments into the shared buffers
// and appends finished segments to the frame's file, or writes an EXR or
// TIFF frame whole, one command at a time as the parent sends them.
#pragma once

#include <string>
#include <vector>

#include "FrameSlot.h"
#include "PluginHost.h"
#include "PngSegments.h"
#include "RenderJob.h"
#include "WorkPlan.h"
#include "WorkerMessages.h"

namespace epihost::cli {

class FrameWorker {
public:
    // reportProgress: pass the plug-in's progress display on to the parent.
    FrameWorker(PluginHost& host, const RenderJob& job, const WorkPlan& plan, std::vector<FrameSlot>& slots,
                bool reportProgress);

    // The body of a worker process: commands until the parent closes the
    // pipe. Returns the process's exit status.
    int Main(WorkerChannel& channel);

private:
    int Serve(WorkerChannel& channel);
    int RenderBand(WorkerChannel& channel, const RenderBandCommand& command);
    int CompressSegment(WorkerChannel& channel, const CompressSegmentCommand& command);
    int WriteSegments(WorkerChannel& channel, const WriteSegmentsCommand& command);
    int WriteFrame(WorkerChannel& channel, const WriteFrameCommand& command);
    // Appends the command's segments to the open file; false when interrupted.
    bool AppendSegments(FILE* file, const WriteSegmentsCommand& command);

    PluginHost& m_host;
    const RenderJob& m_job;
    const WorkPlan& m_plan;
    std::vector<FrameSlot>& m_slots;
    const bool m_reportProgress;
    const PngLayout m_layout;
    SegmentCompressor m_compressor;
    int m_frame = 0, m_band = 0;  // of the command under way, for progress reports
    // Files this worker wrote part of and left for another: should the
    // parent die, no one else knows to remove them.
    std::vector<std::string> m_released;
};

}  // namespace epihost::cli

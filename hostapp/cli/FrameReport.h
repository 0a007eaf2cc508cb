// What the user is told about the frames of a render, the same whether they
// are rendered in this process or in workers: the progress label, why a
// frame failed, and each written frame (its stats line when asked for, then
// its path on stdout).
#pragma once

#include <string>

#include "RenderJob.h"
#include "TerminalProgress.h"

namespace epihost::cli {

class FrameReporter {
public:
    FrameReporter(const RenderJob& job, TerminalProgress& progress) : m_job(job), m_progress(progress) {}

    // A sequence only: "frame 3 (4/6)" as this process starts frame 3, or
    // "frames 0-5 (2/6)" once 2 frames are written by workers that render
    // several at once.
    void LabelFrame(int frame);
    void LabelWritten(int64_t written);

    // "the plug-in failed to render frame 3 (result 0x6001138E)", with the
    // rows of the band ("rows 0-31, result ...") when one band failed.
    static std::string RenderFailure(int frame, SInt32 result, int rowTop = -1, int rowBottom = -1);
    // "f_3.png was not written"
    std::string NotWritten(int frame) const;

    void Written(const FrameStats& stats);
    // With --stats, after the last frame: "summary: frames 16 pixels 33177600
    // render-cpu-ms: 480.2 encode-cpu-ms: 1510.7 write-ms: 20.5 wall-ms: 412.3
    // ns-per-pixel-octave: 1.45", the last from the render time alone.
    void Summary(double wallMs);

private:
    const RenderJob& m_job;
    TerminalProgress& m_progress;
    int m_frames = 0;
    double m_renderCpuMs = 0, m_encodeCpuMs = 0;  // processor time, of every process
    double m_writeMs = 0;                         // clock time: the disk's share
};

}  // namespace epihost::cli

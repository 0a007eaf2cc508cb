// Rendering one command's frames in worker processes. Work is handed out in
// units of one band of rows of one frame: a single large frame spreads over
// all workers, and so do the frames of a sequence, also when there are
// barely more of them than workers. Each frame in flight lives in an image
// of shared memory that its band workers render into. Once its bands are
// done, its PNG segments are compressed by any workers into buffers of
// shared memory, and one worker at a time appends the finished ones to the
// file in order; an EXR or TIFF frame is written whole by one worker, so
// that several frames are written at once. The parent only hands out work, sums progress and prints
// (Scheduler); the workers do the rest (FrameWorker).
#pragma once

#include "FrameReport.h"
#include "PluginHost.h"
#include "RenderJob.h"
#include "TerminalProgress.h"
#include "WorkPlan.h"

namespace epihost::cli {

// Renders and writes every frame of the job as the plan says, printing each
// written path on stdout in frame order. Returns 0 or throws CliError; on
// failure or interruption every worker is stopped and no partial file stays.
int RenderInWorkers(PluginHost& host, const RenderJob& job, const WorkPlan& plan, TerminalProgress& progress,
                    FrameReporter& reporter);

}  // namespace epihost::cli

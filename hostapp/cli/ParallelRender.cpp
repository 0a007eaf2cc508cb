/*
 * Sets up shared memory for the frames in flight, starts the worker pool and lets the scheduler
 * drive it. The order matters: slots, scheduler and worker object exist before the pool is made,
 * and the pool is gone before the images are destroyed.
 */
#include "ParallelRender.h"

#include <optional>

#include "ExitCodes.h"
#include "FrameSlot.h"
#include "FrameWorker.h"
#include "Scheduler.h"

namespace epihost::cli {

namespace {

// The plan's frames in memory, made before the workers are forked so that
// every process sees the same shared pages.
std::vector<FrameSlot> MakeSlots(HostSession& session, const RenderJob& job, const WorkPlan& plan)
{
    // The buffer and segment sizes below come from this layout, so it must be built from the same
    // job values the workers use.
    const PngLayout layout(job.width, job.height, job.depth, job.pngLevel);
    std::vector<FrameSlot> slots(size_t(plan.slots));
    for (FrameSlot& slot : slots) {
        try {
            slot.image = &session.CreateOffscreen(job.width, job.height, job.bitsPerPixel, session.DefaultFormat(),
                                                  PixelMemory::Shared);
            // Pages are only taken as segments are written into them.
            slot.bufferCount = plan.segmentBuffers;
            slot.bufferBytes = layout.SegmentBound();
            // One mapping holds all of a slot's buffers, each SegmentBound() bytes long. The
            // segments mapping has one SegmentInfo for each segment of the frame, however few
            // buffers there are.
            slot.buffers = SharedMapping(size_t(plan.segmentBuffers) * layout.SegmentBound());
            slot.segments = SharedMapping(size_t(layout.SegmentCount()) * sizeof(SegmentInfo));
        } catch (const std::exception& e) {
            throw CliError(kExitFailure, std::string("cannot make the image: ") + e.what());
        }
    }
    return slots;
}

}  // namespace

int RenderInWorkers(PluginHost& host, const RenderJob& job, const WorkPlan& plan, TerminalProgress& progress,
                    FrameReporter& reporter)
{
    std::vector<FrameSlot> slots = MakeSlots(host.Session(), job, plan);
    Scheduler scheduler(job, plan, plan.slots, progress, reporter);
    FrameWorker worker(host, job, plan, slots, progress.Enabled());
    {
        // The inner scope ends the pool's lifetime before the images are destroyed, also when Run
        // throws.
        std::optional<WorkerPool> pool;
        try {
            pool.emplace(plan.workers, [&worker](int, WorkerChannel& channel) { return worker.Main(channel); });
        } catch (const std::runtime_error& e) {
            throw CliError(kExitFailure, e.what());
        }
        scheduler.Run(*pool);
    }
    for (FrameSlot& slot : slots)
        host.Session().Destroy(*slot.image);
    // Finish supplies the command's result, and is only reached when Run returned normally.
    return scheduler.Finish();
}

}  // namespace epihost::cli

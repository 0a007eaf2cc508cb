/*
 * Computes how a render is divided among processes and how much of it is held in memory. PlanWork
 * settles the band count first, because the worker count is limited by it, and the slots and
 * segment buffers follow from the workers.
 */
#include "WorkPlan.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>

#include "PngSegments.h"

namespace epihost::cli {

namespace {

constexpr int kUnitsPerWorker = 8;
constexpr uint64_t kSlotBudgetBytes = uint64_t(1) << 30;

}  // namespace

WorkPlan PlanWork(const RenderJob& job, int jobs)
{
    WorkPlan plan;
    const int64_t frames = job.FrameCount();
    const int top = job.RenderTop(), bottom = job.RenderBottom(), rows = bottom - top;
    int bands = 1;
    if (jobs > 1 && rows > 0) {
        // Rounded up, and frames must be at least 1. With 4 jobs and 10 frames, 32 units are
        // wanted, so each frame gets 41 / 10 = 4 bands; the clamp lowers that when bands would
        // fall under kMinBandRows.
        const int64_t wanted = (int64_t(kUnitsPerWorker) * jobs + frames - 1) / frames;
        bands = int(std::clamp<int64_t>(wanted, 1, std::max(1, rows / kMinBandRows)));
    }
    for (int i = 0; i < bands; ++i) {
        Band b;
        // Each band ends where the next begins, so no row is lost or done twice: 100 rows in 3
        // bands split at 33 and 66.
        b.rowTop = top + int(int64_t(rows) * i / bands);
        b.rowBottom = top + int(int64_t(rows) * (i + 1) / bands);
        // The first and last bands also take the rows above and below the
        // area, which only get the background.
        b.fillTop = i == 0 ? 0 : b.rowTop;
        b.fillBottom = i == bands - 1 ? job.height : b.rowBottom;
        b.rect = {job.area.left, i == 0 ? job.area.top : b.rowTop, job.area.right,
                  i == bands - 1 ? job.area.bottom : b.rowBottom};
        plan.bands.push_back(b);
    }
    // More workers than units would leave some with nothing to do.
    plan.workers = int(std::min<int64_t>(std::max(jobs, 1), frames * bands));
    const uint64_t frameBytes = uint64_t(job.width) * uint64_t(job.bitsPerPixel / 8) * uint64_t(job.height);
    const uint64_t affordable = std::max<uint64_t>(2, kSlotBudgetBytes / std::max<uint64_t>(frameBytes, 1));
    // One slot beyond the workers, if frames and memory allow: 200 MiB frames make 5 affordable.
    plan.slots = int(std::min<uint64_t>({uint64_t(frames), uint64_t(plan.workers) + 1, affordable}));
    const PngLayout layout(job.width, job.height, job.depth, job.pngLevel);
    // Two buffers per worker within the byte budget, but at least 2.
    const uint64_t buffers = std::min<uint64_t>(uint64_t(2) * uint64_t(plan.workers),
                                                kSegmentBudgetBytes / layout.SegmentBound());
    plan.segmentBuffers = int(std::clamp<uint64_t>(buffers, 2, uint64_t(std::max(layout.SegmentCount(), 2))));
    return plan;
}

std::string PlanLine(const WorkPlan& plan)
{
    if (plan.workers <= 1)
        return "jobs: 1 (this process)";
    const size_t bands = plan.bands.size();
    return "jobs: " + std::to_string(plan.workers) + " workers, " + std::to_string(bands) +
           (bands == 1 ? " band" : " bands") + " per frame, " + std::to_string(plan.slots) +
           (plan.slots == 1 ? " frame" : " frames") + " in memory";
}

// The affinity mask comes first, since it can allow fewer processors than are online. If it cannot
// be read, the online count serves, and at least 1 is returned.
int AvailableCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? int(n) : 1;
}

}  // namespace epihost::cli

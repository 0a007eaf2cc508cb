// How one render command's frames are cut into units of work: bands of rows
// of a frame, the frames held in memory at once, the compressed segments
// buffered per frame, and how many worker processes share them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "RenderJob.h"

namespace epihost::cli {

struct Band {
    int fillTop = 0, fillBottom = 0;  // rows the background is loaded into
    tagRECT rect{};                   // handed to the plug-in
    int rowTop = 0, rowBottom = 0;    // the rows of the image it renders
    int64_t Weight() const { return rowBottom - rowTop; }
};

struct WorkPlan {
    int workers = 1;  // 1: render in this process, as without --jobs
    int slots = 1;    // frames in memory at once
    std::vector<Band> bands;  // the same for every frame, top to bottom
    // Compressed segments of one frame held at once, waiting to be written.
    int segmentBuffers = 1;
};

// Bands of at least kMinBandRows rows (two of the plug-in's progress steps),
// about eight units per worker, and as many frames in memory as keep every
// worker busy without holding more than about 1 GiB of images (at least
// two frames' worth, so that writing one overlaps rendering the next), and
// per frame as many segment buffers as keep the workers compressing, within
// kSegmentBudgetBytes.
WorkPlan PlanWork(const RenderJob& job, int jobs);
constexpr int kMinBandRows = 40;
constexpr uint64_t kSegmentBudgetBytes = uint64_t(32) << 20;
// "jobs: 3 workers, 5 bands per frame, 2 frames in memory", or
// "jobs: 1 (this process)".
std::string PlanLine(const WorkPlan& plan);

// The processors this process may run on.
int AvailableCpus();

}  // namespace epihost::cli

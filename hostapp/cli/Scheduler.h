// The parent side of a render in workers: it hands out bands to render and
// segments to compress and write, keeps each frame's state from the workers'
// reports, sums their progress into one bar, prints written frames in order
// and stops every worker on a failure or an interruption.
#pragma once

#include <sys/types.h>

#include <deque>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "FrameReport.h"
#include "PngSegments.h"
#include "RenderJob.h"
#include "TerminalProgress.h"
#include "WorkPlan.h"
#include "WorkerMessages.h"

namespace epihost::cli {

class Scheduler {
public:
    Scheduler(const RenderJob& job, const WorkPlan& plan, int slots, TerminalProgress& progress, FrameReporter& reporter);

    // Hands out the work to the pool's workers until every one has ended.
    void Run(WorkerPool& pool);
    // Once the pool is gone: removes the files of frames not finished, prints
    // the frames written and not yet printed. Returns 0 or throws CliError.
    int Finish();

private:
    struct FrameState {
        int slot = -1;
        int nextBand = 0;  // bands handed out
        int bandsDone = 0;
        // Segments handed out to compress, and written; at most one write is
        // under way, and a segment's buffer is free once the one before it in
        // the same buffer is written.
        int segmentsStarted = 0, segmentsWritten = 0;
        bool writeBusy = false, written = false;
        std::vector<bool> segmentReady;
        std::string temp;  // the file being written, to remove should the render stop
        double renderMs = 0, encodeMs = 0, writeMs = 0;
        double renderCpuMs = 0, encodeCpuMs = 0;
        double firstStart = std::numeric_limits<double>::max(), lastEnd = 0;
        std::vector<SInt32> steps, stepsDone;
        std::vector<bool> bandDone;
    };
    struct WorkerState {
        enum class Task { Band, Encode };
        struct Unit {
            Task task;
            int frame, band;
        };
        std::deque<Unit> units;  // sent and not yet reported done, the first under way
        pid_t pid = -1;
    };

    FrameState& Frame(int frame) { return m_frames.at(frame); }
    void StartFrame(int frame, int slot);

    void OnMessage(int worker, const WorkerMessage& m);
    void OnBegin(const BeginReport& r);
    void OnStep(const StepReport& r);
    void OnBandDone(int worker, const BandDoneReport& r);
    void OnSegmentDone(int worker, const SegmentDoneReport& r);
    void OnSegmentsWritten(int worker, const SegmentsWrittenReport& r);
    void OnExit(int worker, int status);
    // What the worker was doing when it ended: "while rendering frame 3 (rows 0-31)".
    std::string Doing(const WorkerState& w) const;

    void AssignIdle();
    bool Assign(int worker);
    bool AssignEncoding(int worker);
    void SendBand(int worker, int frame);
    // The first failure is the one reported; `frame` is the frame it names.
    void Fail(const std::string& message, int frame = -1);
    void Stop();
    int64_t Contribution(const FrameState& f, size_t band) const;
    void SetStepsDone(int frame, int band, SInt32 steps, SInt32 done);
    void ShowProgress();
    void PrintWritten(bool all);
    // "f_1.png, f_2.png were not written; frames 3-9 were not started",
    // leaving out the frame `named` (-1: none).
    std::string UnwrittenFrames(int named) const;

    const RenderJob& m_job;
    const WorkPlan& m_plan;
    TerminalProgress& m_progress;
    FrameReporter& m_reporter;
    const PngLayout m_layout;

    WorkerPool* m_pool = nullptr;
    std::vector<WorkerState> m_workers;
    // Only the frames started and not yet printed: memory follows the
    // frames in flight, not the range.
    std::map<int, FrameState> m_frames;
    std::vector<int> m_freeSlots;
    std::deque<int> m_rendering;  // started frames with bands not yet handed out
    std::deque<int> m_encoding;   // frames whose bands are all done, oldest first
    int64_t m_nextStart = 0;  // 64 bits: it passes frame 2147483647
    int64_t m_writtenCount = 0;
    int64_t m_frameWeight = 0, m_progressDone = 0;
    bool m_textSet = false;

    bool m_stopping = false, m_interrupted = false;
    bool m_hurried = false;  // a second signal shortened the grace time
    double m_stopDeadline = 0;
    std::string m_error;
    int m_errorFrame = -1;
};

}  // namespace epihost::cli

/*
 * Shares the frames of a job out among worker processes and follows them through their reports. A
 * frame takes an image slot in StartFrame, has its bands handed out from m_rendering, moves to
 * m_encoding when the last band is done, and gives the slot back once its file is written. Run is
 * a single loop over the pool's events; a finished unit leaves its worker's queue, and AssignIdle
 * then refills the queues. Failures and interrupts go through Stop, after which no unit is handed
 * out. Finish comes after Run, removes the leftover files and returns 0 or throws.
 */
#include "Scheduler.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "ExitCodes.h"
#include "Interrupts.h"

namespace epihost::cli {

namespace {

// Units a worker holds at once: the next is already in its pipe when one
// ends, so it never waits for the parent to be scheduled.
constexpr size_t kQueuedUnits = 2;
// How long stopped workers get to remove their files before they are killed.
constexpr double kStopGraceMs = 10000;
// After a second Ctrl-C: long enough for a worker to report a file it has
// just made, so that none is killed with a file nobody knows of.
constexpr double kHurriedGraceMs = 1000;

}  // namespace

Scheduler::Scheduler(const RenderJob& job, const WorkPlan& plan, int slots, TerminalProgress& progress,
                     FrameReporter& reporter)
    : m_job(job), m_plan(plan), m_progress(progress), m_reporter(reporter),
      m_layout(job.width, job.height, job.depth, job.pngLevel)
{
    for (const Band& b : plan.bands)
        m_frameWeight += b.Weight();
    // Filled from the highest down, because slots are taken from the back: with three slots the
    // list is 2, 1, 0 and slot 0 is used first.
    for (int i = 0; i < slots; ++i)
        m_freeSlots.push_back(slots - 1 - i);
    m_nextStart = job.firstFrame;
}

// Zero steps mean that a band has not begun, and Contribution counts it as nothing until its
// report sets the number.
void Scheduler::StartFrame(int frame, int slot)
{
    FrameState& f = m_frames[frame];
    f.slot = slot;
    f.steps.assign(m_plan.bands.size(), 0);
    f.stepsDone.assign(m_plan.bands.size(), 0);
    f.bandDone.assign(m_plan.bands.size(), false);
}

// Hands out the first units, then handles events until no worker lives and no event is left over.
// A stop does not leave the loop: the workers' last messages and exits are still taken in, so that
// Finish knows about their files.
void Scheduler::Run(WorkerPool& pool)
{
    m_pool = &pool;
    m_workers.assign(size_t(pool.Count()), WorkerState{});
    for (int i = 0; i < pool.Count(); ++i)
        m_workers[size_t(i)].pid = pool.Pid(i);
    m_reporter.LabelWritten(0);
    ShowProgress();
    AssignIdle();
    // A second Ctrl-C must not end this process before it has removed the
    // workers' files: it only cuts their grace time short.
    InterruptGuard::KeepHandling();

    while (pool.LiveCount() > 0 || pool.HasEvents()) {
        if (InterruptGuard::Interrupted() && !m_interrupted) {
            m_interrupted = true;
            Stop();
        }
        if (m_stopping && InterruptGuard::Count() > 1 && !m_hurried) {
            m_hurried = true;
            // The minimum means that a second Ctrl-C can only shorten the wait: with 9 seconds
            // left it becomes 1, with half a second left it stays.
            m_stopDeadline = std::min(m_stopDeadline, NowMs() + kHurriedGraceMs);
        }
        if (m_stopping && NowMs() > m_stopDeadline)
            for (int w = 0; w < pool.Count(); ++w)
                pool.Signal(w, SIGKILL);
        WorkerPool::Event event;
        // Coming back without an event lets the interrupt and deadline checks above run even while
        // no worker reports anything.
        if (!pool.Next(event, 200))
            continue;
        if (event.type == WorkerPool::Event::Type::Message)
            OnMessage(event.worker, event.message);
        else
            OnExit(event.worker, event.status);
    }
    m_pool = nullptr;
}

// Called after Run. An interrupt takes precedence over a recorded error, and both end in a
// CliError with its own exit code.
int Scheduler::Finish()
{
    // No worker is left to write on: files of frames not finished go.
    for (const auto& [frame, f] : m_frames)
        if (!f.written && !f.temp.empty())
            unlink(f.temp.c_str());

    // The progress display is cleared first, so that the remaining stats lines do not mix with it.
    // PrintWritten(true) also reports written frames that were held back behind an unwritten one.
    m_progress.Clear();
    PrintWritten(true);
    if (InterruptGuard::Interrupted())
        m_interrupted = true;
    if (m_interrupted)
        throw CliError(kExitInterrupted, "interrupted: " + UnwrittenFrames(-1));
    if (!m_error.empty()) {
        const std::string others = UnwrittenFrames(m_errorFrame);
        throw CliError(kExitFailure, m_error + (others.empty() ? "" : "; " + others));
    }
    return 0;
}

void Scheduler::OnMessage(int worker, const WorkerMessage& m)
{
    switch (m.kind) {
    case kBegin:
        return OnBegin(BeginReport::From(m));
    case kStep:
        return OnStep(StepReport::From(m));
    case kWarning:
        return m_progress.Message("epihost: warning: the plug-in misused the host: " + WarningReport::From(m).text);
    case kBandDone:
        return OnBandDone(worker, BandDoneReport::From(m));
    case kSegmentDone:
        return OnSegmentDone(worker, SegmentDoneReport::From(m));
    case kWriting: {
        const WritingReport r = WritingReport::From(m);
        // Remembered for two uses: later write commands for the frame carry this path, and Finish
        // removes the file if the frame is never completed.
        Frame(r.frame).temp = r.tempPath;
        return;
    }
    // Both kinds carry the same report; its finished flag tells whether the file is complete or
    // more segments follow.
    case kSegmentsWritten:
    case kWritten:
        return OnSegmentsWritten(worker, SegmentsWrittenReport::From(m));
    case kFailed: {
        const FailedReport r = FailedReport::From(m);
        return Fail(r.message + "; " + m_reporter.NotWritten(r.frame), r.frame);
    }
    case WorkerPool::kFailureKind:
        return Fail(m.text);
    default:
        return Fail("a worker sent an unknown message");
    }
}

void Scheduler::OnBegin(const BeginReport& r)
{
    if (!m_textSet) {
        m_progress.SetText(r.text);
        m_textSet = true;
    }
    SetStepsDone(r.frame, r.band, r.steps, 0);
}

void Scheduler::OnStep(const StepReport& r)
{
    const FrameState& f = Frame(r.frame);
    SetStepsDone(r.frame, r.band, f.steps[size_t(r.band)], f.stepsDone[size_t(r.band)] + 1);
}

// Books a band's times and, with the frame's last band, opens the frame for encoding. Bands may
// end in any order, so the wall time runs from the earliest start to the latest end.
void Scheduler::OnBandDone(int worker, const BandDoneReport& r)
{
    FrameState& f = Frame(r.frame);
    const int64_t before = Contribution(f, size_t(r.band));
    f.bandDone[size_t(r.band)] = true;
    // m_progressDone is a running sum, so only the difference is added: a band of weight 100 that
    // stood at 3 of 4 steps counted 75 and now adds 25.
    m_progressDone += Contribution(f, size_t(r.band)) - before;
    f.renderMs += r.endMs - r.startMs;
    f.renderCpuMs += r.cpuMs;
    f.firstStart = std::min(f.firstStart, r.startMs);
    f.lastEnd = std::max(f.lastEnd, r.endMs);
    if (++f.bandsDone == int(m_plan.bands.size())) {
        f.segmentReady.assign(size_t(m_layout.SegmentCount()), false);
        m_encoding.push_back(r.frame);
    }
    // Units are queued in the order they are sent, and the one at the front is taken to be the one
    // just reported.
    m_workers[size_t(worker)].units.pop_front();
    ShowProgress();
    AssignIdle();
}

// Segments may finish out of order. This only marks one as ready; AssignEncoding sees to it that
// they are written in sequence.
void Scheduler::OnSegmentDone(int worker, const SegmentDoneReport& r)
{
    FrameState& f = Frame(r.frame);
    f.segmentReady[size_t(r.segment)] = true;
    f.encodeMs += r.endMs - r.startMs;
    f.encodeCpuMs += r.cpuMs;
    m_workers[size_t(worker)].units.pop_front();
    AssignIdle();
}

void Scheduler::OnSegmentsWritten(int worker, const SegmentsWrittenReport& r)
{
    FrameState& f = Frame(r.frame);
    // EXR and TIFF libraries write as they encode: all of it is encoding.
    (m_job.format == ImageFormat::Png ? f.writeMs : f.encodeMs) += r.endMs - r.startMs;
    f.encodeCpuMs += r.cpuMs;
    f.writeBusy = false;
    m_workers[size_t(worker)].units.pop_front();
    if (!r.finished) {
        // The end is exclusive, so it is also the next segment to write, and it moves the window
        // of segments that may be started.
        f.segmentsWritten = r.end;
        AssignIdle();
        return;
    }
    f.written = true;
    m_encoding.erase(std::find(m_encoding.begin(), m_encoding.end(), r.frame));
    // From here on the slot's image may be given to a new frame, which is why it is released only
    // after the file is finished.
    m_freeSlots.push_back(f.slot);
    m_reporter.LabelWritten(++m_writtenCount);
    // This can erase the frame's entry, so f must not be used after it.
    PrintWritten(false);
    ShowProgress();
    AssignIdle();
}

// An exit counts as normal only with kExitOk and all frames written, or once a stop is under way.
// Any other exit is a failure that names the unit at the front of the worker's queue, if there is
// one.
void Scheduler::OnExit(int worker, int status)
{
    WorkerState& w = m_workers[size_t(worker)];
    const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == kExitOk;
    if (!m_stopping && WIFEXITED(status) && WEXITSTATUS(status) == kExitInterrupted) {
        // Workers get a terminal's Ctrl-C at the same moment as the parent.
        m_interrupted = true;
        Stop();
    } else if (!m_stopping && !(clean && m_writtenCount == m_job.FrameCount())) {
        std::string message =
            "a worker process (pid " + std::to_string(w.pid) + ") " + DescribeExit(status) + " " + Doing(w);
        int frame = -1;
        if (!w.units.empty()) {
            frame = w.units.front().frame;
            message += "; " + m_reporter.NotWritten(frame);
        }
        Fail(message, frame);
    }
    w.units.clear();
}

std::string Scheduler::Doing(const WorkerState& w) const
{
    if (w.units.empty())
        return "while waiting for work";
    const WorkerState::Unit& u = w.units.front();
    if (u.task == WorkerState::Task::Encode)
        return "while writing frame " + std::to_string(u.frame);
    const Band& b = m_plan.bands[size_t(u.band)];
    // rowBottom is exclusive, hence the subtraction: a band from 0 to 270 is shown as rows 0-269.
    return "while rendering frame " + std::to_string(u.frame) + " (rows " + std::to_string(b.rowTop) + "-" +
           std::to_string(b.rowBottom - 1) + ")";
}

void Scheduler::AssignIdle()
{
    if (m_stopping)
        return;
    // Every idle worker gets a unit before any gets a second.
    for (size_t held = 0; held < kQueuedUnits; ++held) {
        // The first pass serves workers holding nothing, the second those holding one unit,
        // including those just served.
        for (int i = 0; i < int(m_workers.size()); ++i) {
            if (!m_pool->Alive(i) || m_workers[size_t(i)].units.size() != held)
                continue;
            if (m_writtenCount == m_job.FrameCount()) {
                // With all frames written, a worker is told that no more commands come; its exit
                // with kExitOk is then accepted by OnExit.
                if (held == 0)
                    m_pool->CloseCommands(i);
            } else if (!Assign(i)) {
                return;  // nothing to hand out until something finishes
            }
        }
    }
}

// Encoding comes first: it frees images for the frames to come, and the
// segments are small enough that the last frame's do not form a tail.
bool Scheduler::Assign(int worker)
{
    if (AssignEncoding(worker))
        return true;
    if (!m_rendering.empty()) {
        SendBand(worker, m_rendering.front());
        return true;
    }
    // A new frame needs a free slot, so the number of slots limits how many frames are in memory
    // at once.
    if (m_nextStart <= m_job.lastFrame && !m_freeSlots.empty()) {
        const int frame = int(m_nextStart++);
        StartFrame(frame, m_freeSlots.back());
        m_freeSlots.pop_back();
        // The frame must be in the list before SendBand runs, because SendBand removes the front
        // entry when it hands out the last band. In a plan with one band that happens at once.
        m_rendering.push_back(frame);
        SendBand(worker, frame);
        return true;
    }
    return false;
}

// Looks for encoding work, the frames whose rendering ended first coming first. Formats other than
// PNG take one unit for the whole file. For PNG, writing is tried before compressing, since
// written segments make room for more to be started.
bool Scheduler::AssignEncoding(int worker)
{
    WorkerState& w = m_workers[size_t(worker)];
    if (m_job.format != ImageFormat::Png) {
        for (const int frame : m_encoding) {
            FrameState& f = Frame(frame);
            if (f.writeBusy)
                continue;
            f.writeBusy = true;
            w.units.push_back({WorkerState::Task::Encode, frame, 0});
            m_pool->Send(worker, WriteFrameCommand{frame, f.slot}.ToWire());
            return true;
        }
        return false;
    }
    const int count = m_layout.SegmentCount();
    for (const int frame : m_encoding) {
        FrameState& f = Frame(frame);
        // One worker at a time writes to a frame's file, and only when the very next segment is
        // ready; otherwise the chunks would land out of order.
        if (f.writeBusy || f.segmentsWritten == count || !f.segmentReady[size_t(f.segmentsWritten)])
            continue;
        // Takes the unbroken run of ready segments: with 4 written and 4, 5 and 7 ready, end
        // becomes 6, so 4 and 5 are written and 7 waits for 6.
        int end = f.segmentsWritten;
        while (end < count && f.segmentReady[size_t(end)])
            ++end;
        f.writeBusy = true;
        w.units.push_back({WorkerState::Task::Encode, frame, f.segmentsWritten});
        m_pool->Send(worker, WriteSegmentsCommand{frame, f.slot, f.segmentsWritten, end, f.temp}.ToWire());
        return true;
    }
    for (const int frame : m_encoding) {
        FrameState& f = Frame(frame);
        // Limits the compressed segments waiting to be written: with 8 buffers and 4 segments
        // written, 4 to 11 may be started, and 12 must wait.
        if (f.segmentsStarted == count || f.segmentsStarted >= f.segmentsWritten + m_plan.segmentBuffers)
            continue;
        w.units.push_back({WorkerState::Task::Encode, frame, f.segmentsStarted});
        m_pool->Send(worker, CompressSegmentCommand{frame, f.segmentsStarted++, f.slot}.ToWire());
        return true;
    }
    return false;
}

void Scheduler::SendBand(int worker, int frame)
{
    FrameState& f = Frame(frame);
    const int band = f.nextBand++;
    // The frame leaves the list when its last band is handed out, not when it is done. Callers
    // therefore pass the frame at the front.
    if (f.nextBand == int(m_plan.bands.size()))
        m_rendering.pop_front();
    WorkerState& w = m_workers[size_t(worker)];
    w.units.push_back({WorkerState::Task::Band, frame, band});
    // A worker that is gone shows as its exit.
    m_pool->Send(worker, RenderBandCommand{frame, band, f.slot}.ToWire());
}

// Only the first failure is kept, as later ones may merely follow from the stop it causes. After
// an interrupt no error is recorded at all.
void Scheduler::Fail(const std::string& message, int frame)
{
    if (m_error.empty() && !m_interrupted) {
        m_error = message;
        m_errorFrame = frame;
    }
    Stop();
}

// Takes effect once; a repeated call must not push the deadline back. Closing the commands and
// sending SIGTERM ask the workers to end, and Run kills those still there at the deadline.
void Scheduler::Stop()
{
    if (m_stopping)
        return;
    m_stopping = true;
    m_stopDeadline = NowMs() + kStopGraceMs;
    for (int i = 0; i < m_pool->Count(); ++i) {
        m_pool->CloseCommands(i);
        m_pool->Signal(i, SIGTERM);
    }
}

int64_t Scheduler::Contribution(const FrameState& f, size_t band) const
{
    const int64_t weight = m_plan.bands[band].Weight();
    if (f.bandDone[band])
        return weight;
    // Covers a band that has not begun and keeps the division below from dividing by zero.
    if (f.steps[band] <= 0)
        return 0;
    // Multiplies before dividing, as the integers would otherwise lose the fraction: weight 270 at
    // 3 of 8 steps gives 101, while 3 / 8 first would give 0. The minimum caps a band that reports
    // more steps than it announced.
    return weight * std::min(f.stepsDone[band], f.steps[band]) / f.steps[band];
}

void Scheduler::SetStepsDone(int frame, int band, SInt32 steps, SInt32 done)
{
    FrameState& f = Frame(frame);
    // Taken before either field changes, since a new step count alters the band's share just as a
    // new position does.
    const int64_t before = Contribution(f, size_t(band));
    f.steps[size_t(band)] = steps;
    f.stepsDone[size_t(band)] = done;
    m_progressDone += Contribution(f, size_t(band)) - before;
    ShowProgress();
}

void Scheduler::ShowProgress()
{
    m_progress.Show(m_progressDone, m_frameWeight * m_job.FrameCount());
}

// Reports written frames in the order m_frames holds them and drops their entries. Without all it
// stops at the first unwritten frame: with 3 and 5 written but not 4, it reports 3 and keeps 5 for
// later.
void Scheduler::PrintWritten(bool all)
{
    for (auto it = m_frames.begin(); it != m_frames.end();) {
        const FrameState& f = it->second;
        if (!f.written) {
            if (!all)
                break;
            ++it;
            continue;
        }
        FrameStats s;
        s.frame = it->first;
        s.width = m_job.width;
        s.height = m_job.height;
        s.renderMs = f.renderMs;
        s.encodeMs = f.encodeMs;
        s.writeMs = f.writeMs;
        s.renderCpuMs = f.renderCpuMs;
        s.encodeCpuMs = f.encodeCpuMs;
        s.bands = int(m_plan.bands.size());
        s.renderWallMs = f.lastEnd - f.firstStart;
        m_reporter.Written(s);
        it = m_frames.erase(it);
    }
}

std::string Scheduler::UnwrittenFrames(int named) const
{
    // Every frame started and not written is named: they are at most the
    // frames in memory.
    std::string list;
    int count = 0;
    for (const auto& [frame, f] : m_frames) {
        // The frame passed as named is left out because the error message already speaks of it; -1
        // leaves out none.
        if (f.written || frame == named)
            continue;
        ++count;
        list += (list.empty() ? "" : ", ") + m_job.pattern.PathFor(frame);
    }
    std::string text;
    if (count > 0)
        text = list + (count == 1 ? " was" : " were") + " not written";
    // Frames from m_nextStart on have no entry in m_frames, so they are given as a range instead
    // of by path.
    if (m_nextStart <= m_job.lastFrame) {
        if (!text.empty())
            text += "; ";
        text += m_nextStart == m_job.lastFrame ? "frame " + std::to_string(m_nextStart) + " was not started"
                                               : "frames " + std::to_string(m_nextStart) + "-" +
                                                     std::to_string(m_job.lastFrame) + " were not started";
    }
    return text.empty() ? "every frame was written" : text;
}

}  // namespace epihost::cli

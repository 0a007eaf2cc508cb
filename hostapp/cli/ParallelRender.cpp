#include "ParallelRender.h"

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <optional>

#include "ExitCodes.h"
#include "Interrupts.h"
#include "PngSegments.h"
#include "SharedMapping.h"
#include "TempFile.h"
#include "WorkerPool.h"

namespace epihost::cli {

namespace {

constexpr int kUnitsPerWorker = 8;
// Units a worker holds at once: the next is already in its pipe when one
// ends, so it never waits for the parent to be scheduled.
constexpr size_t kQueuedUnits = 2;
constexpr uint64_t kSlotBudgetBytes = uint64_t(1) << 30;
// How long stopped workers get to remove their files before they are killed.
constexpr double kStopGraceMs = 10000;

enum Kind : uint32_t {
    // parent to worker
    kRenderBand = 1,
    kCompressSegment,
    kWriteSegments,  // band: the first segment, value: the end; text: the temporary file
    // worker to parent
    kBegin,
    kStep,
    kWarning,
    kBandDone,
    kSegmentDone,
    kWriting,          // text: the temporary file, made by the first write
    kSegmentsWritten,  // band: the end of what is in the file now
    kWritten,
    kFailed,
};

WorkerMessage Make(uint32_t kind, int frame, int band = 0, int slot = 0, int value = 0)
{
    WorkerMessage m;
    m.kind = kind;
    m.frame = frame;
    m.band = band;
    m.slot = slot;
    m.value = value;
    return m;
}

WorkerMessage Make(uint32_t kind, int frame, int band, double t0, double t1)
{
    WorkerMessage m = Make(kind, frame, band);
    m.t0 = t0;
    m.t1 = t1;
    return m;
}

WorkerMessage Make(uint32_t kind, int frame, int band, std::string text)
{
    WorkerMessage m = Make(kind, frame, band);
    m.text = std::move(text);
    return m;
}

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
    double renderMs = 0, encodeMs = 0;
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

// A frame's place in memory: its image, and its compressed segments on the
// way to the file.
struct Slot {
    Offscreen* image = nullptr;
    SharedMapping buffers;   // plan.segmentBuffers of layout.SegmentBound() bytes
    SharedMapping segments;  // a SegmentInfo per segment
    SegmentInfo* Infos() const { return reinterpret_cast<SegmentInfo*>(segments.Data()); }
};

class Scheduler {
public:
    Scheduler(PluginHost& host, const RenderJob& job, const WorkPlan& plan, TerminalProgress& progress)
        : m_host(host), m_job(job), m_plan(plan), m_progress(progress), m_layout(job.width, job.height, job.depth),
          m_frames(size_t(job.FrameCount()))
    {
        for (FrameState& f : m_frames) {
            f.steps.assign(plan.bands.size(), 0);
            f.stepsDone.assign(plan.bands.size(), 0);
            f.bandDone.assign(plan.bands.size(), false);
        }
        for (const Band& b : plan.bands)
            m_frameWeight += b.Weight();
        m_nextStart = m_nextPrint = job.firstFrame;
    }

    int Run();

private:
    // In the worker.
    int WorkerMain(WorkerChannel& channel);
    int RenderBand(WorkerChannel& channel, int frame, int band, Offscreen& image);
    int CompressSegment(WorkerChannel& channel, int frame, int segment, Slot& slot);
    int WriteSegments(WorkerChannel& channel, const WorkerMessage& command, Slot& slot);
    uint8_t* Buffer(const Slot& slot, int segment) const
    {
        return slot.buffers.Data() + size_t(segment % m_plan.segmentBuffers) * m_layout.SegmentBound();
    }

    // In the parent.
    FrameState& Frame(int frame) { return m_frames[size_t(frame - m_job.firstFrame)]; }
    void OnMessage(int worker, const WorkerMessage& m);
    void OnExit(int worker, int status);
    void AssignIdle();
    bool Assign(int worker);
    bool AssignEncoding(int worker);
    void SendBand(int worker, int frame);
    void Fail(const std::string& message);
    void Stop();
    int64_t Contribution(const FrameState& f, size_t band) const;
    void SetStepsDone(int frame, int band, SInt32 steps, SInt32 done);
    void ShowProgress();
    void PrintWritten(bool all);
    std::string UnwrittenFrames() const;

    PluginHost& m_host;
    const RenderJob& m_job;
    const WorkPlan& m_plan;
    TerminalProgress& m_progress;
    const PngLayout m_layout;
    std::vector<Slot> m_slots;
    SegmentCompressor m_compressor;  // a worker's own

    WorkerPool* m_pool = nullptr;
    std::vector<WorkerState> m_workers;
    std::vector<FrameState> m_frames;
    std::vector<int> m_freeSlots;
    std::deque<int> m_rendering;  // started frames with bands not yet handed out
    std::deque<int> m_encoding;   // frames whose bands are all done, oldest first
    int m_nextStart = 0, m_nextPrint = 0, m_writtenCount = 0;
    int64_t m_frameWeight = 0, m_progressDone = 0;
    bool m_textSet = false;

    bool m_stopping = false, m_interrupted = false;
    double m_stopDeadline = 0;
    std::string m_error;
};

int Scheduler::Run()
{
    HostSession& session = m_host.Session();
    m_slots.resize(size_t(m_plan.slots));
    for (int i = 0; i < m_plan.slots; ++i) {
        Slot& slot = m_slots[size_t(i)];
        try {
            slot.image = &session.CreateOffscreen(m_job.width, m_job.height, m_job.bitsPerPixel,
                                                  session.DefaultFormat(), PixelMemory::Shared);
            // Pages are only taken as segments are written into them.
            slot.buffers = SharedMapping(size_t(m_plan.segmentBuffers) * m_layout.SegmentBound());
            slot.segments = SharedMapping(size_t(m_layout.SegmentCount()) * sizeof(SegmentInfo));
        } catch (const std::exception& e) {
            throw CliError(kExitFailure, std::string("cannot make the image: ") + e.what());
        }
        m_freeSlots.push_back(m_plan.slots - 1 - i);
    }
    if (m_job.FrameCount() > 1)
        m_progress.SetLabel("frames " + std::to_string(m_job.firstFrame) + "-" + std::to_string(m_job.lastFrame) +
                            " (0/" + std::to_string(m_job.FrameCount()) + ")");
    std::optional<WorkerPool> pool;
    try {
        pool.emplace(m_plan.workers, [this](int, WorkerChannel& channel) { return WorkerMain(channel); });
    } catch (const std::runtime_error& e) {
        throw CliError(kExitFailure, e.what());
    }
    m_pool = &*pool;
    m_workers.assign(size_t(m_plan.workers), WorkerState{});
    for (int i = 0; i < pool->Count(); ++i)
        m_workers[size_t(i)].pid = pool->Pid(i);
    ShowProgress();
    AssignIdle();

    while (pool->LiveCount() > 0 || pool->HasEvents()) {
        if (InterruptGuard::Interrupted() && !m_interrupted) {
            m_interrupted = true;
            Stop();
        }
        if (m_stopping && NowMs() > m_stopDeadline)
            for (int w = 0; w < pool->Count(); ++w)
                pool->Signal(w, SIGKILL);
        WorkerPool::Event event;
        if (!pool->Next(event, 200))
            continue;
        if (event.type == WorkerPool::Event::Type::Message)
            OnMessage(event.worker, event.message);
        else
            OnExit(event.worker, event.status);
    }
    pool.reset();
    m_pool = nullptr;
    // No worker is left to write on: files of frames not finished go.
    for (const FrameState& f : m_frames)
        if (!f.written && !f.temp.empty())
            unlink(f.temp.c_str());
    for (Slot& slot : m_slots)
        session.Destroy(*slot.image);
    m_slots.clear();

    m_progress.Clear();
    PrintWritten(true);
    if (InterruptGuard::Interrupted())
        m_interrupted = true;
    if (m_interrupted)
        throw CliError(kExitInterrupted, "interrupted: " + UnwrittenFrames());
    if (!m_error.empty())
        throw CliError(kExitFailure, m_error);
    return 0;
}

// ---- the worker

int Scheduler::WorkerMain(WorkerChannel& channel)
{
    int frame = 0, band = 0;
    const bool display = m_progress.Enabled();
    ProgressHooks hooks;
    hooks.begin = [&](SInt32 steps, const char* text) -> SInt32 {
        if (!display)
            return 0;
        WorkerMessage m = Make(kBegin, frame, band, 0, steps);
        m.text = text ? text : "";
        channel.Send(m);
        return 1;
    };
    hooks.step = [&] { channel.Send(Make(kStep, frame, band)); };
    hooks.end = [] {};
    m_host.Session().SetProgressHooks(std::move(hooks));

    for (;;) {
        WorkerMessage command;
        if (!channel.Receive(command))
            return InterruptGuard::Interrupted() ? kExitInterrupted : kExitOk;
        frame = command.frame;
        band = command.band;
        Slot& slot = m_slots.at(size_t(command.slot));
        const int status = command.kind == kRenderBand         ? RenderBand(channel, frame, band, *slot.image)
                           : command.kind == kCompressSegment ? CompressSegment(channel, frame, band, slot)
                                                               : WriteSegments(channel, command, slot);
        if (status != kExitOk)
            return status;
    }
}

int Scheduler::RenderBand(WorkerChannel& channel, int frame, int band, Offscreen& image)
{
    const Band& b = m_plan.bands.at(size_t(band));
    FillBackground(m_job, image, b.fillTop, b.fillBottom);
    SetFrameParams(m_host, m_job, frame);
    const double start = NowMs();
    const SInt32 result = m_host.Render(image, b.rect, m_job.scale, m_job.originX, m_job.originY);
    const double end = NowMs();
    for (const std::string& e : m_host.TakeHostErrors()) {
        channel.Send(Make(kWarning, frame, band, e));
    }
    if (InterruptGuard::Interrupted())
        return kExitInterrupted;
    if (result != 0) {
        WorkerMessage m = Make(kFailed, frame, band);
        m.text = "the plug-in failed to render frame " + std::to_string(frame) + " (rows " + std::to_string(b.rowTop) +
                 "-" + std::to_string(b.rowBottom - 1) + ", result " + ResultText(result) + ")";
        channel.Send(m);
        return kExitFailure;
    }
    return channel.Send(Make(kBandDone, frame, band, start, end)) ? kExitOk : kExitInterrupted;
}

int Scheduler::CompressSegment(WorkerChannel& channel, int frame, int segment, Slot& slot)
{
    if (InterruptGuard::Interrupted())
        return kExitInterrupted;
    const double start = NowMs();
    try {
        slot.Infos()[segment] =
            m_compressor.Compress(*slot.image, m_layout, segment, Buffer(slot, segment), m_layout.SegmentBound());
    } catch (const std::exception& e) {
        channel.Send(Make(kFailed, frame, segment, "cannot write " + m_job.pattern.PathFor(frame) + ": " + e.what()));
        return kExitFailure;
    }
    return channel.Send(Make(kSegmentDone, frame, segment, start, NowMs())) ? kExitOk : kExitInterrupted;
}

int Scheduler::WriteSegments(WorkerChannel& channel, const WorkerMessage& command, Slot& slot)
{
    const int frame = command.frame, first = command.band, end = command.value;
    const bool finish = end == m_layout.SegmentCount();
    const std::string target = m_job.pattern.PathFor(frame);
    const double start = NowMs();
    try {
        // A file left by an interrupted write is removed on the way out.
        std::optional<TempFile> file;
        if (first == 0) {
            file.emplace(target);
            if (!channel.Send(Make(kWriting, frame, 0, file->Path().string())))
                return kExitInterrupted;
        } else {
            file.emplace(target, command.text);
        }
        try {
            if (first == 0)
                WritePngHead(file->File(), m_layout);
            const SegmentInfo* infos = slot.Infos();
            for (int s = first; s < end; ++s) {
                if (InterruptGuard::Interrupted())
                    return kExitInterrupted;
                const bool last = s == m_layout.SegmentCount() - 1;
                WriteSegmentChunk(file->File(), m_layout, s, Buffer(slot, s), size_t(infos[s].size),
                                  last ? StreamAdler(m_layout, infos) : 0);
            }
            if (finish)
                WritePngEnd(file->File());
        } catch (const std::runtime_error& e) {
            throw std::runtime_error("cannot write " + target + ": " + e.what());
        }
        if (InterruptGuard::Interrupted())
            return kExitInterrupted;
        if (finish)
            file->Commit();
        else
            file->Release();
    } catch (const std::exception& e) {
        channel.Send(Make(kFailed, frame, 0, std::string(e.what())));
        return kExitFailure;
    }
    return channel.Send(Make(finish ? kWritten : kSegmentsWritten, frame, end, start, NowMs())) ? kExitOk
                                                                                                : kExitInterrupted;
}

// ---- the parent

void Scheduler::OnMessage(int worker, const WorkerMessage& m)
{
    WorkerState& w = m_workers[size_t(worker)];
    switch (m.kind) {
    case kBegin:
        if (!m_textSet) {
            m_progress.SetText(m.text);
            m_textSet = true;
        }
        SetStepsDone(m.frame, m.band, m.value, 0);
        break;
    case kStep: {
        const FrameState& f = Frame(m.frame);
        SetStepsDone(m.frame, m.band, f.steps[size_t(m.band)], f.stepsDone[size_t(m.band)] + 1);
        break;
    }
    case kWarning:
        m_progress.Message("epihost: warning: the plug-in misused the host: " + m.text);
        break;
    case kBandDone: {
        FrameState& f = Frame(m.frame);
        const int64_t before = Contribution(f, size_t(m.band));
        f.bandDone[size_t(m.band)] = true;
        m_progressDone += Contribution(f, size_t(m.band)) - before;
        f.renderMs += m.t1 - m.t0;
        f.firstStart = std::min(f.firstStart, m.t0);
        f.lastEnd = std::max(f.lastEnd, m.t1);
        if (++f.bandsDone == int(m_plan.bands.size())) {
            f.segmentReady.assign(size_t(m_layout.SegmentCount()), false);
            m_encoding.push_back(m.frame);
        }
        w.units.pop_front();
        ShowProgress();
        AssignIdle();
        break;
    }
    case kSegmentDone: {
        FrameState& f = Frame(m.frame);
        f.segmentReady[size_t(m.band)] = true;
        f.encodeMs += m.t1 - m.t0;
        w.units.pop_front();
        AssignIdle();
        break;
    }
    case kWriting:
        Frame(m.frame).temp = m.text;
        break;
    case kSegmentsWritten: {
        FrameState& f = Frame(m.frame);
        f.segmentsWritten = m.band;
        f.writeBusy = false;
        f.encodeMs += m.t1 - m.t0;
        w.units.pop_front();
        AssignIdle();
        break;
    }
    case kWritten: {
        FrameState& f = Frame(m.frame);
        f.encodeMs += m.t1 - m.t0;
        f.written = true;
        f.writeBusy = false;
        m_encoding.erase(std::find(m_encoding.begin(), m_encoding.end(), m.frame));
        m_freeSlots.push_back(f.slot);
        ++m_writtenCount;
        w.units.pop_front();
        if (m_job.FrameCount() > 1)
            m_progress.SetLabel("frames " + std::to_string(m_job.firstFrame) + "-" + std::to_string(m_job.lastFrame) +
                                " (" + std::to_string(m_writtenCount) + "/" + std::to_string(m_job.FrameCount()) + ")");
        PrintWritten(false);
        ShowProgress();
        AssignIdle();
        break;
    }
    case kFailed:
    case WorkerPool::kFailureKind: {
        std::string message = m.text;
        if (m.kind == kFailed)
            message += "; " + m_job.pattern.PathFor(m.frame) + " was not written";
        Fail(message);
        break;
    }
    default:
        Fail("a worker sent an unknown message");
    }
}

void Scheduler::OnExit(int worker, int status)
{
    WorkerState& w = m_workers[size_t(worker)];
    const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == kExitOk;
    if (!m_stopping && WIFEXITED(status) && WEXITSTATUS(status) == kExitInterrupted) {
        // Workers get a terminal's Ctrl-C at the same moment as the parent.
        m_interrupted = true;
        Stop();
    } else if (!m_stopping && !(clean && m_writtenCount == m_job.FrameCount())) {
        std::string doing = "while waiting for work";
        if (!w.units.empty()) {
            const WorkerState::Unit& u = w.units.front();
            if (u.task == WorkerState::Task::Band) {
                const Band& b = m_plan.bands[size_t(u.band)];
                doing = "while rendering frame " + std::to_string(u.frame) + " (rows " + std::to_string(b.rowTop) +
                        "-" + std::to_string(b.rowBottom - 1) + ")";
            } else {
                doing = "while writing frame " + std::to_string(u.frame);
            }
        }
        std::string message =
            "a worker process (pid " + std::to_string(w.pid) + ") " + DescribeExit(status) + " " + doing;
        if (!w.units.empty())
            message += "; " + m_job.pattern.PathFor(w.units.front().frame) + " was not written";
        Fail(message);
    }
    w.units.clear();
}

void Scheduler::AssignIdle()
{
    if (m_stopping)
        return;
    // Every idle worker gets a unit before any gets a second.
    for (size_t held = 0; held < kQueuedUnits; ++held) {
        for (int i = 0; i < int(m_workers.size()); ++i) {
            if (!m_pool->Alive(i) || m_workers[size_t(i)].units.size() != held)
                continue;
            if (m_writtenCount == m_job.FrameCount()) {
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
    if (m_nextStart <= m_job.lastFrame && !m_freeSlots.empty()) {
        const int frame = m_nextStart++;
        Frame(frame).slot = m_freeSlots.back();
        m_freeSlots.pop_back();
        m_rendering.push_back(frame);
        SendBand(worker, frame);
        return true;
    }
    return false;
}

bool Scheduler::AssignEncoding(int worker)
{
    WorkerState& w = m_workers[size_t(worker)];
    const int count = m_layout.SegmentCount();
    for (const int frame : m_encoding) {
        FrameState& f = Frame(frame);
        if (f.writeBusy || f.segmentsWritten == count || !f.segmentReady[size_t(f.segmentsWritten)])
            continue;
        int end = f.segmentsWritten;
        while (end < count && f.segmentReady[size_t(end)])
            ++end;
        f.writeBusy = true;
        w.units.push_back({WorkerState::Task::Encode, frame, f.segmentsWritten});
        WorkerMessage m = Make(kWriteSegments, frame, f.segmentsWritten, f.slot, end);
        m.text = f.temp;
        m_pool->Send(worker, m);
        return true;
    }
    for (const int frame : m_encoding) {
        FrameState& f = Frame(frame);
        if (f.segmentsStarted == count || f.segmentsStarted >= f.segmentsWritten + m_plan.segmentBuffers)
            continue;
        w.units.push_back({WorkerState::Task::Encode, frame, f.segmentsStarted});
        m_pool->Send(worker, Make(kCompressSegment, frame, f.segmentsStarted++, f.slot));
        return true;
    }
    return false;
}

void Scheduler::SendBand(int worker, int frame)
{
    FrameState& f = Frame(frame);
    const int band = f.nextBand++;
    if (f.nextBand == int(m_plan.bands.size()))
        m_rendering.pop_front();
    WorkerState& w = m_workers[size_t(worker)];
    w.units.push_back({WorkerState::Task::Band, frame, band});
    // A worker that is gone shows as its exit.
    m_pool->Send(worker, Make(kRenderBand, frame, band, f.slot));
}

void Scheduler::Fail(const std::string& message)
{
    if (m_error.empty() && !m_interrupted)
        m_error = message;
    Stop();
}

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
    if (f.steps[band] <= 0)
        return 0;
    return weight * std::min(f.stepsDone[band], f.steps[band]) / f.steps[band];
}

void Scheduler::SetStepsDone(int frame, int band, SInt32 steps, SInt32 done)
{
    FrameState& f = Frame(frame);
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

void Scheduler::PrintWritten(bool all)
{
    for (; m_nextPrint <= m_job.lastFrame; ++m_nextPrint) {
        const FrameState& f = Frame(m_nextPrint);
        if (!f.written) {
            if (all)
                continue;
            break;
        }
        if (m_job.stats) {
            FrameStats s;
            s.frame = m_nextPrint;
            s.width = m_job.width;
            s.height = m_job.height;
            s.renderMs = f.renderMs;
            s.encodeMs = f.encodeMs;
            s.bands = int(m_plan.bands.size());
            s.renderWallMs = f.lastEnd - f.firstStart;
            m_progress.Message(StatsLine(s));
        }
        std::printf("%s\n", m_job.pattern.PathFor(m_nextPrint).c_str());
        std::fflush(stdout);
    }
}

std::string Scheduler::UnwrittenFrames() const
{
    std::string list;
    int count = 0;
    for (int frame = m_job.firstFrame; frame < m_nextStart; ++frame) {
        if (m_frames[size_t(frame - m_job.firstFrame)].written)
            continue;
        if (++count <= 5)
            list += (list.empty() ? "" : ", ") + m_job.pattern.PathFor(frame);
    }
    if (count == 0)
        return "stopped before frame " + std::to_string(m_nextStart);
    if (count > 5)
        list += " and " + std::to_string(count - 5) + " more";
    return list + (count == 1 ? " was" : " were") + " not written";
}

}  // namespace

WorkPlan PlanWork(const RenderJob& job, int jobs)
{
    WorkPlan plan;
    const int64_t frames = job.FrameCount();
    const int top = job.RenderTop(), bottom = job.RenderBottom(), rows = bottom - top;
    int bands = 1;
    if (jobs > 1 && rows > 0) {
        const int64_t wanted = (int64_t(kUnitsPerWorker) * jobs + frames - 1) / frames;
        bands = int(std::clamp<int64_t>(wanted, 1, std::max(1, rows / kMinBandRows)));
    }
    for (int i = 0; i < bands; ++i) {
        Band b;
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
    plan.workers = int(std::min<int64_t>(std::max(jobs, 1), frames * bands));
    const uint64_t frameBytes = uint64_t(job.width) * uint64_t(job.bitsPerPixel / 8) * uint64_t(job.height);
    const uint64_t affordable = std::max<uint64_t>(2, kSlotBudgetBytes / std::max<uint64_t>(frameBytes, 1));
    plan.slots = int(std::min<uint64_t>({uint64_t(frames), uint64_t(plan.workers) + 1, affordable}));
    const PngLayout layout(job.width, job.height, job.depth);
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

int RenderInWorkers(PluginHost& host, const RenderJob& job, const WorkPlan& plan, TerminalProgress& progress)
{
    Scheduler scheduler(host, job, plan, progress);
    return scheduler.Run();
}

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

/*
 * Runs a worker's command loop: receive a command, carry it out on a FrameSlot, answer with a
 * report. Bands are rendered into the slot's image, segments are compressed from it into the
 * slot's buffers, and runs of segments are appended to a temporary file that can pass from one
 * worker to another; WriteFrame instead writes a whole image at once. Pixels and compressed bytes
 * stay in shared memory, while messages carry indexes, times and text. The sender must therefore
 * order the commands so that each step finds its input finished. A handler's status other than
 * kExitOk ends the loop.
 */
#include "FrameWorker.h"

#include <unistd.h>

#include <algorithm>
#include <optional>

#include "ExitCodes.h"
#include "FrameReport.h"
#include "ImageFormat.h"
#include "Interrupts.h"
#include "TempFile.h"

namespace epihost::cli {

// The layout follows from the job alone, so workers given the same job agree on segment numbers
// and buffer bounds.
FrameWorker::FrameWorker(PluginHost& host, const RenderJob& job, const WorkPlan& plan, std::vector<FrameSlot>& slots,
                         bool reportProgress)
    : m_host(host), m_job(job), m_plan(plan), m_slots(slots), m_reportProgress(reportProgress),
      m_layout(job.width, job.height, job.depth, job.pngLevel)
{
}

int FrameWorker::Main(WorkerChannel& channel)
{
    ProgressHooks hooks;
    // Reports are labelled with m_frame and m_band, which RenderBand sets before it calls the
    // plug-in. The hooks refer to channel and this worker, so both must outlive any render that
    // uses them.
    hooks.begin = [&](SInt32 steps, const char* text) -> SInt32 {
        if (!m_reportProgress)
            return 0;
        channel.Send(BeginReport{m_frame, m_band, steps, text ? text : ""}.ToWire());
        return 1;
    };
    hooks.step = [&] { channel.Send(StepReport{m_frame, m_band}.ToWire()); };
    hooks.end = [] {};
    m_host.Session().SetProgressHooks(std::move(hooks));

    const int status = Serve(channel);
    // Renamed away by whoever finished them, or left by a stop: either way
    // nothing of them may stay.
    for (const std::string& path : m_released)
        unlink(path.c_str());
    return status;
}

int FrameWorker::Serve(WorkerChannel& channel)
{
    for (;;) {
        WorkerMessage command;
        // No further command is the normal end of a worker, unless an interrupt caused it.
        if (!channel.Receive(command))
            return InterruptGuard::Interrupted() ? kExitInterrupted : kExitOk;
        // Stays a failure for an unknown command, so the worker stops after reporting it.
        int status = kExitFailure;
        switch (command.kind) {
        case kRenderBand:
            status = RenderBand(channel, RenderBandCommand::From(command));
            break;
        case kCompressSegment:
            status = CompressSegment(channel, CompressSegmentCommand::From(command));
            break;
        case kWriteSegments:
            status = WriteSegments(channel, WriteSegmentsCommand::From(command));
            break;
        case kWriteFrame:
            status = WriteFrame(channel, WriteFrameCommand::From(command));
            break;
        default:
            channel.Send(FailedReport{command.frame, "the parent sent an unknown command"}.ToWire());
        }
        if (status != kExitOk)
            return status;
    }
}

int FrameWorker::RenderBand(WorkerChannel& channel, const RenderBandCommand& command)
{
    m_frame = command.frame;
    m_band = command.band;
    Offscreen& image = *m_slots.at(size_t(command.slot)).image;
    const Band& b = m_plan.bands.at(size_t(command.band));
    // The background must be in place before the plug-in draws, and is filled before the clocks
    // start, so it does not count as render time.
    FillBackground(m_job, image, b.fillTop, b.fillBottom);
    SetFrameParams(m_host, m_job, command.frame);
    const double start = NowMs(), cpuStart = CpuMs();
    const SInt32 result = m_host.Render(image, b.rect, m_job.scale, m_job.originX, m_job.originY);
    const double end = NowMs(), cpu = CpuMs() - cpuStart;
    // Sent before the result is looked at, so warnings go out for a failed band too.
    for (const std::string& e : m_host.TakeHostErrors())
        channel.Send(WarningReport{command.frame, command.band, e}.ToWire());
    // Tested before result, so that a render cut short by a stop is not reported as a plug-in
    // failure.
    if (InterruptGuard::Interrupted())
        return kExitInterrupted;
    if (result != 0) {
        channel.Send(
            FailedReport{command.frame, FrameReporter::RenderFailure(command.frame, result, b.rowTop, b.rowBottom)}
                .ToWire());
        return kExitFailure;
    }
    return channel.Send(BandDoneReport{command.frame, command.band, start, end, cpu}.ToWire()) ? kExitOk
                                                                                          : kExitInterrupted;
}

// Leaves the data and its SegmentInfo in shared memory, where whichever worker writes the segment
// finds them. Buffers are reused in turn: with 4 of them segment 5 takes buffer 1, so segment 1
// must have been written before this command is sent.
int FrameWorker::CompressSegment(WorkerChannel& channel, const CompressSegmentCommand& command)
{
    if (InterruptGuard::Interrupted())
        return kExitInterrupted;
    FrameSlot& slot = m_slots.at(size_t(command.slot));
    const double start = NowMs(), cpuStart = CpuMs();
    try {
        slot.Infos()[command.segment] = m_compressor.Compress(*slot.image, m_layout, command.segment,
                                                              slot.Buffer(command.segment), m_layout.SegmentBound());
    } catch (const std::exception& e) {
        channel.Send(
            FailedReport{command.frame, "cannot write " + m_job.pattern.PathFor(command.frame) + ": " + e.what()}
                .ToWire());
        return kExitFailure;
    }
    return channel.Send(SegmentDoneReport{command.frame, command.segment, start, NowMs(), CpuMs() - cpuStart}.ToWire())
               ? kExitOk
               : kExitInterrupted;
}

// Appends segments first up to, but not including, end. Of 10 segments, a run 0 to 4 creates the
// temporary file, and a run 4 to 10 reopens it by tempPath and commits it. Runs of one frame must
// come in order, since each adds to the end of the file.
int FrameWorker::WriteSegments(WorkerChannel& channel, const WriteSegmentsCommand& command)
{
    const bool finish = command.end == m_layout.SegmentCount();
    const std::string target = m_job.pattern.PathFor(command.frame);
    const double start = NowMs(), cpuStart = CpuMs();
    try {
        // A file left by an interrupted write is removed on the way out.
        std::optional<TempFile> file;
        if (command.first == 0) {
            file.emplace(target);
            if (!channel.Send(WritingReport{command.frame, file->Path().string()}.ToWire()))
                return kExitInterrupted;
        } else {
            file.emplace(target, command.tempPath);
        }
        bool complete = false;
        // Only errors from appending get the target's name added here; those from opening or
        // committing the file go to the outer handler as they are.
        try {
            complete = AppendSegments(file->File(), command);
        } catch (const std::runtime_error& e) {
            throw std::runtime_error("cannot write " + target + ": " + e.what());
        }
        // Returns with the file neither committed nor released, so it is still removed.
        if (!complete || InterruptGuard::Interrupted())
            return kExitInterrupted;
        const std::string path = file->Path().string();
        // This worker may have released the same path after an earlier run. Dropping it keeps the
        // list free of duplicates and keeps Main from unlinking a path that is committed below.
        m_released.erase(std::remove(m_released.begin(), m_released.end(), path), m_released.end());
        if (finish) {
            file->Commit();
        } else {
            // Listed before ownership is given up, so there is no moment when nobody would remove
            // the file. Release then lets it outlast this object for the next run.
            m_released.push_back(path);
            file->Release();
        }
    } catch (const std::exception& e) {
        channel.Send(FailedReport{command.frame, e.what()}.ToWire());
        return kExitFailure;
    }
    return channel.Send(SegmentsWrittenReport{finish, command.frame, command.end, start, NowMs(), CpuMs() - cpuStart}.ToWire())
               ? kExitOk
               : kExitInterrupted;
}

int FrameWorker::WriteFrame(WorkerChannel& channel, const WriteFrameCommand& command)
{
    const double start = NowMs(), cpuStart = CpuMs();
    // The parent learns of the temporary file before a byte is in it: it
    // removes the file should this process die.
    bool told = true;
    ImageWriteControl control;
    control.tempCreated = [&](const std::filesystem::path& temp) {
        told = channel.Send(WritingReport{command.frame, temp.string()}.ToWire());
    };
    // If the report could not be sent, nobody else knows of the file, so writing stops just as it
    // does for an interrupt.
    control.keepGoing = [&told] { return told && !InterruptGuard::Interrupted(); };
    bool written = false;
    try {
        written = WriteImageFile(m_job.pattern.PathFor(command.frame), *m_slots.at(size_t(command.slot)).image,
                                 m_job.depth, m_job.exr, control);
    } catch (const std::exception& e) {
        channel.Send(FailedReport{command.frame, e.what()}.ToWire());
        return kExitFailure;
    }
    if (!written)
        return kExitInterrupted;
    // A whole frame has no segments to count, so the end is given as 0 and finish is set.
    return channel.Send(SegmentsWrittenReport{true, command.frame, 0, start, NowMs(), CpuMs() - cpuStart}.ToWire())
               ? kExitOk
               : kExitInterrupted;
}

// Returns false when interrupted, with the file possibly partly written; WriteSegments then
// discards it.
bool FrameWorker::AppendSegments(FILE* file, const WriteSegmentsCommand& command)
{
    const FrameSlot& slot = m_slots.at(size_t(command.slot));
    const int count = m_layout.SegmentCount();
    if (command.first == 0)
        WritePngHead(file, m_layout);
    const SegmentInfo* infos = slot.Infos();
    for (int s = command.first; s < command.end; ++s) {
        if (InterruptGuard::Interrupted())
            return false;
        // A zlib stream ends with one checksum over all its uncompressed data, so only the last
        // segment carries it. StreamAdler works from the infos, which is why each segment keeps
        // its own entry while the buffers are reused.
        const bool last = s == count - 1;
        WriteSegmentChunk(file, m_layout, s, slot.Buffer(s), size_t(infos[s].size),
                          last ? StreamAdler(m_layout, infos) : 0);
    }
    if (command.end == count)
        WritePngEnd(file);
    return true;
}

}  // namespace epihost::cli

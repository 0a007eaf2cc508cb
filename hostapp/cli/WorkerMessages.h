// The messages between the parent of a render in workers and its workers.
// On the pipes each travels as a WorkerMessage; the records here say what
// its fields hold for each kind, and convert to and from it.
#pragma once

#include <string>
#include <utility>

#include "WorkerPool.h"
#include "epi/EPI.h"

namespace epihost::cli {

enum MessageKind : uint32_t {
    // parent to worker
    kRenderBand = 1,
    kCompressSegment,
    kWriteSegments,
    kWriteFrame,
    // worker to parent
    kBegin,
    kStep,
    kWarning,
    kBandDone,
    kSegmentDone,
    kWriting,
    kSegmentsWritten,
    kWritten,
    kFailed,
};

// The wire record's fields by position: frame, an index (a band or a
// segment), the frame's slot, a count, two times and a text.
inline WorkerMessage Wire(MessageKind kind, int frame, int index, int slot = 0, int count = 0, double t0 = 0,
                          double t1 = 0, std::string text = {})
{
    WorkerMessage m;
    m.kind = kind;
    m.frame = frame;
    m.band = index;
    m.slot = slot;
    m.value = count;
    m.t0 = t0;
    m.t1 = t1;
    m.text = std::move(text);
    return m;
}

struct RenderBandCommand {
    int frame, band, slot;
    WorkerMessage ToWire() const { return Wire(kRenderBand, frame, band, slot); }
    static RenderBandCommand From(const WorkerMessage& m) { return {m.frame, m.band, m.slot}; }
};

struct CompressSegmentCommand {
    int frame, segment, slot;
    WorkerMessage ToWire() const { return Wire(kCompressSegment, frame, segment, slot); }
    static CompressSegmentCommand From(const WorkerMessage& m) { return {m.frame, m.band, m.slot}; }
};

// Appends segments [first, end) to the frame's file: a new temporary file
// when first is 0, else the one a Writing report named.
struct WriteSegmentsCommand {
    int frame, slot, first, end;
    std::string tempPath;
    WorkerMessage ToWire() const { return Wire(kWriteSegments, frame, first, slot, end, 0, 0, tempPath); }
    static WriteSegmentsCommand From(const WorkerMessage& m) { return {m.frame, m.slot, m.band, m.value, m.text}; }
};

// Writes the whole frame from its slot, in a format with no segments of its
// own (EXR, TIFF); reported as Writing, then Written.
struct WriteFrameCommand {
    int frame, slot;
    WorkerMessage ToWire() const { return Wire(kWriteFrame, frame, 0, slot); }
    static WriteFrameCommand From(const WorkerMessage& m) { return {m.frame, m.slot}; }
};

// The plug-in began its progress display for a band.
struct BeginReport {
    int frame, band;
    SInt32 steps;
    std::string text;
    WorkerMessage ToWire() const { return Wire(kBegin, frame, band, 0, steps, 0, 0, text); }
    static BeginReport From(const WorkerMessage& m) { return {m.frame, m.band, m.value, m.text}; }
};

struct StepReport {
    int frame, band;
    WorkerMessage ToWire() const { return Wire(kStep, frame, band); }
    static StepReport From(const WorkerMessage& m) { return {m.frame, m.band}; }
};

// The plug-in misused the host while rendering a band.
struct WarningReport {
    int frame, band;
    std::string text;
    WorkerMessage ToWire() const { return Wire(kWarning, frame, band, 0, 0, 0, 0, text); }
    static WarningReport From(const WorkerMessage& m) { return {m.frame, m.band, m.text}; }
};

// Times are NowMs() at the start and the end of the work, and the
// processor time it took (CpuMs()).
inline WorkerMessage WithCpu(WorkerMessage m, double cpuMs)
{
    m.cpuMs = cpuMs;
    return m;
}

struct BandDoneReport {
    int frame, band;
    double startMs, endMs, cpuMs;
    WorkerMessage ToWire() const { return WithCpu(Wire(kBandDone, frame, band, 0, 0, startMs, endMs), cpuMs); }
    static BandDoneReport From(const WorkerMessage& m) { return {m.frame, m.band, m.t0, m.t1, m.cpuMs}; }
};

struct SegmentDoneReport {
    int frame, segment;
    double startMs, endMs, cpuMs;
    WorkerMessage ToWire() const { return WithCpu(Wire(kSegmentDone, frame, segment, 0, 0, startMs, endMs), cpuMs); }
    static SegmentDoneReport From(const WorkerMessage& m) { return {m.frame, m.band, m.t0, m.t1, m.cpuMs}; }
};

// The first write made the frame's temporary file.
struct WritingReport {
    int frame;
    std::string tempPath;
    WorkerMessage ToWire() const { return Wire(kWriting, frame, 0, 0, 0, 0, 0, tempPath); }
    static WritingReport From(const WorkerMessage& m) { return {m.frame, m.text}; }
};

// The file now holds the segments before end; kWritten when that finished
// the file and it has its name.
struct SegmentsWrittenReport {
    bool finished;
    int frame, end;
    double startMs, endMs, cpuMs;
    WorkerMessage ToWire() const
    {
        return WithCpu(Wire(finished ? kWritten : kSegmentsWritten, frame, 0, 0, end, startMs, endMs), cpuMs);
    }
    static SegmentsWrittenReport From(const WorkerMessage& m)
    {
        return {m.kind == kWritten, m.frame, m.value, m.t0, m.t1, m.cpuMs};
    }
};

// Why the worker stops; the parent adds which file was not written.
struct FailedReport {
    int frame;
    std::string message;
    WorkerMessage ToWire() const { return Wire(kFailed, frame, 0, 0, 0, 0, 0, message); }
    static FailedReport From(const WorkerMessage& m) { return {m.frame, m.text}; }
};

}  // namespace epihost::cli

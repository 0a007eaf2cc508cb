// Every host procedure a plug-in can call, and the record of those calls.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "epi/EPI.h"

namespace epihost {

enum class Proc : int {
    // progress, abort, objects
    ProgressBegin, ProgressStep, ProgressEnd, IsAborted, ObjectCreate, ObjectRelease,
    // offscreens
    Allocate, Lock, Unlock, Free, GetWidth, GetHeight, GetDepth, GetRGB, GetPixelValue, SetRGB,
    SetPixelValue, SetPos, NextPixel, DrawToPort, CopyArea, GetRowBytes, GetImageCount, GetBaseAddr,
    GetChannelIndex, StretchArea,
    // handles
    HandleLock, HandleUnlock, HandleDispose,
    // archives
    ReadULong, ReadDouble, ReadLong, WriteULong, WriteDouble, WriteLong, IsLoading, Close,
    // parameters and composite image
    SettingsChanged, SetValue, GetValue, RequestComposite,
    Count_
};

constexpr size_t kProcCount = size_t(Proc::Count_);

const char* ProcName(Proc proc);

struct CallRecord {
    Proc proc;
    EPIOBJ obj;  // the object the call was about, null for calls without one
};

// A call of the dialog's host services with its arguments: what a host
// shows the user, and what tests and epihost's --log look at.
struct DialogCall {
    Proc proc = Proc::SettingsChanged;  // SettingsChanged, SetValue, GetValue, RequestComposite or DrawToPort
    double time = 0;                    // the session's clock when it was made
    SInt32 index = 0;                   // SetValue, GetValue
    double value = 0;                   // SetValue: given; GetValue: handed back
    SInt32 flag = 0, result = 0;        // RequestComposite
    SInt32 dst[4] = {}, src[4] = {};    // DrawToPort: x, y, width, height
};

// Counts are always kept; the ordered log only when asked for, since a
// per-pixel cursor walk would otherwise grow it by millions of entries.
class CallLog {
public:
    void Record(Proc proc, EPIOBJ obj);

    size_t Count(Proc proc) const { return m_counts[size_t(proc)]; }
    // Needs the ordered log; throws std::logic_error without it.
    size_t Count(Proc proc, EPIOBJ obj) const;
    size_t Total() const;

    void SetKeepOrder(bool keep) { m_keepOrder = keep; }
    bool KeepsOrder() const { return m_keepOrder; }
    const std::vector<CallRecord>& Ordered() const { return m_ordered; }

    void Reset();

private:
    std::array<size_t, kProcCount> m_counts{};
    std::vector<CallRecord> m_ordered;
    bool m_keepOrder = false;
};

}  // namespace epihost

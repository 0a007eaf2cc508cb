/*
 * Names the host procedures and tallies calls to them: Record bumps a per-procedure counter and,
 * while order is kept, also appends to the list that the per-object Count searches.
 */
#include "HostCalls.h"

#include <numeric>
#include <stdexcept>

namespace epihost {

namespace {

// Indexed by enumerator value, so the entries must stay in the order of Proc; a missing one would
// shift the later names and leave a null at the end.
constexpr const char* kProcNames[kProcCount] = {
    "Begin", "Step", "End", "IsAborted", "Create", "Release",
    "Allocate", "Lock", "Unlock", "Free", "GetWidth", "GetHeight", "GetDepth", "GetRGB", "GetPixelValue", "SetRGB",
    "SetPixelValue", "SetPos", "NextPixel", "DrawToPort", "CopyArea", "GetRowBytes", "GetImageCount", "GetBaseAddr",
    "GetChannelIndex", "StretchArea",
    "HandleLock", "HandleUnlock", "HandleDispose",
    "ReadULong", "ReadDouble", "ReadLong", "WriteULong", "WriteDouble", "WriteLong", "IsLoading", "Close",
    "SettingsChanged", "SetValue", "GetValue", "RequestComposite",
};

}  // namespace

const char* ProcName(Proc proc)
{
    const size_t i = size_t(proc);
    return i < kProcCount ? kProcNames[i] : "?";
}

void CallLog::Record(Proc proc, EPIOBJ obj)
{
    ++m_counts[size_t(proc)];
    if (m_keepOrder)
        m_ordered.push_back({proc, obj});
}

size_t CallLog::Count(Proc proc, EPIOBJ obj) const
{
    if (!m_keepOrder)
        throw std::logic_error("per-object call counts need the ordered call log");
    size_t n = 0;
    for (const CallRecord& c : m_ordered)
        n += (c.proc == proc && c.obj == obj);
    return n;
}

size_t CallLog::Total() const
{
    return std::accumulate(m_counts.begin(), m_counts.end(), size_t(0));
}

void CallLog::Reset()
{
    // m_keepOrder survives a reset.
    m_counts.fill(0);
    m_ordered.clear();
}

}  // namespace epihost

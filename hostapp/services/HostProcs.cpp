/*
 * Implements the procedures a plug-in calls and puts their addresses into the tables it is given.
 * A call goes through Run, which finds the current session, records the call and turns exceptions
 * into session errors. Procedures that take an object have the session look it up before they use
 * it, and misuse is reported to the session while the plug-in gets a neutral result such as 0 or
 * null. The Fill functions at the end are the only way out of the unnamed namespace, so a new
 * procedure needs an entry there as well.
 */
#include "HostProcs.h"

#include <algorithm>
#include <exception>
#include <string>

#include "CopyArea.h"
#include "HostSession.h"
#include "PortDrawing.h"
#include "StretchArea.h"

namespace epihost {

namespace {

// Runs one procedure body for the current session. Nothing may unwind into
// the plug-in: a throwing front-end hook becomes a session error.
template <class R, class F>
R Run(Proc proc, EPIOBJ obj, R fallback, F&& body) noexcept
{
    // Without a current session there is nowhere to record or report, so the call quietly gives
    // the fallback.
    HostSession* s = HostSession::Current();
    if (!s)
        return fallback;
    try {
        // Recorded before the body runs, so calls that are then refused or throw are counted too.
        // It sits inside the try because growing the ordered log can throw.
        s->Record(proc, obj);
        return body(*s);
    } catch (const std::exception& e) {
        s->ReportError(std::string(ProcName(proc)) + ": " + e.what());
    } catch (...) {
        s->ReportError(std::string(ProcName(proc)) + ": unknown exception");
    }
    return fallback;
}

template <class F>
void RunVoid(Proc proc, EPIOBJ obj, F&& body) noexcept
{
    // The dummy 0 gives Run a value to return, so procedures without a result share the same
    // recording and exception handling.
    Run(proc, obj, 0, [&](HostSession& s) {
        body(s);
        return 0;
    });
}

// ---- progress, abort, objects

SInt32 ProgressBegin(SInt32 steps, const char* text)
{
    return Run(Proc::ProgressBegin, nullptr, SInt32(0), [&](HostSession& s) {
        // The hook runs before the state is looked at, and without a hook the display counts as
        // shown (1). If the hook throws, the progress state stays as it was.
        const SInt32 result = s.Hooks().begin ? s.Hooks().begin(steps, text) : 1;
        ProgressState& p = s.MutableProgress();
        if (p.active)
            s.ReportError("Begin: a progress display is already shown");
        // A result of 0 leaves the previous state alone. Otherwise the state is replaced, even
        // when a display was already active and has just been reported: a second Begin with 10
        // steps restarts at 0 of 10.
        if (result != 0)
            p = ProgressState{true, steps, 0, text ? text : ""};
        return result;
    });
}

void ProgressStep()
{
    RunVoid(Proc::ProgressStep, nullptr, [](HostSession& s) {
        ProgressState& p = s.MutableProgress();
        if (!p.active) {
            s.ReportError("Step: no progress display is shown");
            return;
        }
        // Counted before the hook runs, so the hook already sees the new number. Nothing caps it
        // at the steps announced by Begin.
        ++p.done;
        if (s.Hooks().step)
            s.Hooks().step();
    });
}

void ProgressEnd()
{
    RunVoid(Proc::ProgressEnd, nullptr, [](HostSession& s) {
        ProgressState& p = s.MutableProgress();
        if (!p.active) {
            s.ReportError("End: no progress display is shown");
            return;
        }
        // Cleared before the hook, so the display counts as ended even if the hook throws, and the
        // next Begin is not reported as a duplicate.
        p.active = false;
        if (s.Hooks().end)
            s.Hooks().end();
    });
}

SInt32 IsAborted()
{
    return Run(Proc::IsAborted, nullptr, SInt32(0), [](HostSession& s) { return SInt32(s.QueryAbort() ? 1 : 0); });
}

EPIOBJ ObjectCreate(UInt32 kind)
{
    return Run(Proc::ObjectCreate, nullptr, EPIOBJ(nullptr), [&](HostSession& s) -> EPIOBJ {
        if (kind != EPIOBJECT_OFFSCREEN) {
            s.ReportError("Create: unknown object kind " + std::to_string(kind));
            return nullptr;
        }
        Offscreen& o = s.CreateOffscreen();
        // The mark is what lets ObjectRelease accept this object later; offscreens without it are
        // refused there.
        s.MarkPluginObject(&o);
        return o.Obj();
    });
}

void ObjectRelease(EPIOBJ obj, UInt32 kind)
{
    RunVoid(Proc::ObjectRelease, obj, [&](HostSession& s) {
        Offscreen* o = s.FindOffscreen(obj, "Release");
        if (!o)
            return;
        // Keeps a plug-in from destroying offscreens that the host made and still uses.
        if (!s.IsPluginObject(o)) {
            s.ReportError("Release: the object was not made by Create");
            return;
        }
        if (kind != EPIOBJECT_OFFSCREEN) {
            s.ReportError("Release: kind " + std::to_string(kind) + " does not match the offscreen's kind 1");
            return;
        }
        // A leftover lock is reported but does not stop the release, unlike the two checks above,
        // which leave the object alive.
        if (o->LockCount() > 0)
            s.ReportError("Release: the offscreen is still locked");
        s.Destroy(*o);
    });
}

// ---- offscreens

template <class R, class F>
R OnOffscreen(Proc proc, EPIOBJ obj, R fallback, F&& body) noexcept
{
    // Run records obj as it was passed, before the lookup, so a call with a bad object still
    // appears in the log. The body runs only with an offscreen the session has found; otherwise
    // the fallback is returned. Procedures without a result use an int 0 as fallback, which is why
    // their bodies end in return 0.
    return Run(proc, obj, fallback, [&](HostSession& s) -> R {
        Offscreen* o = s.FindOffscreen(obj, ProcName(proc));
        return o ? body(s, *o) : fallback;
    });
}

void Allocate(EPIOBJ obj, SInt32 width, SInt32 height, SInt32 bitsPerPixel, double resolution)
{
    OnOffscreen(Proc::Allocate, obj, 0, [&](HostSession& s, Offscreen& o) {
        std::string error;
        if (!o.Allocate(width, height, bitsPerPixel, resolution, &error))
            s.ReportError("Allocate: " + error);
        return 0;
    });
}

void Lock(EPIOBJ obj, SInt32)
{
    // The second argument of the procedure is accepted and ignored.
    OnOffscreen(Proc::Lock, obj, 0, [](HostSession&, Offscreen& o) {
        o.Lock();
        return 0;
    });
}

void Unlock(EPIOBJ obj)
{
    OnOffscreen(Proc::Unlock, obj, 0, [](HostSession& s, Offscreen& o) {
        if (!o.Unlock())
            s.ReportError("Unlock: the offscreen is not locked");
        return 0;
    });
}

void Free(EPIOBJ obj)
{
    OnOffscreen(Proc::Free, obj, 0, [](HostSession& s, Offscreen& o) {
        std::string error;
        if (!o.Free(&error))
            s.ReportError("Free: " + error);
        return 0;
    });
}

SInt32 GetWidth(EPIOBJ obj)
{
    // A failed lookup gives 0 here and in the other getters, so the plug-in cannot tell it from a
    // real 0 by the result alone; the session holds the difference.
    return OnOffscreen(Proc::GetWidth, obj, SInt32(0), [](HostSession&, Offscreen& o) { return SInt32(o.Width()); });
}

SInt32 GetHeight(EPIOBJ obj)
{
    return OnOffscreen(Proc::GetHeight, obj, SInt32(0), [](HostSession&, Offscreen& o) { return SInt32(o.Height()); });
}

SInt32 GetDepth(EPIOBJ obj)
{
    return OnOffscreen(Proc::GetDepth, obj, SInt32(0), [](HostSession&, Offscreen& o) { return SInt32(o.Depth()); });
}

UInt32 GetRGB(EPIOBJ obj)
{
    return OnOffscreen(Proc::GetRGB, obj, UInt32(0), [](HostSession&, Offscreen& o) { return o.GetRGB(); });
}

UInt32 GetPixelValue(EPIOBJ obj)
{
    return OnOffscreen(Proc::GetPixelValue, obj, UInt32(0), [](HostSession&, Offscreen& o) { return o.GetPixelValue(); });
}

void SetRGB(EPIOBJ obj, UInt32 colour)
{
    OnOffscreen(Proc::SetRGB, obj, 0, [&](HostSession&, Offscreen& o) {
        o.SetRGB(colour);
        return 0;
    });
}

void SetPixelValue(EPIOBJ obj, UInt32 value)
{
    OnOffscreen(Proc::SetPixelValue, obj, 0, [&](HostSession&, Offscreen& o) {
        o.SetPixelValue(value);
        return 0;
    });
}

void SetPos(EPIOBJ obj, SInt32 x, SInt32 y)
{
    OnOffscreen(Proc::SetPos, obj, 0, [&](HostSession&, Offscreen& o) {
        o.SetPos(x, y);
        return 0;
    });
}

void NextPixel(EPIOBJ obj)
{
    OnOffscreen(Proc::NextPixel, obj, 0, [](HostSession&, Offscreen& o) {
        o.NextPixel();
        return 0;
    });
}

void DrawToPort(void* port, SInt32 dx, SInt32 dy, SInt32 dw, SInt32 dh, EPIOBJ obj, SInt32 sx, SInt32 sy, SInt32 sw,
                SInt32 sh)
{
    OnOffscreen(Proc::DrawToPort, obj, 0, [&](HostSession& s, Offscreen& o) {
        DialogCall call;
        call.proc = Proc::DrawToPort;
        const SInt32 dst[4] = {dx, dy, dw, dh}, src[4] = {sx, sy, sw, sh};
        std::copy(dst, dst + 4, call.dst);
        std::copy(src, src + 4, call.src);
        // Logged before drawing, so the arguments are kept even when the drawing fails.
        s.RecordDialogCall(call);
        // An empty string means the drawing succeeded; any other text is the reason it did not.
        if (std::string why = DrawOffscreenToPort(port, dx, dy, dw, dh, o, sx, sy, sw, sh); !why.empty())
            s.ReportError("DrawToPort: " + why);
        return 0;
    });
}

void CopyAreaProc(EPIOBJ dst, SInt32 dx, SInt32 dy, SInt32 w, SInt32 h, EPIOBJ src, SInt32 sx, SInt32 sy)
{
    // The destination is the object the call is recorded under; the source is looked up separately
    // and does not appear in the call log. Both may be the same offscreen, since CopyArea buffers
    // the pixels before writing.
    OnOffscreen(Proc::CopyArea, dst, 0, [&](HostSession& s, Offscreen& d) {
        if (Offscreen* from = s.FindOffscreen(src, "CopyArea"))
            CopyArea(d, dx, dy, w, h, *from, sx, sy);
        return 0;
    });
}

SInt32 GetRowBytes(EPIOBJ obj)
{
    return OnOffscreen(Proc::GetRowBytes, obj, SInt32(0), [](HostSession&, Offscreen& o) { return SInt32(o.RowBytes()); });
}

SInt32 GetImageCount(EPIOBJ obj)
{
    return OnOffscreen(Proc::GetImageCount, obj, SInt32(0),
                       [](HostSession&, Offscreen& o) { return SInt32(o.ImageCount()); });
}

void* GetBaseAddr(EPIOBJ obj)
{
    return OnOffscreen(Proc::GetBaseAddr, obj, static_cast<void*>(nullptr), [](HostSession& s, Offscreen& o) -> void* {
        // The address is given out only under a lock. A locked offscreen without pixels yields
        // null with no error reported.
        if (o.LockCount() == 0) {
            s.ReportError("GetBaseAddr: the offscreen is not locked");
            return nullptr;
        }
        return o.IsAllocated() ? o.Data() : nullptr;
    });
}

void GetChannelIndex(EPIOBJ obj, SInt32* a, SInt32* r, SInt32* g, SInt32* b)
{
    OnOffscreen(Proc::GetChannelIndex, obj, 0, [&](HostSession&, Offscreen& o) {
        // Null pointers are skipped, so a caller can ask for only some of the channels. At 24 bits
        // *a keeps whatever the caller had put there, and when the lookup fails none of the four
        // is written.
        const ChannelOrder& order = o.Order();
        // A 24-bit pixel has no alpha element to report.
        if (o.Depth() != 24 && a)
            *a = order.a;
        if (r)
            *r = order.r;
        if (g)
            *g = order.g;
        if (b)
            *b = order.b;
        return 0;
    });
}

void StretchAreaProc(EPIOBJ dst, SInt32 dx, SInt32 dy, SInt32 dw, SInt32 dh, EPIOBJ src, SInt32 sx, SInt32 sy,
                     SInt32 sw, SInt32 sh)
{
    OnOffscreen(Proc::StretchArea, dst, 0, [&](HostSession& s, Offscreen& d) {
        if (Offscreen* from = s.FindOffscreen(src, "StretchArea"))
            StretchArea(d, dx, dy, dw, dh, *from, sx, sy, sw, sh);
        return 0;
    });
}

// ---- handles

void* HandleLock(EPIOBJ h)
{
    return Run(Proc::HandleLock, h, static_cast<void*>(nullptr), [&](HostSession& s) -> void* {
        HostHandle* handle = s.FindHandle(h, "HandleLock");
        if (!handle)
            return nullptr;
        // HostHandle::Lock would give null for a disposed handle by itself; testing first adds the
        // report.
        if (handle->IsDisposed()) {
            s.ReportError("HandleLock: the handle was disposed");
            return nullptr;
        }
        return handle->Lock();
    });
}

void HandleUnlock(EPIOBJ h)
{
    RunVoid(Proc::HandleUnlock, h, [&](HostSession& s) {
        // An unknown handle ends the condition before Unlock. Dispose sets the lock count to 0, so
        // unlocking a disposed handle is reported as not locked.
        if (HostHandle* handle = s.FindHandle(h, "HandleUnlock"); handle && !handle->Unlock())
            s.ReportError("HandleUnlock: the handle is not locked");
    });
}

void HandleDispose(EPIOBJ h)
{
    RunVoid(Proc::HandleDispose, h, [&](HostSession& s) {
        HostHandle* handle = s.FindHandle(h, "HandleDispose");
        if (!handle)
            return;
        if (handle->IsDisposed())
            s.ReportError("HandleDispose: the handle was already disposed");
        else if (handle->LockCount() > 0)
            s.ReportError("HandleDispose: the handle is still locked");
        // Reached in the reported cases as well: a second dispose changes nothing, and a locked
        // handle loses its bytes, which leaves pointers from earlier HandleLock calls dangling.
        handle->Dispose();
    });
}

// ---- archives

template <class T>
void ReadValue(Proc proc, EPIOBJ obj, ValueType type, T* out, T ArchiveValue::*member)
{
    RunVoid(proc, obj, [&](HostSession& s) {
        Archive* archive = s.FindArchive(obj, ProcName(proc));
        if (!archive)
            return;
        // Tested before Read, so a null pointer leaves the archive untouched.
        if (!out) {
            s.ReportError(std::string(ProcName(proc)) + ": null output pointer");
            return;
        }
        ArchiveValue v;
        std::string error;
        // The member pointer picks the field of ArchiveValue that belongs to the requested type.
        // On failure *out is not written, so the plug-in keeps the value it had there.
        if (archive->Read(type, &v, &error))
            *out = v.*member;
        else
            s.ReportError(std::string(ProcName(proc)) + ": " + error);
    });
}

void WriteValue(Proc proc, EPIOBJ obj, const ArchiveValue& value)
{
    RunVoid(proc, obj, [&](HostSession& s) {
        Archive* archive = s.FindArchive(obj, ProcName(proc));
        std::string error;
        // The error text is used only when Write itself fails; an unknown archive ends the
        // condition first.
        if (archive && !archive->Write(value, &error))
            s.ReportError(std::string(ProcName(proc)) + ": " + error);
    });
}

// The ValueType and the member must name the same kind of value: ReadLong pairs ValueType::Long
// with l. The compiler checks only that the member's C++ type fits out, not that it matches the
// ValueType.
void ReadULong(EPIOBJ obj, UInt32* out) { ReadValue(Proc::ReadULong, obj, ValueType::ULong, out, &ArchiveValue::u); }
void ReadDouble(EPIOBJ obj, double* out) { ReadValue(Proc::ReadDouble, obj, ValueType::Double, out, &ArchiveValue::d); }
void ReadLong(EPIOBJ obj, SInt32* out) { ReadValue(Proc::ReadLong, obj, ValueType::Long, out, &ArchiveValue::l); }
void WriteULong(EPIOBJ obj, UInt32 v) { WriteValue(Proc::WriteULong, obj, ArchiveValue::ULong(v)); }
void WriteDouble(EPIOBJ obj, double v) { WriteValue(Proc::WriteDouble, obj, ArchiveValue::Double(v)); }
void WriteLong(EPIOBJ obj, SInt32 v) { WriteValue(Proc::WriteLong, obj, ArchiveValue::Long(v)); }

SInt32 IsLoading(EPIOBJ obj)
{
    return Run(Proc::IsLoading, obj, SInt32(0), [&](HostSession& s) {
        Archive* archive = s.FindArchive(obj, "IsLoading");
        // An object that is not an archive also answers 0, the same as an archive that is not
        // loading.
        return SInt32(archive && archive->IsLoading() ? 1 : 0);
    });
}

void Close(EPIOBJ obj)
{
    RunVoid(Proc::Close, obj, [&](HostSession& s) {
        if (Archive* archive = s.FindArchive(obj, "Close"))
            archive->Close();
    });
}

// ---- parameters and composite image

bool CheckIndex(HostSession& s, const char* proc, SInt32 index)
{
    if (index >= 0 && index < kParamValueCount)
        return true;
    // The range is spelled out in the message, so it has to change together with kParamValueCount.
    s.ReportError(std::string(proc) + ": parameter index " + std::to_string(index) + " is not 0..4");
    return false;
}

void SettingsChanged(EPIOBJ h)
{
    RunVoid(Proc::SettingsChanged, h, [&](HostSession& s) {
        // Logged first, so the dialog log shows the call even when the handle turns out to be
        // unknown and no notification follows.
        s.RecordDialogCall({Proc::SettingsChanged});
        if (s.FindHandle(h, "SettingsChanged"))
            s.NotifySettingsChanged(h);
    });
}

void SetValue(double value, SInt32 index)
{
    RunVoid(Proc::SetValue, nullptr, [&](HostSession& s) {
        DialogCall call{Proc::SetValue};
        call.index = index;
        call.value = value;
        // Logged before the index check, so a rejected value can still be seen in the log with its
        // index.
        s.RecordDialogCall(call);
        if (CheckIndex(s, "SetValue", index))
            s.SetParamValue(index, value);
    });
}

void GetValue(double* out, SInt32 index)
{
    RunVoid(Proc::GetValue, nullptr, [&](HostSession& s) {
        DialogCall call{Proc::GetValue};
        call.index = index;
        if (!CheckIndex(s, "GetValue", index)) {
            // A bad index is logged with value 0, and *out is left unwritten.
            s.RecordDialogCall(call);
            return;
        }
        call.value = s.ParamValue(index);
        // Logged once the value is known, because the entry carries what is handed back. With a
        // null out the value is still logged, and only then is the error reported.
        s.RecordDialogCall(call);
        if (out)
            *out = call.value;
        else
            s.ReportError("GetValue: null output pointer");
    });
}

SInt32 RequestComposite(SInt32 flag)
{
    return Run(Proc::RequestComposite, nullptr, SInt32(0), [&](HostSession& s) {
        DialogCall call{Proc::RequestComposite};
        call.flag = flag;
        // Asked before logging so that the entry can hold the answer. If asking throws, no dialog
        // entry is made, though Run has already counted the call.
        call.result = s.AskComposite(flag);
        s.RecordDialogCall(call);
        return call.result;
    });
}

}  // namespace

void FillProgressProcs(EPIPROGRESSPROCS& p)
{
    // Clearing the whole table first makes members that are not assigned below null instead of
    // leftovers; the other Fill functions do the same.
    p = {};
    p.Begin = ProgressBegin;
    p.Step = ProgressStep;
    p.End = ProgressEnd;
}

void FillAbortProcs(EPIABORTPROCS& p)
{
    p = {};
    p.IsAborted = IsAborted;
}

void FillObjectProcs(EPIOBJECTPROCS& p)
{
    p = {};
    p.Create = ObjectCreate;
    p.Release = ObjectRelease;
}

void FillOffscreenProcs(EPIOFFSCREENPROCS& p, SInt32 version)
{
    p = {};
    // The version is passed on unchanged, so the number the plug-in reads agrees with the entries
    // chosen below.
    p.nVersion = version;
    p.Allocate = Allocate;
    p.Lock = Lock;
    p.Unlock = Unlock;
    p.Free = Free;
    p.GetWidth = GetWidth;
    p.GetHeight = GetHeight;
    p.GetDepth = GetDepth;
    p.GetRGB = GetRGB;
    p.GetPixelValue = GetPixelValue;
    p.SetRGB = SetRGB;
    p.SetPixelValue = SetPixelValue;
    p.SetPos = SetPos;
    p.NextPixel = NextPixel;
    p.DrawToPort = DrawToPort;
    // The two area procedures carry the suffix Proc here because the plain names belong to the
    // functions that do the pixel work.
    p.CopyArea = CopyAreaProc;
    p.GetRowBytes = GetRowBytes;
    p.GetImageCount = GetImageCount;
    p.GetBaseAddr = GetBaseAddr;
    // The legacy version, and anything below it, leaves these two entries null from the clearing
    // above, so a plug-in has to look at nVersion or the pointer before it calls them.
    if (version > kOffscreenVersionLegacy) {
        p.GetChannelIndex = GetChannelIndex;
        p.StretchArea = StretchAreaProc;
    }
}

void FillHandleProcs(EPIHANDLEPROCS& p)
{
    p = {};
    p.Lock = HandleLock;
    p.Unlock = HandleUnlock;
    p.Dispose = HandleDispose;
}

void FillArchiveProcs(EPIARCHIVEPROCS& p)
{
    p = {};
    p.ReadULong = ReadULong;
    p.ReadDouble = ReadDouble;
    p.ReadLong = ReadLong;
    p.WriteULong = WriteULong;
    p.WriteDouble = WriteDouble;
    p.WriteLong = WriteLong;
    p.IsLoading = IsLoading;
    p.Close = Close;
}

void FillParamProcs(EPIPARAMPROCS& p)
{
    p = {};
    p.SettingsChanged = SettingsChanged;
    p.SetValue = SetValue;
    p.GetValue = GetValue;
}

void FillCompositeProcs(EPICOMPOSITEPROCS& p)
{
    p = {};
    p.RequestComposite = RequestComposite;
}

}  // namespace epihost

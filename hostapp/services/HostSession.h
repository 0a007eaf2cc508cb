// One host session: the EPIRECORD a plug-in is called with, every procedure
// table over real host objects, the filter and parameter records, the five
// animatable values and the settings handle.
//
// The progress, abort and parameter procedures carry no context argument,
// so the procedures reach their session through one process-wide pointer:
// only one HostSession may exist at a time (constructing a second one throws
// std::logic_error). Every procedure runs on the thread that called the
// plug-in, except SignalAbort, which a signal handler may call.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Archive.h"
#include "HostCalls.h"
#include "HostHandle.h"
#include "Offscreen.h"
#include "epi/EPI.h"

namespace epihost {

class PluginBundle;

constexpr int kParamValueCount = 5;
// The interface version above which GetChannelIndex and StretchArea exist.
constexpr SInt32 kOffscreenVersionLegacy = 183;
constexpr SInt32 kOffscreenVersionCurrent = 184;

struct SessionOptions {
    SInt32 offscreenVersion = kOffscreenVersionCurrent;
    // Format of offscreens made by the plug-in (Create) and by default.
    OffscreenFormat offscreenFormat;
    size_t settingsSize = 100;
    bool keepCallOrder = false;
};

// What the plug-in has asked of the progress display.
struct ProgressState {
    bool active = false;  // between a Begin that returned non-zero and End
    SInt32 steps = 0;     // announced by the last Begin
    SInt32 done = 0;      // Step calls since that Begin
    std::string text;     // of the last Begin
};

struct ProgressHooks {
    // Returns the value Begin gives the plug-in (non-zero: a display exists).
    std::function<SInt32(SInt32 steps, const char* text)> begin;
    std::function<void()> step;
    std::function<void()> end;
};

class HostSession {
public:
    explicit HostSession(const SessionOptions& options = {});
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    static HostSession* Current();

    EPIRECORD& Record() { return m_record; }
    EPIFILTERINFO& FilterInfo() { return m_filterInfo; }
    EPIPARAMINFO& ParamInfo() { return m_paramInfo; }

    // The tables the record points to; tests may empty slots.
    EPIPROGRESSPROCS& ProgressProcs() { return m_progressProcs; }
    EPIABORTPROCS& AbortProcs() { return m_abortProcs; }
    EPIOBJECTPROCS& ObjectProcs() { return m_objectProcs; }
    EPIOFFSCREENPROCS& OffscreenProcs() { return m_offscreenProcs; }
    EPIHANDLEPROCS& HandleProcs() { return m_handleProcs; }
    EPIARCHIVEPROCS& ArchiveProcs() { return m_archiveProcs; }
    EPIPARAMPROCS& ParamProcs() { return m_paramProcs; }
    EPICOMPOSITEPROCS& CompositeProcs() { return m_compositeProcs; }

    // At 183 and below the GetChannelIndex and StretchArea slots are null,
    // as on hosts that predate them.
    void SetOffscreenVersion(SInt32 version);
    SInt32 OffscreenVersion() const { return m_offscreenProcs.nVersion; }

    // Host objects. The session owns them all; references stay valid until
    // Destroy or the end of the session.
    Offscreen& CreateOffscreen();  // no pixels yet, session format
    Offscreen& CreateOffscreen(int width, int height, int bitsPerPixel);
    Offscreen& CreateOffscreen(int width, int height, int bitsPerPixel, const OffscreenFormat& format,
                               PixelMemory memory = PixelMemory::Private);
    HostHandle& CreateHandle(size_t size);
    Archive& CreateArchive(Archive::Mode mode, std::vector<ArchiveValue> values = {});
    void Destroy(HostObject& object);
    size_t LiveObjectCount() const { return m_objects.size(); }
    // Offscreens made through the object procedures and not yet released.
    size_t PluginObjectCount() const;

    // Looks up an EPIOBJ; null (and an error) when it is not a live object of
    // that kind of this session.
    Offscreen* FindOffscreen(EPIOBJ obj, const char* procName);
    HostHandle* FindHandle(EPIOBJ obj, const char* procName);
    Archive* FindArchive(EPIOBJ obj, const char* procName);

    HostHandle& Settings() { return *m_settings; }

    // The animatable values (pdParamValues), by index 0..4.
    double* ParamValues() { return m_paramValues; }
    double ParamValue(int index) const { return m_paramValues[index]; }
    void SetParamValue(int index, double value) { m_paramValues[index] = value; }

    // The preview on/off state the host keeps for the dialog (pnShowPreview).
    SInt32& ShowPreview() { return m_showPreview; }

    // Progress display.
    void SetProgressHooks(ProgressHooks hooks) { m_progressHooks = std::move(hooks); }
    const ProgressState& Progress() const { return m_progress; }

    // Abort: a flag, optionally combined with a query the front end supplies.
    void RequestAbort() noexcept { m_abortFlag.store(1); }
    void ClearAbort() noexcept { m_abortFlag.store(0); }
    bool AbortRequested() const noexcept { return m_abortFlag.load() != 0; }
    void SetAbortQuery(std::function<bool()> query) { m_abortQuery = std::move(query); }
    // Sets the abort flag of the current session. Async-signal-safe.
    static void SignalAbort() noexcept;

    // What SettingsChanged and RequestComposite do besides being recorded.
    void SetSettingsChangedHandler(std::function<void(EPIOBJ)> handler) { m_settingsChanged = std::move(handler); }
    // Without a handler RequestComposite declines (returns 0).
    void SetCompositeHandler(std::function<SInt32(SInt32)> handler) { m_composite = std::move(handler); }

    // The dialog's calls (SettingsChanged, SetValue, GetValue,
    // RequestComposite, DrawToPort) with their arguments and times on the
    // platform's clock, in order; the observer sees each as it is made.
    const std::vector<DialogCall>& DialogCalls() const { return m_dialogCalls; }
    void ClearDialogCalls() { m_dialogCalls.clear(); }
    void SetDialogCallObserver(std::function<void(const DialogCall&)> observer) { m_dialogObserver = std::move(observer); }

    // Calls the plug-in's EntryPoint with this session's record.
    SInt32 Call(const PluginBundle& bundle, UInt32 selector);

    CallLog& Calls() { return m_calls; }

    // Misuses of the host interface seen so far (unbalanced unlocks, unknown
    // objects, reads past the end of an archive, ...), in order.
    const std::vector<std::string>& Errors() const { return m_errors; }
    void ClearErrors() { m_errors.clear(); }
    void ReportError(std::string message);

    // Used by the procedure tables.
    void Record(Proc proc, EPIOBJ obj = nullptr) { m_calls.Record(proc, obj); }
    ProgressState& MutableProgress() { return m_progress; }
    const ProgressHooks& Hooks() const { return m_progressHooks; }
    bool QueryAbort();
    void NotifySettingsChanged(EPIOBJ h);
    SInt32 AskComposite(SInt32 flag);
    void RecordDialogCall(DialogCall call);
    bool IsPluginObject(const HostObject* object) const;
    void MarkPluginObject(HostObject* object);
    const OffscreenFormat& DefaultFormat() const { return m_options.offscreenFormat; }

private:
    template <class T>
    T* Find(EPIOBJ obj, HostObject::Kind kind, const char* procName);
    template <class T, class... Args>
    T& Adopt(Args&&... args);

    SessionOptions m_options;
    EPIRECORD m_record{};
    EPIFILTERINFO m_filterInfo{};
    EPIPARAMINFO m_paramInfo{};
    EPIPROGRESSPROCS m_progressProcs{};
    EPIABORTPROCS m_abortProcs{};
    EPIOBJECTPROCS m_objectProcs{};
    EPIOFFSCREENPROCS m_offscreenProcs{};
    EPIHANDLEPROCS m_handleProcs{};
    EPIARCHIVEPROCS m_archiveProcs{};
    EPIPARAMPROCS m_paramProcs{};
    EPICOMPOSITEPROCS m_compositeProcs{};
    double m_paramValues[kParamValueCount] = {};
    SInt32 m_showPreview = 1;

    std::unordered_map<HostObject*, std::unique_ptr<HostObject>> m_objects;
    std::unordered_set<const HostObject*> m_pluginObjects;
    HostHandle* m_settings = nullptr;

    ProgressState m_progress;
    ProgressHooks m_progressHooks;
    std::atomic<int> m_abortFlag{0};
    std::function<bool()> m_abortQuery;
    std::function<void(EPIOBJ)> m_settingsChanged;
    std::function<SInt32(SInt32)> m_composite;
    std::function<void(const DialogCall&)> m_dialogObserver;
    std::vector<DialogCall> m_dialogCalls;

    CallLog m_calls;
    std::vector<std::string> m_errors;
};

}  // namespace epihost

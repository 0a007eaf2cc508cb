/*
 * Builds and owns everything a plug-in sees during one run: the record, the procedure tables it
 * points to, and the host objects behind the handles. The constructor claims a process-wide slot,
 * fills the tables, then links them into the record that Call passes on. Objects enter one owning
 * map when created and leave it in Destroy or with the session. Lookups by EPIOBJ go through that
 * map, and a failed one appends to the error list and returns null.
 */
#include "HostSession.h"

#include <stdexcept>

#include "HostProcs.h"
#include "PluginBundle.h"
#include "platform/Events.h"

namespace epihost {

namespace {

// Set by the constructor and cleared by the destructor. It is atomic because a signal handler may
// read it through SignalAbort.
std::atomic<HostSession*> g_current{nullptr};
static_assert(std::atomic<HostSession*>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "SignalAbort must stay async-signal-safe");

}  // namespace

HostSession::HostSession(const SessionOptions& options) : m_options(options)
{
    HostSession* expected = nullptr;
    // The slot is taken only if it is empty. A second session throws here, before its destructor
    // could ever run, so the first session's pointer stays in place.
    if (!g_current.compare_exchange_strong(expected, this))
        throw std::logic_error("only one HostSession may exist at a time");
    m_calls.SetKeepOrder(options.keepCallOrder);

    FillProgressProcs(m_progressProcs);
    FillAbortProcs(m_abortProcs);
    FillObjectProcs(m_objectProcs);
    FillOffscreenProcs(m_offscreenProcs, options.offscreenVersion);
    FillHandleProcs(m_handleProcs);
    FillArchiveProcs(m_archiveProcs);
    FillParamProcs(m_paramProcs);
    FillCompositeProcs(m_compositeProcs);

    // Must precede the record setup below, which reads m_settings. The handle goes into m_objects
    // like any other, so FindHandle accepts it.
    m_settings = &CreateHandle(options.settingsSize);

    // The record holds addresses of this session's own members, so the session must outlive every
    // call made with it.
    m_record.pProgressProcs = &m_progressProcs;
    m_record.pAbortProcs = &m_abortProcs;
    m_record.pObjectProcs = &m_objectProcs;
    m_record.pOffscreenProcs = &m_offscreenProcs;
    m_record.pArchiveProcs = &m_archiveProcs;
    m_record.pHandleProcs = &m_handleProcs;
    m_record.pParamProcs = &m_paramProcs;
    m_record.pCompositeProcs = &m_compositeProcs;
    m_record.pFilterInfo = &m_filterInfo;
    m_record.pParamInfo = &m_paramInfo;
    m_record.hSettings = m_settings->Obj();
    m_record.pdParamValues = m_paramValues;
    m_record.pnShowPreview = &m_showPreview;
}

HostSession::~HostSession()
{
    // This runs before the members are destroyed, so a SignalAbort that starts during teardown
    // finds null and does nothing.
    g_current.store(nullptr);
}

HostSession* HostSession::Current()
{
    return g_current.load();
}

void HostSession::SignalAbort() noexcept
{
    if (HostSession* s = g_current.load())
        s->m_abortFlag.store(1);
}

void HostSession::SetOffscreenVersion(SInt32 version)
{
    // Refills the table in place. The record keeps pointing at the same table, so it needs no
    // update.
    FillOffscreenProcs(m_offscreenProcs, version);
}

template <class T, class... Args>
T& HostSession::Adopt(Args&&... args)
{
    auto object = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *object;
    // The key is the base-class address, the same form Find looks up. The reference is taken
    // earlier because the move leaves 'object' empty.
    m_objects.emplace(static_cast<HostObject*>(&ref), std::move(object));
    return ref;
}

Offscreen& HostSession::CreateOffscreen()
{
    return Adopt<Offscreen>(m_options.offscreenFormat);
}

Offscreen& HostSession::CreateOffscreen(int width, int height, int bitsPerPixel)
{
    return CreateOffscreen(width, height, bitsPerPixel, m_options.offscreenFormat);
}

Offscreen& HostSession::CreateOffscreen(int width, int height, int bitsPerPixel, const OffscreenFormat& format,
                                        PixelMemory memory)
{
    // Allocation comes before registration, so a failed size or format throws without leaving an
    // entry in m_objects.
    auto object = std::make_unique<Offscreen>(format);
    std::string error;
    if (!object->Allocate(width, height, bitsPerPixel, 72.0, &error, memory))
        throw std::invalid_argument(error);
    Offscreen& ref = *object;
    m_objects.emplace(static_cast<HostObject*>(&ref), std::move(object));
    return ref;
}

HostHandle& HostSession::CreateHandle(size_t size)
{
    return Adopt<HostHandle>(size);
}

Archive& HostSession::CreateArchive(Archive::Mode mode, std::vector<ArchiveValue> values)
{
    return Adopt<Archive>(mode, std::move(values));
}

void HostSession::Destroy(HostObject& object)
{
    // Clears both references to the settings handle before it dies. Settings() dereferences
    // m_settings, so it must not be called afterwards.
    if (&object == m_settings) {
        m_settings = nullptr;
        m_record.hSettings = nullptr;
    }
    // Without this, a later object allocated at the same address would count as one made by the
    // plug-in.
    m_pluginObjects.erase(&object);
    m_objects.erase(&object);
}

size_t HostSession::PluginObjectCount() const
{
    return m_pluginObjects.size();
}

bool HostSession::IsPluginObject(const HostObject* object) const
{
    return m_pluginObjects.count(object) != 0;
}

void HostSession::MarkPluginObject(HostObject* object)
{
    m_pluginObjects.insert(object);
}

template <class T>
T* HostSession::Find(EPIOBJ obj, HostObject::Kind kind, const char* procName)
{
    // The pointer serves only as a key until it is found, so a stale or foreign value is never
    // dereferenced. The kind is then read from the map's own object, which makes the downcast
    // below valid.
    auto it = m_objects.find(static_cast<HostObject*>(obj));
    if (it == m_objects.end()) {
        ReportError(std::string(procName) + (obj ? ": not a live object of this host" : ": null object"));
        return nullptr;
    }
    if (it->second->ObjectKind() != kind) {
        ReportError(std::string(procName) + ": object of the wrong kind");
        return nullptr;
    }
    return static_cast<T*>(it->second.get());
}

Offscreen* HostSession::FindOffscreen(EPIOBJ obj, const char* procName)
{
    return Find<Offscreen>(obj, HostObject::Kind::Offscreen, procName);
}

HostHandle* HostSession::FindHandle(EPIOBJ obj, const char* procName)
{
    return Find<HostHandle>(obj, HostObject::Kind::Handle, procName);
}

Archive* HostSession::FindArchive(EPIOBJ obj, const char* procName)
{
    return Find<Archive>(obj, HostObject::Kind::Archive, procName);
}

bool HostSession::QueryAbort()
{
    // Once the flag is set the query is no longer called. A true answer from the query is not
    // stored in the flag, so the next call asks again.
    if (AbortRequested())
        return true;
    return m_abortQuery && m_abortQuery();
}

void HostSession::NotifySettingsChanged(EPIOBJ h)
{
    if (m_settingsChanged)
        m_settingsChanged(h);
}

SInt32 HostSession::AskComposite(SInt32 flag)
{
    return m_composite ? m_composite(flag) : 0;
}

void HostSession::RecordDialogCall(DialogCall call)
{
    // Replaces whatever time the caller filled in. The observer receives a reference into
    // m_dialogCalls, valid only until that list grows or is cleared.
    call.time = GetCurrentEventTime();
    m_dialogCalls.push_back(call);
    if (m_dialogObserver)
        m_dialogObserver(m_dialogCalls.back());
}

SInt32 HostSession::Call(const PluginBundle& bundle, UInt32 selector)
{
    return bundle.Call(selector, &m_record);
}

void HostSession::ReportError(std::string message)
{
    m_errors.push_back(std::move(message));
}

}  // namespace epihost

/*
 * Drives a plug-in's settings dialog through the session's shared record. Open, Notify and Close
 * fill in record fields and call the matching selector, while Answer only counts accepted
 * composite requests and arms the timer. OnTimer later runs Deliver, which turns each counted
 * request into one notification.
 */
#include "DialogHost.h"

#include "platform/Events.h"

namespace epihost {

DialogHost::DialogHost(HostSession& session, const PluginBundle& bundle) : m_session(session), m_bundle(bundle)
{
    // The handler captures this, so the destructor has to unset it.
    m_session.SetCompositeHandler([this](SInt32 flag) { return Answer(flag); });
    // Armed per accepted request; a delay of forever waits for that.
    InstallEventLoopTimer(GetMainEventLoop(), kEventDurationForever, 0, &DialogHost::OnTimer, this, &m_timer);
}

DialogHost::~DialogHost()
{
    if (m_open)
        Close();
    if (m_timer)
        RemoveEventLoopTimer(m_timer);
    m_session.SetCompositeHandler(nullptr);
}

void DialogHost::SetCompositeImage(Offscreen* image)
{
    m_image = image;
    m_session.Record().nCompositeAvailable = image ? 1 : 0;
}

void* DialogHost::Open(UInt32 flags)
{
    EPIRECORD& r = m_session.Record();
    r.uDialogFlags = flags;
    r.nCompositeAvailable = m_image ? 1 : 0;
    r.hCompositeImage = nullptr;
    // Cleared before the call so that an earlier dialog's window is not returned when the plug-in
    // sets none.
    r.hDialogWindow = nullptr;
    r.pDialog = nullptr;
    m_open = true;
    m_session.Call(m_bundle, EPISEL_CREATE_SETTING_DIALOG);
    m_window = r.hDialogWindow;
    return m_window;
}

SInt32 DialogHost::Notify(SInt32 code)
{
    EPIRECORD& r = m_session.Record();
    r.nDialogNotify = code;
    r.nDialogResult = 0;
    r.nCompositeAvailable = m_image ? 1 : 0;
    m_session.Call(m_bundle, EPISEL_DIALOG_NOTIFY);
    const SInt32 result = code == EPINOTIFY_OK ? r.nDialogResult : 0;
    if (m_observer)
        m_observer({DialogEvent::Kind::Notify, code, result, nullptr});
    return result;
}

void DialogHost::Close()
{
    m_pending = 0;
    m_session.Call(m_bundle, EPISEL_DESTROY_SETTING_DIALOG);
    m_open = false;
    m_window = nullptr;
}

SInt32 DialogHost::Answer(SInt32)
{
    if (!m_open || !m_image)
        return 0;
    // A refusal is used up only by a request that would otherwise be accepted.
    if (m_refusals > 0) {
        --m_refusals;
        return 0;
    }
    ++m_pending;
    SetEventLoopTimerNextFireTime(m_timer, 0);
    return 1;
}

void DialogHost::Deliver()
{
    EPIRECORD& r = m_session.Record();
    while (m_pending > 0 && m_open && m_image) {
        // Counted down before the notification, so a request accepted during it raises the count
        // again and is served by this same loop.
        --m_pending;
        const Offscreen* image = m_image;
        if (m_observer)
            m_observer({DialogEvent::Kind::Composite, EPINOTIFY_COMPOSITE, 0, image});
        r.hCompositeImage = m_image->Obj();
        Notify(EPINOTIFY_COMPOSITE);
        r.hCompositeImage = nullptr;
    }
    m_pending = 0;
}

void DialogHost::OnTimer(OpaqueEventLoopTimerRef*, void* self)
{
    static_cast<DialogHost*>(self)->Deliver();
}

}  // namespace epihost

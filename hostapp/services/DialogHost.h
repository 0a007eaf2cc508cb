// The host's side of a plug-in's settings dialog: selectors 5, 6 and 7 on
// the session's record, and the composite image behind the preview.
//
// A composite request is answered at once and never fulfilled from inside
// it: an accepted request arms an event-loop timer, and the image arrives
// from the loop afterwards through DialogNotify code 3 with hCompositeImage
// set (cleared again when the call returns). So a caller that asks for the
// dialog's composite image turns the platform's event loop to receive it.
#pragma once

#include <functional>

#include "HostSession.h"
#include "Offscreen.h"
#include "PluginBundle.h"

struct OpaqueEventLoopTimerRef;

namespace epihost {

// Something the host did to the dialog, for whoever watches (a log).
struct DialogEvent {
    enum class Kind { Notify, Composite };
    Kind kind = Kind::Notify;
    SInt32 code = 0;    // Notify: nDialogNotify
    SInt32 result = 0;  // Notify: nDialogResult after code 1, else 0
    const Offscreen* image = nullptr;  // Composite: what was delivered
};

class DialogHost {
public:
    // The session's record is the one the dialog is created with and
    // notified through; it must outlive this object.
    DialogHost(HostSession& session, const PluginBundle& bundle);
    // Closes a dialog that is still open.
    ~DialogHost();
    DialogHost(const DialogHost&) = delete;
    DialogHost& operator=(const DialogHost&) = delete;

    // What composite requests are answered with from now on: an image the
    // session owns, or none (nCompositeAvailable 0, every request refused).
    void SetCompositeImage(Offscreen* image);
    const Offscreen* CompositeImage() const { return m_image; }
    // The next n requests are refused whatever their flag.
    void RefuseRequests(int n) { m_refusals = n; }

    // Selector 5 with uDialogFlags = flags. Returns the dialog's window (the
    // record's hDialogWindow), null when the plug-in could not make one; the
    // dialog object exists either way until Close.
    void* Open(UInt32 flags);
    bool IsOpen() const { return m_open; }
    void* Window() const { return m_window; }
    // Selector 6 with nDialogNotify = code; the plug-in's nDialogResult for
    // code 1, else 0.
    SInt32 Notify(SInt32 code);
    // Selector 7; accepted deliveries not yet made are dropped.
    void Close();

    // Accepted requests whose image has not arrived yet.
    int PendingDeliveries() const { return m_pending; }

    void SetObserver(std::function<void(const DialogEvent&)> observer) { m_observer = std::move(observer); }

private:
    SInt32 Answer(SInt32 flag);
    void Deliver();
    static void OnTimer(OpaqueEventLoopTimerRef* timer, void* self);

    HostSession& m_session;
    const PluginBundle& m_bundle;
    Offscreen* m_image = nullptr;
    int m_refusals = 0;
    int m_pending = 0;
    bool m_open = false;
    void* m_window = nullptr;
    OpaqueEventLoopTimerRef* m_timer = nullptr;
    std::function<void(const DialogEvent&)> m_observer;
};

}  // namespace epihost

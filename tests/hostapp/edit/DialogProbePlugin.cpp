// A stand-in plug-in whose dialog does what the host protocol is about and
// writes down what reached it: on creation it asks for a composite image the
// way the real dialog does (flag 1, then 0 when refused), it notes whether a
// delivery arrives while it is still inside its request, and it answers OK
// with a result the test chooses through the record's flags.
#include <string>

#include "epi/EPI.h"
#include "platform/Windows.h"

namespace {

std::string g_events;
bool g_inRequest = false;
WindowRef g_window = nullptr;

void Note(const std::string& what)
{
    g_events += what + ";";
}

void Request(EPIRECORD* r)
{
    g_inRequest = true;
    SInt32 accepted = r->pCompositeProcs->RequestComposite(1);
    Note("request 1 -> " + std::to_string(accepted));
    if (!accepted) {
        accepted = r->pCompositeProcs->RequestComposite(0);
        Note("request 0 -> " + std::to_string(accepted));
    }
    g_inRequest = false;
}

}  // namespace

extern "C" EPI_EXPORT const char* ProbeEvents()
{
    return g_events.c_str();
}

extern "C" EPI_EXPORT SInt32 EntryPoint(UInt32 selector, EPIRECORD* r)
{
    switch (selector) {
    case EPISEL_CREATE_SETTING_DIALOG: {
        g_events.clear();
        Rect bounds = {40, 40, 140, 240};
        CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &bounds, &g_window);
        r->hDialogWindow = g_window;
        r->pDialog = &g_events;
        Note("open flags " + std::to_string(r->uDialogFlags) + " available " + std::to_string(r->nCompositeAvailable));
        Request(r);
        return 0;
    }
    case EPISEL_DIALOG_NOTIFY:
        if (r->nDialogNotify == EPINOTIFY_COMPOSITE) {
            EPIOFFSCREENPROCS* o = r->pOffscreenProcs;
            Note(std::string(g_inRequest ? "composite inside the request " : "composite ") +
                 (r->hCompositeImage ? std::to_string(o->GetWidth(r->hCompositeImage)) + "x" +
                                           std::to_string(o->GetHeight(r->hCompositeImage))
                                     : std::string("null")));
        } else if (r->nDialogNotify == EPINOTIFY_OK) {
            // Bit value 4 of the flags (unused by the contract) asks for a refusal.
            r->nDialogResult = (r->uDialogFlags & 4) ? 0 : 1;
            Note("ok");
        } else if (r->nDialogNotify == EPINOTIFY_UPDATE) {
            Note("update");
            if (r->nCompositeAvailable)
                Request(r);
        }
        return 0;
    case EPISEL_DESTROY_SETTING_DIALOG:
        if (g_window)
            DisposeWindow(g_window);
        g_window = nullptr;
        r->hDialogWindow = nullptr;
        r->pDialog = nullptr;
        Note("destroy");
        return 0;
    default: return 0;
    }
}

// A stand-in Fractal Noise bundle with a small dialog of plain platform
// controls, so that the script runner's actions can be checked one by one
// on something simpler than the real dialog:
//   104 edit field: Return sends its number with SetValue(value, 1)
//   105 little arrows, 0 to 10
//   112 popup of three items: choosing one calls SettingsChanged
//   114 push button: opens the colour picker; OK sends the red byte with
//       SetValue(red, 2), Cancel sends SetValue(-1, 2)
//   92  check box
// Return in an empty field beeps instead.
#include <cstdlib>
#include <initializer_list>
#include <cstring>

#include "epi/EPI.h"
#include "platform/Carbon.h"

namespace {

// Plays the plug-in side of the dialog protocol. EntryPoint keeps the host's record in a global
// and answers the selectors; the create selector runs Open, which builds the window and installs
// OnEvent on it. From then on the user's actions arrive in OnEvent between host calls, and it
// reports back through the procedures of the stored record. Record and window must therefore stay
// valid until the destroy selector has disposed of the window.
EPIRECORD* g_record = nullptr;
// Set by Open and null again after the destroy selector, which relies on that to dispose of it
// once.
WindowRef g_window = nullptr;
EventHandlerRef g_handler = nullptr;

// Half of every control's ID: FieldNumber finds the field only because Name used the same
// signature.
constexpr OSType kSignature = FOUR_CHAR_CODE("NOVA");

// Names the control just made into *made; null when making it failed.
ControlRef Name(OSStatus status, ControlRef* made, SInt32 id)
{
    // Read through the pointer here because callers create the control in the same argument list,
    // where the order of evaluation is not fixed. Passing the control by value could hand over the
    // previous one.
    ControlRef control = *made;
    if (status != noErr || !control)
        return nullptr;
    const ControlID cid = {kSignature, id};
    // The same number serves as ID and as command: OnEvent knows the focused field by its ID, the
    // popup and the button by their command.
    SetControlID(control, &cid);
    SetControlCommandID(control, UInt32(id));
    return control;
}

// Reports emptiness separately because atof gives 0 for an empty field as well as for "0".
double FieldNumber(bool* empty)
{
    ControlRef field = nullptr;
    const ControlID id = {kSignature, 104};
    GetControlByID(g_window, &id, &field);
    CFStringRef text = nullptr;
    GetControlData(field, kControlEntireControl, kControlEditTextCFStringTag, sizeof text, &text, nullptr);
    // Zeroed, so a field that returns no text counts as empty.
    char buffer[64] = {};
    if (text) {
        CFStringGetCString(text, buffer, sizeof buffer, kCFStringEncodingUTF8);
        CFRelease(text);
    }
    *empty = buffer[0] == 0;
    return std::atof(buffer);
}

OSStatus OnEvent(EventHandlerCallRef call, EventRef event, void*)
{
    // Open registers two kinds of event, so whatever is not a key press is treated as a command
    // below. A third kind would need its own test.
    if (GetEventClass(event) == kEventClassKeyboard) {
        char c = 0;
        GetEventParameter(event, kEventParamKeyMacCharCodes, typeChar, nullptr, 1, nullptr, &c);
        ControlRef focus = nullptr;
        GetKeyboardFocus(g_window, &focus);
        ControlID id{};
        if (focus)
            GetControlID(focus, &id);
        if (c == '\r' && id.id == 104) {
            bool empty = false;
            const double value = FieldNumber(&empty);
            if (empty)
                SysBeep(1);
            else
                g_record->pParamProcs->SetValue(value, 1);
            return noErr;
        }
        // Other keys, and Return elsewhere, go on to the next handler, so ordinary typing still
        // reaches the field.
        return CallNextEventHandler(call, event);
    }
    HICommandExtended command{};
    GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr, &command);
    if (command.commandID == 112) {
        g_record->pParamProcs->SettingsChanged(g_record->hSettings);
        return noErr;
    }
    if (command.commandID == 114) {
        const RGBColor start = {0, 0, 0};
        RGBColor chosen = start;
        const bool ok = GetColor(Point{-1, -1}, nullptr, &start, &chosen);
        // Colour channels have 16 bits and the shift keeps the high byte: 0x8080 becomes 128. The
        // result lies in 0 to 255, so -1 for Cancel cannot be mistaken for a red.
        g_record->pParamProcs->SetValue(ok ? chosen.red >> 8 : -1, 2);
        return noErr;
    }
    // Commands such as the check box's 92 are left to the other handlers.
    return eventNotHandledErr;
}

void Open(EPIRECORD* r)
{
    // A Rect is top, left, bottom, right: this window is 240 wide and 160 high.
    const Rect bounds = {60, 60, 220, 300};
    CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &bounds, &g_window);
    ControlRef c = nullptr;
    Rect at = {10, 10, 30, 70};
    Name(CreateEditUnicodeTextControl(g_window, &at, CFSTR("100"), false, nullptr, &c), &c, 104);
    at = {10, 75, 32, 88};
    // Starts at 5 and moves by 1.
    Name(CreateLittleArrowsControl(g_window, &at, 5, 0, 10, 1, &c), &c, 105);
    at = {40, 10, 60, 130};
    if (Name(CreatePopupButtonControl(g_window, &at, nullptr, 200, false, 0, 0, 0, &c), &c, 112)) {
        MenuRef menu = GetControlPopupMenuHandle(c);
        for (const char* item : {"One", "Two", "Three"}) {
            CFStringRef text = CFStringCreateWithCString(nullptr, item, kCFStringEncodingUTF8);
            AppendMenuItemTextWithCFString(menu, text, 0, 0, nullptr);
            CFRelease(text);
        }
        SetControlPopupMenuHandle(c, menu);
        // Menu items count from 1, so this selects "One"; it has to follow the appending.
        SetControl32BitValue(c, 1);
    }
    at = {70, 10, 90, 100};
    Name(CreatePushButtonControl(g_window, &at, CFSTR("Colour"), &c), &c, 114);
    at = {100, 10, 120, 120};
    Name(CreateCheckBoxControl(g_window, &at, CFSTR("Preview"), 1, true, &c), &c, 92);
    const EventTypeSpec types[] = {{kEventClassKeyboard, kEventRawKeyDown}, {kEventClassCommand, kEventCommandProcess}};
    // The 2 is the length of types and must change with it.
    InstallEventHandler(GetWindowEventTarget(g_window), OnEvent, 2, types, nullptr, &g_handler);
    ShowWindow(g_window);
    r->hDialogWindow = g_window;
    r->pDialog = g_window;
}

}  // namespace

EPI_EXPORT SInt32 EntryPoint(UInt32 selector, EPIRECORD* record)
{
    g_record = record;
    switch (selector) {
    case EPISEL_INIT:
        record->pFilterInfo->uSignature = 0x46524E53;  // 'FRNS'
        record->pFilterInfo->nParamCount = 5;
        std::strcpy(record->pFilterInfo->szFilterName, "Stand-in dialog");
        return 0;
    // The answer is the same whichever parameter is asked about. Its range has room for the -1 and
    // the 0 to 255 that the colour button sends.
    case EPISEL_PARAM_INFO:
        record->pParamInfo->nKind = EPIPARAM_REAL;
        std::strcpy(record->pParamInfo->szName, "Value");
        record->pParamInfo->dDefault = 0;
        record->pParamInfo->dMax = 1000;
        record->pParamInfo->dMin = -1000;
        return 0;
    case EPISEL_CREATE_SETTING_DIALOG: Open(record); return 0;
    case EPISEL_DIALOG_NOTIFY:
        // Other notifications leave the result untouched.
        if (record->nDialogNotify == EPINOTIFY_OK)
            record->nDialogResult = 1;
        return 0;
    case EPISEL_DESTROY_SETTING_DIALOG:
        if (g_window)
            DisposeWindow(g_window);
        g_window = nullptr;
        // Cleared together with the global so that the host's record does not keep pointing at a
        // disposed window.
        record->hDialogWindow = nullptr;
        record->pDialog = nullptr;
        return 0;
    default: return 0;
    }
}

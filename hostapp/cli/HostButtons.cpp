/*
 * Puts two push buttons into a dialog window and turns a press, the close box or Escape into one
 * pending answer. The constructor adds the controls and installs a single handler on the window
 * with this object as its user data, so the object must stay at its address while that handler is
 * installed. Handle sorts the events, Answer stores the result and tells the main event loop to
 * quit, and Take hands the result over once.
 */
#include "HostButtons.h"

#include "platform/TextControls.h"

namespace epihost::cli {

namespace {

// Lined up with the right edge of the dialog's group boxes, in the room its layout leaves.
constexpr SInt16 kButtonWidth = 80, kButtonHeight = 24, kMargin = 12, kBottomMargin = 12, kGap = 12;

ControlRef AddButton(WindowRef window, const Rect& bounds, const char* title, SInt32 id, UInt32 command)
{
    ControlRef button = nullptr;
    CFStringRef text = CFStringCreateWithCString(nullptr, title, kCFStringEncodingUTF8);
    CreatePushButtonControl(window, &bounds, text, &button);
    if (text)
        CFRelease(text);
    if (!button)
        return nullptr;
    // The command ID is what makes a press arrive in Handle as a kEventCommandProcess event; the
    // signature and id pair identifies the control within its window.
    const ControlID cid = {kHostControlSignature, id};
    SetControlID(button, &cid);
    SetControlCommandID(button, command);
    return button;
}

}  // namespace

HostButtons::HostButtons(WindowRef window) : m_window(window)
{
    Rect content{};
    GetPortBounds(GetWindowPort(window), &content);
    // Positions are worked out from the bottom right corner inwards. With content 400 wide and 300
    // high, both buttons span 264 to 288 vertically, OK runs from 308 to 388 and Cancel from 216
    // to 296.
    const SInt16 bottom = SInt16(content.bottom - kBottomMargin), top = SInt16(bottom - kButtonHeight);
    const SInt16 okRight = SInt16(content.right - kMargin), okLeft = SInt16(okRight - kButtonWidth);
    const SInt16 cancelRight = SInt16(okLeft - kGap), cancelLeft = SInt16(cancelRight - kButtonWidth);
    m_cancel = AddButton(window, Rect{top, cancelLeft, bottom, cancelRight}, "Cancel", kHostCancelButtonID,
                         kHostCancelCommand);
    m_ok = AddButton(window, Rect{top, okLeft, bottom, okRight}, "OK", kHostOKButtonID, kHostOKCommand);
    static const EventTypeSpec kEvents[] = {
        {kEventClassCommand, kEventCommandProcess},
        {kEventClassWindow, kEventWindowClose},
        {kEventClassKeyboard, kEventRawKeyDown},
    };
    InstallEventHandler(GetWindowEventTarget(window), NewEventHandlerUPP(&HostButtons::Handle),
                        UInt32(sizeof kEvents / sizeof kEvents[0]), kEvents, this, &m_handler);
}

HostButtons::~HostButtons()
{
    // Once the window has been disposed of, its handlers are gone with it, so the reference may
    // only be used while the window is still valid.
    if (m_handler && IsValidWindowPtr(m_window))
        RemoveEventHandler(m_handler);
}

HostAnswer HostButtons::Take()
{
    const HostAnswer answer = m_answer;
    // Resetting here keeps one press from being reported by two calls.
    m_answer = HostAnswer::None;
    return answer;
}

void HostButtons::Answer(HostAnswer answer)
{
    m_answer = answer;
    QuitEventLoop(GetMainEventLoop());
}

OSStatus HostButtons::Handle(EventHandlerCallRef, EventRef event, void* self)
{
    auto* buttons = static_cast<HostButtons*>(self);
    switch (GetEventClass(event)) {
    case kEventClassCommand: {
        HICommandExtended command{};
        GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr, &command);
        // Other commands in this window must be passed on, or their own handlers would not see
        // them.
        if (command.commandID != kHostOKCommand && command.commandID != kHostCancelCommand)
            return eventNotHandledErr;
        buttons->Answer(command.commandID == kHostOKCommand ? HostAnswer::Ok : HostAnswer::Cancel);
        return noErr;
    }
    case kEventClassWindow:
        // The close box is Cancel; the session closes the window itself.
        buttons->Answer(HostAnswer::Cancel);
        // Returning noErr ends the event here, so the standard handler does not go on to dispose
        // of the window.
        return noErr;
    case kEventClassKeyboard: {
        char charCode = 0;
        GetEventParameter(event, kEventParamKeyMacCharCodes, typeChar, nullptr, 1, nullptr, &charCode);
        // 0x1B is the character code of Escape; other keys travel on to the focused control.
        if (charCode != 0x1B)
            return eventNotHandledErr;
        ControlRef focus = nullptr;
        GetKeyboardFocus(buttons->m_window, &focus);
        ControlKind kind{};
        if (focus && GetControlKind(focus, &kind) == noErr && kind.kind == kControlKindEditUnicodeText)
            return eventNotHandledErr;
        buttons->Answer(HostAnswer::Cancel);
        return noErr;
    }
    default: return eventNotHandledErr;
    }
}

}  // namespace epihost::cli

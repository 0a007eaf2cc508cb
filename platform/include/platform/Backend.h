// Where the platform gets its time and raw input from and where it shows
// window pixels. The headless backend (the default) has a virtual clock and a
// scripted input queue; a desktop backend puts windows on a real screen.
#pragma once

#include <string>

#include "platform/Events.h"
#include "platform/MacTypes.h"

struct PlatformCursorImage;

struct RawInput {
    enum class Kind { MouseDown, MouseUp, MouseMove, KeyDown, KeyUp, MouseWheel };
    Kind kind = Kind::MouseMove;
    EventTime time = 0;          // when it happens on the backend's clock
    WindowRef window = nullptr;  // the window under the mouse, or the key window
    Point where = {0, 0};        // window-local (content) coordinates
    UInt32 modifiers = 0;
    UInt8 charCode = 0;
    UInt32 keyCode = 0;
    SInt32 wheelDelta = 0;       // MouseWheel: notches, positive away from the user
};

class PlatformBackend {
public:
    virtual ~PlatformBackend() = default;

    virtual EventTime Now() = 0;
    // Waits until raw input is available or the clock reaches deadline
    // (kEventDurationForever: no deadline) and takes the input, if any. The
    // clock never goes past deadline.
    virtual bool WaitForInput(EventTime deadline, RawInput* out) = 0;
    // True when no input can arrive any more, so nobody should wait for it.
    virtual bool InputExhausted() = 0;

    virtual void WindowCreated(WindowRef) {}
    virtual void WindowDisposed(WindowRef) {}
    virtual void WindowVisibilityChanged(WindowRef) {}
    // A part of a window's port (local coordinates) is to be shown now.
    virtual void Present(WindowRef window, const Rect& area) = 0;
    virtual void Beep() = 0;
    // The cursor to show from now on; its pixels are valid during the call.
    virtual void ShowCursor(const PlatformCursorImage&) {}

    // The process-wide text clipboard, UTF-8. A desktop backend shares it
    // with the system; by default it is kept in memory.
    virtual void SetClipboardText(const std::string& utf8) { m_clipboard = utf8; }
    virtual std::string ClipboardText() { return m_clipboard; }

private:
    std::string m_clipboard;
};

PlatformBackend* GetPlatformBackend();
// Null restores the headless backend. The platform does not own the backend.
void SetPlatformBackend(PlatformBackend* backend);

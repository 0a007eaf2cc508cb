// The headless backend, as tests and scripts drive it: a virtual clock that
// only moves when the event loop waits, a queue of raw input with virtual
// times, a log of flushed areas and beeps, and pixel readback.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Backend.h"
#include "platform/Windows.h"

namespace headless {

// Clock back to 0 (or the given time), input queue, flush log, beep count
// and cursor history emptied. Windows and timers are not touched.
void Reset(EventTime start = 0);
EventTime Now();

// Input happens at `at` (the current time when negative), never earlier than
// input queued before it. Points are window-local.
void MouseDown(WindowRef window, Point where, UInt32 modifiers = 0, EventTime at = -1);
void MouseUp(WindowRef window, Point where, UInt32 modifiers = 0, EventTime at = -1);
void MouseMove(WindowRef window, Point where, UInt32 modifiers = 0, EventTime at = -1);
void Click(WindowRef window, Point where, UInt32 modifiers = 0, EventTime at = -1);
// Goes to the user focus window (window may be null for that).
void KeyDown(WindowRef window, UInt8 charCode, UInt32 modifiers = 0, UInt32 keyCode = 0, EventTime at = -1);
size_t PendingInput();

struct Flush {
    WindowRef window;
    Rect area;
};
const std::vector<Flush>& Flushes();
void ClearFlushes();
int Beeps();

// The text clipboard the edit fields cut, copy and paste with (UTF-8);
// Reset empties it.
void SetClipboardText(const std::string& utf8);
std::string ClipboardText();

// The name of the cursor shown now ("arrow" until a cursor is set; the names
// are those of PlatformCursorImage), and of every cursor set since the last
// Reset or ClearCursorHistory, oldest first, repeats included.
std::string CursorName();
const std::vector<std::string>& CursorHistory();
void ClearCursorHistory();

// 0xAARRGGBB at a window-local pixel; 0 outside the port.
UInt32 PixelAt(WindowRef window, SInt16 h, SInt16 v);
// Writes the window's port as an 8-bit RGBA PNG; false on failure.
bool WritePNG(WindowRef window, const std::string& path);
// Every visible window at its place on the screen, back to front, over a grey
// desktop: what a user sees, open menus included. The image covers the
// smallest screen rectangle holding them all.
bool WriteScreenPNG(const std::string& path);

// Called when the input queue is empty where a loop would otherwise end or
// wait for input that cannot come: a mouse-tracking loop (an open menu, a
// pressed button), the colour picker's loop, RunApplicationEventLoop, and
// RunCurrentEventLoop without a timeout or timers. Whatever it queues is
// taken next, so a script acts on what appeared meanwhile, such as an open
// menu or a modal window. Reset removes it; so does an empty function.
void OnInputExhausted(std::function<void()> hook);

// Where to move the mouse to land on item n of the menu open now: the
// menu's window and the item's centre local to it. False when no menu is
// open or it has no such visible item.
bool MenuItemLocation(MenuItemIndex item, WindowRef* window, Point* localPoint);

}  // namespace headless

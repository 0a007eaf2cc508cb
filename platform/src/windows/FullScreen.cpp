// Full-screen mode and hiding floating windows. The screen is the main
// device's; no backend changes resolution, so full-screen mode is a plain
// window covering the screen.
#include <algorithm>
#include <set>
#include <vector>

#include "drawing/Port.h"
#include "platform/FullScreen.h"
#include "windows/Window.h"

namespace {

// The screen every backend reports for the main device.
constexpr Rect kMainScreen = {0, 0, 768, 1024};

// BeginFullScreen hands this out cast to a Ptr, and EndFullScreen takes it back and deletes it.
struct FullScreenState {
    WindowRef window = nullptr;
};

// Holds the states not yet ended, so EndFullScreen can check a pointer without reading through it.
// The set is never destroyed, so it stays usable during program exit.
std::set<FullScreenState*>& LiveStates()
{
    static auto* live = new std::set<FullScreenState*>;
    return *live;
}

struct Floating {
    // Kept apart from the list, because hiding counts as done even when no floating window was
    // visible.
    bool hidden = false;
    std::vector<WindowRef> windows;  // hidden by HideFloatingWindows
};

Floating& FloatingState()
{
    static auto* state = new Floating;
    return *state;
}

}  // namespace

OSStatus GetAvailableWindowPositioningBounds(GDHandle inDevice, Rect* outAvailableRect)
{
    // A null device stands for the main one; other devices are refused.
    if (!outAvailableRect || (inDevice && inDevice != GetMainDevice()))
        return paramErr;
    *outAvailableRect = kMainScreen;
    return noErr;
}

OSErr BeginFullScreen(Ptr* restoreState, GDHandle whichGD, SInt16* desiredWidth, SInt16* desiredHeight,
                      WindowRef* newWindow, RGBColor* eraseColor, SInt32)
{
    // Both results are cleared before anything can fail, so a failed call leaves them null.
    if (newWindow)
        *newWindow = nullptr;
    if (!restoreState)
        return paramErr;
    *restoreState = nullptr;
    Rect screen;
    if (GetAvailableWindowPositioningBounds(whichGD, &screen) != noErr)
        return paramErr;
    WindowRef window = nullptr;
    if (OSStatus status = CreateNewWindow(kPlainWindowClass, kWindowNoAttributes, &screen, &window))
        return OSErr(status);
    const RGBColor black = {0, 0, 0};
    window->background = eraseColor ? *eraseColor : black;
    window->port->back = window->background;
    // CreateNewWindow has already filled the pixels with the default background, so they are
    // filled again in the new colour before the window is shown.
    std::fill(window->port->pixels.begin(), window->port->pixels.end(), PackColor(window->background));
    ShowWindow(window);
    SelectWindow(window);
    if (desiredWidth)
        *desiredWidth = SInt16(screen.right - screen.left);
    if (desiredHeight)
        *desiredHeight = SInt16(screen.bottom - screen.top);
    auto* state = new FullScreenState{window};
    LiveStates().insert(state);
    *restoreState = reinterpret_cast<Ptr>(state);
    if (newWindow)
        *newWindow = window;
    return noErr;
}

OSErr EndFullScreen(Ptr fullState, SInt32)
{
    auto* state = reinterpret_cast<FullScreenState*>(fullState);
    // Only the pointer's value is looked up, so null, an unknown pointer or a second call for the
    // same state gives paramErr.
    if (!LiveStates().count(state))
        return paramErr;
    LiveStates().erase(state);
    // The window may have been disposed on its own in the meantime; the state is freed either way.
    if (IsValidWindowPtr(state->window))
        DisposeWindow(state->window);
    delete state;
    return noErr;
}

OSStatus HideFloatingWindows()
{
    Floating& floating = FloatingState();
    // Walks a copy, because HideWindow sends an event whose handlers may change the list.
    // IsWindowVisible also skips windows such a handler has disposed.
    for (WindowRef window : std::vector<WindowRef>(WindowList()))
        if (IsWindowVisible(window) && window->windowClass == kFloatingWindowClass) {
            HideWindow(window);
            // A repeated call adds only windows that are visible now; those hidden earlier stay in
            // the list.
            floating.windows.push_back(window);
        }
    floating.hidden = true;
    return noErr;
}

OSStatus ShowFloatingWindows()
{
    Floating& floating = FloatingState();
    std::vector<WindowRef> windows;
    // The list is emptied before any window is shown, so a handler that hides floating windows
    // again fills a fresh list, not the one being walked.
    windows.swap(floating.windows);
    floating.hidden = false;
    // A window may have been disposed while hidden.
    for (WindowRef window : windows)
        if (IsValidWindowPtr(window))
            ShowWindow(window);
    return noErr;
}

Boolean AreFloatingWindowsVisible()
{
    // Reports the last hide or show call, not the state of the single windows.
    return !FloatingState().hidden;
}

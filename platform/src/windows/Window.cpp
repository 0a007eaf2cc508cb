/*
 * Keeps the window records and their life from creation to disposal, with their order, visibility,
 * bounds, titles, focus and redrawing. Changes to a window are passed to the platform backend or
 * sent as window events, which reach the window's own event target first. Redrawing takes two
 * steps: invalidated areas gather in the update region until SendOneWindowUpdate sends an event
 * for them, and pixels drawn into the port gather in its dirty rectangle until FlushDirtyWindows
 * presents them. Handlers may dispose windows while an event is being sent, so loops walk copies
 * of the window list and check each entry before using it.
 */
#include "windows/Window.h"

#include <algorithm>

#include "controls/Control.h"
#include "drawing/Port.h"
#include "events/EventTarget.h"
#include "platform/Backend.h"
#include "platform/CFBase.h"
#include "platform/Controls.h"

namespace {

// Does not keep the window alive: DisposeWindow clears it, and GetUserFocusWindow drops it if it
// is no longer valid.
WindowRef s_userFocus = nullptr;

EventTargetRef WindowParent(void*)
{
    return GetApplicationEventTarget();
}

// The handlers run before this returns and may dispose the window, so a caller that goes on using
// it must check it again. If the event cannot be created, nothing is sent.
void SendWindowEvent(WindowRef window, UInt32 kind)
{
    EventRef event = nullptr;
    if (CreateEvent(nullptr, kEventClassWindow, kind, GetCurrentEventTime(), kEventAttributeNone, &event) != noErr)
        return;
    SetEventParameter(event, kEventParamDirectObject, typeWindowRef, sizeof(window), &window);
    SendEventToEventTarget(event, GetWindowEventTarget(window));
    ReleaseEvent(event);
}

}  // namespace

// The record owns its port, update region and title reference. DisposeWindow has destroyed the
// controls before this runs.
OpaqueWindowPtr::~OpaqueWindowPtr()
{
    DisposePort(port);
    DisposeRgn(update);
    if (title)
        CFRelease(title);
}

// Ordered from back to front. The vector is never destroyed, so it stays usable during program
// exit.
std::vector<WindowRef>& WindowList()
{
    static auto* windows = new std::vector<WindowRef>;
    return *windows;
}

// Still true while a window is being disposed, unlike IsValidWindowPtr; this lets the closing
// event reach its target.
bool IsLiveWindow(WindowRef window)
{
    return IsLiveHIObject(window, OpaqueHIObjectRef::Kind::Window);
}

OSStatus CreateNewWindow(WindowClass windowClass, WindowAttributes attributes, const Rect* contentBounds,
                         WindowRef* outWindow)
{
    if (outWindow)
        *outWindow = nullptr;
    // Empty bounds are allowed, but a right or bottom edge before its opposite is refused.
    if (!contentBounds || !outWindow || contentBounds->right < contentBounds->left ||
        contentBounds->bottom < contentBounds->top)
        return paramErr;
    auto* window = new OpaqueWindowPtr;
    window->windowClass = windowClass;
    window->attributes = attributes;
    window->bounds = *contentBounds;
    window->target = NewEventTarget(window, WindowStandardHandler, WindowParent);
    window->port = NewPort(SInt16(contentBounds->right - contentBounds->left),
                           SInt16(contentBounds->bottom - contentBounds->top), window);
    // The origin is the content's top left corner on the screen, which ties the port's local
    // coordinates to global ones. SetWindowBounds has to keep it in step with the bounds.
    window->port->origin = Point{contentBounds->top, contentBounds->left};
    window->port->back = window->background;
    std::fill(window->port->pixels.begin(), window->port->pixels.end(), PackColor(window->background));
    window->update = NewRgn();
    WindowList().push_back(window);
    ControlRef root = nullptr;
    CreateRootControl(window, &root);
    // The backend hears of the window last, when its port, update region and place in the list are
    // set up.
    GetPlatformBackend()->WindowCreated(window);
    *outWindow = window;
    return noErr;
}

void DisposeWindow(WindowRef window)
{
    if (!IsLiveWindow(window) || window->disposing)
        return;
    // Set before the event goes out, so a handler that calls DisposeWindow again returns at the
    // check above instead of deleting the window twice.
    window->disposing = true;
    SendWindowEvent(window, kEventWindowClosed);
    if (s_userFocus == window)
        s_userFocus = nullptr;
    window->focus = nullptr;
    // The controls go while the window and its port still exist; deleting the window disposes the
    // port.
    if (window->root)
        DestroyControlTree(window->root);
    window->root = nullptr;
    GetPlatformBackend()->WindowDisposed(window);
    auto& list = WindowList();
    list.erase(std::remove(list.begin(), list.end(), window), list.end());
    delete window;
}

// The check for calls from outside: it turns false as soon as disposal begins, though the record
// still exists.
Boolean IsValidWindowPtr(WindowRef window)
{
    return IsLiveWindow(window) && !window->disposing;
}

void ShowWindow(WindowRef window)
{
    // Showing a visible window does nothing, so no second event is sent and nothing is
    // invalidated.
    if (!IsValidWindowPtr(window) || window->visible)
        return;
    window->visible = true;
    Rect all;
    // The whole content becomes pending, so the next updates will draw it.
    InvalWindowRect(window, GetPortBounds(window->port, &all));
    GetPlatformBackend()->WindowVisibilityChanged(window);
    SendWindowEvent(window, kEventWindowShown);
}

void HideWindow(WindowRef window)
{
    if (!IsValidWindowPtr(window) || !window->visible)
        return;
    window->visible = false;
    GetPlatformBackend()->WindowVisibilityChanged(window);
    SendWindowEvent(window, kEventWindowHidden);
}

Boolean IsWindowVisible(WindowRef window)
{
    return IsValidWindowPtr(window) && window->visible;
}

// Moves the window to the end of the list, which is the front. Nothing else happens here: no event
// is sent and the user focus does not change.
void SelectWindow(WindowRef window)
{
    if (!IsValidWindowPtr(window))
        return;
    auto& list = WindowList();
    list.erase(std::remove(list.begin(), list.end(), window), list.end());
    list.push_back(window);
}

WindowRef FrontWindow()
{
    auto& list = WindowList();
    // Searches from the front end, passing over hidden windows and those being disposed; null when
    // none is left.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if ((*it)->visible && !(*it)->disposing)
            return *it;
    return nullptr;
}

EventTargetRef GetWindowEventTarget(WindowRef window)
{
    return IsLiveWindow(window) ? window->target : nullptr;
}

CGrafPtr GetWindowPort(WindowRef window)
{
    return IsLiveWindow(window) ? window->port : nullptr;
}

WindowRef GetWindowFromPort(CGrafPtr port)
{
    return IsValidPort(port) ? port->window : nullptr;
}

OSStatus GetWindowClass(WindowRef window, WindowClass* outClass)
{
    if (!IsValidWindowPtr(window) || !outClass)
        return errInvalidWindowPtr;
    *outClass = window->windowClass;
    return noErr;
}

OSStatus GetWindowAttributes(WindowRef window, WindowAttributes* outAttributes)
{
    if (!IsValidWindowPtr(window) || !outAttributes)
        return errInvalidWindowPtr;
    *outAttributes = window->attributes;
    return noErr;
}

OSStatus GetWindowBounds(WindowRef window, WindowRegionCode regionCode, Rect* globalBounds)
{
    if (!IsValidWindowPtr(window) || !globalBounds)
        return errInvalidWindowPtr;
    // Windows have no separate frame here, so the content and the structure share one rectangle;
    // other regions are refused.
    if (regionCode != kWindowContentRgn && regionCode != kWindowStructureRgn)
        return paramErr;
    *globalBounds = window->bounds;
    return noErr;
}

OSStatus SetWindowBounds(WindowRef window, WindowRegionCode regionCode, const Rect* globalBounds)
{
    if (!IsValidWindowPtr(window) || !globalBounds)
        return errInvalidWindowPtr;
    if (regionCode != kWindowContentRgn && regionCode != kWindowStructureRgn)
        return paramErr;
    window->bounds = *globalBounds;
    // The origin and the port's size must follow the bounds before the content is invalidated,
    // because InvalWindowRgn cuts the area to the port's current size.
    window->port->origin = Point{globalBounds->top, globalBounds->left};
    ResizePort(window->port, SInt16(globalBounds->right - globalBounds->left),
               SInt16(globalBounds->bottom - globalBounds->top));
    Rect all;
    InvalWindowRect(window, GetPortBounds(window->port, &all));
    SendWindowEvent(window, kEventWindowBoundsChanged);
    return noErr;
}

OSStatus GetWindowRegion(WindowRef window, WindowRegionCode inRegionCode, RgnHandle ioWinRgn)
{
    if (!IsValidWindowPtr(window))
        return errInvalidWindowPtr;
    if (!IsValidRgnHandle(ioWinRgn))
        return paramErr;
    switch (inRegionCode) {
    case kWindowUpdateRgn:
        CopyRgn(window->update, ioWinRgn);
        // The update region is kept in local coordinates. The conversion is made on the caller's
        // copy, so the window's own region stays local.
        QDLocalToGlobalRegion(window->port, ioWinRgn);
        return noErr;
    case kWindowContentRgn:
    case kWindowStructureRgn:
        RectRgn(ioWinRgn, &window->bounds);
        return noErr;
    default:
        return paramErr;
    }
}

OSStatus SetWindowTitleWithCFString(WindowRef window, CFStringRef title)
{
    if (!IsValidWindowPtr(window))
        return errInvalidWindowPtr;
    // The new title is retained before the old one is released; with the same string passed again,
    // the other order could free it in between.
    if (title)
        CFRetain(title);
    if (window->title)
        CFRelease(window->title);
    window->title = title;
    return noErr;
}

OSStatus CopyWindowTitleAsCFString(WindowRef window, CFStringRef* title)
{
    if (!IsValidWindowPtr(window) || !title)
        return errInvalidWindowPtr;
    *title = window->title;
    // The caller receives its own reference and must release it. A window without a title gives
    // null with noErr.
    if (*title)
        CFRetain(*title);
    return noErr;
}

namespace {

constexpr PropertyCalls kWindowProperties = {errInvalidWindowPtr, errWindowPropertyNotFound};

PropertyStore* PropertiesOf(WindowRef window)
{
    // An invalid window yields null, which the four calls below hand on to kWindowProperties.
    return IsValidWindowPtr(window) ? &window->properties : nullptr;
}

}  // namespace

OSStatus SetWindowProperty(WindowRef window, PropertyCreator creator, PropertyTag tag, UInt32 size,
                           const void* buffer)
{
    return kWindowProperties.Set(PropertiesOf(window), creator, tag, size, buffer);
}

OSStatus GetWindowProperty(WindowRef window, PropertyCreator creator, PropertyTag tag, UInt32 bufferSize,
                           UInt32* actualSize, void* buffer)
{
    return kWindowProperties.Get(PropertiesOf(window), creator, tag, bufferSize, actualSize, buffer);
}

OSStatus GetWindowPropertySize(WindowRef window, PropertyCreator creator, PropertyTag tag, UInt32* size)
{
    return kWindowProperties.Size(PropertiesOf(window), creator, tag, size);
}

OSStatus RemoveWindowProperty(WindowRef window, PropertyCreator creator, PropertyTag tag)
{
    return kWindowProperties.Remove(PropertiesOf(window), creator, tag);
}

OSStatus InvalWindowRect(WindowRef window, const Rect* bounds)
{
    if (!IsValidWindowPtr(window) || !bounds)
        return errInvalidWindowPtr;
    RgnHandle rgn = NewRgn();
    RectRgn(rgn, bounds);
    InvalWindowRgn(window, rgn);
    DisposeRgn(rgn);
    return noErr;
}

// The region is in the window's local coordinates and is cut to the port before it is added: in a
// port 100 wide, a span from 80 to 120 adds only 80 to 100. Nothing is drawn here.
OSStatus InvalWindowRgn(WindowRef window, RgnHandle region)
{
    if (!IsValidWindowPtr(window) || !IsValidRgnHandle(region))
        return errInvalidWindowPtr;
    RgnHandle port = NewRgn();
    SetRectRgn(port, 0, 0, window->port->width, window->port->height);
    RgnHandle add = NewRgn();
    SectRgn(region, port, add);
    UnionRgn(window->update, add, window->update);
    DisposeRgn(add);
    DisposeRgn(port);
    return noErr;
}

OSStatus ValidWindowRect(WindowRef window, const Rect* bounds)
{
    if (!IsValidWindowPtr(window) || !bounds)
        return errInvalidWindowPtr;
    RgnHandle rgn = NewRgn();
    RectRgn(rgn, bounds);
    // Takes the area out of what is pending, so no update will be sent for it unless it is
    // invalidated again.
    DiffRgn(window->update, rgn, window->update);
    DisposeRgn(rgn);
    return noErr;
}

void BeginUpdate(WindowRef window)
{
    if (!IsValidWindowPtr(window))
        return;
    // Only the outermost call moves the pending area into the visible region, which limits drawing
    // to it. Emptying the update region then lets anything invalidated during the drawing gather
    // for a later update.
    if (window->updating++ == 0) {
        CopyRgn(window->update, window->port->vis);
        SetEmptyRgn(window->update);
    }
}

void EndUpdate(WindowRef window)
{
    // A call without a matching BeginUpdate is ignored, so the count cannot fall below 0.
    if (!IsValidWindowPtr(window) || window->updating == 0)
        return;
    if (--window->updating == 0) {
        RgnHandle updated = NewRgn();
        // The updated area must be copied before the visible region is reset to the whole port,
        // since it is stored nowhere else by now. Only that area is flushed.
        CopyRgn(window->port->vis, updated);
        SetRectRgn(window->port->vis, 0, 0, window->port->width, window->port->height);
        if (window->visible && !EmptyRgn(updated))
            QDFlushPortBuffer(window->port, updated);
        DisposeRgn(updated);
    }
}

// Handles at most one window per call and returns true if it sent an update, so a caller can
// repeat it until it returns false. A window inside BeginUpdate is passed over.
bool SendOneWindowUpdate()
{
    for (WindowRef window : std::vector<WindowRef>(WindowList())) {
        if (!IsValidWindowPtr(window) || !window->visible || window->updating || EmptyRgn(window->update))
            continue;
        // A copy is needed because BeginUpdate empties the window's own region while the event is
        // handled.
        RgnHandle pending = NewRgn();
        CopyRgn(window->update, pending);
        SendWindowEvent(window, kEventWindowUpdate);
        // What was pending is done whether or not a handler began an update;
        // only what was invalidated meanwhile waits for the next turn.
        if (IsValidWindowPtr(window))
            DiffRgn(window->update, pending, window->update);
        DisposeRgn(pending);
        return true;
    }
    return false;
}

void FlushDirtyWindows()
{
    for (WindowRef window : std::vector<WindowRef>(WindowList())) {
        if (!IsValidWindowPtr(window) || !window->visible || EmptyRect(&window->port->dirty))
            continue;
        Rect dirty = window->port->dirty;
        // Cleared before Present, so drawing that happens during that call is kept for the next
        // flush.
        window->port->dirty = Rect{0, 0, 0, 0};
        GetPlatformBackend()->Present(window, dirty);
    }
}

OSStatus SetUserFocusWindow(WindowRef window)
{
    // Automatic means the front window; when there is none, the focus is taken away from the old
    // window and left null.
    if (window == kUserFocusAuto)
        window = FrontWindow();
    if (window && !IsValidWindowPtr(window))
        return errInvalidWindowPtr;
    if (window == s_userFocus)
        return noErr;
    // The old window is told while it still holds the focus, the new one after it has got it.
    // Setting the same window again sends neither event.
    WindowRef old = s_userFocus;
    if (IsValidWindowPtr(old))
        SendWindowEvent(old, kEventWindowFocusRelinquish);
    s_userFocus = window;
    if (window)
        SendWindowEvent(window, kEventWindowFocusAcquired);
    return noErr;
}

WindowRef GetUserFocusWindow()
{
    if (!IsValidWindowPtr(s_userFocus))
        s_userFocus = nullptr;
    return s_userFocus;
}

// A dialog reference is the window pointer under another type, so both conversions are a cast and
// a check.
WindowRef GetDialogWindow(DialogRef dialog)
{
    auto* window = reinterpret_cast<WindowRef>(dialog);
    return IsValidWindowPtr(window) ? window : nullptr;
}

DialogRef GetDialogFromWindow(WindowRef window)
{
    return IsValidWindowPtr(window) ? reinterpret_cast<DialogRef>(window) : nullptr;
}

void DrawControls(WindowRef window)
{
    if (IsValidWindowPtr(window) && window->root)
        Draw1Control(window->root);
}

void UpdateControls(WindowRef window, RgnHandle region)
{
    if (!IsValidWindowPtr(window) || !window->root)
        return;
    // The clip calls act on the current port, so the window's port is set before its clip is read,
    // and the clip is put back before the old port returns.
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(window->port);
    RgnHandle clip = NewRgn();
    GetClip(clip);
    // A valid region narrows the existing clip and cannot widen it; without one the controls are
    // drawn within the clip as it is.
    if (IsValidRgnHandle(region)) {
        RgnHandle limited = NewRgn();
        SectRgn(clip, region, limited);
        SetClip(limited);
        DisposeRgn(limited);
    }
    Draw1Control(window->root);
    SetClip(clip);
    DisposeRgn(clip);
    SetPort(saved);
}

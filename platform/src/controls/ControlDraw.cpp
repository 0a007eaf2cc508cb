// Drawing, visibility, enabled and active state, highlight and geometry.
// A visible control redraws itself at once when its look changes, as the
// dialog expects while it tracks the mouse outside the update cycle.
#include "controls/Control.h"
#include "windows/Window.h"

namespace {

// Makes the window's port current for the scope and puts the old one back.
class WindowPortScope {
public:
    explicit WindowPortScope(WindowRef window)
    {
        GetPort(&m_saved);
        SetPort(GetWindowPort(window));
    }
    ~WindowPortScope() { SetPort(m_saved); }
    // A copy would put the old port back a second time, perhaps after another port had been made
    // current, so the scope can't be copied.
    WindowPortScope(const WindowPortScope&) = delete;
    WindowPortScope& operator=(const WindowPortScope&) = delete;

private:
    GrafPtr m_saved = nullptr;
};

// Sends a control event that carries just the control itself. The handler's result is dropped, and
// if the event can't be made nothing is sent. The handler may destroy the control, so callers
// check it again before using it.
void SendControlEvent(ControlRef control, UInt32 kind)
{
    EventRef event = nullptr;
    if (CreateEvent(nullptr, kEventClassControl, kind, GetCurrentEventTime(), kEventAttributeNone, &event) != noErr)
        return;
    SetEventParameter(event, kEventParamDirectObject, typeControlRef, sizeof(control), &control);
    SendEventToEventTarget(event, control->target);
    ReleaseEvent(event);
}

void Redraw(ControlRef control)
{
    if (IsControlVisible(control))
        Draw1Control(control);
}

// Bounds of parents and children share the window's coordinates, so moving a control means
// shifting its whole subtree by the same amount.
void OffsetTree(ControlRef control, SInt16 dh, SInt16 dv)
{
    OffsetRect(&control->bounds, dh, dv);
    for (ControlRef child : control->children)
        OffsetTree(child, dh, dv);
}

// Erases the old place and draws the new one of a visible control.
template <class Change>
void Reshape(ControlRef control, Change change)
{
    // Visibility is read once, before the change. The erase has to come before change() as well,
    // because EraseControlArea works from the current bounds and would otherwise clear the new
    // place and leave the old image behind.
    const bool shown = IsControlVisible(control);
    if (shown)
        EraseControlArea(control);
    change();
    if (shown)
        Draw1Control(control);
}

}  // namespace

void EraseControlArea(ControlRef control)
{
    if (!IsLiveControl(control) || !IsValidWindowPtr(control->window))
        return;
    WindowPortScope scope(control->window);
    // The port scope restores which port is current but not that port's colours, so the back
    // colour is saved and put back by hand.
    RGBColor back;
    GetBackColor(&back);
    RGBBackColor(&control->window->background);
    EraseRect(&control->bounds);
    RGBBackColor(&back);
    // Erasing also wipes whatever the control shared its area with, so the area is marked for the
    // next update, which repaints it.
    InvalWindowRect(control->window, &control->bounds);
}

// Draws the control first and its children after it, so that they come out on top. The clip is
// back to the caller's before the children are drawn: a child is held to its own bounds and the
// incoming clip, not to its parent's bounds.
void Draw1Control(ControlRef theControl)
{
    if (!IsLiveControl(theControl) || !IsValidWindowPtr(theControl->window) || !IsControlVisible(theControl))
        return;
    WindowPortScope scope(theControl->window);
    RgnHandle saved = NewRgn();
    GetClip(saved);
    RgnHandle clip = NewRgn();
    RectRgn(clip, &theControl->bounds);
    // Intersecting with the saved clip keeps a limit set by the caller in force; the control's
    // bounds can narrow it but not widen it.
    SectRgn(clip, saved, clip);
    SetClip(clip);
    SendControlEvent(theControl, kEventControlDraw);
    SetClip(saved);
    DisposeRgn(clip);
    DisposeRgn(saved);
    // The draw handler may have destroyed the control, and its child list with it.
    if (!IsLiveControl(theControl))
        return;
    // Works on a copy of the list, because a child's draw handler may add or remove siblings.
    // Entries that died meanwhile are skipped.
    for (ControlRef child : std::vector<ControlRef>(theControl->children))
        if (IsLiveControl(child))
            Draw1Control(child);
}

// Compares what is really shown before and after, not just the flag. Under a hidden parent,
// setting a child visible gives false before and false after, so nothing is drawn until the parent
// itself is shown.
OSStatus SetControlVisibility(ControlRef inControl, Boolean inIsVisible, Boolean inDoDraw)
{
    if (!IsLiveControl(inControl))
        return errInvalidControlPtr;
    const bool wasShown = IsControlVisible(inControl);
    inControl->visible = inIsVisible;
    const bool nowShown = IsControlVisible(inControl);
    if (inDoDraw && wasShown && !nowShown)
        EraseControlArea(inControl);
    else if (inDoDraw && !wasShown && nowShown)
        Draw1Control(inControl);
    return noErr;
}

void ShowControl(ControlRef theControl)
{
    SetControlVisibility(theControl, true, true);
}

void HideControl(ControlRef theControl)
{
    SetControlVisibility(theControl, false, true);
}

Boolean IsControlVisible(ControlRef inControl)
{
    if (!IsLiveControl(inControl))
        return false;
    // One hidden ancestor hides the control, whatever its own flag says.
    for (ControlRef c = inControl; c; c = c->parent)
        if (!c->visible)
            return false;
    return true;
}

OSStatus EnableControl(ControlRef inControl)
{
    if (!IsLiveControl(inControl))
        return errInvalidControlPtr;
    if (!inControl->enabled) {
        inControl->enabled = true;
        // The redraw goes down the tree, which matters because IsControlEnabled looks at
        // ancestors: children that draw themselves dimmed change their look along with this
        // control.
        Redraw(inControl);
    }
    return noErr;
}

OSStatus DisableControl(ControlRef inControl)
{
    if (!IsLiveControl(inControl))
        return errInvalidControlPtr;
    if (inControl->enabled) {
        inControl->enabled = false;
        Redraw(inControl);
    }
    return noErr;
}

Boolean IsControlEnabled(ControlRef inControl)
{
    if (!IsLiveControl(inControl))
        return false;
    for (ControlRef c = inControl; c; c = c->parent)
        if (!c->enabled)
            return false;
    return true;
}

OSStatus ActivateControl(ControlRef inControl)
{
    if (!IsLiveControl(inControl))
        return errInvalidControlPtr;
    if (!inControl->active) {
        // The flag changes before the event is sent, so a handler that asks sees the new state.
        // The event goes to this control alone, while the redraw covers its children too. If the
        // handler destroys the control, Redraw finds it invisible and does nothing.
        inControl->active = true;
        SendControlEvent(inControl, kEventControlActivate);
        Redraw(inControl);
    }
    return noErr;
}

OSStatus DeactivateControl(ControlRef inControl)
{
    if (!IsLiveControl(inControl))
        return errInvalidControlPtr;
    if (inControl->active) {
        inControl->active = false;
        SendControlEvent(inControl, kEventControlDeactivate);
        Redraw(inControl);
    }
    return noErr;
}

Boolean IsControlActive(ControlRef inControl)
{
    if (!IsLiveControl(inControl))
        return false;
    for (ControlRef c = inControl; c; c = c->parent)
        if (!c->active)
            return false;
    return true;
}

void HiliteControl(ControlRef theControl, ControlPartCode hiliteState)
{
    // Mouse tracking sets the highlight again for each mouse event; leaving early when it hasn't
    // changed avoids a redraw each time.
    if (!IsLiveControl(theControl) || theControl->hilite == hiliteState)
        return;
    theControl->hilite = hiliteState;
    Redraw(theControl);
}

ControlPartCode GetControlHilite(ControlRef theControl)
{
    return IsLiveControl(theControl) ? theControl->hilite : kControlNoPart;
}

Rect* GetControlBounds(ControlRef control, Rect* bounds)
{
    if (bounds)
        *bounds = IsLiveControl(control) ? control->bounds : Rect{0, 0, 0, 0};
    return bounds;
}

void SetControlBounds(ControlRef control, const Rect* bounds)
{
    if (!IsLiveControl(control) || !bounds)
        return;
    Reshape(control, [&] {
        // The offset has to be taken before the bounds are overwritten. Moving the left edge from
        // 10 to 30 gives dh = 20, so a child at 35 goes to 55. Children follow the top left corner
        // and keep their size.
        const SInt16 dh = SInt16(bounds->left - control->bounds.left);
        const SInt16 dv = SInt16(bounds->top - control->bounds.top);
        for (ControlRef child : control->children)
            OffsetTree(child, dh, dv);
        control->bounds = *bounds;
    });
}

void MoveControl(ControlRef theControl, SInt16 h, SInt16 v)
{
    if (!IsLiveControl(theControl))
        return;
    Reshape(theControl, [&] {
        OffsetTree(theControl, SInt16(h - theControl->bounds.left), SInt16(v - theControl->bounds.top));
    });
}

void SizeControl(ControlRef theControl, SInt16 w, SInt16 h)
{
    if (!IsLiveControl(theControl))
        return;
    Reshape(theControl, [&] {
        // Just the right and bottom edges move, so children stay where they are.
        theControl->bounds.right = SInt16(theControl->bounds.left + w);
        theControl->bounds.bottom = SInt16(theControl->bounds.top + h);
    });
}

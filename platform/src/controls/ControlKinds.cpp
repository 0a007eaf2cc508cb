// The kinds of this file: root, push button, check box and user pane.
// Titles are drawn in the theme's text colours.
#include <algorithm>

#include "controls/Control.h"
#include "controls/ControlText.h"
#include "windows/Window.h"

namespace {

// Colours and pen of the current port, restored when the drawing is done.
class DrawingState {
public:
    // Has to be made while the target port is current, since it saves from and restores to that
    // port. The pen is reset so that drawing doesn't depend on what the last caller left.
    DrawingState()
    {
        GetForeColor(&m_fore);
        GetBackColor(&m_back);
        GetPenState(&m_pen);
        PenNormal();
    }
    ~DrawingState()
    {
        RGBForeColor(&m_fore);
        RGBBackColor(&m_back);
        SetPenState(&m_pen);
    }
    DrawingState(const DrawingState&) = delete;
    DrawingState& operator=(const DrawingState&) = delete;

private:
    RGBColor m_fore, m_back;
    PenState m_pen;
};

// The level goes into each of the three 16-bit channels: 0x0000 is black, 0x8080 a middle grey and
// 0xFFFF white.
RGBColor Grey(UInt16 level)
{
    return RGBColor{level, level, level};
}

// Both tests walk up the parents, so a control in a disabled or inactive pane is drawn dimmed too.
bool Live(ControlRef c)
{
    return IsControlEnabled(c) && IsControlActive(c);
}

void Fill(const Rect& r, RGBColor color)
{
    RGBForeColor(&color);
    PaintRect(&r);
}

void Frame(const Rect& r, RGBColor color)
{
    RGBForeColor(&color);
    FrameRect(&r);
}

RGBColor Ink(ControlRef c)
{
    return Live(c) ? Grey(0x0000) : Grey(0x8080);
}

// The whole of the bounds counts as one part; outside them there is none.
ControlPartCode HitWhole(ControlRef c, ControlPartCode part, Point where)
{
    return PtInRect(where, &c->bounds) ? part : kControlNoPart;
}

// ---------------------------------------------------------------- root
const ControlDef kRootDef = {kControlKindRoot, nullptr, nullptr, nullptr, nullptr, nullptr, true};

// ---------------------------------------------------------------- push button
ControlPartCode PushHitTest(ControlRef c, Point where)
{
    return HitWhole(c, kControlButtonPart, where);
}

void PushDraw(ControlRef c)
{
    DrawingState state;
    const bool pressed = c->hilite == kControlButtonPart;
    Fill(c->bounds, pressed ? Grey(0x4040) : Grey(0xFFFF));
    Frame(c->bounds, Ink(c));
    Rect inside = c->bounds;
    // Keeps the title off the frame: a button 80 wide and 20 high leaves 76 by 18 for it.
    InsetRect(&inside, 2, 1);
    DrawControlTitle(c, inside,
                     ControlTextLookOf(c, pressed ? kThemeTextColorPushButtonPressed : kThemeTextColorPushButtonActive,
                                       kThemeTextColorPushButtonInactive, teCenter));
}

// There is no hit function because a push button has no value to change. Its click takes effect
// through the hit event's handlers and the command.
const ControlDef kPushDef = {kControlKindPushButton, PushHitTest, PushDraw, nullptr, nullptr, nullptr, false};

// ---------------------------------------------------------------- check box
ControlPartCode CheckHitTest(ControlRef c, Point where)
{
    return HitWhole(c, kControlCheckBoxPart, where);
}

Rect CheckBox(ControlRef c)
{
    const SInt16 size = 12;
    // Centres the box in the height of the control. With top 10 and bottom 30, (20 - 12) / 2 = 4,
    // so the box runs from 14 to 26. In a control lower than 12 the box sticks out, and
    // Draw1Control's clip cuts it off.
    const SInt16 top = SInt16(c->bounds.top + (c->bounds.bottom - c->bounds.top - size) / 2);
    return Rect{top, c->bounds.left, SInt16(top + size), SInt16(c->bounds.left + size)};
}

void CheckDraw(ControlRef c)
{
    DrawingState state;
    const Rect box = CheckBox(c);
    Fill(box, c->hilite == kControlCheckBoxPart ? Grey(0xC0C0) : Grey(0xFFFF));
    Frame(box, Ink(c));
    RGBColor ink = Ink(c);
    RGBForeColor(&ink);
    // A check mark, or a dash for the mixed state, two pixels thick.
    PenSize(2, 2);
    if (c->value == 1) {
        // For a box with its left at 10 and top at 14, the strokes run from (12, 19) down to (14,
        // 21) and up to (18, 16). A value of 0 matches neither case and leaves the box empty.
        MoveTo(SInt16(box.left + 2), SInt16(box.top + 5));
        LineTo(SInt16(box.left + 4), SInt16(box.top + 7));
        LineTo(SInt16(box.right - 4), SInt16(box.top + 2));
    } else if (c->value == 2) {
        // The pen hangs below its position, so starting one row above the middle centres the dash:
        // with the box from 14 to 26 it covers rows 19 and 20.
        MoveTo(SInt16(box.left + 3), SInt16((box.top + box.bottom) / 2 - 1));
        LineTo(SInt16(box.right - 5), SInt16((box.top + box.bottom) / 2 - 1));
    }
    PenNormal();
    // The title to the right of the box, on the window's background.
    const Rect label = {c->bounds.top, SInt16(box.right + 5), c->bounds.bottom, c->bounds.right};
    // Clears from the box's edge, not from the label's, so the gap of 5 pixels is cleaned too.
    // Without this a new title would be drawn over the old one.
    PaintWindowBackground(c, Rect{c->bounds.top, box.right, c->bounds.bottom, c->bounds.right});
    DrawControlTitle(c, label,
                     ControlTextLookOf(c, kThemeTextColorDialogActive, kThemeTextColorDialogInactive, teFlushLeft));
}

void ToggleHit(ControlRef c, ControlPartCode)
{
    // Both 1 and the mixed state 2 go to 0, so clicking never brings back the mixed state. Without
    // autoToggle the value is left for the client to change.
    if (c->autoToggle)
        SetControl32BitValue(c, c->value == 0 ? 1 : 0);
}

const ControlDef kCheckDef = {kControlKindCheckBox, CheckHitTest, CheckDraw, ToggleHit, nullptr, nullptr, false};

// ---------------------------------------------------------------- user pane
// A user pane draws and hit-tests nothing of its own: its handlers do.
ControlPartCode PaneFocus(ControlRef c, ControlFocusPart part)
{
    // A pane takes the focus only if it was created with the feature for it. Next and previous
    // both land on part 1, as a pane has no order of parts of its own; another part asked for is
    // granted as it stands.
    if (!(c->features & kControlSupportsFocus))
        return kControlFocusNoPart;
    return part == kControlFocusNextPart || part == kControlFocusPrevPart ? ControlPartCode(1) : part;
}

// The two pane kinds differ just in whether they embed. Both take focus through PaneFocus.
const ControlDef kPaneDef = {kControlKindUserPane, nullptr, nullptr, nullptr, PaneFocus, nullptr, false};
const ControlDef kEmbeddingPaneDef = {kControlKindUserPane, nullptr, nullptr, nullptr, PaneFocus, nullptr, true};

OSStatus Make(WindowRef window, const Rect* bounds, const ControlDef* def, CFStringRef title, SInt32 value,
              SInt32 maximum, ControlRef* outControl)
{
    OSStatus status = NewControl(window, bounds, def, outControl);
    if (status != noErr)
        return status;
    ControlRef c = *outControl;
    // The maximum has to be set before the clamp. The minimum is still 0 from the record, so a
    // check box made with 5 starts at 2 and one made with -1 starts at 0.
    c->maximum = maximum;
    c->value = value;
    c->value = std::clamp(c->value, c->minimum, c->maximum);
    // The control holds its own reference to the title, so the caller may release theirs
    // afterwards.
    if (title)
        c->title = static_cast<CFStringRef>(CFRetain(title));
    // Marks the area for the next update instead of drawing now, which leaves the callers time to
    // set autoToggle or features first.
    if (IsWindowVisible(window))
        InvalWindowRect(window, &c->bounds);
    return noErr;
}

}  // namespace

OSStatus CreateRootControl(WindowRef inWindow, ControlRef* outControl)
{
    // Cleared first, so a caller who ignores the status doesn't read a stale reference.
    if (outControl)
        *outControl = nullptr;
    if (!IsValidWindowPtr(inWindow) || !outControl)
        return paramErr;
    // A window has one root. A second request fails but still hands out the existing root.
    if (inWindow->root) {
        *outControl = inWindow->root;
        return paramErr;
    }
    Rect all;
    // The root takes the size the port has at this moment.
    GetPortBounds(inWindow->port, &all);
    return NewControl(inWindow, &all, &kRootDef, outControl);
}

OSStatus GetRootControl(WindowRef inWindow, ControlRef* outControl)
{
    if (!IsValidWindowPtr(inWindow) || !outControl)
        return errInvalidWindowPtr;
    *outControl = inWindow->root;
    // A window without a root gives null together with errNoRootControl.
    return inWindow->root ? noErr : errNoRootControl;
}

OSStatus CreatePushButtonControl(WindowRef window, const Rect* boundsRect, CFStringRef title, ControlRef* outControl)
{
    return Make(window, boundsRect, &kPushDef, title, 0, 1, outControl);
}

OSStatus CreateCheckBoxControl(WindowRef window, const Rect* boundsRect, CFStringRef title, SInt32 initialValue,
                               Boolean autoToggle, ControlRef* outControl)
{
    // The maximum of 2 admits the mixed state as an initial value.
    OSStatus status = Make(window, boundsRect, &kCheckDef, title, initialValue, 2, outControl);
    if (status == noErr)
        (*outControl)->autoToggle = autoToggle;
    return status;
}

OSStatus CreateUserPaneControl(WindowRef window, const Rect* boundsRect, ControlFeatures features,
                               ControlRef* outControl)
{
    // Embedding is a property of the shared kind record, so it is settled here at creation;
    // changing the control's features field later doesn't alter it.
    const ControlDef* def = (features & kControlSupportsEmbedding) ? &kEmbeddingPaneDef : &kPaneDef;
    OSStatus status = Make(window, boundsRect, def, nullptr, 0, 0, outControl);
    if (status == noErr)
        (*outControl)->features = features;
    return status;
}

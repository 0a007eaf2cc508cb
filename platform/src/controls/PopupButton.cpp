// The popup button kind: a box showing the chosen item's text with a double
// arrow, an optional title on its left, and a menu it owns. Its own tracking
// replaces the default one: the menu opens below the box and the item the
// button is released on becomes the value before hit and command follow.
#include <algorithm>

#include "controls/Control.h"
#include "controls/ControlText.h"
#include "controls/DrawingState.h"
#include "events/EventTarget.h"
#include "menus/Menu.h"
#include "menus/MenuTracking.h"
#include "text/TextRaster.h"
#include "platform/Appearance.h"
#include "platform/Buttons.h"
#include "windows/Window.h"

namespace {

struct PopupState : ControlKindState {
    // Gives up the state's own reference to the menu, taken at creation or in
    // SetControlPopupMenuHandle.
    ~PopupState() override
    {
        if (menu)
            ReleaseMenu(menu);
    }
    MenuRef menu = nullptr;
    // Pixels kept free for the title at the left of the bounds; 0 lets the box fill them all.
    SInt16 titleWidth = 0;
};

constexpr SInt16 kArrowWidth = 18;

const RGBColor kBoxFill = {0xFDFD, 0xFDFD, 0xFDFD};
const RGBColor kBoxPressed = {0xD6D6, 0xD6D6, 0xD6D6};
const RGBColor kFrame = {0x8C8C, 0x8C8C, 0x8C8C};
const RGBColor kDisabledFrame = {0xB8B8, 0xB8B8, 0xB8B8};
const RGBColor kText = {0x1A1A, 0x1A1A, 0x1A1A};
const RGBColor kDisabledText = {0x9999, 0x9999, 0x9999};

// The state, or null for a dead control, another kind of control or a popup whose state is not
// attached yet. The kind check is what makes the cast valid, so other code here should reach the
// state through this function.
PopupState* StateOf(ControlRef c)
{
    return IsLiveControl(c) && c->def && c->def->kind == kControlKindPopupButton
               ? static_cast<PopupState*>(c->kindState.get())
               : nullptr;
}

Rect BoxOf(ControlRef c)
{
    Rect box = c->bounds;
    // With bounds from 100 to 300 and a title width of 60 the box starts at 160. A title width
    // beyond the control leaves an empty box at the right edge instead of an inverted one.
    if (PopupState* state = StateOf(c))
        box.left = SInt16(std::min<int>(box.right, box.left + state->titleWidth));
    return box;
}

ControlPartCode PopupHitTest(ControlRef c, Point where)
{
    const Rect box = BoxOf(c);
    return PtInRect(where, &box) ? kControlMenuPart : kControlNoPart;
}


void DrawArrows(const Rect& box)
{
    // Two small triangles, one pointing up above one pointing down.
    const SInt16 center = SInt16(box.right - kArrowWidth / 2 - 1);
    const SInt16 middle = SInt16((box.top + box.bottom) / 2);
    // Row i is 2i + 1 pixels wide, so each triangle goes 1, 3, 5, 7 from its tip. The upper one
    // covers middle - 5 to middle - 2, the lower one middle + 1 to middle + 4, with two free rows
    // between them. The colour is whatever the caller has set.
    for (SInt16 i = 0; i < 4; ++i) {
        MoveTo(SInt16(center - i), SInt16(middle - 5 + i));
        LineTo(SInt16(center + i), SInt16(middle - 5 + i));
        MoveTo(SInt16(center - i), SInt16(middle + 4 - i));
        LineTo(SInt16(center + i), SInt16(middle + 4 - i));
    }
}

void PopupDraw(ControlRef c)
{
    PopupState* state = StateOf(c);
    SavedDrawingState saved;

    const bool live = IsControlLive(c);
    if (state && state->titleWidth > 0) {
        Rect titleBox = c->bounds;
        // Keeps 6 pixels between the flush-right title and the box.
        titleBox.right = SInt16(BoxOf(c).left - 6);
        DrawControlTitle(c, titleBox,
                         ControlTextLookOf(c, kThemeTextColorDialogActive, kThemeTextColorDialogInactive, teFlushRight));
    }
    const Rect box = BoxOf(c);
    RGBForeColor(c->hilite == kControlMenuPart ? &kBoxPressed : &kBoxFill);
    PaintRect(&box);
    RGBForeColor(live ? &kFrame : &kDisabledFrame);
    FrameRect(&box);
    MoveTo(SInt16(box.right - kArrowWidth - 1), SInt16(box.top + 3));
    LineTo(SInt16(box.right - kArrowWidth - 1), SInt16(box.bottom - 4));
    RGBForeColor(live ? &kText : &kDisabledText);
    DrawArrows(box);

    CFStringRef text = nullptr;
    // The control's value is the number of the chosen item. If no text can be had for it, the box
    // and arrows are still drawn, only without a label.
    if (state && CopyMenuItemTextAsCFString(state->menu, MenuItemIndex(c->value), &text) == noErr && text) {
        const Rect textBox = {box.top, SInt16(box.left + 8), box.bottom, SInt16(box.right - kArrowWidth - 4)};
        ControlTextLook look = ControlTextLookOf(c, kThemeTextColorPopupButtonActive,
                                                 kThemeTextColorPopupButtonInactive, teFlushLeft);
        // The justification is the title's; the chosen item always starts at
        // the left of the box.
        look.just = teFlushLeft;
        DrawControlTextLine(c, text::UnitsOf(text), textBox, look);
        // The text was copied for this draw and has to be released here.
        CFRelease(text);
    }
}

// Field by field, so the def stays right as the table of kind behaviour grows.
const ControlDef kPopupDef = [] {
    ControlDef def{};
    def.kind = kControlKindPopupButton;
    def.hitTest = PopupHitTest;
    def.draw = PopupDraw;
    return def;
}();

// Leaves the result of the tracking in the event; kControlNoPart says that nothing was chosen.
void SetPart(EventRef event, ControlPartCode part)
{
    SetEventParameter(event, kEventParamControlPart, typeControlPartCode, sizeof(part), &part);
}

void TrackPopup(ControlRef c, EventRef event)
{
    PopupState* state = StateOf(c);
    if (!state || !IsLiveMenu(state->menu)) {
        SetPart(event, kControlNoPart);
        return;
    }
    MenuRef menu = state->menu;
    // Handlers that run while the menu is open may dispose of the control or give it another menu,
    // either of which drops the state's reference. This one keeps the menu alive until tracking
    // returns.
    RetainMenu(menu);
    HiliteControl(c, kControlMenuPart);
    Rect box = BoxOf(c);
    // The menu is placed on the screen, while the box is in the window's own coordinates.
    QDLocalToGlobalRect(GetWindowPort(c->window), &box);
    MenuRef chosenIn = nullptr;
    const SInt32 choice = TrackPopUpMenu(menu, SInt16(box.bottom + 1), box.left, 0, SInt16(box.right - box.left),
                                         &box, &chosenIn);
    // The low 16 bits hold the item and the high ones the menu ID: 0x00800003 is item 3 of menu
    // 128.
    const MenuItemIndex item = MenuItemIndex(choice & 0xFFFF);
    ReleaseMenu(menu);
    // The control may have gone while the menu was open, so nothing of it may be touched before
    // this test.
    if (!IsLiveControl(c))
        return;
    HiliteControl(c, kControlNoPart);
    // Only the popup's own items are values; a choice in a submenu is not.
    if (choice == 0 || chosenIn != menu || StateOf(c)->menu != menu) {
        SetPart(event, kControlNoPart);
        return;
    }
    // The value is set before the part is reported, so whoever acts on the part already reads the
    // new value. Choosing the current item again is reported too.
    SetControl32BitValue(c, item);
    SetPart(event, kControlMenuPart);
}

OSStatus PopupStandardHandler(EventHandlerCallRef call, EventRef event, void* owner)
{
    auto* c = static_cast<ControlRef>(owner);
    // Tracking counts as handled even when nothing was chosen, so the standard tracking never runs
    // for a live popup. Other events go on to the standard handler.
    if (IsLiveControl(c) && GetEventClass(event) == kEventClassControl && GetEventKind(event) == kEventControlTrack) {
        TrackPopup(c, event);
        return noErr;
    }
    return ControlStandardHandler(call, event, owner);
}

}  // namespace

OSStatus CreatePopupButtonControl(WindowRef window, const Rect* boundsRect, CFStringRef title, SInt16 menuID,
                                  Boolean, SInt16 titleWidth, SInt16, UInt8, ControlRef* outControl)
{
    OSStatus status = NewControl(window, boundsRect, &kPopupDef, outControl);
    if (status != noErr)
        return status;
    ControlRef c = *outControl;
    auto state = std::make_unique<PopupState>();
    state->titleWidth = std::max<SInt16>(titleWidth, 0);
    // Without a menu ID the popup starts with no menu, and tracking it gives no part until
    // SetControlPopupMenuHandle supplies one.
    if (menuID != kControlPopupButtonNoMenuID)
        CreateNewMenu(menuID, 0, &state->menu);
    c->kindState = std::move(state);
    c->target->standard = PopupStandardHandler;
    if (title)
        c->title = static_cast<CFStringRef>(CFRetain(title));
    // The place of the box and the title depend on what was attached after NewControl, so the
    // whole control has to be drawn again.
    if (IsWindowVisible(window))
        InvalWindowRect(window, &c->bounds);
    return noErr;
}

MenuRef GetControlPopupMenuHandle(ControlRef control)
{
    PopupState* state = StateOf(control);
    // The reference stays with the control; a caller that wants to keep the menu must retain it.
    return state && IsLiveMenu(state->menu) ? state->menu : nullptr;
}

void SetControlPopupMenuHandle(ControlRef control, MenuRef popupMenu)
{
    PopupState* state = StateOf(control);
    // A menu that is no longer live is refused and the present one stays, whereas null takes the
    // menu away.
    if (!state || (popupMenu && !IsLiveMenu(popupMenu)))
        return;
    // Retained before the old menu is released: setting the same menu again could otherwise free
    // it in between.
    if (popupMenu)
        RetainMenu(popupMenu);
    MenuRef old = state->menu;
    state->menu = popupMenu;
    if (old)
        ReleaseMenu(old);
    // Item numbers serve as values, so a menu of 5 items needs a maximum of 5.
    SetControl32BitMaximum(control, CountMenuItems(popupMenu));
}

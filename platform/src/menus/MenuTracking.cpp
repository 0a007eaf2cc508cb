// Pop-up menus: each open menu is a plain window of its own laid over the
// others, its items drawn into the window's port. PopUpMenuSelect follows the
// pointer through the open menus while the button is held; a submenu opens
// beside the item that holds it and closes when the pointer moves to another
// item of its parent.
#include <algorithm>
#include <vector>

#include "controls/DrawingState.h"
#include "menus/Menu.h"
#include "menus/MenuTracking.h"
#include "events/EventLoop.h"
#include "platform/TextControls.h"
#include "windows/Window.h"
#include "platform/Appearance.h"
#include "platform/Headless.h"
#include "platform/Windows.h"

namespace {

constexpr SInt16 kItemHeight = 20;
constexpr SInt16 kSeparatorHeight = 9;
constexpr SInt16 kPadding = 4;       // above the first and below the last item
constexpr SInt16 kTextLeft = 22;     // the mark column lies before it
constexpr SInt16 kTextRight = 24;    // room for the submenu arrow
constexpr SInt16 kMinimumWidth = 60;

const RGBColor kMenuBack = {0xFAFA, 0xFAFA, 0xFAFA};
const RGBColor kMenuFrame = {0x8C8C, 0x8C8C, 0x8C8C};
const RGBColor kSelectionBack = {0x2F2F, 0x6B6B, 0xD0D0};
const RGBColor kSelectedText = {0xFFFF, 0xFFFF, 0xFFFF};
const RGBColor kText = {0x1A1A, 0x1A1A, 0x1A1A};
const RGBColor kDisabledText = {0x9999, 0x9999, 0x9999};
const RGBColor kSeparator = {0xD0D0, 0xD0D0, 0xD0D0};

struct OpenMenu {
    MenuRef menu = nullptr;
    WindowRef window = nullptr;
    std::vector<Rect> items;  // local; empty for hidden items
    MenuItemIndex hilite = 0;
};

std::vector<OpenMenu>& OpenMenus()
{
    static auto* open = new std::vector<OpenMenu>;
    return *open;
}

SInt16 TextWidthOf(CFStringRef text)
{
    Point size = {0, 0};
    if (GetThemeTextDimensions(text, kThemeSystemFont, kThemeStateActive, false, &size, nullptr) != noErr)
        return 0;
    return size.h;
}

bool IsSeparator(const MenuItem& item)
{
    return item.attributes & kMenuItemAttrSeparator;
}

void Layout(MenuRef menu, SInt16 minimumWidth, std::vector<Rect>* items, SInt16* width, SInt16* height)
{
    SInt16 textWidth = 0;
    for (const MenuItem& item : menu->items)
        if (!(item.attributes & kMenuItemAttrHidden) && !IsSeparator(item))
            textWidth = std::max(textWidth, TextWidthOf(item.text));
    *width = std::max<SInt16>({minimumWidth, kMinimumWidth, SInt16(kTextLeft + textWidth + kTextRight)});
    SInt16 y = kPadding;
    items->clear();
    for (const MenuItem& item : menu->items) {
        if (item.attributes & kMenuItemAttrHidden) {
            items->push_back(Rect{0, 0, 0, 0});
            continue;
        }
        const SInt16 h = IsSeparator(item) ? kSeparatorHeight : kItemHeight;
        items->push_back(Rect{y, 1, SInt16(y + h), SInt16(*width - 1)});
        y = SInt16(y + h);
    }
    *height = SInt16(y + kPadding);
}

void DrawMark(const Rect& r, CharParameter mark)
{
    if (mark == noMark)
        return;
    // The check mark is the only mark with a glyph of its own; any other
    // mark is shown as its character.
    UniChar glyph = mark == checkMark ? UniChar(0x2713) : UniChar(UInt8(mark));
    CFStringRef text = CFStringCreateWithCharacters(nullptr, &glyph, 1);
    Rect box = {SInt16(r.top + 3), SInt16(r.left + 5), r.bottom, SInt16(r.left + kTextLeft)};
    DrawThemeTextBox(text, kThemeSystemFont, kThemeStateActive, false, &box, teFlushLeft, nullptr);
    CFRelease(text);
}

void DrawSubmenuArrow(const Rect& r)
{
    // A right-pointing triangle, 4 wide and 8 high, drawn as lines that
    // shorten towards the tip.
    const SInt16 left = SInt16(r.right - 14);
    const SInt16 middle = SInt16((r.top + r.bottom) / 2);
    for (SInt16 i = 0; i < 4; ++i) {
        MoveTo(SInt16(left + i), SInt16(middle - 4 + i));
        LineTo(SInt16(left + i), SInt16(middle + 3 - i));
    }
}

void DrawItem(const OpenMenu& open, MenuItemIndex index)
{
    const MenuItem& item = open.menu->items[index - 1];
    const Rect& r = open.items[index - 1];
    if (EmptyRect(&r))
        return;
    const bool selected = open.hilite == index;
    RGBForeColor(selected ? &kSelectionBack : &kMenuBack);
    PaintRect(&r);
    if (IsSeparator(item)) {
        RGBForeColor(&kSeparator);
        const SInt16 middle = SInt16((r.top + r.bottom) / 2);
        MoveTo(SInt16(r.left + 6), middle);
        LineTo(SInt16(r.right - 7), middle);
        return;
    }
    const bool enabled = IsItemChoosable(open.menu, index) || (item.attributes & kMenuItemAttrSectionHeader);
    RGBForeColor(selected ? &kSelectedText : enabled ? &kText : &kDisabledText);
    DrawMark(r, item.mark);
    Point size = {0, 0};
    GetThemeTextDimensions(item.text, kThemeSystemFont, kThemeStateActive, false, &size, nullptr);
    const SInt16 top = SInt16(r.top + (kItemHeight - size.v) / 2);
    Rect box = {top, SInt16(r.left + kTextLeft - 1), r.bottom, SInt16(r.right - kTextRight + 8)};
    DrawThemeTextBox(item.text, kThemeSystemFont, kThemeStateActive, false, &box, teFlushLeft, nullptr);
    if (IsLiveMenu(item.submenu))
        DrawSubmenuArrow(r);
}

void PaintMenu(const OpenMenu& open, const Rect& all)
{
    SavedDrawingState saved;
    RGBForeColor(&kMenuBack);
    PaintRect(&all);
    for (MenuItemIndex i = 1; i <= open.menu->items.size(); ++i)
        DrawItem(open, i);
    RGBForeColor(&kMenuFrame);
    FrameRect(&all);
}

void DrawOpenMenu(const OpenMenu& open)
{
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetWindowPort(open.window));
    Rect all;
    GetPortBounds(GetWindowPort(open.window), &all);
    PaintMenu(open, all);
    SetPort(saved);
    ValidWindowRect(open.window, &all);
}

void SendMenuEvent(MenuRef menu, UInt32 kind)
{
    EventRef event = nullptr;
    if (CreateEvent(nullptr, kEventClassMenu, kind, GetCurrentEventTime(), kEventAttributeNone, &event) != noErr)
        return;
    SetEventParameter(event, kEventParamDirectObject, typeMenuRef, sizeof(menu), &menu);
    SendEventToEventTarget(event, GetMenuEventTarget(menu));
    ReleaseEvent(event);
}

bool OpenAt(MenuRef menu, SInt16 top, SInt16 left, MenuItemIndex popUpItem, SInt16 minimumWidth)
{
    SendMenuEvent(menu, kEventMenuOpening);
    if (!IsLiveMenu(menu))
        return false;
    OpenMenu open;
    open.menu = menu;
    SInt16 width = 0, height = 0;
    Layout(menu, minimumWidth, &open.items, &width, &height);
    // The item asked for lies at the point given.
    if (popUpItem >= 1 && popUpItem <= open.items.size() && !EmptyRect(&open.items[popUpItem - 1]))
        top = SInt16(top - open.items[popUpItem - 1].top);
    Rect bounds = {top, left, SInt16(top + height), SInt16(left + width)};
    if (CreateNewWindow(kPlainWindowClass, kWindowNoAttributes, &bounds, &open.window) != noErr)
        return false;
    RetainMenu(menu);
    ShowWindow(open.window);
    OpenMenus().push_back(open);
    DrawOpenMenu(OpenMenus().back());
    return true;
}

void CloseDownTo(size_t depth)
{
    auto& open = OpenMenus();
    while (open.size() > depth) {
        OpenMenu last = open.back();
        open.pop_back();
        DisposeWindow(last.window);
        SendMenuEvent(last.menu, kEventMenuClosed);
        ReleaseMenu(last.menu);
    }
}

// The open menu and item under a screen point, deepest menu first.
bool ItemAt(Point global, size_t* depth, MenuItemIndex* item)
{
    auto& open = OpenMenus();
    for (size_t d = open.size(); d-- > 0;) {
        Rect bounds;
        if (GetWindowBounds(open[d].window, kWindowContentRgn, &bounds) != noErr || !PtInRect(global, &bounds))
            continue;
        *depth = d;
        *item = 0;
        Point local = {SInt16(global.v - bounds.top), SInt16(global.h - bounds.left)};
        for (size_t i = 0; i < open[d].items.size(); ++i)
            if (PtInRect(local, &open[d].items[i]))
                *item = MenuItemIndex(i + 1);
        return true;
    }
    return false;
}

void SetHilite(size_t depth, MenuItemIndex item)
{
    OpenMenu& open = OpenMenus()[depth];
    if (open.hilite == item)
        return;
    open.hilite = item;
    DrawOpenMenu(open);
}

// Pointer over `item` of the menu at `depth`: highlight it, and open or close
// submenus to match.
void Follow(size_t depth, MenuItemIndex item)
{
    const bool choosable = IsItemChoosable(OpenMenus()[depth].menu, item);
    SetHilite(depth, choosable ? item : 0);
    const MenuItem* it = choosable ? ItemOf(OpenMenus()[depth].menu, item) : nullptr;
    MenuRef sub = it && IsLiveMenu(it->submenu) ? it->submenu : nullptr;
    if (OpenMenus().size() > depth + 1 && OpenMenus()[depth + 1].menu == sub)
        return;
    CloseDownTo(depth + 1);
    if (!sub)
        return;
    Rect bounds;
    GetWindowBounds(OpenMenus()[depth].window, kWindowContentRgn, &bounds);
    const Rect& r = OpenMenus()[depth].items[item - 1];
    OpenAt(sub, SInt16(bounds.top + r.top - kPadding), SInt16(bounds.right - 2), 0, 0);
}

// The result of letting go over `item` of the menu at `depth`.
SInt32 ChoiceAt(bool over, size_t depth, MenuItemIndex item, MenuRef* outMenu)
{
    if (!over || !IsItemChoosable(OpenMenus()[depth].menu, item))
        return 0;
    MenuRef menu = OpenMenus()[depth].menu;
    if (IsLiveMenu(ItemOf(menu, item)->submenu))
        return 0;
    if (outMenu)
        *outMenu = menu;
    return (SInt32(GetMenuID(menu)) << 16) | item;
}

// The menu the keyboard works in: the deepest one with an item highlighted,
// the first when none has.
size_t KeyDepth()
{
    const auto& open = OpenMenus();
    for (size_t d = open.size(); d-- > 0;)
        if (open[d].hilite)
            return d;
    return 0;
}

// Up and Down move to the previous or next item that can be chosen; Right
// goes into the highlighted item's submenu, Left back out of it.
void MoveByKey(SInt16 charCode)
{
    const size_t depth = KeyDepth();
    if (charCode == kLeftArrowCharCode) {
        if (depth > 0)
            CloseDownTo(depth);
        return;
    }
    if (charCode == kRightArrowCharCode) {
        if (OpenMenus().size() > depth + 1)
            for (MenuItemIndex i = 1; i <= OpenMenus()[depth + 1].menu->items.size(); ++i)
                if (IsItemChoosable(OpenMenus()[depth + 1].menu, i)) {
                    Follow(depth + 1, i);
                    return;
                }
        return;
    }
    const int step = charCode == kUpArrowCharCode ? -1 : 1;
    const OpenMenu& open = OpenMenus()[depth];
    const int count = int(open.menu->items.size());
    for (int i = open.hilite ? open.hilite + step : (step > 0 ? 1 : count); i >= 1 && i <= count; i += step)
        if (IsItemChoosable(open.menu, MenuItemIndex(i))) {
            Follow(depth, MenuItemIndex(i));
            return;
        }
}

enum class WhileUp { Pointer, Closed, ChosenByKey };

// With the button up and the menu left open: the next move or press (in
// screen coordinates), or the keys: arrows move the highlight, Return and
// Enter choose the highlighted item, Escape closes the menu. Ends with
// Closed when the input has run out.
WhileUp NextWhileUp(Point* where, MouseTrackingResult* result)
{
    for (;;) {
        FireDueTimers();
        if (RawInputExhausted())
            return WhileUp::Closed;
        FlushDirtyWindows();
        RawInput in;
        if (!TakeRawInput(NextTimerFireTime(), &in))
            continue;
        if (in.kind == RawInput::Kind::KeyDown) {
            const SInt16 key = in.charCode;
            if (key == kEscapeCharCode)
                return WhileUp::Closed;
            if (key == kReturnCharCode || key == kEnterCharCode)
                return WhileUp::ChosenByKey;
            if (key >= kLeftArrowCharCode && key <= kDownArrowCharCode)
                MoveByKey(key);
            continue;
        }
        if (in.kind == RawInput::Kind::KeyUp || !IsValidWindowPtr(in.window))
            continue;
        NoteRawInput(in);
        *where = in.where;
        QDLocalToGlobalPoint(GetWindowPort(in.window), where);
        *result = in.kind == RawInput::Kind::MouseDown ? kMouseTrackingMouseDown
                  : in.kind == RawInput::Kind::MouseUp ? kMouseTrackingMouseUp
                                                       : kMouseTrackingMouseMoved;
        return WhileUp::Pointer;
    }
}

// While the button is held: the next move or the release, in screen
// coordinates.
bool NextWhileDown(Point* where, MouseTrackingResult* result)
{
    CGrafPtr port = GetWindowPort(OpenMenus().front().window);
    if (TrackMouseLocationWithOptions(port, 0, kEventDurationForever, where, nullptr, result) != noErr)
        return false;
    QDLocalToGlobalPoint(port, where);
    return true;
}

}  // namespace

SInt32 TrackPopUpMenu(MenuRef menu, SInt16 top, SInt16 left, SInt16 popUpItem, SInt16 minimumWidth,
                      const Rect* stayOpenArea, MenuRef* outMenu)
{
    if (outMenu)
        *outMenu = nullptr;
    if (!IsLiveMenu(menu) || !OpenMenus().empty())
        return 0;
    if (!OpenAt(menu, top, left, MenuItemIndex(std::max<SInt16>(popUpItem, 0)), minimumWidth))
        return 0;
    SInt32 result = 0;
    bool leftOpen = false;  // released in stayOpenArea once; the menu waits for a press
    bool waiting = false;
    for (;;) {
        Point where = {0, 0};
        MouseTrackingResult tracking = kMouseTrackingMouseUp;
        if (waiting) {
            const WhileUp next = NextWhileUp(&where, &tracking);
            if (next == WhileUp::ChosenByKey) {
                const size_t depth = KeyDepth();
                result = ChoiceAt(true, depth, OpenMenus()[depth].hilite, outMenu);
            }
            if (next != WhileUp::Pointer)
                break;
        } else if (!NextWhileDown(&where, &tracking)) {
            break;
        }
        size_t depth = 0;
        MenuItemIndex item = 0;
        const bool over = ItemAt(where, &depth, &item);
        if (over)
            Follow(depth, item);
        else
            SetHilite(OpenMenus().size() - 1, 0);
        if (tracking == kMouseTrackingMouseDown) {
            // A press outside the menus closes them; one on them is followed
            // like the first press was.
            if (!over)
                break;
            waiting = false;
            continue;
        }
        if (tracking == kMouseTrackingUserCancelled)
            break;
        if (tracking != kMouseTrackingMouseUp)
            continue;
        // A click on the button that opened the menu leaves it open.
        if (!leftOpen && !over && stayOpenArea && PtInRect(where, stayOpenArea)) {
            leftOpen = waiting = true;
            continue;
        }
        result = ChoiceAt(over, depth, item, outMenu);
        break;
    }
    CloseDownTo(0);
    return result;
}

SInt32 PopUpMenuSelect(MenuRef menu, SInt16 top, SInt16 left, SInt16 popUpItem)
{
    return TrackPopUpMenu(menu, top, left, popUpItem, 0, nullptr);
}

namespace headless {

bool MenuItemLocation(MenuItemIndex item, WindowRef* window, Point* localPoint)
{
    auto& open = OpenMenus();
    if (open.empty() || item < 1 || item > open.back().items.size())
        return false;
    const Rect& r = open.back().items[item - 1];
    if (EmptyRect(&r))
        return false;
    if (window)
        *window = open.back().window;
    if (localPoint)
        *localPoint = Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)};
    return true;
}

}  // namespace headless

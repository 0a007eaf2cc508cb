// The Unicode edit-text kind: one line of text with a caret and a
// selection, typed into through the key filter, edited by the standard edit
// commands on the process clipboard, clicked and dragged to select.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "controls/ControlText.h"
#include "events/EventTarget.h"
#include "platform/Backend.h"
#include "platform/CFString.h"
#include "platform/Cursors.h"
#include "platform/TextControls.h"
#include "windows/Window.h"

namespace {

// The selection is a pair of indexes into UTF-16 units, both kept within 0 to text.size(), and the
// caret may lie before the anchor. Code that needs them in order asks SelStart and SelEnd.
// Anything that changes the text must bring both back into range, because LayOut and the editing
// code index with them unchecked.
struct EditTextState : ControlKindState {
    text::Units text;
    size_t anchor = 0;  // the end of the selection that stays when shift extends it
    size_t caret = 0;   // the end that moves
    ControlKeyFilterUPP filter = nullptr;
    ControlEditTextValidationUPP validation = nullptr;
    UInt32 keyScript = kControlKeyScriptBehaviorAllowAnyScript;
    Boolean singleLine = true;
    bool password = false;
    SInt32 scroll = 0;  // pixels of text hidden left of the text area
    EventTime lastPress = -1;  // for double and triple clicks
    SInt16 lastPressH = 0;
    int presses = 0;

    size_t SelStart() const { return std::min(anchor, caret); }
    size_t SelEnd() const { return std::max(anchor, caret); }
    void Select(size_t start, size_t end)
    {
        anchor = std::min(start, text.size());
        caret = std::min(end, text.size());
    }
    // With nothing selected this is a plain insertion at the caret, and with empty units it is a
    // deletion. Either way the selection collapses behind the new text: replacing 2 to 5 with one
    // unit leaves both ends at 3.
    void Replace(const text::Units& with)
    {
        const size_t start = SelStart();
        text.replace(start, SelEnd() - start, with);
        anchor = caret = start + with.size();
    }
};

constexpr UniChar kBullet = 0x2022;
constexpr RGBColor kFieldColor = {0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColor kDimFieldColor = {0xF4F4, 0xF4F4, 0xF4F4};
constexpr RGBColor kBorderColor = {0x8E8E, 0x8E8E, 0x8E8E};
constexpr RGBColor kDimBorderColor = {0xC0C0, 0xC0C0, 0xC0C0};
constexpr RGBColor kSelectionColor = {0xB4B4, 0xD5D5, 0xFEFE};
constexpr RGBColor kCaretColor = {0x0000, 0x0000, 0x0000};

// The cast is unchecked, so this is only for controls of this kind, and it gives null until the
// creation function has installed the state.
EditTextState* StateOf(ControlRef c)
{
    return static_cast<EditTextState*>(c->kindState.get());
}

// Both the control's own part and the window's focus pointer must agree before the field counts as
// focused.
bool Focused(ControlRef c)
{
    return c->focusPart != kControlFocusNoPart && IsValidWindowPtr(c->window) && c->window->focus == c;
}

// The field's frame leaves two pixels around it for the focus ring; the
// text sits three pixels inside the frame.
Rect FrameOf(ControlRef c)
{
    Rect r = c->bounds;
    InsetRect(&r, 2, 2);
    return r;
}

// Bounds 100 wide give a frame from 2 to 98 and a text area from 6 to 94: one pixel of border,
// then three of space.
Rect TextAreaOf(ControlRef c)
{
    Rect r = FrameOf(c);
    InsetRect(&r, 4, 1);
    return r;
}

// One bullet stands for each UTF-16 unit, not each character, so caret and selection indexes into
// the real text also fit the offsets measured on the bullets.
text::Units Shown(const EditTextState& s)
{
    return s.password ? text::Units(s.text.size(), kBullet) : s.text;
}

struct Layout {
    ControlTextLook look;
    text::LineMetrics metrics;
    std::vector<SInt32> offsets;  // caret offsets of the shown text
    SInt32 origin = 0;            // x of the text's start in the port
    SInt32 baseline = 0;
};

// Where the text is put: scrolled so the caret shows, or justified when it
// fits the area.
Layout LayOut(ControlRef c, EditTextState& s)
{
    // Drawing and hit testing both come through here, so a click is resolved against the same
    // origin the text is drawn at. The call also updates the scroll kept in the state, which is
    // why the state is not const.
    Layout l;
    l.look = ControlTextLookOf(c, kThemeTextColorDialogActive, kThemeTextColorDialogInactive, teFlushLeft);
    text::GetLineMetrics(l.look.style, &l.metrics);
    const text::Units shown = Shown(s);
    l.offsets = text::CaretOffsets(l.look.style, reinterpret_cast<const UniChar*>(shown.data()), shown.size());
    const Rect area = TextAreaOf(c);
    const SInt32 width = area.right - area.left;
    // The last caret offset lies behind the last unit and so is the full width of the text.
    const SInt32 total = l.offsets.back();
    if (total <= width) {
        s.scroll = 0;
        l.origin = area.left;
        if (l.look.just == teCenter)
            l.origin += (width - total) / 2;
        else if (l.look.just == teFlushRight)
            l.origin += width - total;
    } else {
        const SInt32 caretX = l.offsets[s.caret];
        // After a deletion the old scroll may exceed what the shorter text needs, so it is first
        // pulled back to leave no gap at the right. Then it moves just far enough to show the
        // caret: with 100 pixels of area, 250 of text, a scroll of 0 and the caret at 180, it
        // becomes 80 and the text starts 80 left of the area.
        s.scroll = std::clamp(s.scroll, 0, total - width);
        if (caretX - s.scroll > width)
            s.scroll = caretX - width;
        if (caretX < s.scroll)
            s.scroll = caretX;
        l.origin = area.left - s.scroll;
    }
    l.baseline = area.top + (area.bottom - area.top - (l.metrics.ascent + l.metrics.descent)) / 2 + l.metrics.ascent;
    return l;
}

void EditDraw(ControlRef c)
{
    EditTextState& s = *StateOf(c);
    // A disabled or inactive field keeps its focus but shows no ring, selection or caret.
    const bool live = IsControlLive(c);
    const bool focused = Focused(c) && live;
    const Layout l = LayOut(c, s);
    const Rect frame = FrameOf(c);
    const Rect area = TextAreaOf(c);

    // Ring area, frame and field.
    PaintWindowBackground(c, c->bounds);
    Rect inside = frame;
    InsetRect(&inside, 1, 1);
    PaintRectColor(frame, live ? kBorderColor : kDimBorderColor);
    PaintRectColor(inside, l.look.hasBack ? l.look.back : live ? kFieldColor : kDimFieldColor);
    if (focused)
        DrawThemeFocusRect(&frame, true);

    // From here on, scrolled text that runs past the field is cut at the inner edge of the border.
    ClipToRect clip(inside);
    const SInt16 top = SInt16(l.baseline - l.metrics.ascent);
    const SInt16 bottom = SInt16(l.baseline + l.metrics.descent);
    // The selection is painted before the text so the glyphs lie over it. The caret is drawn after
    // the text, and only when nothing is selected.
    if (focused && s.SelStart() != s.SelEnd())
        PaintRectColor(Rect{top, SInt16(l.origin + l.offsets[s.SelStart()]), bottom,
                            SInt16(l.origin + l.offsets[s.SelEnd()])},
                       kSelectionColor);
    GrafPtr port = nullptr;
    GetPort(&port);
    const text::Units shown = Shown(s);
    text::DrawRun(port, l.look.style, reinterpret_cast<const UniChar*>(shown.data()), shown.size(), l.origin,
                  l.baseline, l.look.color);
    if (focused && s.SelStart() == s.SelEnd()) {
        // At the area's right edge the caret stays inside it.
        const SInt16 x = SInt16(std::min<SInt32>(l.origin + l.offsets[s.caret], area.right - 1));
        PaintRectColor(Rect{top, x, bottom, SInt16(x + 1)}, kCaretColor);
    }
}

void Redraw(ControlRef c)
{
    // Application callbacks can dispose of the control, so liveness is tested before anything is
    // drawn.
    if (IsLiveControl(c) && IsControlVisible(c))
        Draw1Control(c);
}

ControlPartCode EditHitTest(ControlRef c, Point where)
{
    return PtInRect(where, &c->bounds) ? kControlEditTextPart : kControlNoPart;
}

// Tab and the focus keys select the whole text as they come in; a click
// then places the caret where it lands.
ControlPartCode EditSetFocus(ControlRef c, ControlFocusPart part)
{
    EditTextState& s = *StateOf(c);
    if (part == kControlFocusNextPart || part == kControlFocusPrevPart)
        s.Select(0, s.text.size());
    return kControlEditTextPart;
}

// ---------------------------------------------------------------- editing

bool IsHigh(UniChar u) { return u >= 0xD800 && u < 0xDC00; }
bool IsLow(UniChar u) { return u >= 0xDC00 && u < 0xE000; }

// Steps back one character, taking a surrogate pair as a whole so the caret never stops inside it.
// With one plain unit followed by a pair, index 3 goes to 1, not 2. A lone surrogate counts as one
// unit.
size_t Previous(const text::Units& t, size_t i)
{
    if (i == 0)
        return 0;
    return (i >= 2 && IsLow(t[i - 1]) && IsHigh(t[i - 2])) ? i - 2 : i - 1;
}

// The forward counterpart of Previous: in the same text, index 1 goes to 3. At the end it stays at
// the end.
size_t Next(const text::Units& t, size_t i)
{
    if (i >= t.size())
        return t.size();
    return (i + 1 < t.size() && IsHigh(t[i]) && IsLow(t[i + 1])) ? i + 2 : i + 1;
}

void RunValidation(ControlRef c)
{
    // The callback is application code and may dispose of the control, so callers must not use a
    // state reference taken before this call.
    EditTextState* s = StateOf(c);
    if (s && s->validation)
        InvokeControlEditTextValidationUPP(c, s->validation);
}

// Moves the caret; with shift the anchor stays, so the selection grows or
// shrinks from it.
void MoveCaret(EditTextState& s, size_t to, bool extend)
{
    s.caret = to;
    if (!extend)
        s.anchor = to;
}

// Works on the state alone and returns whether the key was taken, which tells EditKey to redraw. A
// key that is taken may still change nothing, such as Backspace at the start of the text.
bool ApplyKey(EditTextState& s, SInt16 charCode, EventModifiers modifiers)
{
    const bool extend = (modifiers & shiftKey) != 0;
    const bool selected = s.SelStart() != s.SelEnd();
    switch (charCode) {
    case kBackspaceCharCode:
        // Without a selection, the anchor is moved over the neighbouring character, so that
        // Replace has exactly that character to remove.
        if (!selected)
            s.anchor = Previous(s.text, s.caret);
        s.Replace({});
        return true;
    case kDeleteCharCode:
        if (!selected)
            s.anchor = Next(s.text, s.caret);
        s.Replace({});
        return true;
    case kLeftArrowCharCode:
        // An arrow without shift only collapses a selection to the side it points to. With 2 to 5
        // selected, Left goes to 2 and not to the position before the caret.
        MoveCaret(s, selected && !extend ? s.SelStart() : Previous(s.text, s.caret), extend);
        return true;
    case kRightArrowCharCode:
        MoveCaret(s, selected && !extend ? s.SelEnd() : Next(s.text, s.caret), extend);
        return true;
    case kHomeCharCode:
    case kUpArrowCharCode:
        MoveCaret(s, 0, extend);
        return true;
    case kEndCharCode:
    case kDownArrowCharCode:
        MoveCaret(s, s.text.size(), extend);
        return true;
    default:
        break;
    }
    // Control characters (Return and Enter among them) and command keys
    // never become text.
    if (charCode < 0x20 || charCode == 0x7F || (modifiers & (cmdKey | controlKey)))
        return false;
    // The key arrives as a Mac Roman byte and is converted before it is stored: 0x8E becomes
    // U+00E9, é.
    const UInt8 byte = UInt8(charCode);
    s.Replace(text::UnitsOfMacRoman(&byte, 1));
    return true;
}

ControlPartCode EditKey(ControlRef c, SInt16 keyCode, SInt16 charCode, EventModifiers modifiers)
{
    if (!IsControlLive(c))
        return kControlNoPart;
    if (EditTextState* s = StateOf(c); s->filter) {
        // The filter gets pointers to the key, character and modifiers, so it can rewrite a key as
        // well as block it, and the edit below uses the values it leaves.
        const ControlKeyFilterResult result = InvokeControlKeyFilterUPP(c, &keyCode, &charCode, &modifiers, s->filter);
        // The filter may have disposed of the control. Liveness is therefore tested first, and the
        // state is fetched anew below instead of being kept across the call.
        if (!IsLiveControl(c) || result == kControlKeyFilterBlockKey)
            return kControlEditTextPart;
    }
    if (ApplyKey(*StateOf(c), charCode, modifiers))
        Redraw(c);
    return kControlEditTextPart;
}

// ---------------------------------------------------------------- commands

text::Units ClipboardUnits()
{
    const std::string utf8 = GetPlatformBackend()->ClipboardText();
    CFStringRef string = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(utf8.data()),
                                                 CFIndex(utf8.size()), kCFStringEncodingUTF8, false);
    text::Units units = text::UnitsOf(string);
    // Creation yields null for bytes that are not valid UTF-8, and CFRelease must not be given
    // null.
    if (string)
        CFRelease(string);
    return units;
}

void PutOnClipboard(const text::Units& units)
{
    CFStringRef string =
        CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(units.data()), CFIndex(units.size()));
    std::string utf8;
    if (string) {
        // The maximum size does not include the terminating zero that CFStringGetCString writes,
        // hence the extra byte.
        const CFIndex capacity = CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
        std::vector<char> buffer(size_t(capacity), '\0');
        if (CFStringGetCString(string, buffer.data(), capacity, kCFStringEncodingUTF8))
            utf8 = buffer.data();
        CFRelease(string);
    }
    GetPlatformBackend()->SetClipboardText(utf8);
}

OSStatus EditCommand(ControlRef c, EventRef event)
{
    HICommandExtended command{};
    if (GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof(command), nullptr,
                          &command) != noErr)
        return eventNotHandledErr;
    // Commands this field does not edit with, and all commands while it is unfocused or not live,
    // are reported as unhandled so that another handler can take them.
    const UInt32 id = command.commandID;
    if (id != kHICommandCut && id != kHICommandCopy && id != kHICommandPaste && id != kHICommandClear &&
        id != kHICommandSelectAll)
        return eventNotHandledErr;
    if (!Focused(c) || !IsControlLive(c))
        return eventNotHandledErr;
    EditTextState& s = *StateOf(c);
    // The selection is copied out before any edit, as Replace changes the text it comes from.
    const text::Units selection = s.text.substr(s.SelStart(), s.SelEnd() - s.SelStart());
    // A password's characters never leave the field.
    if ((id == kHICommandCut || id == kHICommandCopy) && !s.password && !selection.empty())
        PutOnClipboard(selection);
    // Cut and Copy in a password field reach this point but match no branch. They count as
    // handled, yet leave text and clipboard alone.
    if (id == kHICommandSelectAll)
        s.Select(0, s.text.size());
    else if (id == kHICommandPaste)
        s.Replace(ClipboardUnits());
    else if (id == kHICommandClear || (id == kHICommandCut && !s.password))
        s.Replace({});
    // Only commands that edit run the validation; Copy and Select All do not. It comes after the
    // edit so the callback finds the new text, and the state is not touched again, since the
    // callback may have disposed of the control.
    if (id == kHICommandCut || id == kHICommandPaste || id == kHICommandClear)
        RunValidation(c);
    Redraw(c);
    return noErr;
}

// ---------------------------------------------------------------- mouse

size_t IndexAt(ControlRef c, SInt16 h)
{
    EditTextState& s = *StateOf(c);
    const Layout l = LayOut(c, s);
    // The mouse position is made relative to the text's origin, which already contains the scroll.
    // A position beyond the area can thus reach a hidden boundary, and once the caret moves there
    // the next layout scrolls it into view.
    return text::BoundaryAt(l.offsets, h - l.origin);
}

// Event times are in seconds, so two presses may be up to half a second apart.
constexpr EventTime kDoubleClickTime = 0.5;
constexpr SInt16 kDoubleClickSlop = 4;

bool IsWordUnit(UniChar u)
{
    // Only space and tab end a word; punctuation and any other unit belong to it.
    return u != ' ' && u != '\t';
}

// The run of word characters around a boundary: "12.5" of "12.5 px".
void SelectWordAt(EditTextState& s, size_t at)
{
    // Both ends grow outward from the boundary. In "12.5 px", boundary 6 gives 5 to 7, "px", and
    // boundary 4, just before the space, gives 0 to 4. Between two spaces neither end moves and
    // the selection is empty.
    size_t start = at, end = at;
    while (start > 0 && IsWordUnit(s.text[start - 1]))
        --start;
    while (end < s.text.size() && IsWordUnit(s.text[end]))
        ++end;
    s.Select(start, end);
}

// A press places the caret (shift extends the selection to it), a second
// press soon after at the same place selects the word, a third the whole
// text; dragging after a single press moves the selection's free end.
void EditTrack(ControlRef c, EventRef event)
{
    Point where = {0, 0};
    UInt32 modifiers = 0;
    GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof(where), nullptr, &where);
    GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof(modifiers), nullptr, &modifiers);
    {
        // The reference is confined to this block because the redraw and the tracking below can
        // run code that disposes of the control.
        EditTextState& s = *StateOf(c);
        const EventTime now = GetCurrentEventTime();
        // A negative last press means there was none yet. A press with shift always starts a new
        // count, and only the horizontal distance is compared.
        const bool again = !(modifiers & shiftKey) && s.lastPress >= 0 && now - s.lastPress <= kDoubleClickTime &&
                           std::abs(where.h - s.lastPressH) <= kDoubleClickSlop;
        // The count keeps rising past three, so a fourth quick press still selects the whole text.
        s.presses = again ? s.presses + 1 : 1;
        s.lastPress = now;
        s.lastPressH = where.h;
        const size_t at = IndexAt(c, where.h);
        if (s.presses == 2)
            SelectWordAt(s, at);
        else if (s.presses >= 3)
            s.Select(0, s.text.size());
        else
            MoveCaret(s, at, (modifiers & shiftKey) != 0);
    }
    // Read once before the loop, so dragging after a double or triple press leaves the word or
    // whole text selected.
    const bool dragSelects = StateOf(c)->presses == 1;
    Redraw(c);
    CGrafPtr port = GetWindowPort(c->window);
    for (;;) {
        MouseTrackingResult result = kMouseTrackingMouseUp;
        // Tracking waits without a time limit and lets other code run meanwhile. The control is
        // checked again on every return, before its state is looked up.
        if (TrackMouseLocationWithOptions(port, 0, kEventDurationForever, &where, &modifiers, &result) != noErr ||
            !IsLiveControl(c))
            break;
        EditTextState& s = *StateOf(c);
        const size_t at = IndexAt(c, where.h);
        // Redrawing only when the boundary changes spares a draw for each small mouse movement.
        // Extending keeps the anchor where the press put it.
        if (dragSelects && at != s.caret) {
            MoveCaret(s, at, true);
            Redraw(c);
        }
        // Tested last, so the position of the release still counts towards the selection.
        if (result == kMouseTrackingMouseUp)
            break;
    }
    if (!IsLiveControl(c))
        return;
    const ControlPartCode part = kControlEditTextPart;
    // The part is written into the event so that its sender can read what was tracked.
    SetEventParameter(event, kEventParamControlPart, typeControlPartCode, sizeof(part), &part);
}

// The owner pointer may outlive its control, so it is checked before use. Commands, tracking and
// the cursor are dealt with here, and every other event goes on to ControlStandardHandler.
OSStatus EditStandardHandler(EventHandlerCallRef call, EventRef event, void* owner)
{
    auto* c = static_cast<ControlRef>(owner);
    if (!IsLiveControl(c))
        return eventNotHandledErr;
    const UInt32 eventClass = GetEventClass(event);
    const UInt32 kind = GetEventKind(event);
    if (eventClass == kEventClassCommand && kind == kEventCommandProcess)
        return EditCommand(c, event);
    if (eventClass == kEventClassControl && kind == kEventControlTrack) {
        EditTrack(c, event);
        return noErr;
    }
    if (eventClass == kEventClassControl && kind == kEventControlSetCursor) {
        // A hidden or disabled field leaves the cursor to whoever handles the event next.
        if (!IsControlVisible(c) || !IsControlEnabled(c))
            return eventNotHandledErr;
        SetThemeCursor(kThemeIBeamCursor);
        return noErr;
    }
    return ControlStandardHandler(call, event, owner);
}

// ---------------------------------------------------------------- data

template <class T>
OSStatus Read(Size size, const void* data, T* out)
{
    // Larger data is accepted and only its first bytes are used. On failure the target keeps its
    // old value.
    if (size < Size(sizeof(T)) || !data)
        return paramErr;
    std::memcpy(out, data, sizeof(T));
    return noErr;
}

template <class T>
OSStatus Write(const T& value, Size bufferSize, void* buffer, Size* actualSize)
{
    // The size is reported even when the buffer is missing or too small, so a caller can ask with
    // a null buffer first and then allocate.
    if (actualSize)
        *actualSize = sizeof(T);
    if (!buffer)
        return noErr;
    if (bufferSize < Size(sizeof(T)))
        return paramErr;
    std::memcpy(buffer, &value, sizeof(T));
    return noErr;
}

OSStatus EditSetData(ControlRef c, ControlPartCode, OSType tag, Size size, const void* data)
{
    // Setting the text or selection redraws the field, while the callbacks and options only store
    // a value and return at once. None of these runs the validation.
    EditTextState& s = *StateOf(c);
    OSStatus status = noErr;
    switch (tag) {
    case kControlEditTextCFStringTag: {
        CFStringRef string = nullptr;
        if ((status = Read(size, data, &string)) != noErr)
            return status;
        s.text = text::UnitsOf(string);
        // The old indexes may lie beyond the new text, so the caret is placed at its end.
        s.Select(s.text.size(), s.text.size());
        s.scroll = 0;
        break;
    }
    case kControlEditTextSelectionTag: {
        ControlEditTextSelectionRec sel{};
        if ((status = Read(size, data, &sel)) != noErr)
            return status;
        const size_t n = s.text.size();
        // A negative end means the end of the text, and the start is held to the end. In five
        // units, 2 to 32767 selects 2 to 5, while 9 to 3 gives an empty selection at 3.
        const size_t end = sel.selEnd < 0 ? n : std::min(size_t(sel.selEnd), n);
        const size_t start = std::min(sel.selStart < 0 ? size_t(0) : size_t(sel.selStart), end);
        s.Select(start, end);
        break;
    }
    case kControlEditTextKeyFilterTag:
        return Read(size, data, &s.filter);
    case kControlEditTextValidationProcTag:
        return Read(size, data, &s.validation);
    case kControlEditTextKeyScriptBehaviorTag:
        return Read(size, data, &s.keyScript);
    case kControlEditTextSingleLineTag:
        return Read(size, data, &s.singleLine);
    default:
        return errDataNotSupported;
    }
    Redraw(c);
    return noErr;
}

OSStatus EditGetData(ControlRef c, ControlPartCode, OSType tag, Size bufferSize, void* buffer, Size* actualSize)
{
    const EditTextState& s = *StateOf(c);
    switch (tag) {
    case kControlEditTextCFStringTag: {
        // A string is created only when the buffer can take it; otherwise nobody would hold the
        // reference to release it. The caller owns the string it receives. A query for the size
        // alone gets a null placeholder of the same size.
        if (buffer && bufferSize >= Size(sizeof(CFStringRef))) {
            CFStringRef copy = CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(s.text.data()),
                                                            CFIndex(s.text.size()));
            return Write(copy, bufferSize, buffer, actualSize);
        }
        return Write(CFStringRef(nullptr), bufferSize, buffer, actualSize);
    }
    case kControlEditTextSelectionTag: {
        // The record's fields are 16 bits wide, so positions beyond 32767 are reported as 32767.
        // The ends come back in order, so which of them is the caret is not told.
        const ControlEditTextSelectionRec sel = {SInt16(std::min<size_t>(s.SelStart(), 32767)),
                                                 SInt16(std::min<size_t>(s.SelEnd(), 32767))};
        return Write(sel, bufferSize, buffer, actualSize);
    }
    case kControlEditTextKeyFilterTag:
        return Write(s.filter, bufferSize, buffer, actualSize);
    case kControlEditTextValidationProcTag:
        return Write(s.validation, bufferSize, buffer, actualSize);
    case kControlEditTextKeyScriptBehaviorTag:
        return Write(s.keyScript, bufferSize, buffer, actualSize);
    case kControlEditTextSingleLineTag:
        return Write(s.singleLine, bufferSize, buffer, actualSize);
    default:
        return errDataNotSupported;
    }
}

ControlDef MakeEditDef()
{
    ControlDef def = {kControlKindEditUnicodeText, EditHitTest, EditDraw, nullptr, EditSetFocus, EditKey, false};
    def.setData = EditSetData;
    def.getData = EditGetData;
    // EditDraw paints the focus ring itself.
    def.drawsFocus = true;
    return def;
}

const ControlDef kEditTextDef = MakeEditDef();

}  // namespace

OSStatus CreateEditUnicodeTextControl(WindowRef window, const Rect* boundsRect, CFStringRef text, Boolean isPassword,
                                      const ControlFontStyleRec* style, ControlRef* outControl)
{
    const OSStatus status = NewTitledControl(window, boundsRect, &kEditTextDef, nullptr, outControl);
    if (status != noErr)
        return status;
    ControlRef c = *outControl;
    // The state has to be installed before any callback in kEditTextDef runs, because they use
    // StateOf's result without a null check.
    auto state = std::make_unique<EditTextState>();
    state->text = text::UnitsOf(text);
    state->Select(state->text.size(), state->text.size());
    state->password = isPassword;
    c->kindState = std::move(state);
    c->features = kControlSupportsFocus | kControlGetsFocusOnClick;
    // Replaces the target's standard handler with this kind's own, which passes on what it does
    // not handle.
    c->target->standard = EditStandardHandler;
    if (style)
        SetControlData(c, kControlEntireControl, kControlFontStyleTag, sizeof(*style), style);
    return noErr;
}

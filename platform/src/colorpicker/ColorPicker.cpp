// GetColor: a movable modal window of our own controls, run by a loop of its
// own until the user answers. The colour shown is kept in one place
// (Picker::current); the plane, the fields and the new swatch all follow it.
// While the picker is open, clicks and keys aimed at other windows are
// refused with a beep, as a modal window wants.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "colorpicker/ColorArea.h"
#include "events/EventLoop.h"
#include "platform/Carbon.h"
#include "platform/ColorPicker.h"
#include "platform/TextControls.h"
#include "windows/Window.h"

namespace {

constexpr SInt16 kWindowWidth = 400;
constexpr SInt16 kWindowHeight = 228;
// Rect members run top, left, bottom, right, here and in the other layout constants, which are in
// the window's local coordinates.
constexpr Rect kArea = {12, 12, 172, 212};  // 200 x 160
constexpr Rect kFieldRects[3] = {{14, 276, 36, 324}, {44, 276, 66, 324}, {74, 276, 96, 324}};
constexpr Rect kLabelRects[3] = {{17, 222, 33, 270}, {47, 222, 63, 270}, {77, 222, 93, 270}};
// Shares the edge at 308 with the original swatch, so old and new colour can be compared side by
// side.
constexpr Rect kNewSwatch = {110, 228, 150, 308};
constexpr Rect kOldSwatch = {110, 308, 150, 388};
constexpr Rect kNewLabel = {154, 228, 170, 308};
constexpr Rect kOldLabel = {154, 308, 170, 388};
constexpr Rect kCancelRect = {192, 220, 216, 300};
constexpr Rect kOKRect = {192, 308, 216, 388};
constexpr size_t kMaxDigits = 3;
// How long one turn of the picker's loop waits before it looks whether the
// user has answered or the input has run out.
constexpr EventTimeout kTurn = 0.1;

const RGBColor kFrameGrey = {0x8080, 0x8080, 0x8080};

// State of one open picker. It lives on GetColor's stack and the event handlers hold its address,
// so the picker's window has to be disposed of before GetColor returns.
struct Picker {
    WindowRef window = nullptr;
    ControlRef area = nullptr;
    // Red, green, blue, in the order that Channel counts them.
    ControlRef fields[3] = {};
    ControlRef newSwatch = nullptr, oldSwatch = nullptr;
    // Stays null if the offscreen world cannot be made; DrawPlane then leaves out the colours but
    // still draws the ring and the frame.
    GWorldPtr plane = nullptr;
    RGBColor original{}, current{};
    // False means the original colour stands with its full 16 bits per channel. The fields only
    // hold bytes, so a component of 0x1234 rebuilt from its byte would come back as 0x1212.
    bool changed = false;
    // answered ends Run; accepted stays false unless the user confirms, so every other way out
    // counts as Cancel.
    bool answered = false, accepted = false;
    // Set by a pick on the plane and cleared when the colour comes from a field or the original
    // swatch, as the ring would then mark the wrong point.
    bool marked = false;
    Point mark{};  // local to the plane
    std::vector<EventHandlerRef> blockers;  // on the other windows
};

// Set while GetColor runs. It refuses a second picker, and it lets CleanPaste, which is handed no
// Picker, find the open one.
Picker* s_open = nullptr;

UInt8 HighByte(UInt16 component)
{
    return UInt8(component >> 8);
}

UInt8 Channel(const RGBColor& c, int i)
{
    return HighByte(i == 0 ? c.red : i == 1 ? c.green : c.blue);
}

RGBColor FromBytes(UInt8 r, UInt8 g, UInt8 b)
{
    // Multiplying by 257 repeats the byte in both halves: 0xAB becomes 0xABAB and 255 becomes
    // 0xFFFF, and HighByte gets the same byte back.
    return RGBColor{UInt16(r * 257), UInt16(g * 257), UInt16(b * 257)};
}

std::string FieldText(ControlRef field)
{
    CFStringRef text = nullptr;
    // An unreadable field counts as empty, which ParseByte rejects, so the colour stays as it was.
    if (GetControlData(field, 0, kControlEditTextCFStringTag, sizeof(text), &text, nullptr) != noErr || !text)
        return "";
    char buffer[64] = {};
    CFStringGetCString(text, buffer, sizeof(buffer), kCFStringEncodingUTF8);
    CFRelease(text);
    return buffer;
}

void SetFieldText(ControlRef field, const std::string& utf8)
{
    CFStringRef text = CFStringCreateWithCString(nullptr, utf8.c_str(), kCFStringEncodingUTF8);
    SetControlData(field, 0, kControlEditTextCFStringTag, sizeof(text), &text);
    CFRelease(text);
}

// One to three digits; a number above 255 means 255.
bool ParseByte(const std::string& text, UInt8* out)
{
    // The length limit also keeps value at 999 or less. "300" gives 255; an empty text or "12a"
    // fails and leaves *out untouched.
    if (text.empty() || text.size() > kMaxDigits)
        return false;
    int value = 0;
    for (char c : text) {
        if (!std::isdigit(UInt8(c)))
            return false;
        value = value * 10 + (c - '0');
    }
    *out = UInt8(std::min(value, 255));
    return true;
}

void ShowColorInFields(Picker& p)
{
    for (int i = 0; i < 3; ++i)
        SetFieldText(p.fields[i], std::to_string(Channel(p.current, i)));
}

void Redraw(ControlRef control)
{
    if (IsControlVisible(control))
        Draw1Control(control);
}

// From the plane or a swatch: the fields show the new bytes.
void TakeColor(Picker& p, const RGBColor& color, bool changed)
{
    // Must come before the redraws: ShowColorInFields and the new swatch's draw handler both read
    // current.
    p.current = color;
    p.changed = changed;
    ShowColorInFields(p);
    Redraw(p.newSwatch);
}

// From a field: its byte replaces that channel when it reads as one and
// differs from what is shown.
void TakeField(Picker& p, int i)
{
    UInt8 byte = 0;
    // Leaving an equal byte alone protects precision. A component of 0x1234 shows as 18, and
    // reading 18 back neither rounds it to 0x1212 nor sets changed.
    if (!ParseByte(FieldText(p.fields[i]), &byte) || byte == Channel(p.current, i))
        return;
    UInt8 bytes[3] = {Channel(p.current, 0), Channel(p.current, 1), Channel(p.current, 2)};
    bytes[i] = byte;
    // The two other channels are rebuilt from their bytes as well, so an edit of one field rounds
    // the whole colour to 8 bits per channel.
    p.current = FromBytes(bytes[0], bytes[1], bytes[2]);
    p.changed = true;
    if (p.marked) {
        p.marked = false;
        Redraw(p.area);
    }
    Redraw(p.newSwatch);
}

int FieldIndex(const Picker& p, ControlRef control)
{
    for (int i = 0; i < 3; ++i)
        if (p.fields[i] == control)
            return i;
    return -1;
}

void Answer(Picker& p, bool accept)
{
    // Text still being edited counts when the user accepts; on Cancel the fields are not read.
    if (accept)
        for (int i = 0; i < 3; ++i)
            TakeField(p, i);
    // Set before the loop is told to quit, so Run finds the answer when RunCurrentEventLoop
    // returns.
    p.answered = true;
    p.accepted = accept;
    QuitEventLoop(GetMainEventLoop());
}

// ---------------------------------------------------------------- the plane

void PaintPlane(Picker& p)
{
    // The plane's colours depend only on its size, so they are worked out once into an offscreen
    // world, and DrawPlane just copies them.
    const SInt16 width = SInt16(kArea.right - kArea.left), height = SInt16(kArea.bottom - kArea.top);
    const Rect bounds = {0, 0, height, width};
    if (NewGWorld(&p.plane, 32, &bounds, nullptr, nullptr, 0) != noErr)
        return;
    PixMapHandle pixels = GetGWorldPixMap(p.plane);
    LockPixels(pixels);
    auto* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pixels));
    const long rowBytes = GetPixRowBytes(pixels);
    for (SInt16 v = 0; v < height; ++v) {
        // Rows are rowBytes apart, which may be more than four bytes per pixel times width, so the
        // step is made in bytes before the cast.
        auto* row = reinterpret_cast<UInt32*>(base + v * rowBytes);
        for (SInt16 h = 0; h < width; ++h) {
            const colorpicker::Bytes c = colorpicker::AreaColor(h, v, width, height);
            row[h] = 0xFF000000u | (UInt32(c.red) << 16) | (UInt32(c.green) << 8) | c.blue;
        }
    }
    UnlockPixels(pixels);
}

void DrawPlane(Picker& p)
{
    Rect area = kArea;
    if (p.plane) {
        // Same size as the area on screen, so CopyBits does not scale.
        const Rect source = {0, 0, SInt16(area.bottom - area.top), SInt16(area.right - area.left)};
        CopyBits(GetPortBitMapForCopyBits(p.plane), GetPortBitMapForCopyBits(GetWindowPort(p.window)), &source,
                 &area, srcCopy, nullptr);
    }
    if (p.marked) {
        // A black ring around a white one, so it shows on light and dark.
        const RGBColor black = {0, 0, 0}, white = {0xFFFF, 0xFFFF, 0xFFFF};
        const SInt16 h = SInt16(area.left + p.mark.h), v = SInt16(area.top + p.mark.v);
        // The right and bottom edges are exclusive, which makes the ring 9 pixels wide with the
        // marked pixel at its centre: for h 12 it covers columns 8 to 16.
        Rect outer = {SInt16(v - 4), SInt16(h - 4), SInt16(v + 5), SInt16(h + 5)};
        Rect inner = outer;
        InsetRect(&inner, 1, 1);
        RGBForeColor(&black);
        FrameRect(&outer);
        RGBForeColor(&white);
        FrameRect(&inner);
    }
    // The frame lies one pixel outside the plane, so it hides none of the colours. Drawn last, it
    // also crosses a ring that hangs over the edge.
    InsetRect(&area, -1, -1);
    RGBForeColor(&kFrameGrey);
    FrameRect(&area);
}

void PickAt(Picker& p, Point local)
{
    const SInt16 width = SInt16(kArea.right - kArea.left), height = SInt16(kArea.bottom - kArea.top);
    // A pointer at h 500 is 488 from the plane's left edge and is held to 199, the last column.
    // The mark therefore always lies on the plane.
    const SInt16 h = SInt16(std::clamp<int>(local.h - kArea.left, 0, width - 1));
    const SInt16 v = SInt16(std::clamp<int>(local.v - kArea.top, 0, height - 1));
    const colorpicker::Bytes c = colorpicker::AreaColor(h, v, width, height);
    p.marked = true;
    // Point lists v first.
    p.mark = Point{v, h};
    TakeColor(p, FromBytes(c.red, c.green, c.blue), true);
    Redraw(p.area);
}

template <class T>
T Param(EventRef event, EventParamName name, EventParamType type, T fallback = T{})
{
    // The caller gets the fallback unless GetEventParameter writes a value.
    T value = fallback;
    GetEventParameter(event, name, type, nullptr, sizeof(T), nullptr, &value);
    return value;
}

void SetPart(EventRef event, ControlPartCode part)
{
    SetEventParameter(event, kEventParamControlPart, typeControlPartCode, sizeof(part), &part);
}

OSStatus AreaHandler(EventHandlerCallRef, EventRef event, void* data)
{
    Picker& p = *static_cast<Picker*>(data);
    switch (GetEventKind(event)) {
    case kEventControlDraw:
        DrawPlane(p);
        return noErr;
    case kEventControlHitTest:
        // Part 1 stands for the whole plane and 0 for a miss. The control's tracking depends on a
        // nonzero part.
        SetPart(event, PtInRect(Param<Point>(event, kEventParamMouseLocation, typeQDPoint), &kArea) ? 1 : 0);
        return noErr;
    case kEventControlTrack: {
        // The colour follows the pointer while the button is held, also
        // outside the plane (taken at its edge).
        PickAt(p, Param<Point>(event, kEventParamMouseLocation, typeQDPoint));
        for (;;) {
            Point where = {0, 0};
            MouseTrackingResult result = kMouseTrackingMouseUp;
            // Sleeps until the pointer does something. Events are handled meanwhile, so the window
            // may be gone afterwards, and that is checked before PickAt draws into it.
            if (TrackMouseLocationWithOptions(GetWindowPort(p.window), 0, kEventDurationForever, &where, nullptr,
                                              &result) != noErr ||
                !IsValidWindowPtr(p.window))
                break;
            // Comes before the test for the button's release, so the point of release is the one
            // that counts.
            PickAt(p, where);
            if (result == kMouseTrackingMouseUp)
                break;
        }
        // The colour was already taken during the drag, so no part is left to report as hit.
        SetPart(event, kControlNoPart);
        return noErr;
    }
    default:
        return eventNotHandledErr;
    }
}

// ---------------------------------------------------------------- swatches

void DrawSwatch(const Rect& bounds, const RGBColor& color)
{
    Rect r = bounds;
    RGBForeColor(&kFrameGrey);
    FrameRect(&r);
    // FrameRect draws inside the rectangle, so the fill starts one pixel further in and leaves the
    // frame visible.
    InsetRect(&r, 1, 1);
    RGBForeColor(&color);
    PaintRect(&r);
}

OSStatus NewSwatchHandler(EventHandlerCallRef, EventRef, void* data)
{
    // Installed for draw events alone, so the event kind needs no check.
    DrawSwatch(kNewSwatch, static_cast<Picker*>(data)->current);
    return noErr;
}

// A click on the original colour takes it back.
OSStatus OldSwatchHandler(EventHandlerCallRef, EventRef event, void* data)
{
    Picker& p = *static_cast<Picker*>(data);
    switch (GetEventKind(event)) {
    case kEventControlDraw:
        DrawSwatch(kOldSwatch, p.original);
        return noErr;
    case kEventControlHitTest:
        SetPart(event, PtInRect(Param<Point>(event, kEventParamMouseLocation, typeQDPoint), &kOldSwatch) ? 1 : 0);
        return noErr;
    case kEventControlHit:
        p.marked = false;
        // Passing false for changed makes GetColor return the original exactly, even after other
        // colours were tried.
        TakeColor(p, p.original, false);
        Redraw(p.area);
        return noErr;
    default:
        return eventNotHandledErr;
    }
}

// ---------------------------------------------------------------- fields

ControlKeyFilterResult DigitsOnly(ControlRef field, SInt16*, SInt16* charCode, EventModifiers* modifiers)
{
    // Shortcuts, and codes below 0x20 such as backspace, tab and the arrows, type no character and
    // have to reach the field for editing.
    if ((*modifiers & (cmdKey | controlKey)) || *charCode < 0x20 || *charCode == 0x7F)
        return kControlKeyFilterPassKey;
    ControlEditTextSelectionRec selection{};
    GetControlData(field, 0, kControlEditTextSelectionTag, sizeof(selection), &selection, nullptr);
    // Counts the characters that remain once the typed one replaces the selection. With "255"
    // wholly selected kept is 0 and a digit passes; with nothing selected kept is 3 and the key is
    // blocked with a beep.
    const size_t kept = FieldText(field).size() - size_t(selection.selEnd - selection.selStart);
    if (std::isdigit(UInt8(*charCode)) && kept < kMaxDigits)
        return kControlKeyFilterPassKey;
    SysBeep(1);
    return kControlKeyFilterBlockKey;
}

// Pasted text keeps its first three digits.
void CleanPaste(ControlRef field)
{
    std::string digits;
    // "a1b2345" becomes "123". The key filter sees single keys, so pasted text needs this pass of
    // its own.
    for (char c : FieldText(field))
        if (std::isdigit(UInt8(c)) && digits.size() < kMaxDigits)
            digits += c;
    if (digits != FieldText(field))
        SetFieldText(field, digits);
    // The validation callback gets just the control, so the picker is reached through s_open; the
    // new value then shows in the swatch at once.
    if (s_open)
        if (int i = FieldIndex(*s_open, field); i >= 0)
            TakeField(*s_open, i);
}

// A field that loses the focus shows its channel's byte: an empty field gets
// it back, 300 reads 255.
OSStatus FieldFocusHandler(EventHandlerCallRef call, EventRef event, void* data)
{
    Picker& p = *static_cast<Picker*>(data);
    // The field handles its loss of focus first, before its text is read and replaced.
    const OSStatus status = CallNextEventHandler(call, event);
    const ControlRef field = Param<ControlRef>(event, kEventParamDirectObject, typeControlRef);
    const int i = FieldIndex(p, field);
    if (i >= 0 && Param<ControlPartCode>(event, kEventParamControlPart, typeControlPartCode) == kControlFocusNoPart) {
        // Read before the text is rewritten; the other way round, the typed number would be lost.
        TakeField(p, i);
        SetFieldText(field, std::to_string(Channel(p.current, i)));
    }
    return status;
}

// ---------------------------------------------------------------- the window

OSStatus WindowHandler(EventHandlerCallRef call, EventRef event, void* data)
{
    Picker& p = *static_cast<Picker*>(data);
    if (GetEventClass(event) == kEventClassCommand) {
        const HICommandExtended command = Param<HICommandExtended>(event, kEventParamDirectObject, typeHICommand);
        // Commands other than OK and Cancel are left to the handlers further along.
        if (command.commandID != kHICommandOK && command.commandID != kHICommandCancel)
            return eventNotHandledErr;
        Answer(p, command.commandID == kHICommandOK);
        return noErr;
    }
    // What is left is a key event. Return and Enter act as OK, Escape as Cancel, and none of them
    // reaches the focused field.
    const char charCode = Param<char>(event, kEventParamKeyMacCharCodes, typeChar);
    if (charCode == kReturnCharCode || charCode == kEnterCharCode || charCode == kEscapeCharCode) {
        Answer(p, charCode != kEscapeCharCode);
        return noErr;
    }
    // Typing shows in the new swatch at once.
    const OSStatus status = CallNextEventHandler(call, event);
    // The text is read after the key was handled, so it includes the new digit. Handling the key
    // may also have closed the window, which is why it is checked first.
    ControlRef focus = nullptr;
    if (IsValidWindowPtr(p.window) && GetKeyboardFocus(p.window, &focus) == noErr)
        if (int i = FieldIndex(p, focus); i >= 0)
            TakeField(p, i);
    return status;
}

OSStatus RefuseInput(EventHandlerCallRef, EventRef event, void*)
{
    // The beep is for mouse events alone. Returning noErr for both kinds marks the event as
    // handled, so the window behind does not act on it.
    if (GetEventClass(event) == kEventClassMouse)
        SysBeep(1);
    return noErr;
}

ControlRef Label(WindowRef window, const Rect& r, CFStringRef text, SInt16 just)
{
    ControlFontStyleRec style{};
    // Tells the control to take only the justification from style; the other members are left at
    // zero.
    style.flags = kControlUseJustMask;
    style.just = just;
    ControlRef label = nullptr;
    CreateStaticTextControl(window, &r, text, &style, &label);
    return label;
}

void Install(ControlRef control, EventHandlerUPP proc, std::vector<EventTypeSpec> kinds, Picker* p)
{
    // p is kept as the handler's data, so it has to outlive the control.
    InstallEventHandler(GetControlEventTarget(control), proc, UInt32(kinds.size()), kinds.data(), p, nullptr);
}

Rect Placement(Point where)
{
    Rect around;
    // Only -1 in both coordinates asks for centring. A point with v 100, h 50 gives top 100, left
    // 50, bottom 328, right 450.
    if (where.h != -1 || where.v != -1)
        return Rect{where.v, where.h, SInt16(where.v + kWindowHeight), SInt16(where.h + kWindowWidth)};
    WindowRef front = FrontWindow();
    // Without a usable front window the picker is centred in the available screen area.
    if (!front || GetWindowBounds(front, kWindowContentRgn, &around) != noErr)
        GetAvailableWindowPositioningBounds(nullptr, &around);
    // Between 0 and 1000 the left edge is 300. In a window 300 wide the offset is -50, so the
    // picker stays centred and overhangs both sides.
    const SInt16 left = SInt16(around.left + (around.right - around.left - kWindowWidth) / 2);
    const SInt16 top = SInt16(around.top + (around.bottom - around.top - kWindowHeight) / 2);
    return Rect{top, left, SInt16(top + kWindowHeight), SInt16(left + kWindowWidth)};
}

OSStatus Build(Picker& p, Point where, ConstStr255Param prompt)
{
    const Rect bounds = Placement(where);
    OSStatus status = CreateNewWindow(kMovableModalWindowClass, kWindowStandardHandlerAttribute, &bounds, &p.window);
    if (status != noErr)
        return status;
    // The prompt is a Pascal string whose first byte is its length, so null and zero length both
    // take the default title. Copying the constant gives either branch a string that is released
    // below.
    CFStringRef title = prompt && prompt[0] ? CFStringCreateWithPascalString(nullptr, prompt, kCFStringEncodingMacRoman)
                                            : CFStringCreateCopy(nullptr, CFSTR("Choose a Colour"));
    SetWindowTitleWithCFString(p.window, title);
    if (title)
        CFRelease(title);

    auto identify = [](ControlRef c, SInt32 id) {
        const ControlID cid = {kColorPickerSignature, id};
        SetControlID(c, &cid);
    };
    CreateUserPaneControl(p.window, &kArea, 0, &p.area);
    identify(p.area, kColorPickerAreaID);
    Install(p.area, AreaHandler,
            {{kEventClassControl, kEventControlDraw}, {kEventClassControl, kEventControlHitTest},
             {kEventClassControl, kEventControlTrack}},
            &p);
    // Done while the window is still hidden, so the first draw already has the plane to copy.
    PaintPlane(p);

    const CFStringRef names[3] = {CFSTR("Red:"), CFSTR("Green:"), CFSTR("Blue:")};
    const SInt32 ids[3] = {kColorPickerRedFieldID, kColorPickerGreenFieldID, kColorPickerBlueFieldID};
    for (int i = 0; i < 3; ++i) {
        Label(p.window, kLabelRects[i], names[i], teFlushRight);
        CreateEditUnicodeTextControl(p.window, &kFieldRects[i], CFSTR(""), false, nullptr, &p.fields[i]);
        identify(p.fields[i], ids[i]);
        ControlKeyFilterUPP filter = DigitsOnly;
        // The data handed over is the function pointer itself, hence the address and size of a
        // local variable.
        SetControlData(p.fields[i], 0, kControlEditTextKeyFilterTag, sizeof(filter), &filter);
        ControlEditTextValidationUPP validation = CleanPaste;
        SetControlData(p.fields[i], 0, kControlEditTextValidationProcTag, sizeof(validation), &validation);
        Install(p.fields[i], FieldFocusHandler, {{kEventClassControl, kEventControlSetFocusPart}}, &p);
    }

    CreateUserPaneControl(p.window, &kNewSwatch, 0, &p.newSwatch);
    identify(p.newSwatch, kColorPickerNewSwatchID);
    Install(p.newSwatch, NewSwatchHandler, {{kEventClassControl, kEventControlDraw}}, &p);
    CreateUserPaneControl(p.window, &kOldSwatch, 0, &p.oldSwatch);
    identify(p.oldSwatch, kColorPickerOldSwatchID);
    Install(p.oldSwatch, OldSwatchHandler,
            {{kEventClassControl, kEventControlDraw}, {kEventClassControl, kEventControlHitTest},
             {kEventClassControl, kEventControlHit}},
            &p);
    Label(p.window, kNewLabel, CFSTR("New"), teCenter);
    Label(p.window, kOldLabel, CFSTR("Original"), teCenter);

    ControlRef cancel = nullptr, ok = nullptr;
    CreatePushButtonControl(p.window, &kCancelRect, CFSTR("Cancel"), &cancel);
    identify(cancel, kColorPickerCancelButtonID);
    // The command ID turns a click into a command event, which WindowHandler answers; the buttons
    // need no handlers of their own.
    SetControlCommandID(cancel, kHICommandCancel);
    CreatePushButtonControl(p.window, &kOKRect, CFSTR("OK"), &ok);
    identify(ok, kColorPickerOKButtonID);
    SetControlCommandID(ok, kHICommandOK);

    const EventTypeSpec windowKinds[] = {{kEventClassCommand, kEventCommandProcess},
                                         {kEventClassKeyboard, kEventRawKeyDown}};
    InstallEventHandler(GetWindowEventTarget(p.window), WindowHandler, 2, windowKinds, &p, nullptr);

    const EventTypeSpec refused[] = {{kEventClassMouse, kEventMouseDown}, {kEventClassKeyboard, kEventRawKeyDown}};
    // Walks a copy, so changes to the window list during the loop do not disturb it. Windows
    // opened later get no blocker.
    for (WindowRef other : std::vector<WindowRef>(WindowList())) {
        EventHandlerRef ref = nullptr;
        if (other != p.window && IsValidWindowPtr(other) &&
            InstallEventHandler(GetWindowEventTarget(other), RefuseInput, 2, refused, nullptr, &ref) == noErr)
            p.blockers.push_back(ref);
    }
    return noErr;
}

// Turns the loop until the user answers. Input that runs out, a loop told to
// quit from outside, or the window going away all count as Cancel.
void Run(Picker& p)
{
    while (!p.answered) {
        const OSStatus status = RunCurrentEventLoop(kTurn);
        // Checked ahead of the other conditions, because Answer itself makes the loop quit.
        if (p.answered)
            break;
        // Raw input running out is not enough on its own: events still in the queue may yet bring
        // the answer.
        if (status == eventLoopQuitErr || !IsValidWindowPtr(p.window) || (RawInputExhausted() && QueueIsEmpty()))
            break;
    }
}

}  // namespace

Boolean GetColor(Point where, ConstStr255Param prompt, const RGBColor* inColor, RGBColor* outColor)
{
    // Also refuses to open a second picker from inside the first. *outColor is left untouched.
    if (!inColor || !outColor || s_open)
        return false;
    // Port and focus are noted before Build and the calls after it change them.
    GrafPtr savedPort = nullptr;
    GetPort(&savedPort);
    WindowRef savedFocus = GetUserFocusWindow();

    Picker p;
    p.original = p.current = *inColor;
    s_open = &p;
    // If Build fails, the clean-up below still runs and the result is false.
    if (Build(p, where, prompt) == noErr) {
        // Filled from p.current before the window is shown, so the fields do not appear empty.
        ShowColorInFields(p);
        ShowWindow(p.window);
        SelectWindow(p.window);
        SetUserFocusWindow(p.window);
        AdvanceKeyboardFocus(p.window);
        const ControlEditTextSelectionRec all = {0, -1};
        SetControlData(p.fields[0], 0, kControlEditTextSelectionTag, sizeof(all), &all);
        Run(p);
    }
    s_open = nullptr;
    // The other windows must get their input back whichever way the picker ended.
    for (EventHandlerRef ref : p.blockers)
        RemoveEventHandler(ref);
    // p still exists here, so a handler called during disposal finds valid data.
    if (IsValidWindowPtr(p.window))
        DisposeWindow(p.window);
    if (p.plane)
        DisposeGWorld(p.plane);
    // The window that had the focus may have closed while the picker ran; the same goes for the
    // port below.
    if (IsValidWindowPtr(savedFocus))
        SetUserFocusWindow(savedFocus);
    SetPort(IsValidPort(savedPort) ? savedPort : nullptr);

    // On Cancel the caller's *outColor keeps its value.
    if (!p.accepted)
        return false;
    *outColor = p.changed ? p.current : p.original;
    return true;
}

WindowRef GetColorPickerWindow()
{
    // The window can go away before GetColor clears s_open, so both are checked.
    return s_open && IsValidWindowPtr(s_open->window) ? s_open->window : nullptr;
}

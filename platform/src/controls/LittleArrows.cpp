// The little-arrows kind: an up and a down button stacked in one control.
#include <algorithm>

#include "controls/ControlText.h"
#include "events/EventTarget.h"
#include "platform/TextControls.h"

namespace {

constexpr RGBColor kFace = {0xFBFB, 0xFBFB, 0xFBFB};
constexpr RGBColor kPressedFace = {0x5A5A, 0x5A5A, 0x5A5A};
constexpr RGBColor kBorder = {0x8E8E, 0x8E8E, 0x8E8E};
constexpr RGBColor kDimBorder = {0xC0C0, 0xC0C0, 0xC0C0};
constexpr RGBColor kInk = {0x3030, 0x3030, 0x3030};
constexpr RGBColor kDimInk = {0xA8A8, 0xA8A8, 0xA8A8};
constexpr RGBColor kPressedInk = {0xFFFF, 0xFFFF, 0xFFFF};

// The row that splits the control, shared by hit testing and drawing so that a click lands on the
// arrow seen under it. Odd heights round down: top 10 and bottom 33 give 21.
SInt16 Middle(const Rect& b)
{
    return SInt16(b.top + (b.bottom - b.top) / 2);
}

ControlPartCode ArrowsHitTest(ControlRef c, Point where)
{
    if (!PtInRect(where, &c->bounds))
        return kControlNoPart;
    // The middle row counts as the down arrow, though it is drawn as the dividing line.
    return where.v < Middle(c->bounds) ? kControlUpButtonPart : kControlDownButtonPart;
}

// A solid triangle centred in the half, pointing up or down: rows of odd
// widths around the middle column, two pixels wider each row.
void Triangle(const Rect& half, bool up, const RGBColor& color)
{
    // In a half 11 wide and 10 high the width allows 4 rows and the height 6, so 4 are drawn, the
    // widest 7 pixels across. A tiny half still gets one row.
    const SInt16 rows = SInt16(std::max(1, std::min((half.right - half.left - 2) / 2, (half.bottom - half.top) - 4)));
    const SInt16 centre = SInt16(half.left + (half.right - half.left - 1) / 2);
    const SInt16 top = SInt16(half.top + (half.bottom - half.top - rows + 1) / 2);
    for (SInt16 i = 0; i < rows; ++i) {
        // Pointing up, the rows widen downwards from a single pixel; pointing down, the same
        // widths come in reverse.
        const SInt16 spread = up ? i : SInt16(rows - 1 - i);
        const SInt16 v = SInt16(top + i);
        PaintRectColor(Rect{v, SInt16(centre - spread), SInt16(v + 1), SInt16(centre + spread + 1)}, color);
    }
}

void ArrowsDraw(ControlRef c)
{
    const Rect& b = c->bounds;
    const bool live = IsControlLive(c);
    const SInt16 mid = Middle(b);
    // The border colour fills the whole control first. The two faces then leave it showing as a
    // one-pixel frame and as the line at mid.
    PaintRectColor(b, live ? kBorder : kDimBorder);
    const Rect upper = {SInt16(b.top + 1), SInt16(b.left + 1), mid, SInt16(b.right - 1)};
    const Rect lower = {SInt16(mid + 1), SInt16(b.left + 1), SInt16(b.bottom - 1), SInt16(b.right - 1)};
    // A control that is not live shows no pressed arrow, even if its hilite still names one.
    const bool upPressed = live && c->hilite == kControlUpButtonPart;
    const bool downPressed = live && c->hilite == kControlDownButtonPart;
    PaintRectColor(upper, upPressed ? kPressedFace : kFace);
    PaintRectColor(lower, downPressed ? kPressedFace : kFace);
    Triangle(upper, true, !live ? kDimInk : upPressed ? kPressedInk : kInk);
    Triangle(lower, false, !live ? kDimInk : downPressed ? kPressedInk : kInk);
}

// The standard tracking highlights the pressed arrow while the mouse is on
// it; released on it, the value steps by the increment in the arrow's
// direction. A handler that tracks by itself replaces all of that.
void Step(ControlRef c, ControlPartCode part)
{
    // The step used if GetControlData leaves the variable untouched.
    SInt32 increment = 1;
    GetControlData(c, kControlEntireControl, kControlLittleArrowsIncrementValueTag, sizeof(increment), &increment,
                   nullptr);
    // Worked out in 64 bits, so neither the sum nor the negated increment can overflow at the ends
    // of the 32-bit range. A step past a limit stops on it: value 95 with increment 10 and maximum
    // 100 goes to 105 and is set to 100. The clamp needs a minimum no greater than the maximum.
    const SInt64 value = SInt64(c->value) + (part == kControlUpButtonPart ? increment : -SInt64(increment));
    SetControl32BitValue(c, SInt32(std::clamp<SInt64>(value, c->minimum, c->maximum)));
}

OSStatus ArrowsStandardHandler(EventHandlerCallRef call, EventRef event, void* owner)
{
    // The standard tracking runs to its end first, because the part it leaves in the event decides
    // whether and which way to step.
    const OSStatus status = ControlStandardHandler(call, event, owner);
    auto* c = static_cast<ControlRef>(owner);
    // Checked again after the tracking, since handlers run meanwhile may have disposed of the
    // control.
    if (status == noErr && IsLiveControl(c) && GetEventClass(event) == kEventClassControl &&
        GetEventKind(event) == kEventControlTrack) {
        // Stays at no part if the event carries none, and then the value is left alone.
        ControlPartCode part = kControlNoPart;
        GetEventParameter(event, kEventParamControlPart, typeControlPartCode, nullptr, sizeof(part), nullptr, &part);
        if (part == kControlUpButtonPart || part == kControlDownButtonPart)
            Step(c, part);
    }
    return status;
}

const ControlDef kLittleArrowsDef = {kControlKindLittleArrows, ArrowsHitTest, ArrowsDraw, nullptr, nullptr, nullptr,
                                     false};

}  // namespace

OSStatus CreateLittleArrowsControl(WindowRef window, const Rect* boundsRect, SInt32 value, SInt32 minimum,
                                   SInt32 maximum, SInt32 increment, ControlRef* outControl)
{
    const OSStatus status = NewTitledControl(window, boundsRect, &kLittleArrowsDef, nullptr, outControl);
    if (status != noErr)
        return status;
    ControlRef c = *outControl;
    // Adds the stepping on top of ControlStandardHandler, which ArrowsStandardHandler calls
    // itself.
    c->target->standard = ArrowsStandardHandler;
    // The limits go in before the value, so that the value is set against its final range.
    SetControl32BitMinimum(c, minimum);
    SetControl32BitMaximum(c, maximum);
    SetControl32BitValue(c, value);
    SetControlData(c, kControlEntireControl, kControlLittleArrowsIncrementValueTag, sizeof(increment), &increment);
    return noErr;
}

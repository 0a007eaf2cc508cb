// The group-box kind: a frame whose title sits in a gap of its top edge.
#include "controls/ControlText.h"
#include "platform/TextControls.h"

namespace {

struct GroupBoxState : ControlKindState {
    // Matches how GroupDraw treats a control without a state, which is also drawn as primary.
    bool primary = true;
};

void GroupDraw(ControlRef c)
{
    const auto* state = static_cast<const GroupBoxState*>(c->kindState.get());
    const ControlTextLook look =
        ControlTextLookOf(c, kThemeTextColorDialogActive, kThemeTextColorDialogInactive, teFlushLeft);
    text::LineMetrics m;
    text::GetLineMetrics(look.style, &m);
    const text::Units title = text::UnitsOf(c->title);
    const Rect& b = c->bounds;
    PaintWindowBackground(c, b);

    // The top edge runs through the middle of the title's line.
    const SInt16 lineHeight = SInt16(m.ascent + m.descent);
    // An untitled box has its edge at the very top. With a title whose ascent is 12 and descent 4,
    // the line is 16 high and the edge lies 8 below the top.
    const SInt16 edge = title.empty() ? b.top : SInt16(b.top + lineHeight / 2);
    // A control that is not live gets the lightest grey, whatever its primary flag says.
    const UInt16 level = !IsControlLive(c) ? 0xC4C4 : state && !state->primary ? 0xB0B0 : 0x9090;
    const RGBColor frame = {level, level, level};
    const RGBColor light = {0xFAFA, 0xFAFA, 0xFAFA};
    // An etched line: dark with a light line inside it.
    PaintRectColor(Rect{edge, b.left, SInt16(edge + 1), b.right}, frame);
    PaintRectColor(Rect{SInt16(b.bottom - 1), b.left, b.bottom, b.right}, frame);
    PaintRectColor(Rect{edge, b.left, b.bottom, SInt16(b.left + 1)}, frame);
    PaintRectColor(Rect{edge, SInt16(b.right - 1), b.bottom, b.right}, frame);
    PaintRectColor(Rect{SInt16(edge + 1), SInt16(b.left + 1), SInt16(edge + 2), SInt16(b.right - 1)}, light);
    PaintRectColor(Rect{SInt16(edge + 1), SInt16(b.left + 1), SInt16(b.bottom - 1), SInt16(b.left + 2)}, light);
    if (title.empty())
        return;
    const SInt32 width =
        text::MeasureRun(look.style, reinterpret_cast<const UniChar*>(title.data()), title.size());
    const SInt16 left = SInt16(b.left + 8);
    // The gap reaches 3 pixels past the title on both sides: with b.left 10 and a width of 50, the
    // title starts at 18 and the gap runs from 15 to 71. The right end is limited in 32 bits
    // before it is narrowed, so a long title cannot wrap around.
    const Rect gap = {b.top, SInt16(left - 3), SInt16(b.top + lineHeight),
                      SInt16(std::min<SInt32>(left + width + 3, b.right - 4))};
    // Has to come after the frame, since it erases the piece of the top edge behind the title.
    PaintWindowBackground(c, gap);
    ControlTextLook leftAligned = look;
    // The gap is measured from the left, so any other justification would move the text out of it.
    leftAligned.just = teFlushLeft;
    DrawControlTitle(c, Rect{b.top, left, SInt16(b.top + lineHeight), SInt16(b.right - 4)}, leftAligned);
}

const ControlDef kGroupBoxDef = {kControlKindGroupBox, nullptr, GroupDraw, nullptr, nullptr, nullptr, true};

}  // namespace

OSStatus CreateGroupBoxControl(WindowRef window, const Rect* boundsRect, CFStringRef title, Boolean primary,
                               ControlRef* outControl)
{
    const OSStatus status = NewTitledControl(window, boundsRect, &kGroupBoxDef, title, outControl);
    if (status == noErr) {
        // Attached only on success, when there is a new control to hold it.
        auto state = std::make_unique<GroupBoxState>();
        state->primary = primary;
        (*outControl)->kindState = std::move(state);
    }
    return status;
}

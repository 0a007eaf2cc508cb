/*
 * Controls get their text look, text lines and background fills drawn here, all in whatever port
 * is current. A caller first resolves a look from the control's font style and state, then passes
 * it with a box to the line drawer, which measures, places and clips the run. Titles take the same
 * path with the control's own string. Creation goes through a helper that adds a title to a plain
 * new control.
 */
#include "controls/ControlText.h"

#include "windows/Window.h"

namespace {

CGrafPtr CurrentPort()
{
    GrafPtr port = nullptr;
    GetPort(&port);
    return IsLivePort(port) ? port : nullptr;
}

}  // namespace

// Intersecting with the clip already in force means a nested scope can only narrow it, never draw
// outside what the caller allowed.
ClipToRect::ClipToRect(const Rect& r) : m_saved(NewRgn()), m_clip(NewRgn())
{
    GetClip(m_saved);
    RectRgn(m_clip, &r);
    SectRgn(m_clip, m_saved, m_clip);
    SetClip(m_clip);
}

ClipToRect::~ClipToRect()
{
    SetClip(m_saved);
    DisposeRgn(m_clip);
    DisposeRgn(m_saved);
}

bool IsControlLive(ControlRef control)
{
    return IsControlEnabled(control) && IsControlActive(control);
}

ControlTextLook ControlTextLookOf(ControlRef control, ThemeTextColor live, ThemeTextColor dimmed, SInt16 just)
{
    // The record starts zeroed, so if no style comes back its flags are all clear and every field
    // falls to its default.
    ControlFontStyleRec rec{};
    GetControlData(control, kControlEntireControl, kControlFontStyleTag, sizeof(rec), &rec, nullptr);
    ControlTextLook look{};
    look.style = text::MakeStyle((rec.flags & kControlUseSizeMask) ? rec.size : 0,
                                 (rec.flags & kControlUseFaceMask) ? Style(rec.style) : normal);
    if (rec.flags & kControlUseForeColorMask)
        look.color = rec.foreColor;
    else
        GetThemeTextColor(IsControlLive(control) ? live : dimmed, 32, true, &look.color);
    look.just = (rec.flags & kControlUseJustMask) ? rec.just : just;
    look.hasBack = (rec.flags & kControlUseBackColorMask) != 0;
    look.back = rec.backColor;
    return look;
}

SInt32 DrawControlTextLine(ControlRef, const text::Units& units, const Rect& box, const ControlTextLook& look)
{
    CGrafPtr port = CurrentPort();
    text::LineMetrics m;
    if (!port || units.empty() || !text::GetLineMetrics(look.style, &m))
        return 0;
    const UniChar* chars = reinterpret_cast<const UniChar*>(units.data());
    const SInt32 width = text::MeasureRun(look.style, chars, units.size());
    SInt32 h = box.left;
    // Text wider than the box gets a negative offset: 120 in a box of 100 starts 10 left of it
    // when centred, and the clip cuts both ends.
    if (look.just == teCenter)
        h += (box.right - box.left - width) / 2;
    else if (look.just == teFlushRight)
        h += box.right - box.left - width;
    const SInt32 baseline = box.top + (box.bottom - box.top - (m.ascent + m.descent)) / 2 + m.ascent;

    ClipToRect clip(box);
    text::DrawRun(port, look.style, chars, units.size(), h, baseline, look.color);
    return width;
}

void DrawControlTitle(ControlRef control, const Rect& box, const ControlTextLook& look)
{
    DrawControlTextLine(control, text::UnitsOf(control->title), box, look);
}

void PaintRectColor(const Rect& r, const RGBColor& color)
{
    text::FillPortRect(CurrentPort(), r, color);
}

void PaintWindowBackground(ControlRef control, const Rect& r)
{
    if (IsValidWindowPtr(control->window))
        PaintRectColor(r, control->window->background);
}

OSStatus NewTitledControl(WindowRef window, const Rect* bounds, const ControlDef* def, CFStringRef title,
                          ControlRef* outControl)
{
    const OSStatus status = NewControl(window, bounds, def, outControl);
    if (status != noErr)
        return status;
    // The control holds its own reference, so the caller may release the title afterwards.
    if (title)
        (*outControl)->title = static_cast<CFStringRef>(CFRetain(title));
    if (IsWindowVisible(window))
        InvalWindowRect(window, bounds);
    return noErr;
}

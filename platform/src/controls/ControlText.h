// How controls draw their text: the control's font style over the theme's
// defaults, titles in one line, and the window background behind them.
#pragma once

#include "controls/Control.h"
#include "text/ThemeText.h"

struct ControlTextLook {
    text::TextStyle style;
    RGBColor color;
    SInt16 just;
    bool hasBack;
    RGBColor back;
};

// The control's font style ('font') laid over 12 px DejaVu Sans in the theme
// colour for its state (active and enabled, or not), with the given default
// justification. A colour set in the style wins in every state.
ControlTextLook ControlTextLookOf(ControlRef control, ThemeTextColor live, ThemeTextColor dimmed, SInt16 just);
bool IsControlLive(ControlRef control);

// One line vertically centred in the box, justified by the look; clipped to
// the box. Returns the width drawn.
SInt32 DrawControlTextLine(ControlRef control, const text::Units& units, const Rect& box, const ControlTextLook& look);
// The control's title through DrawControlTextLine.
void DrawControlTitle(ControlRef control, const Rect& box, const ControlTextLook& look);

// Narrows the current port's clip to a rectangle for the scope.
class ClipToRect {
public:
    explicit ClipToRect(const Rect& r);
    ~ClipToRect();
    ClipToRect(const ClipToRect&) = delete;
    ClipToRect& operator=(const ClipToRect&) = delete;

private:
    RgnHandle m_saved;
    RgnHandle m_clip;
};

// The window's background colour over the rectangle, in the current port.
void PaintWindowBackground(ControlRef control, const Rect& r);
void PaintRectColor(const Rect& r, const RGBColor& color);

// A new control of the kind with a retained title, invalidated when its
// window is visible.
OSStatus NewTitledControl(WindowRef window, const Rect* bounds, const ControlDef* def, CFStringRef title,
                          ControlRef* outControl);

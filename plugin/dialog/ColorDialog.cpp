/*
 * Converts between packed colour words and RGBColor, so that the picker and the drawing calls can
 * work on the plug-in's colours.
 */
#include "ColorDialog.h"

#include "PluginHelpers.h"
#include "platform/ColorPicker.h"
#include "tqxSavers.h"

Boolean ColorDialog(UInt32& color)
{
    RGBColor start{};
    COLORREFtoRGB(start, color);
    RGBColor chosen = start;
    const Point anywhere = {-1, -1};
    const unsigned char noPrompt[1] = {0};
    if (!GetColor(anywhere, noPrompt, &start, &chosen))
        return false;
    color = 0xFF000000u | RGBtoCOLORREF(chosen);
    return true;
}

void DrawColor(Rect& rect, UInt32 color)
{
    RGBColor fill{};
    COLORREFtoRGB(fill, color);
    const RGBColor black = {0, 0, 0};
    // The fill colour is in the foreground from here, so painting must precede the switch to
    // black.
    TQXColorSaver saver(&fill, nullptr);
    PaintRect(&rect);
    RGBForeColor(&black);
    FrameRect(&rect);
}

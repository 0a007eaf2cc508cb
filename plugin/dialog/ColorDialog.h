// The plug-in's colour picker call and swatch painter over packed colour
// words (0x00BBGGRR, red in the low byte).
#pragma once

#include "platform/Drawing.h"

// Opens the platform's colour picker on the colour. On OK the colour becomes
// 0xFF000000 | the chosen colour and the result is true; on Cancel it is left
// as it was.
Boolean ColorDialog(UInt32& color);
// Paints the rectangle of the current port in the colour, framed in black;
// the foreground colour is restored afterwards.
void DrawColor(Rect& rect, UInt32 color);

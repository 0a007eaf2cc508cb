// The colour picker: a movable modal window in which the user chooses a
// colour, run by its own event loop until OK or Cancel.
//
// The window is the front window and the user focus while it is open, its
// class kMovableModalWindowClass. Scripts and tests find its controls by the
// IDs below (signature kColorPickerSignature) and answer it with clicks and
// keys like any other window:
//   red, green, blue    edit-text fields, 0 to 255, the new colour's bytes
//   area                a hue/saturation plane at the current brightness;
//                       a click or a drag there picks that colour
//   new, old swatches   the colour chosen so far and the one the picker
//                       started with (a click on the old one goes back to it)
//   OK, Cancel          Return and Enter press OK, Escape presses Cancel
// A field takes digits only, three at most; what it reads takes effect as it
// is typed (above 255 counts as 255), and a field that loses the focus shows
// its channel's byte again. The picker is cancelled when its input runs out
// before an answer (a headless script that stops) or when its loop is told
// to quit from outside (QuitEventLoop), rather than waiting for ever.
#pragma once

#include "platform/Drawing.h"
#include "platform/Windows.h"

constexpr OSType kColorPickerSignature = FOUR_CHAR_CODE("cpck");
inline constexpr SInt32 kColorPickerRedFieldID = 1;
inline constexpr SInt32 kColorPickerGreenFieldID = 2;
inline constexpr SInt32 kColorPickerBlueFieldID = 3;
inline constexpr SInt32 kColorPickerAreaID = 4;
inline constexpr SInt32 kColorPickerNewSwatchID = 5;
inline constexpr SInt32 kColorPickerOldSwatchID = 6;
inline constexpr SInt32 kColorPickerOKButtonID = 7;
inline constexpr SInt32 kColorPickerCancelButtonID = 8;

// True when the user pressed OK; *outColor is then the chosen colour: the
// starting colour as it was when nothing was changed, otherwise components
// of 16 bits that are each a byte times 257. False on Cancel, and
// *outColor keeps what it held. `where` is the window's top left on the
// screen; (-1, -1) centres it on the front window, or on the screen when
// there is none. The prompt is the window's title; empty gives a default
// title. One picker at a time: false at once while another is open.
Boolean GetColor(Point where, ConstStr255Param prompt, const RGBColor* inColor, RGBColor* outColor);

// The picker's window while one is open, else null.
WindowRef GetColorPickerWindow();

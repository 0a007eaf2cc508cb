// Full-screen mode and floating windows.
//
// Full-screen mode covers the main screen with one plain window of its own,
// erased in a colour; ending it disposes that window. Floating windows
// (kFloatingWindowClass) can be hidden and shown again together, as a
// full-screen window wants.
#pragma once

#include "platform/QDOffscreen.h"
#include "platform/Windows.h"

// The screen area windows may occupy: the whole screen of the device (the
// main one for null), in screen coordinates. The main screen is 1024 by 768
// pixels with its top left at (0, 0); paramErr for another device.
OSStatus GetAvailableWindowPositioningBounds(GDHandle inDevice, Rect* outAvailableRect);

// The screen's resolution cannot change here: desiredWidth and desiredHeight,
// when given, come back as the screen's size whatever they asked for. The
// window is shown, in front, erased in eraseColor (black for null).
// *restoreState is for EndFullScreen only. Flags are accepted and not used.
OSErr BeginFullScreen(Ptr* restoreState, GDHandle whichGD, SInt16* desiredWidth, SInt16* desiredHeight,
                      WindowRef* newWindow, RGBColor* eraseColor, SInt32 flags);
// Disposes the full-screen window (unless that is gone already) and the
// state. paramErr for a state that is not a live one.
OSErr EndFullScreen(Ptr fullState, SInt32 flags);

// Hides every visible floating window; showing brings back exactly those
// (the ones still alive). Floating windows count as visible until hidden and
// again once shown.
OSStatus HideFloatingWindows();
OSStatus ShowFloatingWindows();
Boolean AreFloatingWindowsVisible();

// A drawing port: the pixels and the drawing state the drawing calls use.
#pragma once

#include <vector>

#include "platform/Drawing.h"
#include "platform/Windows.h"

struct OpaqueGrafPtr {
    SInt16 width = 0;
    SInt16 height = 0;
    std::vector<UInt32> pixels;  // 0xAARRGGBB, row after row
    Point origin = {0, 0};       // screen position of local (0, 0)
    RgnHandle clip = nullptr;    // set by the program; wide open at first
    RgnHandle vis = nullptr;     // the part that may be drawn: the update region while updating
    RGBColor fore = {0, 0, 0};
    RGBColor back = {0xFFFF, 0xFFFF, 0xFFFF};
    PenState pen{};
    SInt16 txFont = 0;           // the text state the text calls use
    UInt8 txFace = 0;
    SInt16 txSize = 0;
    SInt16 txMode = 1;           // srcOr
    bool buffered = false;
    WindowRef window = nullptr;
    Rect dirty = {0, 0, 0, 0};   // drawn since the last flush
};

CGrafPtr NewPort(SInt16 width, SInt16 height, WindowRef window);
// The port is forgotten as the current port too.
void DisposePort(CGrafPtr port);
bool IsLivePort(CGrafPtr port);
// Sizes the pixels anew, keeping what fits.
void ResizePort(CGrafPtr port, SInt16 width, SInt16 height);
UInt32 PackColor(const RGBColor& c);

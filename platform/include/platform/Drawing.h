// 2-D drawing into ports. A port is a 32-bit pixel buffer (0xAARRGGBB words,
// rows top to bottom) with a clip region, colours and a pen. Window ports are
// buffered: drawing shows on screen when the port is flushed, which the event
// loop also does at the end of every turn.
#pragma once

#include "platform/MacTypes.h"
#include "platform/Regions.h"

struct RGBColor {
    UInt16 red;
    UInt16 green;
    UInt16 blue;
};

// Floating-point geometry of mouse locations in window coordinates.
typedef float CGFloat;
struct CGPoint {
    CGFloat x;
    CGFloat y;
};
struct CGSize {
    CGFloat width;
    CGFloat height;
};
struct CGRect {
    CGPoint origin;
    CGSize size;
};
typedef CGPoint HIPoint;
typedef CGSize HISize;
typedef CGRect HIRect;

struct Pattern {
    UInt8 pat[8];
};

struct PenState {
    Point pnLoc;
    Point pnSize;
    SInt16 pnMode;
    Pattern pnPat;
};

inline constexpr SInt16 srcCopy = 0;
inline constexpr SInt16 patCopy = 8;
inline constexpr SInt16 patXor = 10;

struct OpaqueGrafPtr;
typedef OpaqueGrafPtr* GrafPtr;
typedef GrafPtr CGrafPtr;

// The current port; drawing calls draw there. Null when none is set.
void SetPort(GrafPtr port);
void GetPort(GrafPtr* port);
// Makes inNewPort current and returns whether the current port changed.
Boolean QDSwapPort(CGrafPtr inNewPort, CGrafPtr* outOldPort);
Boolean IsValidPort(CGrafPtr port);
Rect* GetPortBounds(CGrafPtr port, Rect* rect);

// Direct pixel access for copying; the row stride is in bytes.
UInt32* GetPortPixels(CGrafPtr port);
long GetPortRowBytes(CGrafPtr port);

void RGBForeColor(const RGBColor* color);
void RGBBackColor(const RGBColor* color);
void GetForeColor(RGBColor* color);
void GetBackColor(RGBColor* color);

void GetClip(RgnHandle rgn);
void SetClip(RgnHandle rgn);
void ClipRect(const Rect* r);

void GetPenState(PenState* pnState);
void SetPenState(const PenState* pnState);
void PenNormal();
void PenSize(SInt16 width, SInt16 height);
void MoveTo(SInt16 h, SInt16 v);
void LineTo(SInt16 h, SInt16 v);
Pattern* GetQDGlobalsBlack(Pattern* black);

void EraseRect(const Rect* r);
void PaintRect(const Rect* r);
void FrameRect(const Rect* r);
void InvertRect(const Rect* r);
void EraseRgn(RgnHandle rgn);
void PaintRgn(RgnHandle rgn);

Boolean QDIsPortBuffered(CGrafPtr port);
// Shows the region of the port (all of it for null) on screen now.
void QDFlushPortBuffer(CGrafPtr port, RgnHandle region);

// Local coordinates are relative to the port's top-left; for a window port
// global ones are the screen's.
void QDGlobalToLocalPoint(CGrafPtr port, Point* point);
void QDLocalToGlobalPoint(CGrafPtr port, Point* point);
void QDGlobalToLocalRect(CGrafPtr port, Rect* bounds);
void QDLocalToGlobalRect(CGrafPtr port, Rect* bounds);
void QDGlobalToLocalRegion(CGrafPtr port, RgnHandle region);
void QDLocalToGlobalRegion(CGrafPtr port, RgnHandle region);

void SysBeep(SInt16 duration);

// Offscreen graphics worlds, pixel maps and bit copies.
//
// A world is a port (GWorldPtr is a CGrafPtr) whose pixels are 32-bit words
// 0xAARRGGBB in the machine's byte order, rows top to bottom, so its alpha is
// the top byte of a word. Its pixels start transparent black (all zero), so
// what is drawn into it carries its own coverage. Its local coordinates start
// at (0, 0): NewGWorld keeps only the size of the bounds it is given.
#pragma once

#include "platform/Drawing.h"
#include "platform/MacMemory.h"

typedef CGrafPtr GWorldPtr;

struct OpaqueGDevice;
// A graphics device. There is one, the main device; a null device given with
// a world means the world's own.
typedef OpaqueGDevice** GDHandle;
GDHandle GetMainDevice();
GDHandle GetGDevice();

struct OpaqueColorTable;
typedef OpaqueColorTable** CTabHandle;  // colour tables are not used: always null

typedef UInt32 GWorldFlags;
enum : GWorldFlags {
    pixelsPurgeable = 0x40,
    pixelsLocked = 0x80,
};
typedef SInt32 QDErr;
enum : OSErr { cDepthErr = -157 };

// The pixel storage of a world or a window port. Its fields describe the
// pixels as they were when the map was last asked for (GetGWorldPixMap,
// GetPortPixMap); a locked map keeps its base address until it is unlocked.
struct PixMap {
    Ptr baseAddr;
    SInt16 rowBytes;     // bytes per row (the high flag bits of old maps are never set)
    Rect bounds;
    SInt16 pmVersion;
    SInt16 packType;
    SInt32 packSize;
    SInt32 hRes;         // 72 dpi in 16.16 fixed point
    SInt32 vRes;
    SInt16 pixelType;    // 16: direct colour
    SInt16 pixelSize;    // 32
    SInt16 cmpCount;     // 3
    SInt16 cmpSize;      // 8
    OSType pixelFormat;  // k32BGRAPixelFormat: the little-endian bytes of 0xAARRGGBB
};
typedef PixMap* PixMapPtr;
typedef PixMapPtr* PixMapHandle;

inline constexpr OSType k32BGRAPixelFormat = FOUR_CHAR_CODE("BGRA");

// A source or destination for CopyBits; for ports it is their pixel map.
struct BitMap {
    Ptr baseAddr;
    SInt16 rowBytes;
    Rect bounds;
};

// depth must be 32 (or 0, which means 32); any other gives cDepthErr. The
// colour table, device and flags are accepted and ignored. On failure
// *offscreenGWorld is null.
QDErr NewGWorld(GWorldPtr* offscreenGWorld, SInt16 pixelDepth, const Rect* boundsRect, CTabHandle cTable,
                GDHandle aGDevice, GWorldFlags flags);
// When it is the current port, the current port becomes null.
void DisposeGWorld(GWorldPtr offscreenWorld);
Boolean IsValidGWorld(GWorldPtr world);

void GetGWorld(CGrafPtr* port, GDHandle* gdh);
void SetGWorld(CGrafPtr port, GDHandle gdh);

// Null for a port that is not a world.
PixMapHandle GetGWorldPixMap(GWorldPtr offscreenGWorld);
// Any live port's pixel map (windows too).
PixMapHandle GetPortPixMap(CGrafPtr port);
// False when the map is not a live one.
Boolean LockPixels(PixMapHandle pm);
void UnlockPixels(PixMapHandle pm);
GWorldFlags GetPixelsState(PixMapHandle pm);
void SetPixelsState(PixMapHandle pm, GWorldFlags state);
Ptr GetPixBaseAddr(PixMapHandle pm);
long GetPixRowBytes(PixMapHandle pm);
Rect* GetPixBounds(PixMapHandle pm, Rect* bounds);

const BitMap* GetPortBitMapForCopyBits(CGrafPtr port);

// Copies srcRect of one port into dstRect of another (or the same) port,
// scaling by nearest pixel when the sizes differ. Only srcCopy is drawn; other
// modes copy as srcCopy. The destination is clipped to its clip and visible
// regions and to maskRgn when that is given (destination coordinates), and
// the drawn area is marked for the next flush. Source pixels outside the
// source are not copied. While a picture records on the destination, the
// copy goes into the picture instead.
void CopyBits(const BitMap* srcBits, const BitMap* dstBits, const Rect* srcRect, const Rect* dstRect, SInt16 mode,
              RgnHandle maskRgn);

// ioRegion becomes its intersection with the port's clip region; returns it.
RgnHandle SectRegionWithPortClipRegion(CGrafPtr port, RgnHandle ioRegion);
// A copy of the port's visible region into visRgn; returns it.
RgnHandle GetPortVisibleRegion(CGrafPtr port, RgnHandle visRgn);
RgnHandle GetPortClipRegion(CGrafPtr port, RgnHandle clipRgn);

// Polygons: between OpenPoly and ClosePoly, MoveTo and LineTo on the current
// port add vertices instead of drawing. A polygon is closed when painted.
struct Polygon {
    SInt16 polySize;  // bytes of the record, points included
    Rect polyBBox;
    Point polyPoints[1];
};
typedef Polygon* PolyPtr;
typedef PolyPtr* PolyHandle;

// Null without a current port or while another polygon is open on it.
PolyHandle OpenPoly();
void ClosePoly();
void KillPoly(PolyHandle poly);
void OffsetPoly(PolyHandle poly, SInt16 dh, SInt16 dv);
// Fills the pixels whose centres lie inside (even-odd rule) in the
// foreground colour.
void PaintPoly(PolyHandle poly);
// Draws the edges with the pen, the last vertex back to the first only when
// the polygon was closed explicitly (first point repeated).
void FramePoly(PolyHandle poly);

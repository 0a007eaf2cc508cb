// The mouse cursor: the standard 16 x 16 cursors, theme cursors and named
// cursors made from pixel maps. One cursor is shown at a time; the backend is
// told whenever a cursor is set (PlatformBackend::ShowCursor), and the
// headless backend keeps the names for tests (headless::CursorName).
#pragma once

#include "platform/Drawing.h"
#include "platform/QDOffscreen.h"

typedef UInt16 Bits16[16];

// One bit per pixel, the top row first, the leftmost pixel the high bit.
// Data 1 is black, mask 1 and data 0 white, mask 0 transparent.
struct Cursor {
    Bits16 data;
    Bits16 mask;
    Point hotSpot;
};
typedef Cursor* CursPtr;
typedef CursPtr* CursHandle;

enum : SInt16 {
    iBeamCursor = 1,
    crossCursor = 2,
    plusCursor = 3,
    watchCursor = 4,
};

// The standard cursor of that ID, or null. The handle belongs to the platform.
CursHandle GetCursor(SInt16 cursorID);
// Shows the cursor: a standard one by its name, any other by its bits.
void SetCursor(const Cursor* crsr);
// Shows the arrow.
void InitCursor();

typedef UInt32 ThemeCursor;
enum : ThemeCursor {
    kThemeArrowCursor = 0,
    kThemeIBeamCursor = 4,
    kThemeCrossCursor = 5,
    kThemePlusCursor = 6,
    kThemeWatchCursor = 7,
    kThemePointingHandCursor = 10,
};
enum : OSStatus { themeBadCursorIndexErr = -30565 };

// themeBadCursorIndexErr for a cursor we do not have.
OSStatus SetThemeCursor(ThemeCursor inCursor);

enum : OSStatus {
    kQDCursorAlreadyRegistered = -3951,
    kQDCursorNotRegistered = -3952,
};

// Registers a copy of the map's pixels (32 bits, the alpha is the coverage)
// under the name; the map may be disposed afterwards. With a mask map, its
// alpha replaces the cursor's. A hot spot outside the map is moved onto its
// nearest pixel. paramErr for a null or empty name or map.
OSStatus QDRegisterNamedPixMapCursor(PixMapHandle crsr, PixMapHandle mask, Point hotSpot, const char* name);
// When the cursor shown is the one unregistered, the arrow is shown instead.
OSStatus QDUnregisterNamedPixMapCursur(const char* name);
inline OSStatus QDUnregisterNamedPixMapCursor(const char* name)
{
    return QDUnregisterNamedPixMapCursur(name);
}
Boolean QDIsNamedPixMapCursorRegistered(const char* name);
OSStatus QDSetNamedPixMapCursor(const char* name);

// What is shown now, as the backend is told about it.
struct PlatformCursorImage {
    const char* name;       // "arrow", "iBeam", "cross", "plus", "watch", "pointingHand",
                            // "custom" for other bit cursors, or the registered name
    SInt16 width;
    SInt16 height;
    const UInt32* pixels;   // width * height words 0xAARRGGBB, rows top to bottom
    Point hotSpot;
};
// Valid until the next cursor call.
PlatformCursorImage GetCurrentCursorImage();

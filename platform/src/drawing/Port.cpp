/*
 * Creates, resizes and disposes of drawing ports, tracks the current one and converts between
 * global and local coordinates. The set in LivePorts decides which pointers are valid: NewPort
 * adds to it, DisposePort removes, and the calls that take a port look it up before they read
 * through the pointer, so a stale port counts as none. Pixels are stored in rows of exactly width
 * entries, so width, height, pixels and the visible region have to change together.
 */
#include "drawing/Port.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "drawing/Region.h"
#include "offscreen/PixMaps.h"

namespace {

GrafPtr s_current = nullptr;

std::unordered_set<CGrafPtr>& LivePorts()
{
    static auto* live = new std::unordered_set<CGrafPtr>;
    return *live;
}

// A new port's clip is practically unlimited, which leaves the visible region as the real bound on
// drawing.
const Rect kWideOpen = {-32767, -32767, 32767, 32767};

}  // namespace

UInt32 PackColor(const RGBColor& c)
{
    // Keeps the high byte of each 16-bit component and sets alpha to opaque: red 0xFFFF, green
    // 0x8000, blue 0 gives 0xFFFF8000.
    return 0xFF000000u | (UInt32(c.red >> 8) << 16) | (UInt32(c.green >> 8) << 8) | UInt32(c.blue >> 8);
}

CGrafPtr NewPort(SInt16 width, SInt16 height, WindowRef window)
{
    auto* port = new OpaqueGrafPtr;
    // Negative sizes become 0, since the cast to size_t below would turn them into huge ones.
    port->width = std::max<SInt16>(width, 0);
    port->height = std::max<SInt16>(height, 0);
    port->pixels.assign(size_t(port->width) * size_t(port->height), 0xFFFFFFFFu);
    port->clip = NewRgn();
    RectRgn(port->clip, &kWideOpen);
    port->vis = NewRgn();
    SetRectRgn(port->vis, 0, 0, port->width, port->height);
    port->window = window;
    port->buffered = window != nullptr;
    LivePorts().insert(port);
    port->pen = PenState{{0, 0}, {1, 1}, patCopy, {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}};
    return port;
}

void DisposePort(CGrafPtr port)
{
    // The erase is test and removal in one, so disposing of a port twice, or of an unknown
    // pointer, does nothing.
    if (!LivePorts().erase(port))
        return;
    if (s_current == port)
        s_current = nullptr;
    // Runs while the port still exists, before its regions and memory go.
    ForgetPort(port);
    DisposeRgn(port->clip);
    DisposeRgn(port->vis);
    delete port;
}

bool IsLivePort(CGrafPtr port)
{
    return port && LivePorts().count(port) != 0;
}

void ResizePort(CGrafPtr port, SInt16 width, SInt16 height)
{
    if (!IsLivePort(port))
        return;
    width = std::max<SInt16>(width, 0);
    height = std::max<SInt16>(height, 0);
    // Starts filled with the background colour, which is what any newly added area shows.
    std::vector<UInt32> pixels(size_t(width) * size_t(height), PackColor(port->back));
    // Copies the shared top left part row by row, because the row lengths differ: going from 4 x 4
    // to 6 x 3 keeps 3 rows of 4 pixels. The port's old width is needed here, so the fields change
    // only afterwards.
    for (SInt16 y = 0; y < std::min(height, port->height); ++y)
        std::memcpy(&pixels[size_t(y) * width], &port->pixels[size_t(y) * port->width],
                    sizeof(UInt32) * size_t(std::min(width, port->width)));
    port->pixels.swap(pixels);
    port->width = width;
    port->height = height;
    // Without this, drawing could run past the new buffer after the port shrinks.
    SetRectRgn(port->vis, 0, 0, width, height);
}

void SetPort(GrafPtr port)
{
    // A port that is not live leaves no port current.
    s_current = IsLivePort(port) ? port : nullptr;
}

void GetPort(GrafPtr* port)
{
    if (port)
        *port = IsLivePort(s_current) ? s_current : nullptr;
}

Boolean QDSwapPort(CGrafPtr inNewPort, CGrafPtr* outOldPort)
{
    // Read before SetPort overwrites it. The result tells whether the current port changed, so
    // setting the same port again gives false.
    CGrafPtr old = IsLivePort(s_current) ? s_current : nullptr;
    if (outOldPort)
        *outOldPort = old;
    SetPort(inNewPort);
    return old != s_current;
}

Boolean IsValidPort(CGrafPtr port)
{
    return IsLivePort(port);
}

Rect* GetPortBounds(CGrafPtr port, Rect* rect)
{
    if (rect)
        *rect = IsLivePort(port) ? Rect{0, 0, port->height, port->width} : Rect{0, 0, 0, 0};
    return rect;
}

UInt32* GetPortPixels(CGrafPtr port)
{
    // A port with no area has no pixels to point to and gives null as well.
    return IsLivePort(port) && !port->pixels.empty() ? port->pixels.data() : nullptr;
}

long GetPortRowBytes(CGrafPtr port)
{
    return IsLivePort(port) ? long(port->width) * 4 : 0;
}

void QDGlobalToLocalPoint(CGrafPtr port, Point* point)
{
    if (IsLivePort(port) && point) {
        // With an origin h of 100, global 130 becomes local 30; QDLocalToGlobalPoint adds it back.
        point->h -= port->origin.h;
        point->v -= port->origin.v;
    }
}

void QDLocalToGlobalPoint(CGrafPtr port, Point* point)
{
    if (IsLivePort(port) && point) {
        point->h += port->origin.h;
        point->v += port->origin.v;
    }
}

void QDGlobalToLocalRect(CGrafPtr port, Rect* bounds)
{
    if (IsLivePort(port) && bounds)
        OffsetRect(bounds, SInt16(-port->origin.h), SInt16(-port->origin.v));
}

void QDLocalToGlobalRect(CGrafPtr port, Rect* bounds)
{
    if (IsLivePort(port) && bounds)
        OffsetRect(bounds, port->origin.h, port->origin.v);
}

void QDGlobalToLocalRegion(CGrafPtr port, RgnHandle region)
{
    if (IsLivePort(port))
        OffsetRgn(region, SInt16(-port->origin.h), SInt16(-port->origin.v));
}

void QDLocalToGlobalRegion(CGrafPtr port, RgnHandle region)
{
    if (IsLivePort(port))
        OffsetRgn(region, port->origin.h, port->origin.v);
}

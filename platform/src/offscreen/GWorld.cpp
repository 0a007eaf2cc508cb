/*
 * Keeps one PortMaps record beside a port once it is asked for, and hands out pointers into it as
 * pixel map handles and bit maps. Requests by port go through MapsOfPort and requests by handle
 * through MapsOfHandle, and both refresh the record from the port's current pixels before
 * answering. Drawing code turns a bit map or handle into a PixelView, walks the drawable
 * rectangles with ForEachDrawableRect and reports what it wrote to MarkPortDirty. A record lives
 * until ForgetPort removes it.
 */
#include <memory>
#include <unordered_map>

#include "drawing/Port.h"
#include "drawing/Region.h"
#include "offscreen/PixMaps.h"
#include "offscreen/PolyRecording.h"
#include "pictures/Recording.h"

struct OpaqueGDevice {
    int unused = 0;
};

namespace {

std::unordered_map<CGrafPtr, std::unique_ptr<PortMaps>>& Maps()
{
    // Never deleted, so the records can still be looked up while other static objects are
    // destroyed at exit.
    static auto* maps = new std::unordered_map<CGrafPtr, std::unique_ptr<PortMaps>>;
    return *maps;
}

OpaqueGDevice s_mainDevice;
OpaqueGDevice* s_mainDevicePtr = &s_mainDevice;
GDHandle s_currentDevice = &s_mainDevicePtr;

// Rewrites the record in place, so a handle or bit map pointer given out earlier sees the port's
// present address and size. At four bytes a pixel, a port 100 wide has 400 row bytes.
void Refresh(PortMaps& m)
{
    CGrafPtr port = m.port;
    const Rect bounds{0, 0, port->height, port->width};
    PixMap& pm = m.pixMap;
    pm.baseAddr = port->pixels.empty() ? nullptr : reinterpret_cast<Ptr>(port->pixels.data());
    pm.rowBytes = SInt16(port->width * 4);
    pm.bounds = bounds;
    pm.pmVersion = 0;
    pm.packType = 0;
    pm.packSize = 0;
    pm.hRes = pm.vRes = 72 << 16;
    pm.pixelType = 16;
    pm.pixelSize = 32;
    pm.cmpCount = 3;
    pm.cmpSize = 8;
    pm.pixelFormat = k32BGRAPixelFormat;
    m.bitMap = BitMap{pm.baseAddr, pm.rowBytes, bounds};
}

}  // namespace

PortMaps* MapsOfPort(CGrafPtr port)
{
    if (!IsLivePort(port))
        return nullptr;
    auto& slot = Maps()[port];
    // A record is made once per port and keeps its own allocation, because handles point at its
    // master field and must stay good across later calls.
    if (!slot) {
        slot = std::make_unique<PortMaps>();
        slot->port = port;
        slot->master = &slot->pixMap;
    }
    Refresh(*slot);
    return slot.get();
}

PortMaps* MapsOfHandle(PixMapHandle pm)
{
    if (!pm)
        return nullptr;
    // The cast pointer is only compared, not read through, so a foreign handle just yields null.
    auto* maps = reinterpret_cast<PortMaps*>(pm);
    for (auto& [port, slot] : Maps())
        if (slot.get() == maps)
            return IsLivePort(port) ? MapsOfPort(port) : nullptr;
    return nullptr;
}

bool ViewOfBits(const BitMap* bits, PixelView* view)
{
    if (!bits || !view)
        return false;
    *view = PixelView{};
    // Ports are recognised by address. A caller's copy of a port's BitMap matches no record and is
    // taken below as plain memory with no port, so CopyBits neither clips to the port's regions
    // nor marks it dirty.
    for (auto& [port, slot] : Maps()) {
        if (static_cast<const void*>(bits) != &slot->bitMap && static_cast<const void*>(bits) != &slot->pixMap)
            continue;
        // The port's pixels as they are now, whatever the record last said.
        if (!IsLivePort(port) || slot->port != port || port->pixels.empty())
            return false;
        view->base = port->pixels.data();
        view->rowWords = port->width;
        view->bounds = Rect{0, 0, port->height, port->width};
        view->port = port;
        return true;
    }
    if (!bits->baseAddr || bits->rowBytes <= 0 || EmptyRect(&bits->bounds))
        return false;
    view->base = reinterpret_cast<UInt32*>(bits->baseAddr);
    view->rowWords = bits->rowBytes / 4;
    view->bounds = bits->bounds;
    // A row has to hold the full width: bounds 100 wide with 396 row bytes give 99 words and fail.
    return view->rowWords >= bits->bounds.right - bits->bounds.left;
}

bool ViewOfPixMap(PixMapHandle pm, PixelView* view)
{
    if (PortMaps* maps = MapsOfHandle(pm))
        return ViewOfBits(&maps->bitMap, view);
    // A map of the caller's own, which must be a live handle to be read at all.
    Handle h = reinterpret_cast<Handle>(pm);
    if (!IsHandleValid(h) || GetHandleSize(h) < Size(sizeof(PixMap)) || (**pm).pixelSize != 32)
        return false;
    return ViewOfBits(reinterpret_cast<const BitMap*>(*pm), view);
}

void ForgetPort(CGrafPtr port)
{
    Maps().erase(port);
    ForgetOpenPoly(port);
    ForgetPictureRecording(port);
}

void MarkPortDirty(CGrafPtr port, const Rect& r)
{
    if (EmptyRect(&r))
        return;
    // An empty dirty rectangle is replaced, so its old corners cannot widen the area.
    if (EmptyRect(&port->dirty))
        port->dirty = r;
    else
        UnionRect(&port->dirty, &r, &port->dirty);
}

void ForEachDrawableRect(CGrafPtr port, const Rect& area, RgnHandle mask, void (*fn)(const Rect&, void*), void* data)
{
    // A scratch region takes the intersections, leaving the port's own clip and visible regions as
    // they are. A null or invalid mask restricts nothing.
    RgnHandle rgn = NewRgn();
    RectRgn(rgn, &area);
    SectRgn(rgn, port->clip, rgn);
    SectRgn(rgn, port->vis, rgn);
    if (IsValidRgnHandle(mask))
        SectRgn(rgn, mask, rgn);
    for (const Rect& r : rgn->rects)
        fn(r, data);
    DisposeRgn(rgn);
}

GDHandle GetMainDevice()
{
    return &s_mainDevicePtr;
}

GDHandle GetGDevice()
{
    return s_currentDevice;
}

QDErr NewGWorld(GWorldPtr* offscreenGWorld, SInt16 pixelDepth, const Rect* boundsRect, CTabHandle, GDHandle,
                GWorldFlags)
{
    if (!offscreenGWorld)
        return paramErr;
    *offscreenGWorld = nullptr;
    // The result is already null here, so a failure below leaves the caller without a world. Zero
    // width or height passes; only reversed edges are refused.
    if (!boundsRect || boundsRect->right < boundsRect->left || boundsRect->bottom < boundsRect->top)
        return paramErr;
    if (pixelDepth != 0 && pixelDepth != 32)
        return cDepthErr;
    // Only the size is kept: left 10 and right 110 give a port 100 wide whose bounds start at 0.
    CGrafPtr port = NewPort(SInt16(boundsRect->right - boundsRect->left),
                            SInt16(boundsRect->bottom - boundsRect->top), nullptr);
    std::fill(port->pixels.begin(), port->pixels.end(), 0u);
    PortMaps* maps = MapsOfPort(port);
    // This flag separates a world from an ordinary port in IsValidGWorld, and so lets
    // DisposeGWorld refuse the latter.
    maps->world = true;
    *offscreenGWorld = port;
    return noErr;
}

void DisposeGWorld(GWorldPtr offscreenWorld)
{
    if (!IsValidGWorld(offscreenWorld))
        return;
    DisposePort(offscreenWorld);
}

Boolean IsValidGWorld(GWorldPtr world)
{
    if (!IsLivePort(world))
        return false;
    auto it = Maps().find(world);
    return it != Maps().end() && it->second->world && it->second->port == world;
}

void GetGWorld(CGrafPtr* port, GDHandle* gdh)
{
    GetPort(port);
    if (gdh)
        *gdh = s_currentDevice;
}

void SetGWorld(CGrafPtr port, GDHandle gdh)
{
    SetPort(port);
    s_currentDevice = gdh ? gdh : GetMainDevice();
}

PixMapHandle GetGWorldPixMap(GWorldPtr offscreenGWorld)
{
    if (!IsValidGWorld(offscreenGWorld))
        return nullptr;
    return &MapsOfPort(offscreenGWorld)->master;
}

PixMapHandle GetPortPixMap(CGrafPtr port)
{
    PortMaps* maps = MapsOfPort(port);
    return maps ? &maps->master : nullptr;
}

// Locking only sets a flag for GetPixelsState to report; GetPixBaseAddr answers without it.
Boolean LockPixels(PixMapHandle pm)
{
    PortMaps* maps = MapsOfHandle(pm);
    if (!maps)
        return false;
    maps->locked = true;
    return true;
}

void UnlockPixels(PixMapHandle pm)
{
    if (PortMaps* maps = MapsOfHandle(pm))
        maps->locked = false;
}

GWorldFlags GetPixelsState(PixMapHandle pm)
{
    PortMaps* maps = MapsOfHandle(pm);
    return maps && maps->locked ? GWorldFlags(pixelsLocked) : GWorldFlags(0);
}

void SetPixelsState(PixMapHandle pm, GWorldFlags state)
{
    if (PortMaps* maps = MapsOfHandle(pm))
        maps->locked = (state & pixelsLocked) != 0;
}

// The address is looked up anew on each call, and is null for a foreign handle or a port without
// pixels.
Ptr GetPixBaseAddr(PixMapHandle pm)
{
    PortMaps* maps = MapsOfHandle(pm);
    return maps ? maps->pixMap.baseAddr : nullptr;
}

long GetPixRowBytes(PixMapHandle pm)
{
    PortMaps* maps = MapsOfHandle(pm);
    return maps ? maps->pixMap.rowBytes : 0;
}

Rect* GetPixBounds(PixMapHandle pm, Rect* bounds)
{
    if (bounds) {
        PortMaps* maps = MapsOfHandle(pm);
        *bounds = maps ? maps->pixMap.bounds : Rect{0, 0, 0, 0};
    }
    return bounds;
}

const BitMap* GetPortBitMapForCopyBits(CGrafPtr port)
{
    PortMaps* maps = MapsOfPort(port);
    return maps ? &maps->bitMap : nullptr;
}

RgnHandle SectRegionWithPortClipRegion(CGrafPtr port, RgnHandle ioRegion)
{
    if (IsLivePort(port) && IsValidRgnHandle(ioRegion))
        SectRgn(ioRegion, port->clip, ioRegion);
    return ioRegion;
}

RgnHandle GetPortVisibleRegion(CGrafPtr port, RgnHandle visRgn)
{
    if (IsLivePort(port) && IsValidRgnHandle(visRgn))
        CopyRgn(port->vis, visRgn);
    return visRgn;
}

RgnHandle GetPortClipRegion(CGrafPtr port, RgnHandle clipRgn)
{
    if (IsLivePort(port) && IsValidRgnHandle(clipRgn))
        CopyRgn(port->clip, clipRgn);
    return clipRgn;
}

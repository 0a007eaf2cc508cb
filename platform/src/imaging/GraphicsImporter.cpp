// The graphics importer over our picture data and PNG files. It reads its
// data handle when asked, so the handle stays the caller's.
#include <cstring>
#include <set>

#include "pictures/PngCodec.h"
#include "platform/ImageCompression.h"
#include "platform/Pictures.h"

// State of one open importer. Each flag tells whether the caller has set the value before it;
// without it, drawing falls back to the picture's own frame or the current port.
struct ComponentInstanceRecord {
    OSType subType = 0;
    Handle data = nullptr;
    Rect source{};
    bool sourceSet = false;
    CGrafPtr port = nullptr;
    bool portSet = false;
    Rect bounds{};
    bool boundsSet = false;
};

namespace {

std::set<ComponentInstanceRecord*>& LiveImporters()
{
    static auto* live = new std::set<ComponentInstanceRecord*>;
    return *live;
}

// Checks a caller's instance against the registry before it is dereferenced. Null and closed
// instances both give null, which the public calls report as invalidComponentID.
ComponentInstanceRecord* ImporterOf(ComponentInstance ci)
{
    return ci && LiveImporters().count(ci) ? ci : nullptr;
}

// The importer's data as a picture of ours: after the file header for
// 'PICT', the PNG data wrapped for 'PNGf'. Null when it is not readable.
PicHandle PictureOf(const ComponentInstanceRecord& gi, ComponentResult* err)
{
    *err = noDataErr;
    // The handle is the caller's and may have been disposed since it was set, so it is checked on
    // every read.
    if (!IsHandleValid(gi.data))
        return nullptr;
    const Size size = GetHandleSize(gi.data);
    // Points into the caller's block, so it holds only while that handle is not resized or
    // disposed.
    const auto* bytes = reinterpret_cast<const UInt8*>(*gi.data);
    PicHandle picture = nullptr;
    // Strictly greater, so at least one byte of picture follows the header.
    if (gi.subType == kQTFileTypePicture && size > kPictureFileHeaderSize) {
        Handle h = nullptr;
        if (PtrToHand(bytes + kPictureFileHeaderSize, &h, long(size - kPictureFileHeaderSize)) == noErr)
            picture = reinterpret_cast<PicHandle>(h);
    } else if (gi.subType == kQTFileTypePNG) {
        picture = QDCreatePictureFromPNG(bytes, size);
    }
    Rect frame;
    // An empty frame counts as unreadable data. GraphicsImportDraw relies on this, because it
    // divides by the frame's width and height when no source rectangle is set.
    if (picture && EmptyRect(QDGetPictureBounds(picture, &frame))) {
        KillPicture(picture);
        picture = nullptr;
    }
    *err = picture ? ComponentResult(noErr) : ComponentResult(badImageDataErr);
    // The picture is built afresh on each call and belongs to the caller, who must pass it to
    // KillPicture. A change to the handle's bytes therefore shows at the next call.
    return picture;
}

}  // namespace

OSErr OpenADefaultComponent(OSType componentType, OSType componentSubType, ComponentInstance* ci)
{
    if (!ci)
        return paramErr;
    *ci = nullptr;
    if (componentType != GraphicsImporterComponentType ||
        (componentSubType != kQTFileTypePicture && componentSubType != kQTFileTypePNG))
        return badComponentType;
    auto* gi = new ComponentInstanceRecord;
    gi->subType = componentSubType;
    LiveImporters().insert(gi);
    *ci = gi;
    return noErr;
}

OSErr CloseComponent(ComponentInstance aComponentInstance)
{
    ComponentInstanceRecord* gi = ImporterOf(aComponentInstance);
    if (!gi)
        return invalidComponentID;
    // Only the record goes away; the data handle and the port stay with the caller.
    LiveImporters().erase(gi);
    delete gi;
    return noErr;
}

ComponentResult GraphicsImportSetDataHandle(GraphicsImportComponent ci, Handle h)
{
    ComponentInstanceRecord* gi = ImporterOf(ci);
    if (!gi)
        return invalidComponentID;
    gi->data = h;
    // A source rectangle chosen for the previous data need not fit the new data, so it is
    // forgotten. The destination bounds and the port are kept.
    gi->sourceSet = false;
    return noErr;
}

ComponentResult GraphicsImportGetNaturalBounds(GraphicsImportComponent ci, Rect* naturalBounds)
{
    ComponentInstanceRecord* gi = ImporterOf(ci);
    if (!gi)
        return invalidComponentID;
    if (!naturalBounds)
        return paramErr;
    ComponentResult err = noErr;
    // Builds the whole picture just to read its frame, so repeated calls repeat that work.
    PicHandle picture = PictureOf(*gi, &err);
    if (!picture)
        return err;
    QDGetPictureBounds(picture, naturalBounds);
    KillPicture(picture);
    return noErr;
}

ComponentResult GraphicsImportGetSourceRect(GraphicsImportComponent ci, Rect* sourceRect)
{
    ComponentInstanceRecord* gi = ImporterOf(ci);
    if (!gi)
        return invalidComponentID;
    if (!sourceRect)
        return paramErr;
    if (gi->sourceSet) {
        *sourceRect = gi->source;
        return noErr;
    }
    return GraphicsImportGetNaturalBounds(ci, sourceRect);
}

ComponentResult GraphicsImportSetSourceRect(GraphicsImportComponent ci, const Rect* sourceRect)
{
    ComponentInstanceRecord* gi = ImporterOf(ci);
    if (!gi)
        return invalidComponentID;
    // An empty source is refused because drawing divides by its width and height to get the scale.
    if (!sourceRect || EmptyRect(sourceRect))
        return paramErr;
    gi->source = *sourceRect;
    gi->sourceSet = true;
    return noErr;
}

ComponentResult GraphicsImportSetGWorld(GraphicsImportComponent ci, CGrafPtr port, GDHandle)
{
    ComponentInstanceRecord* gi = ImporterOf(ci);
    if (!gi)
        return invalidComponentID;
    gi->port = port;
    // A null port takes back an earlier choice, and drawing goes to whatever port is current.
    gi->portSet = port != nullptr;
    return noErr;
}

ComponentResult GraphicsImportSetBoundsRect(GraphicsImportComponent ci, const Rect* bounds)
{
    ComponentInstanceRecord* gi = ImporterOf(ci);
    if (!gi)
        return invalidComponentID;
    if (!bounds)
        return paramErr;
    // Unlike the source, empty bounds are accepted; drawing then paints nothing and still returns
    // noErr.
    gi->bounds = *bounds;
    gi->boundsSet = true;
    return noErr;
}

ComponentResult GraphicsImportDraw(GraphicsImportComponent ci)
{
    ComponentInstanceRecord* gi = ImporterOf(ci);
    if (!gi)
        return invalidComponentID;
    ComponentResult err = noErr;
    PicHandle picture = PictureOf(*gi, &err);
    if (!picture)
        return err;
    Rect frame;
    QDGetPictureBounds(picture, &frame);
    const Rect source = gi->sourceSet ? gi->source : frame;
    const Rect dst = gi->boundsSet ? gi->bounds : frame;
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    if (gi->portSet) {
        // The port may have been disposed since it was set. Leaving here needs no restore, as the
        // current port has not been switched yet.
        if (!IsValidPort(gi->port)) {
            KillPicture(picture);
            return paramErr;
        }
        SetGWorld(gi->port, nullptr);
    }
    if (!EmptyRect(&dst)) {
        // The whole frame is placed so that the source rectangle lands on
        // dst, and drawing is clipped to dst.
        const double sx = double(dst.right - dst.left) / (source.right - source.left);
        const double sy = double(dst.bottom - dst.top) / (source.bottom - source.top);
        // Example across: frame 0 to 200, source 50 to 100, dst 10 to 110. The scale is 2, so the
        // frame is placed from 10 - 50 * 2 = -90 to 10 + 150 * 2 = 310. Source edge 50 then lands
        // on 10 and edge 100 on 110, and the clip hides the rest.
        const Rect placed{SInt16(dst.top - (source.top - frame.top) * sy),
                          SInt16(dst.left - (source.left - frame.left) * sx),
                          SInt16(dst.top + (frame.bottom - source.top) * sy),
                          SInt16(dst.left + (frame.right - source.left) * sx)};
        RgnHandle savedClip = NewRgn();
        GetClip(savedClip);
        RgnHandle clip = NewRgn();
        RectRgn(clip, &dst);
        // Intersecting with the port's own clip keeps the drawing inside limits the caller had
        // already set.
        SectRgn(clip, savedClip, clip);
        SetClip(clip);
        DrawPicture(picture, &placed);
        // The clip must go back while the target port is still current, so this comes before the
        // SetGWorld below.
        SetClip(savedClip);
        DisposeRgn(clip);
        DisposeRgn(savedClip);
    }
    if (gi->portSet)
        SetGWorld(savedPort, savedDevice);
    KillPicture(picture);
    return noErr;
}

/*
 * A pane that shows the host's image at one of several scales, lets the user drag it about, and
 * draws the filter's result over it. SetImage keeps a full-size 32-bit copy, RescaleImages derives
 * a clean scaled copy from it, and UpdatePreview copies that into a work image, filters and
 * flattens the visible part, and draws it into a GWorld the size of the pane. Draw events only
 * copy the GWorld to the window. Init must run before SetImage, since it stores the record the
 * images are created with. The scroll position, shared by placing, drawing and dragging, is
 * positive for a centred preview and zero or negative for a scrolled one.
 */
#include "PreviewStatic.h"

#include <cstdlib>

#include "PIOffscreen.h"
#include "PluginHelpers.h"
#include "PreviewImage.h"
#include "platform/Cursors.h"
#include "tqmResource.h"
#include "tqxSavers.h"

namespace {

// Bounds the index into cdViewScale, so the two must change together.
constexpr SInt32 kViewScaleCount = 6;
constexpr SInt32 kPreviewDepth = 32;
constexpr double kPreviewResolution = 144.0;
constexpr EventTimeout kTrackTimeout = 0.1;

const char kCursorHand[] = "CursorPreviewHand";
const char kCursorDrag[] = "CursorPreviewDrag";

// The scroll position of one axis that keeps a preview wider than the pane
// inside it, between pane - preview and 0.
SInt32 HoldScroll(SInt32 scroll, SInt32 pane, SInt32 preview)
{
    // With a pane of 200 and a preview of 500 the range is -300 to 0: 40 becomes 0 and -350
    // becomes -300.
    if (scroll > 0)
        scroll = 0;
    if (scroll < pane - preview)
        scroll = pane - preview;
    return scroll;
}

SInt32 CentredScroll(SInt32 pane, SInt32 preview)
{
    // Halving each size first can give 0 for a preview one pixel smaller than the pane, such as 5
    // and 4. VisibleSpan then takes its scrolled branch.
    return pane / 2 - preview / 2;
}

// One axis of the visible part: a centred preview (scroll > 0) is drawn
// whole at the scroll position, a scrolled one fills the pane from 0. The
// source never reaches past the work image.
void VisibleSpan(SInt32 scroll, SInt32 pane, SInt32 preview, SInt32 work, SInt32* srcStart, SInt32* srcEnd,
                 SInt32* dst)
{
    // A pane of 200 over a preview of 500 scrolled to -120 shows source 120 to 320 at 0. A preview
    // of 100 centred at 50 shows source 0 to 100 at 50.
    if (scroll > 0) {
        *srcStart = 0;
        *srcEnd = preview;
        *dst = scroll;
    } else {
        *srcStart = -scroll;
        *srcEnd = pane - scroll;
        *dst = 0;
    }
    // Needed when the scroll is 0 and the preview is smaller than the pane, as the pane's width
    // would then run past the image.
    if (*srcEnd > work)
        *srcEnd = work;
}

void ShowWatch()
{
    if (CursHandle watch = GetCursor(watchCursor))
        SetCursor(*watch);
}

}  // namespace

// One flag for the class, so that Init registers the named cursors once while it is set.
SInt32 CMPreviewStatic::s_fInitCursor = 0;

CMPreviewStatic::CMPreviewStatic()
    : TQXUserPane(nullptr), m_pEPIRecord(nullptr), m_pImage(nullptr), m_pPreviewImage(nullptr),
      m_pScaledImage(nullptr), m_pGWorld(nullptr), m_nViewScale(0), m_dViewScale(cdViewScale[0]), m_nScrollX(0),
      m_nScrollY(0), m_fDragging(0), m_pnShowPreview(nullptr), m_nShowPreview(0)
{
}

CMPreviewStatic::~CMPreviewStatic()
{
    // The pane owns its three images and the GWorld; the host's record is only borrowed.
    delete m_pImage;
    delete m_pPreviewImage;
    delete m_pScaledImage;
    if (m_pGWorld)
        DisposeGWorld(m_pGWorld);
    if (s_fInitCursor) {
        // Cleared so that a later Init registers the cursors again.
        s_fInitCursor = 0;
        QDUnregisterNamedPixMapCursur(kCursorHand);
        QDUnregisterNamedPixMapCursur(kCursorDrag);
    }
}

SInt32 CMPreviewStatic::PaneWidth() const
{
    Rect bounds = {0, 0, 0, 0};
    GetBounds(&bounds);
    return bounds.right - bounds.left;
}

SInt32 CMPreviewStatic::PaneHeight() const
{
    Rect bounds = {0, 0, 0, 0};
    GetBounds(&bounds);
    return bounds.bottom - bounds.top;
}

void CMPreviewStatic::Init(EPIRECORD* record, CFBundleRef bundle)
{
    if (!s_fInitCursor) {
        s_fInitCursor = 1;
        tqmRegisterNamedCursorFromBundle(bundle, CFSTR("CursorPreviewHand"), nullptr);
        tqmRegisterNamedCursorFromBundle(bundle, CFSTR("CursorPreviewDrag"), nullptr);
    }
    // Has to be stored before any image is made, because each PIOffscreen is constructed from it.
    m_pEPIRecord = record;
    m_pnShowPreview = record->pnShowPreview;
    // The host's flag may be absent, and the preview then starts switched off.
    m_nShowPreview = m_pnShowPreview ? *m_pnShowPreview : 0;

    const Rect bounds = {0, 0, SInt16(PaneHeight()), SInt16(PaneWidth())};
    NewGWorld(&m_pGWorld, kPreviewDepth, &bounds, nullptr, nullptr, 0);

    // Mouse moves are listened for on the window, so the control must already have an owner here.
    // The listener gets this pane as its user data.
    const EventTypeSpec mouseMoved = {kEventClassMouse, kEventMouseMoved};
    m_tqxDispatcherEventHandler.Install(GetWindowEventTarget(GetControlOwner()), 1, &mouseMoved, this,
                                        s_HandleDispatcherEvent);
    // No image has been set yet, so this fills the GWorld with the grey pane and its frame.
    UpdatePreview();
}

void CMPreviewStatic::ShowPreview(long show, long update)
{
    if (show == m_nShowPreview)
        return;
    m_nShowPreview = SInt32(show);
    // Written back at once, so the host's flag follows the pane's state. With update zero the
    // state changes but the picture stays until the next UpdatePreview.
    if (m_pnShowPreview)
        *m_pnShowPreview = m_nShowPreview;
    if (update)
        UpdatePreview();
}

void CMPreviewStatic::AllocatePreviewSize(PIOffscreen*& image)
{
    // An existing object is kept and only its pixels are replaced. The new size comes from
    // m_pImage and m_dViewScale, so both must be set before the call.
    if (image)
        image->pProcs->Free(image->hObject);
    else
        image = new PIOffscreen(m_pEPIRecord);
    image->pProcs->Allocate(image->hObject, GetPreviewWidth(), GetPreviewHeight(), kPreviewDepth,
                            kPreviewResolution);
}

void CMPreviewStatic::SetImage(PIOffscreen& image)
{
    ShowWatch();
    // Noted before the images go, since it decides below whether the view is fitted afresh or the
    // user's scale is kept.
    const bool hadImage = m_pImage != nullptr;
    delete m_pImage;
    delete m_pPreviewImage;
    delete m_pScaledImage;
    m_pImage = m_pPreviewImage = m_pScaledImage = nullptr;

    const SInt32 width = image.GetWidth();
    const SInt32 height = image.GetHeight();
    m_pImage = new PIOffscreen(m_pEPIRecord);
    EPIOFFSCREENPROCS* procs = m_pImage->pProcs;
    procs->Allocate(m_pImage->hObject, width, height, kPreviewDepth, kPreviewResolution);
    // Source and destination have the same size, so the stretch scales nothing and serves to
    // convert the depth to 32 bits.
    if (procs->nVersion > 183)
        procs->StretchArea(m_pImage->hObject, 0, 0, width, height, image.hObject, 0, 0, width, height);
    else
        // Older hosts cannot convert; a 32-bit image is taken as it is, any
        // other leaves the full-size copy clear, which shows as white.
        CopyAllOffscreen(*m_pImage, image);

    const SInt32 paneWidth = PaneWidth();
    const SInt32 paneHeight = PaneHeight();
    if (!hadImage) {
        const double rx = double(paneWidth) / width;
        const double ry = double(paneHeight) / height;
        // The tighter axis decides: an 800 by 400 image in a 200 by 200 pane gives 0.25 and 0.5,
        // so p is 25.
        const double p = (rx < ry ? rx : ry) * 100.0;
        m_nViewScale = kViewScaleCount - 1;
        // Takes the first scale strictly below the fit, so an exact match is passed over. If none
        // is small enough the last entry stays.
        for (SInt32 i = 0; i < kViewScaleCount; ++i)
            if (p > cdViewScale[i]) {
                m_nViewScale = i;
                break;
            }
        m_dViewScale = cdViewScale[m_nViewScale];
        // Half the difference centres the preview. If it is still wider than the pane the result
        // is negative and shows its middle.
        m_nScrollX = (paneWidth - GetPreviewWidth()) / 2;
        m_nScrollY = (paneHeight - GetPreviewHeight()) / 2;
    } else {
        // Within the scroll range of the new size: a position left over from
        // a narrower image would otherwise leave the wider one off its edge.
        Place(m_nScrollX, m_nScrollY);
    }
    RescaleImages();
}

long CMPreviewStatic::SetViewScale(long index)
{
    if (!m_pImage || index < 0 || index >= kViewScaleCount || index == m_nViewScale)
        return 0;
    ShowWatch();
    // Must be read before the scale changes, because it depends on the old preview size and
    // scroll.
    const PREVIEW_POINT centre = GetPreviewCenter();
    // Goes through full-size image coordinates to keep the same spot in the middle: 300 at scale
    // 50 is image position 600, which at scale 100 and a pane of 200 asks for a scroll of 100 -
    // 600 = -500.
    const SInt32 cx = Double2Int(double(centre.x) * 100.0 / m_dViewScale);
    const SInt32 cy = Double2Int(double(centre.y) * 100.0 / m_dViewScale);

    m_nViewScale = SInt32(index);
    m_dViewScale = cdViewScale[index];
    const SInt32 scaledX = Double2Int(double(cx) * m_dViewScale / 100.0);
    const SInt32 scaledY = Double2Int(double(cy) * m_dViewScale / 100.0);
    Place(PaneWidth() / 2 - scaledX, PaneHeight() / 2 - scaledY);
    RescaleImages();
    return 1;
}

void CMPreviewStatic::Place(SInt32 scrollX, SInt32 scrollY)
{
    const SInt32 paneWidth = PaneWidth();
    const SInt32 paneHeight = PaneHeight();
    const SInt32 previewWidth = GetPreviewWidth();
    const SInt32 previewHeight = GetPreviewHeight();
    // Each axis is settled on its own, and one that fits the pane ignores the scroll passed in.
    // The sizes come from the current scale, so set that first.
    m_nScrollX = previewWidth > paneWidth ? HoldScroll(scrollX, paneWidth, previewWidth)
                                          : CentredScroll(paneWidth, previewWidth);
    m_nScrollY = previewHeight > paneHeight ? HoldScroll(scrollY, paneHeight, previewHeight)
                                            : CentredScroll(paneHeight, previewHeight);
}

void CMPreviewStatic::RescaleImages()
{
    AllocatePreviewSize(m_pScaledImage);
    AllocatePreviewSize(m_pPreviewImage);
    // Always scaled from the full-size copy, so repeated zooming does not add up losses.
    StretchCopy(*m_pScaledImage, *m_pImage);
    // Puts the arrow back after the watch that both callers show.
    InitCursor();
    UpdatePreview();
}

long CMPreviewStatic::ShiftViewScale(long zoomIn)
{
    // A lower index is the next step in. Stepping past either end is refused by SetViewScale,
    // which returns 0.
    return SetViewScale(zoomIn ? m_nViewScale - 1 : m_nViewScale + 1);
}

SInt32 CMPreviewStatic::GetPreviewWidth() const
{
    // Worked out from the full-size copy rather than read from the scaled one, so it is already
    // right before RescaleImages reallocates.
    return m_pImage ? Double2Int(double(m_pImage->GetWidth()) * m_dViewScale / 100.0) : 0;
}

SInt32 CMPreviewStatic::GetPreviewHeight() const
{
    return m_pImage ? Double2Int(double(m_pImage->GetHeight()) * m_dViewScale / 100.0) : 0;
}

PREVIEW_POINT CMPreviewStatic::GetPreviewCenter() const
{
    const SInt32 paneWidth = PaneWidth();
    const SInt32 paneHeight = PaneHeight();
    const SInt32 previewWidth = GetPreviewWidth();
    const SInt32 previewHeight = GetPreviewHeight();
    PREVIEW_POINT centre;
    // A scrolled position is never positive, so its absolute value is the left edge of the visible
    // part: scroll -120 with a pane of 200 gives 120 + 100 = 220.
    centre.x = previewWidth > paneWidth ? std::abs(m_nScrollX) + paneWidth / 2 : previewWidth / 2;
    centre.y = previewHeight > paneHeight ? std::abs(m_nScrollY) + paneHeight / 2 : previewHeight / 2;
    return centre;
}

// Leaves the work image as copied, so without a filter the pane shows the host's image.
void CMPreviewStatic::DoFilter(PIOffscreen*, tagRECT) {}

void CMPreviewStatic::UpdatePreview()
{
    if (!m_pGWorld)
        return;
    const SInt32 paneWidth = PaneWidth();
    const SInt32 paneHeight = PaneHeight();
    const Rect pane = {0, 0, SInt16(paneHeight), SInt16(paneWidth)};
    {
        // The inner block ends the savers and the pixel lock before Update is called below.
        TQXGWorldSaver world(m_pGWorld, nullptr);
        TQXColorSaver colors(nullptr, nullptr);
        TQXPenStateSaver pen;
        TQXPixMapLocker pixels(GetGWorldPixMap(m_pGWorld));

        const RGBColor grey = {0xA0A0, 0xA0A0, 0xA0A0};
        RGBForeColor(&grey);
        PaintRect(&pane);
        // FrameRect strokes in the foreground colour, so the grey must not outlast the fill.
        colors.Normalize();

        if (m_nShowPreview && m_pScaledImage && m_pPreviewImage) {
            tagRECT src;
            SInt32 dx, dy;
            VisibleSpan(m_nScrollX, paneWidth, GetPreviewWidth(), m_pPreviewImage->GetWidth(), &src.left, &src.right,
                        &dx);
            VisibleSpan(m_nScrollY, paneHeight, GetPreviewHeight(), m_pPreviewImage->GetHeight(), &src.top,
                        &src.bottom, &dy);

            // Filter and white mat both change the work image in place, so each pass starts from
            // the clean copy; otherwise the filter would run on its own result.
            CopyAllOffscreen(*m_pPreviewImage, *m_pScaledImage);
            // Rendering is left out during a drag to keep it quick. HandleControlTrack clears the
            // flag and calls here again at the end, which brings the filter back.
            if (!m_fDragging)
                DoFilter(m_pPreviewImage, src);
            SetWhiteMat(*m_pPreviewImage, src);

            m_pPreviewImage->Lock(0);
            const SInt32 sw = src.right - src.left;
            const SInt32 sh = src.bottom - src.top;
            m_pPreviewImage->pProcs->DrawToPort(m_pGWorld, dx, dy, sw, sh, m_pPreviewImage->hObject, src.left,
                                                src.top, sw, sh);
            m_pPreviewImage->Unlock();
        }
        pen.Normalize();
        FrameRect(&pane);
    }
    Update();
}

OSStatus CMPreviewStatic::HandleControlDraw(EventHandlerCallRef, EventRef)
{
    if (!m_pGWorld)
        return noErr;
    TQXPortSaver port(GetControlOwner());
    TQXPixMapLocker pixels(GetGWorldPixMap(m_pGWorld));
    Rect bounds;
    GetBounds(&bounds);
    // The same size as the control's bounds, so CopyBits copies without scaling.
    const Rect source = {0, 0, SInt16(bounds.bottom - bounds.top), SInt16(bounds.right - bounds.left)};
    CopyBits(GetPortBitMapForCopyBits(m_pGWorld), GetPortBitMapForCopyBits(GetWindowPort(GetControlOwner())),
             &source, &bounds, srcCopy, nullptr);
    return noErr;
}

OSStatus CMPreviewStatic::HandleControlHitTest(EventHandlerCallRef, EventRef refEvent)
{
    // The whole pane is one part. The code must not be 0, which means that no part was hit.
    const ControlPartCode part = 1;
    SetEventParameter(refEvent, kEventParamControlPart, typeControlPartCode, sizeof(part), &part);
    return noErr;
}

OSStatus CMPreviewStatic::HandleControlTrack(EventHandlerCallRef, EventRef refEvent)
{
    const SInt32 paneWidth = PaneWidth();
    const SInt32 paneHeight = PaneHeight();
    const SInt32 previewWidth = GetPreviewWidth();
    const SInt32 previewHeight = GetPreviewHeight();
    const bool scrollsX = previewWidth > paneWidth;
    const bool scrollsY = previewHeight > paneHeight;
    // A preview that fits has nowhere to go, so the click is taken without any tracking.
    if (!scrollsX && !scrollsY)
        return noErr;

    const SInt32 xStart = m_nScrollX;
    const SInt32 yStart = m_nScrollY;
    Point start = {0, 0};
    GetEventParameter(refEvent, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof(start), nullptr, &start);
    m_fDragging = 1;
    SetToolCursor();

    CGrafPtr port = GetWindowPort(GetControlOwner());
    Point last = start;
    for (;;) {
        Point where = last;
        MouseTrackingResult result = 0;
        if (TrackMouseLocationWithOptions(port, 0, kTrackTimeout, &where, nullptr, &result) != noErr ||
            result == kMouseTrackingMouseUp)
            break;
        // The tracking call also returns after each 0.1 second timeout, and a pointer that has not
        // moved needs no redraw.
        if (where.h == last.h && where.v == last.v)
            continue;
        last = where;
        SInt32 x = m_nScrollX;
        SInt32 y = m_nScrollY;
        // Measured from where the drag began, not from the last step, so overshoot is not stored.
        // From -100, moving 150 right is held at 0, and coming back to 80 right gives -20.
        if (scrollsX)
            x = HoldScroll((where.h - start.h) + xStart, paneWidth, previewWidth);
        if (scrollsY)
            y = HoldScroll((where.v - start.v) + yStart, paneHeight, previewHeight);
        if (x != m_nScrollX || y != m_nScrollY) {
            m_nScrollX = x;
            m_nScrollY = y;
            UpdatePreview();
            // The handler stays in this loop until the button is released, so each step is drawn
            // and flushed here instead of waiting for a draw event.
            Draw(true);
            FlushPortBuffer();
        }
    }
    // Cleared before both calls below: the cursor turns back into the hand and the filter renders
    // again.
    m_fDragging = 0;
    SetToolCursor();
    UpdatePreview();
    Update();
    return noErr;
}

OSStatus CMPreviewStatic::HandleDispatcherEvent(EventHandlerCallRef, EventRef refEvent)
{
    if (GetEventClass(refEvent) != kEventClassMouse || GetEventKind(refEvent) != kEventMouseMoved)
        return eventNotHandledErr;
    HIPoint location = {0, 0};
    if (GetEventParameter(refEvent, kEventParamWindowMouseLocation, typeHIPoint, nullptr, sizeof(location), nullptr,
                          &location) != noErr)
        return eventNotHandledErr;
    // A Point holds the vertical coordinate first, hence y before x.
    const Point where = {SInt16(location.y), SInt16(location.x)};
    Rect bounds;
    GetBounds(&bounds);
    // Moves elsewhere in the window are passed on, so other handlers still see them.
    if (!PtInRect(where, &bounds))
        return eventNotHandledErr;
    SetToolCursor();
    return noErr;
}

OSStatus CMPreviewStatic::s_HandleDispatcherEvent(EventHandlerCallRef refHandlerCall, EventRef refEvent,
                                                  void* pvUserData)
{
    auto* pane = static_cast<CMPreviewStatic*>(pvUserData);
    if (!pane)
        return eventNotHandledErr;
    return pane->HandleDispatcherEvent(refHandlerCall, refEvent);
}

void CMPreviewStatic::SetToolCursor()
{
    tqmSetNamedCursor(m_fDragging ? CFSTR("CursorPreviewDrag") : CFSTR("CursorPreviewHand"));
}

OSStatus CMPreviewStatic::InstallSelf(EventTargetRef refTarget)
{
    // The set-cursor event as well: the window's cursor step runs after the
    // mouse-moved listener and shows the arrow over any control that does
    // not set a cursor of its own, which would undo the hand.
    const EventTypeSpec events[] = {
        {kEventClassControl, kEventControlDraw},
        {kEventClassControl, kEventControlTrack},
        {kEventClassControl, kEventControlHitTest},
        {kEventClassControl, kEventControlSetCursor},
    };
    // The count must match the table, and each kind in it needs a case in HandleEventCurrentSelf.
    return InstallCarbonEventHandler(refTarget, 4, events);
}

OSStatus CMPreviewStatic::HandleEventCurrentSelf(EventHandlerCallRef refHandlerCall, EventRef refEvent)
{
    // Event kinds are numbered per class, so the class is checked before the kind is compared.
    // Mouse moves come in through s_HandleDispatcherEvent instead.
    if (GetEventClass(refEvent) != kEventClassControl)
        return eventNotHandledErr;
    switch (GetEventKind(refEvent)) {
    case kEventControlDraw: return HandleControlDraw(refHandlerCall, refEvent);
    case kEventControlTrack: return HandleControlTrack(refHandlerCall, refEvent);
    case kEventControlHitTest: return HandleControlHitTest(refHandlerCall, refEvent);
    case kEventControlSetCursor:
        SetToolCursor();
        return noErr;
    default: return eventNotHandledErr;
    }
}

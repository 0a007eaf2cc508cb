/*
 * Drives a platform bevel button: it gives the button its picture or icon, and runs the mouse
 * tracking for the spin and popup-slider types. Control events arrive in HandleEventCurrentSelf
 * and are passed on by kind; the bits in m_uType then decide whether this code acts or leaves the
 * event to the platform. Pictures are kept in m_tqxResource and an icon suite in m_hIconSuite,
 * while the platform button is merely told to show them, so content is cleared before a suite is
 * disposed. During a spin press, TrackSpin and the Timer callback share m_dTimerInterval.
 */
#include "tqxBevelButton.h"

#include <algorithm>
#include <cstring>

#include "tqxCarbonEvent.h"
#include "tqxSavers.h"
#include "tqxString.h"

namespace {

// A tracking wait ends after this many seconds even if the mouse is still, so the popup loop can
// check its deadline while the pointer rests on the button.
constexpr EventTimeout kTrackTimeout = 0.1;

// Reports through the event that no part was hit, so the platform does not treat the press as a
// hit on the button as well.
void SetNoPart(EventRef refEvent)
{
    const ControlPartCode part = kControlNoPart;
    SetEventParameter(refEvent, kEventParamControlPart, typeControlPartCode, sizeof(part), &part);
}

// A 16 x 16 icon mask of the world's coverage: the alpha of each pixel,
// which is the top byte of a pixel word. Pixels beyond the world's size stay
// clear; a larger world gives only its top-left 16 x 16.
Handle CoverageMask(GWorldPtr world)
{
    // One byte per pixel: 256 bytes, already zero, so pixels that are never written count as
    // uncovered.
    Handle mask = NewHandleClear(16 * 16);
    if (!mask)
        return nullptr;
    PixMapHandle pixels = GetGWorldPixMap(world);
    // The base address read below is used until the end of the function, so the pixels are locked
    // for that long.
    TQXPixMapLocker locker(pixels);
    Rect bounds{};
    GetPixBounds(pixels, &bounds);
    // A world 20 wide and 10 high gives 10 rows and 16 columns; the last 6 rows of the mask stay
    // zero.
    const SInt32 rows = std::min<SInt32>(16, bounds.bottom - bounds.top);
    const SInt32 columns = std::min<SInt32>(16, bounds.right - bounds.left);
    const char* base = GetPixBaseAddr(pixels);
    const long rowBytes = GetPixRowBytes(pixels);
    for (SInt32 y = 0; y < rows; ++y) {
        // Rows are stepped in bytes because a row may be padded beyond its visible pixels.
        const UInt32* row = reinterpret_cast<const UInt32*>(base + y * rowBytes);
        for (SInt32 x = 0; x < columns; ++x)
            (*mask)[y * 16 + x] = char(row[x] >> 24);
    }
    return mask;
}

// Called by the data provider when its last reference goes; info is the world that was passed when
// the provider was made.
void GWorldReleaseProc(void* info, const void*, size_t)
{
    DisposeGWorld(static_cast<GWorldPtr>(info));
}

}  // namespace

TQXBevelButton::TQXBevelButton(ControlRef refControl)
    : TQXControlImpl(refControl), m_tqxResource(true), m_uType(0), m_uColorPickerType(kColorPickerTypeSystem),
      m_rgbColor{0, 0, 0}, m_dTimerInterval(cdSpinFireIntervalTime), m_pPopupSlider(nullptr),
      m_hIconSuite(nullptr)
{
}

TQXBevelButton::~TQXBevelButton()
{
    // The platform button may outlive this object; it must not keep drawing
    // what is disposed here.
    if (IsValidControlHandle(m_hctrl) && (m_tqxResource.IsValid() || m_hIconSuite))
        ClearContent();
    m_tqxResource.Release();
    ReleaseIconSuite();
}

OSStatus TQXBevelButton::InstallSelf(EventTargetRef refTarget)
{
    static const EventTypeSpec kEvents[] = {
        {kEventClassControl, kEventControlDraw},
        {kEventClassControl, kEventControlHitTest},
        {kEventClassControl, kEventControlTrack},
        {kEventClassControl, kEventControlHit},
    };
    return InstallCarbonEventHandler(refTarget, UInt32(std::size(kEvents)), kEvents);
}

OSStatus TQXBevelButton::HandleEventCurrentSelf(EventHandlerCallRef refHandlerCall, EventRef refEvent)
{
    // Event kinds are numbered separately within each class, so the class has to match before the
    // kind means anything.
    if (GetEventClass(refEvent) != kEventClassControl)
        return eventNotHandledErr;
    switch (GetEventKind(refEvent)) {
    case kEventControlDraw:
        return HandleControlDraw(refHandlerCall, refEvent);
    case kEventControlHitTest:
        return HandleControlHitText(refHandlerCall, refEvent);
    case kEventControlTrack:
        return HandleControlTrack(refHandlerCall, refEvent);
    case kEventControlHit:
        return HandleControlHit(refHandlerCall, refEvent);
    default:
        return eventNotHandledErr;
    }
}

void TQXBevelButton::SetType(UInt32 uType)
{
    m_uType = uType;
    // Colour wins when both bits are set: type 0x06 shows the swatch and no glyph. A type with
    // neither bit, such as 0x20, keeps the content it has.
    if (m_uType & kTypeColor)
        SetColorImage(m_rgbColor);
    else if (m_uType & kTypePopupSlider)
        SetImage(SInt32(kImageRight));
    Update();
}

// The swatch is a QuickDraw picture holding one filled rectangle. The colour is also written into
// the help tag.
void TQXBevelButton::SetColorImage(const RGBColor& rgb)
{
    if (!m_hctrl)
        return;
    PicHandle picture = nullptr;
    {
        TQXPortSaver portSaver(GetControlOwner());
        NormalizeThemeDrawingState();
        Rect bounds{};
        GetBounds(&bounds);
        // A button 40 wide and 20 high gives a swatch 32 by 12, which is then moved so that its
        // top-left corner is at 0,0.
        InsetRect(&bounds, 4, 4);
        OffsetRect(&bounds, SInt16(-bounds.left), SInt16(-bounds.top));
        TQXColorSaver colorSaver(&rgb, nullptr);
        // Until ClosePicture, drawing is recorded into the picture and does not appear on screen.
        picture = OpenPicture(&bounds);
        if (picture) {
            PaintRect(&bounds);
            ClosePicture();
        }
    }
    ReleaseIconSuite();
    m_tqxResource.Attach(picture, true);
    if (picture) {
        ShowPicture();
        TQXString tag;
        // QuickDraw components have 16 bits; the shift keeps the high byte, so 0xFFFF reads as 255
        // and 0x8000 as 128.
        tag.CreateFormat(CFSTR("R:%d G:%d B:%d"), int(rgb.red >> 8), int(rgb.green >> 8), int(rgb.blue >> 8));
        SetHelpTag(tag);
    } else {
        ClearContent();
    }
    Update();
}

void TQXBevelButton::SetImage(SInt32 nImage)
{
    struct Shape {
        Point points[3];  // as (v, h)
        SInt16 width;
        SInt16 height;
        bool doubled;
    };
    static const Shape kShapes[] = {
        {{{4, 0}, {0, 4}, {4, 8}}, 8, 4, false},  // up
        {{{4, 0}, {0, 4}, {4, 8}}, 8, 4, true},   // up, twice
        {{{0, 0}, {4, 4}, {0, 8}}, 8, 4, false},  // down
        {{{0, 0}, {4, 4}, {0, 8}}, 8, 4, true},   // down, twice
        {{{0, 0}, {4, 4}, {8, 0}}, 4, 8, false},  // right
    };
    if (!m_hctrl)
        return;
    PicHandle picture = nullptr;
    // An index outside the table leaves picture null, and the button ends up with no content.
    if (nImage >= 0 && nImage < SInt32(std::size(kShapes))) {
        const Shape& shape = kShapes[nImage];
        TQXPortSaver portSaver(GetControlOwner());
        NormalizeThemeDrawingState();
        const Rect frame = {0, 0, 16, 16};
        PolyHandle poly = OpenPoly();
        if (poly) {
            MoveTo(shape.points[0].h, shape.points[0].v);
            LineTo(shape.points[1].h, shape.points[1].v);
            LineTo(shape.points[2].h, shape.points[2].v);
            ClosePoly();
            const SInt16 height = SInt16(shape.doubled ? 2 * shape.height : shape.height);
            // Centres the glyph in the 16 x 16 frame. A single up arrow is 8 by 4 and moves by (4,
            // 6); a doubled one is 8 by 8 and moves by (4, 4); the right arrow is 4 by 8 and moves
            // by (6, 4).
            OffsetPoly(poly, SInt16((16 - shape.width) / 2), SInt16((16 - height) / 2));
            picture = OpenPicture(&frame);
            if (picture) {
                PaintPoly(poly);
                if (shape.doubled) {
                    // The second arrow sits directly below the first: one covers rows 4 to 8, the
                    // other 8 to 12.
                    OffsetPoly(poly, 0, shape.height);
                    PaintPoly(poly);
                }
                ClosePicture();
            }
            // The picture has recorded the shape by now and no longer needs the polygon.
            KillPoly(poly);
        }
    }
    ReleaseIconSuite();
    m_tqxResource.Attach(picture, true);
    if (picture)
        ShowPicture();
    else
        ClearContent();
}

// The pointer is only borrowed: the destructor does not delete the slider. With null the button
// still tracks presses but opens nothing.
void TQXBevelButton::SetPopupSlider(TQXPopupSlider* pSlider)
{
    m_pPopupSlider = pSlider;
    m_uType |= kTypePopupSlider;
    SetImage(SInt32(kImageRight));
}

OSStatus TQXBevelButton::SetContentInfo(ControlButtonContentInfo* pContent)
{
    if (!m_hctrl)
        return paramErr;
    return SetBevelButtonContentInfo(m_hctrl, pContent);
}

void TQXBevelButton::SetImage(PicHandle hPict)
{
    if (!m_hctrl)
        return;
    // Releasing the suite first also takes it off the button, so nothing refers to it when the new
    // content is set.
    ReleaseIconSuite();
    m_tqxResource.Attach(hPict, true);
    if (hPict)
        ShowPicture();
    else
        ClearContent();
}

void TQXBevelButton::SetIcon(CFStringRef refResourceName, CFBundleRef refBundle, CFStringRef refSubDirName)
{
    if (!m_hctrl)
        return;
    ReleaseIconSuite();
    IconRef icon = m_tqxResource.LoadIcon(refResourceName, refBundle, refSubDirName);
    if (!icon) {
        ClearContent();
        return;
    }
    ControlButtonContentInfo content{};
    content.contentType = kControlContentIconRef;
    content.u.iconRef = icon;
    SetContentInfo(&content);
}

void TQXBevelButton::SetImage(CFStringRef refResourceName, CFBundleRef refBundle, CFStringRef refSubDirName)
{
    if (!m_hctrl)
        return;
    ReleaseIconSuite();
    PicHandle picture = m_tqxResource.LoadPICT(refResourceName, refBundle, refSubDirName);
    if (!picture) {
        ClearContent();
        return;
    }
    IconFamilyHandle family = NewIconFamily();
    IconRef icon = nullptr;
    IconSuiteRef suite = nullptr;
    GWorldPtr world = nullptr;
    bool shown = false;
    // The chain stops at the first failure. The handles start as null, so the clean-up below can
    // tell which of them were made.
    if (family && SetIconFamilyData(family, kPictureIconElementType, reinterpret_cast<Handle>(picture)) == noErr &&
        GetIconRefFromIconFamilyPtr(*family, GetHandleSize(reinterpret_cast<Handle>(family)), &icon) == noErr &&
        IconFamilyToIconSuite(family, kSelectorAllAvailableData, &suite) == noErr &&
        (world = PICTToGWorld(picture)) != nullptr) {
        Handle mask = CoverageMask(world);
        // Once added, the mask belongs to the suite and goes with it; it is disposed here only
        // when adding it failed.
        if (mask && AddIconToSuite(mask, suite, kSmall8BitMask) == noErr) {
            ControlButtonContentInfo content{};
            content.contentType = kControlContentIconSuiteHandle;
            content.u.iconSuite = suite;
            shown = SetContentInfo(&content) == noErr;
        } else {
            DisposeHandle(mask);
        }
        DisposeGWorld(world);
    }
    if (shown) {
        // Ownership passes to the member only after the platform has accepted the suite;
        // ReleaseIconSuite disposes it later.
        m_hIconSuite = suite;
    } else {
        if (suite)
            DisposeIconSuite(suite, true);
        // On failure the loaded picture is given up too, so the button does not hold a resource
        // that it is not showing.
        m_tqxResource.Release();
        ClearContent();
    }
    // The family and the icon reference are needed only while the suite is built, so they are
    // freed on success and on failure.
    if (family)
        DisposeHandle(reinterpret_cast<Handle>(family));
    if (icon)
        ReleaseIconRef(icon);
}

void TQXBevelButton::SetToolTipText(char* szString, long)
{
    // An encoding of -1 reads szString in the application's text encoding.
    TQXString text(szString, CFStringEncoding(-1), nullptr);
    SetHelpTag(text);
}

void TQXBevelButton::ShowPicture()
{
    ControlButtonContentInfo content{};
    content.contentType = kControlContentPictHandle;
    // The handle comes from m_tqxResource, so a picture has to be attached there before this is
    // called.
    content.u.picture = m_tqxResource.GetPict();
    SetContentInfo(&content);
}

void TQXBevelButton::ClearContent()
{
    // Text-only content makes the button let go of the picture or suite it was showing.
    ControlButtonContentInfo content{};
    content.contentType = kControlContentTextOnly;
    SetContentInfo(&content);
}

void TQXBevelButton::ReleaseIconSuite()
{
    if (!m_hIconSuite)
        return;
    // The button borrows the suite, so it has to drop it before the disposal below. A control that
    // is already gone is left alone.
    if (IsValidControlHandle(m_hctrl))
        ClearContent();
    DisposeIconSuite(m_hIconSuite, true);
    m_hIconSuite = nullptr;
}

GWorldPtr TQXBevelButton::PICTToGWorld(PicHandle hPict)
{
    if (!hPict)
        return nullptr;
    GraphicsImportComponent importer = nullptr;
    if (OpenADefaultComponent(GraphicsImporterComponentType, kQTFileTypePicture, &importer) != noErr)
        return nullptr;
    // The importer expects the layout of a picture file, which begins with a header that a picture
    // in memory lacks. The block starts as a zeroed header, and HandAndHand appends the picture
    // data behind it.
    Handle data = NewHandleClear(kPictureFileHeaderSize);
    GWorldPtr world = nullptr;
    bool drawn = false;
    if (data && HandAndHand(reinterpret_cast<Handle>(hPict), data) == noErr &&
        GraphicsImportSetDataHandle(importer, data) == noErr) {
        Rect bounds{};
        if (GraphicsImportGetSourceRect(importer, &bounds) == noErr) {
            OffsetRect(&bounds, SInt16(-bounds.left), SInt16(-bounds.top));
            // A depth of 32 leaves room for an alpha byte in each pixel, which CoverageMask reads.
            if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) == noErr && world &&
                GraphicsImportSetGWorld(importer, world, nullptr) == noErr &&
                GraphicsImportSetBoundsRect(importer, &bounds) == noErr) {
                PixMapHandle pixels = GetGWorldPixMap(world);
                LockPixels(pixels);
                drawn = GraphicsImportDraw(importer) == noErr;
                UnlockPixels(pixels);
            }
        }
    }
    // The importer reads from data, so it is closed before that handle is disposed.
    CloseComponent(importer);
    DisposeHandle(data);
    // A world that was made but not drawn is dropped, so the caller gets either a drawn world or
    // null.
    if (!drawn && world) {
        DisposeGWorld(world);
        world = nullptr;
    }
    return world;
}

CGImageRef TQXBevelButton::ConvertPICTToCGImage(PicHandle hPict)
{
    if (!hPict)
        return nullptr;
    Rect bounds{};
    QDGetPictureBounds(hPict, &bounds);
    OffsetRect(&bounds, SInt16(-bounds.left), SInt16(-bounds.top));
    GWorldPtr world = nullptr;
    // The tests run in order, so no world is allocated for a picture with empty bounds.
    if (EmptyRect(&bounds) || NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr || !world)
        return nullptr;
    PixMapHandle pixels = GetGWorldPixMap(world);
    {
        TQXGWorldSaver worldSaver(world, nullptr);
        TQXPixMapLocker locker(pixels);
        DrawPicture(hPict, &bounds);
    }
    const size_t width = size_t(bounds.right - bounds.left);
    const size_t height = size_t(bounds.bottom - bounds.top);
    const size_t rowBytes = size_t(GetPixRowBytes(pixels));
    // From here the provider owns the world.
    CGDataProviderRef provider =
        CGDataProviderCreateWithData(world, GetPixBaseAddr(pixels), rowBytes * height, GWorldReleaseProc);
    // Without a provider the release callback will never run, so the world is disposed here.
    if (!provider) {
        DisposeGWorld(world);
        return nullptr;
    }
    CGColorSpaceRef space = CGColorSpaceCreateWithName(CFSTR("kCGColorSpaceUserRGB"));
    // Each pixel is 32 bits with 8 per component and the alpha first, matching the world's layout.
    CGImageRef image = CGImageCreate(width, height, 8, 32, rowBytes, space, kCGImageAlphaFirst, provider, nullptr,
                                     false, kCGRenderingIntentDefault);
    CGColorSpaceRelease(space);
    // The image keeps its own reference to the provider, so the world lives as long as the image.
    // If no image was made, this release frees the world.
    CGDataProviderRelease(provider);
    return image;
}

OSStatus TQXBevelButton::HandleControlDraw(EventHandlerCallRef, EventRef)
{
    // Leaves the drawing to the platform button, which shows the content set earlier.
    return eventNotHandledErr;
}

OSStatus TQXBevelButton::HandleControlHitText(EventHandlerCallRef, EventRef refEvent)
{
    // Without this bit the platform does its own hit test; with it the whole button ignores
    // clicks.
    if (!(m_uType & kTypeNoHit))
        return eventNotHandledErr;
    SetNoPart(refEvent);
    return noErr;
}

OSStatus TQXBevelButton::HandleControlTrack(EventHandlerCallRef, EventRef refEvent)
{
    // The popup slider takes precedence when both bits are set.
    if (m_uType & kTypePopupSlider)
        return TrackPopupSlider(refEvent);
    if (m_uType & kTypeSpin)
        return TrackSpin(refEvent);
    return eventNotHandledErr;
}

Boolean TQXBevelButton::MouseInside(Point local) const
{
    Rect bounds{};
    GetBounds(&bounds);
    // PtInRect leaves out the right and bottom edges: with bounds from 0 to 20, 19 is inside and
    // 20 is not.
    return PtInRect(local, &bounds);
}

OSStatus TQXBevelButton::TrackPopupSlider(EventRef refEvent)
{
    WindowRef owner = GetControlOwner();
    CGrafPtr port = GetWindowPort(owner);
    HiliteControl(m_hctrl, kControlButtonPart);
    EventTime deadline = GetCurrentEventTime() + cdShowPopupTime;
    for (;;) {
        Point local{};
        UInt32 modifiers = 0;
        MouseTrackingResult result = 0;
        if (TrackMouseLocationWithOptions(port, 0, kTrackTimeout, &local, &modifiers, &result) != noErr)
            break;
        if (result == kMouseTrackingMouseUp) {
            if (m_pPopupSlider)
                m_pPopupSlider->Create(owner, false);
            break;
        }
        if (MouseInside(local)) {
            HiliteControl(m_hctrl, kControlButtonPart);
            // The pointer has stayed on the button for the full hold time, so the slider opens as
            // a held press while the mouse is still down.
            if (GetCurrentEventTime() >= deadline) {
                if (m_pPopupSlider)
                    m_pPopupSlider->Create(owner, true);
                break;
            }
        } else {
            HiliteControl(m_hctrl, kControlNoPart);
            // Being outside restarts the hold time. With a press at 10.0 s and the pointer outside
            // until 10.4 s, the slider opens at about 10.9 s rather than 10.5 s.
            deadline = GetCurrentEventTime() + cdShowPopupTime;
        }
    }
    HiliteControl(m_hctrl, kControlNoPart);
    SetNoPart(refEvent);
    return noErr;
}

OSStatus TQXBevelButton::TrackSpin(EventRef refEvent)
{
    CGrafPtr port = GetWindowPort(GetControlOwner());
    HiliteControl(m_hctrl, kControlButtonPart);
    // Each press starts at the slow rate again, whatever speed the last one reached.
    m_dTimerInterval = cdSpinFireIntervalTime;
    TQXTimer timer(GetCurrentEventLoop(), cdSpinFireDelayTime, cdSpinFireIntervalTime, TimerProc, this);
    // The first step is sent at once, so a short click counts as one step; the timer adds more
    // only after its initial delay.
    SendCommand(kNotifySpinStep, nullptr);
    for (;;) {
        Point local{};
        UInt32 modifiers = 0;
        MouseTrackingResult result = 0;
        // Event loop timers keep firing during this wait, which is how Timer runs while the button
        // is held.
        if (TrackMouseLocationWithOptions(port, 0, kTrackTimeout, &local, &modifiers, &result) != noErr ||
            result == kMouseTrackingMouseUp)
            break;
        if (MouseInside(local)) {
            // Coming back onto the button resumes at the speed already reached, without the longer
            // initial delay.
            if (timer.IsStop())
                timer.Start(m_dTimerInterval, m_dTimerInterval);
            HiliteControl(m_hctrl, kControlButtonPart);
        } else {
            timer.Stop();
            HiliteControl(m_hctrl, kControlNoPart);
        }
    }
    // The timer stops before the release is reported, so no step can follow it.
    timer.Stop();
    SendCommand(kNotifySpinReleased, nullptr);
    HiliteControl(m_hctrl, kControlNoPart);
    SetNoPart(refEvent);
    return noErr;
}

OSStatus TQXBevelButton::HandleControlHit(EventHandlerCallRef, EventRef)
{
    // The system picker opens only when the button is a swatch and the system picker bit is set.
    if (!(m_uType & kTypeColor) || !(m_uColorPickerType & kColorPickerTypeSystem))
        return eventNotHandledErr;
    // This position lets the system place the dialog itself.
    const Point anywhere = {-1, -1};
    // A Pascal string whose length byte is 0, so the dialog has no prompt.
    const unsigned char noPrompt[1] = {0};
    const RGBColor start = m_rgbColor;
    RGBColor chosen = m_rgbColor;
    if (GetColor(anywhere, noPrompt, &start, &chosen)) {
        // SetColorImage does not store the colour, so it is kept here, before the command is
        // posted, and a handler that reads m_rgbColor finds the new value. Cancelling changes
        // nothing and posts nothing.
        m_rgbColor = chosen;
        SetColorImage(m_rgbColor);
        PostCommand(kNotifyColorChanged);
    }
    return noErr;
}

void TQXBevelButton::Timer(TQXTimer* pTimer)
{
    if (pTimer && m_dTimerInterval > cdSpinMinIntervalTime) {
        // Each firing shortens the interval until it reaches the minimum. If it were 0.10 with a
        // decrement of 0.03 and a minimum of 0.05, it would go to 0.07 and then 0.05. From there
        // the timer runs on without being restarted.
        m_dTimerInterval = std::max(m_dTimerInterval - cdSpinDecrementTime, cdSpinMinIntervalTime);
        pTimer->Stop();
        pTimer->Start(m_dTimerInterval, m_dTimerInterval);
    }
    SendCommand(kNotifySpinStep, nullptr);
}

void TQXBevelButton::TimerProc(TQXTimer* pTimer, void* pvData)
{
    // pvData is the button that TrackSpin gave to the timer.
    if (auto* pButton = static_cast<TQXBevelButton*>(pvData))
        pButton->Timer(pTimer);
}

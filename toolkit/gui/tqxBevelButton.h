// TQXBevelButton: a bevel button showing a picture or icon, with three
// behaviours chosen by type bits: a colour swatch that opens the colour
// picker, a spin button that reports steps while held, and a press-and-hold
// trigger for a popup slider.
//
// Commands go to the owning window with the button's command ID: a new colour
// is posted (kNotifyColorChanged), spin steps and the release are sent.
#pragma once

#include "platform/Carbon.h"
#include "tqxControlBase.h"
#include "tqxLittleArrows.h"
#include "tqxResource.h"
#include "tqxTimer.h"

// A popup slider window that a press-and-hold button opens; it lives
// elsewhere. fHold tells a held press from a click.
class TQXPopupSlider {
public:
    virtual ~TQXPopupSlider() = default;
    virtual OSStatus Create(WindowRef refParentWindow, Boolean fHold) = 0;
};

// The spin timing (cdSpin...) is the little arrows' own.
constexpr EventTimerInterval cdShowPopupTime = 0.5;

class TQXBevelButton : public TQXControlImpl {
public:
    enum : UInt32 {
        kTypeColor = 0x00000002,
        kTypePopupSlider = 0x00000004,
        kTypeSpin = 0x00000020,
        kTypeNoHit = 0x04000000,
    };
    enum : UInt32 { kColorPickerTypeSystem = 0x00000002 };
    enum : SInt32 {
        kNotifyColorChanged = 0x2000,
        kNotifySpinStep = 0x4000,
        kNotifySpinReleased = 0x8000,
    };
    // Glyph pictures of SetImage(SInt32).
    enum : SInt32 {
        kImageUp = 0,
        kImageUpDouble = 1,
        kImageDown = 2,
        kImageDownDouble = 3,
        kImageRight = 4,
    };

    explicit TQXBevelButton(ControlRef refControl);
    ~TQXBevelButton() override;

    OSStatus InstallSelf(EventTargetRef refTarget) override;

    // A swatch type shows m_rgbColor, a popup-slider type its glyph.
    void SetType(UInt32 uType);
    UInt32 GetType() const { return m_uType; }
    // Redraws the swatch in that colour; m_rgbColor stays as it is.
    void SetColorImage(const RGBColor& rgb);
    void SetImage(SInt32 nImage);
    void SetPopupSlider(TQXPopupSlider* pSlider);
    // paramErr when detached.
    OSStatus SetContentInfo(ControlButtonContentInfo* pContent);
    // The button owns the picture from now on.
    void SetImage(PicHandle hPict);
    void SetIcon(CFStringRef refResourceName, CFBundleRef refBundle, CFStringRef refSubDirName);
    // The picture file as a 16 x 16 icon whose mask is the picture's coverage.
    void SetImage(CFStringRef refResourceName, CFBundleRef refBundle, CFStringRef refSubDirName);
    void SetToolTipText(char* szString, long);

    // The caller disposes the world; null on failure.
    static GWorldPtr PICTToGWorld(PicHandle hPict);
    // The caller releases the image; null on failure.
    static CGImageRef ConvertPICTToCGImage(PicHandle hPict);

    void Timer(TQXTimer* pTimer);
    static void TimerProc(TQXTimer* pTimer, void* pvData);

    TQXResource m_tqxResource;
    UInt32 m_uType;
    UInt32 m_uColorPickerType;
    RGBColor m_rgbColor;
    EventTimerInterval m_dTimerInterval;
    TQXPopupSlider* m_pPopupSlider;

protected:
    OSStatus HandleEventCurrentSelf(EventHandlerCallRef refHandlerCall, EventRef refEvent) override;
    virtual OSStatus HandleControlDraw(EventHandlerCallRef refHandlerCall, EventRef refEvent);
    virtual OSStatus HandleControlHitText(EventHandlerCallRef refHandlerCall, EventRef refEvent);
    virtual OSStatus HandleControlTrack(EventHandlerCallRef refHandlerCall, EventRef refEvent);
    virtual OSStatus HandleControlHit(EventHandlerCallRef refHandlerCall, EventRef refEvent);

    // Shows the held picture, or no content when there is none.
    void ShowPicture();
    void ClearContent();
    void ReleaseIconSuite();
    OSStatus TrackPopupSlider(EventRef refEvent);
    OSStatus TrackSpin(EventRef refEvent);
    Boolean MouseInside(Point local) const;

    // The suite the resource-name SetImage made; the platform button only
    // borrows it.
    IconSuiteRef m_hIconSuite;
};

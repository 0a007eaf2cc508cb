// The preview pane of the settings dialog: the host's composite image at one
// of six view scales with the noise drawn over its visible part, panned by
// dragging. The pane does not know the renderer; its DoFilter hook draws the
// noise into a rectangle of the work image.
#pragma once

#include "epi/EPI.h"
#include "platform/Carbon.h"
#include "platform/QDOffscreen.h"
#include "tqxUserPane.h"
#include "tqxtCarbonEventPatcher.h"

class PIOffscreen;

// Percent, by index; a lower index is a larger view.
constexpr double cdViewScale[6] = {100.0, 66.6, 50.0, 33.3, 25.0, 12.5};

// A point in preview pixels.
struct PREVIEW_POINT {
    SInt32 x;
    SInt32 y;
};

class CMPreviewStatic : public TQXUserPane {
public:
    CMPreviewStatic();
    ~CMPreviewStatic() override;

    virtual void Init(EPIRECORD* record, CFBundleRef bundle);
    virtual void UpdatePreview();
    // Renders the noise into rect of image; this class draws nothing.
    virtual void DoFilter(PIOffscreen* image, tagRECT rect);
    virtual OSStatus HandleControlDraw(EventHandlerCallRef refHandlerCall, EventRef refEvent);
    virtual OSStatus HandleControlTrack(EventHandlerCallRef refHandlerCall, EventRef refEvent);
    virtual OSStatus HandleControlHitTest(EventHandlerCallRef refHandlerCall, EventRef refEvent);
    virtual OSStatus HandleDispatcherEvent(EventHandlerCallRef refHandlerCall, EventRef refEvent);
    virtual void SetToolCursor();

    void ShowPreview(long show, long update);
    void SetImage(PIOffscreen& image);
    // Both return non-zero when the scale changed.
    long SetViewScale(long index);
    long ShiftViewScale(long zoomIn);

    SInt32 GetPreviewWidth() const;
    SInt32 GetPreviewHeight() const;
    PREVIEW_POINT GetPreviewCenter() const;
    double GetViewScale() const { return m_dViewScale; }
    SInt32 IsPreviewShown() const { return m_nShowPreview; }

    static OSStatus s_HandleDispatcherEvent(EventHandlerCallRef refHandlerCall, EventRef refEvent, void* pvUserData);

protected:
    OSStatus InstallSelf(EventTargetRef refTarget) override;
    OSStatus HandleEventCurrentSelf(EventHandlerCallRef refHandlerCall, EventRef refEvent) override;

    SInt32 PaneWidth() const;
    SInt32 PaneHeight() const;
    // Frees the pixels of an existing image, or makes it, and allocates it
    // at the preview size.
    void AllocatePreviewSize(PIOffscreen*& image);
    // Per axis: a preview wider than the pane at that scroll position held
    // inside it, a narrower one centred.
    void Place(SInt32 scrollX, SInt32 scrollY);
    // The preview-size images at the current scale, then a render.
    void RescaleImages();

    EPIRECORD* m_pEPIRecord;
    PIOffscreen* m_pImage;
    PIOffscreen* m_pPreviewImage;
    PIOffscreen* m_pScaledImage;
    GWorldPtr m_pGWorld;
    SInt32 m_nViewScale;
    double m_dViewScale;
    SInt32 m_nScrollX;
    SInt32 m_nScrollY;
    SInt32 m_fDragging;
    SInt32* m_pnShowPreview;
    SInt32 m_nShowPreview;
    TQXCarbonEventPatcherT<CMPreviewStatic> m_tqxDispatcherEventHandler;

    static SInt32 s_fInitCursor;
};

template <class T>
class CMTPreviewStatic : public CMPreviewStatic {
public:
    explicit CMTPreviewStatic(T* pOwner) : m_pOwner(pOwner) {}

    void DoFilter(PIOffscreen* image, tagRECT rect) override { m_pOwner->DoFilter(image, rect); }

protected:
    T* m_pOwner;
};

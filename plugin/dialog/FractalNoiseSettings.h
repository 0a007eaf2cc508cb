// The filter's settings window: every setting and animatable value in its
// own control, a live preview, and the write-back to the host.
#pragma once

#include <cstddef>

#include "CMEditText.h"
#include "CMLittleArrows.h"
#include "PreviewStatic.h"
#include "epi/EPI.h"
#include "tqxBevelButton.h"
#include "tqxCheckBox.h"
#include "tqxPopupButton.h"
#include "tqxWindow.h"

class PIOffscreen;
struct FRACTAL_SETTINGS;

class CMFractalNoiseSettings : public TQXWindowImplT<TQXWindowBase> {
public:
    CMFractalNoiseSettings();
    ~CMFractalNoiseSettings() override;

    // Null when the window could not be made or initialised.
    WindowRef Create(EPIRECORD* record);
    void UpdateControls();

    // Host notifications 1, 2 and 3.
    SInt32 OnOK();
    void Update(EPIRECORD* record);
    void ReceiveCompositeImage(EPIRECORD* record);

    // The preview render, from the values the controls hold now.
    void DoFilter(PIOffscreen* image, tagRECT rect);
    void UpdatePreview();

    OSStatus HandleEditChange(UInt32 uCommandID, ControlRef refControl, SInt32 nNotify);
    OSStatus HandleEditApply(UInt32 uCommandID, ControlRef refControl, SInt32 nNotify);
    OSStatus HandleEditEsc(UInt32 uCommandID, ControlRef refControl, SInt32 nNotify);
    OSStatus OnChangeFractalType(UInt32 uCommandID, ControlRef refControl, SInt32 nNotify);
    OSStatus OnCheckReverse(UInt32 uCommandID, ControlRef refControl, SInt32 nNotify);
    OSStatus HandleColorChanged(UInt32 uCommandID, ControlRef refControl, SInt32 nNotify);
    OSStatus HandleChangeCompositeMode(UInt32 uCommandID, ControlRef refControl, SInt32 nNotify);
    OSStatus OnCheckUsePers(UInt32 uCommandID, ControlRef refControl, SInt32 nNotify);
    OSStatus OnButtonRefreshSeed(UInt32 uCommandID, ControlRef refControl, SInt32 nNotify);
    OSStatus HandleCheckPreview(UInt32 uCommandID, ControlRef refControl, SInt32 nNotify);
    OSStatus HandleButtonRefresh(UInt32 uCommandID, ControlRef refControl, SInt32 nNotify);
    OSStatus HandleButtonScaleChange(UInt32 uCommandID, ControlRef refControl, SInt32 nNotify);

protected:
    // One numeric field: its control, arrows, range, and where its value
    // lives on the host. The order is the order of configuration.
    struct FIELD {
        SInt32 nID;
        CMEditText CMFractalNoiseSettings::*pEdit;
        CMLittleArrows CMFractalNoiseSettings::*pArrows;  // null: no arrows
        Boolean fDouble;
        double dMin;
        double dMax;
        double dDefault;
        SInt32 nLimitText;  // 0: no limit
        SInt32 nParam;      // animatable value index, or -1 for a setting
        size_t uOffset;     // of a setting in FRACTAL_SETTINGS
    };

    static const FIELD s_aFields[18];

    void _AttachControls() override;
    Boolean HandleInitWindow() override;
    OSStatus HandleEventCurrentSelf(EventHandlerCallRef refHandlerCall, EventRef refEvent) override;

    const FIELD* FindField(UInt32 uCommandID) const;
    Boolean IsDeferred() const { return (m_epiRecord.uDialogFlags & EPIDIALOG_APPLY_ON_OK) != 0; }
    Boolean IsParamsReadOnly() const { return (m_epiRecord.uDialogFlags & EPIDIALOG_PARAMS_READ_ONLY) != 0; }
    void EnablePerspective(Boolean fEnable);
    // Locks the settings, lets store write them, tells the host and renders
    // the preview: what the menus, check boxes and buttons do in both modes.
    template <class Store>
    void StoreAtOnce(Store store);
    void RequestComposite();
    // Reads a field into a settings record; false when its text is no valid
    // number (the field may have been corrected).
    Boolean ReadSetting(const FIELD& field, FRACTAL_SETTINGS& settings, Boolean fSysBeep);

    EPIRECORD m_epiRecord;
    CMEditText m_editTime;
    CMEditText m_editRandomSeed;
    CMEditText m_editContrast;
    CMEditText m_editBrightness;
    CMEditText m_editOffsetX;
    CMEditText m_editOffsetY;
    CMEditText m_editOpacity;
    CMEditText m_editRotate;
    CMEditText m_editComplexity;
    CMEditText m_editMeshWidth;
    CMEditText m_editMeshHeight;
    CMEditText m_editRepeatX;
    CMEditText m_editRepeatY;
    CMEditText m_editRepeatTime;
    CMEditText m_editPersAngle;
    CMEditText m_editPersCenterX;
    CMEditText m_editPersCenterY;
    CMEditText m_editPersRotate;
    CMLittleArrows m_arrowsTime;
    CMLittleArrows m_arrowsContrast;
    CMLittleArrows m_arrowsBrightness;
    CMLittleArrows m_arrowsOffsetX;
    CMLittleArrows m_arrowsOffsetY;
    CMLittleArrows m_arrowsOpacity;
    CMLittleArrows m_arrowsRotate;
    CMLittleArrows m_arrowsComplexity;
    CMLittleArrows m_arrowsMeshWidth;
    CMLittleArrows m_arrowsMeshHeight;
    CMLittleArrows m_arrowsRepeatX;
    CMLittleArrows m_arrowsRepeatY;
    CMLittleArrows m_arrowsRepeatTime;
    CMLittleArrows m_arrowsPersAngle;
    CMLittleArrows m_arrowsPersCenterX;
    CMLittleArrows m_arrowsPersCenterY;
    CMLittleArrows m_arrowsPersRotate;
    TQXBevelButton m_btnColor;
    TQXCheckBox m_checkInvert;
    TQXCheckBox m_checkPerspective;
    TQXPopupButton m_popupComposite;
    TQXPopupButton m_popupFractalType;
    TQXBevelButton m_btnRefreshSeed;
    CMTPreviewStatic<CMFractalNoiseSettings> m_preview;
    SInt32 m_nUpdateLock;
    TQXCheckBox m_checkPreview;
    TQXControlImpl m_btnRefresh;
    TQXControlImpl m_btnZoomIn;
    TQXControlImpl m_btnZoomOut;
};

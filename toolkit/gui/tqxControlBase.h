// Toolkit objects attached to platform controls.
//
// TQXControl holds the control and offers thin typed operations on it; it
// stores its own address in the control (property 'NOVA' 'EXDA') so that code
// holding only the ControlRef finds the object. TQXControlImpl adds an event
// handler, installed on the control when attached, that detaches the object
// when the platform disposes the control. The object never disposes the
// control: its window does.
#pragma once

#include "platform/Carbon.h"
#include "tqxCarbonEventHandler.h"
#include "tqxString.h"

constexpr OSType kTQXSignature = FOUR_CHAR_CODE("NOVA");
constexpr OSType kTQXPropertyObject = FOUR_CHAR_CODE("EXDA");

class TQXControl {
public:
    explicit TQXControl(ControlRef refControl);
    virtual ~TQXControl();
    TQXControl(const TQXControl&) = delete;
    TQXControl& operator=(const TQXControl&) = delete;

    // Gives a control without a command ID (0 or four spaces) the number of
    // its control ID as command ID, so its window can tell it apart.
    virtual void Attach(ControlRef refControl);
    // The object property stays on the control.
    virtual void Detach();
    virtual OSStatus Activate();
    virtual OSStatus Deactivate();
    virtual OSStatus SetVisibility(Boolean fVisible, Boolean fDraw);
    virtual OSStatus Show(Boolean fDraw);
    virtual OSStatus Hide(Boolean fDraw);
    virtual OSStatus Enable();
    virtual OSStatus Disable();
    virtual void Draw(Boolean fFlush);
    // Redrawn on the next update.
    virtual void Update();
    // Shows the control's area of a buffered window now.
    virtual void FlushPortBuffer();
    virtual OSStatus GetFontStyle(ControlFontStyleRec* pFontStyle);
    virtual OSStatus SetFontStyle(const ControlFontStyleRec* pFontStyle);
    virtual OSStatus SetControlSize(ControlSize nSize);
    // Hidden first and shown again, so a visible control is erased at the
    // old place and drawn at the new one, and a hidden one is never drawn.
    virtual void Move(SInt32 h, SInt32 v);
    virtual void SetSize(SInt32 nWidth, SInt32 nHeight);
    virtual OSStatus Embed(ControlRef refContainer);
    virtual OSStatus GetSuper(ControlRef* prefSuper);
    virtual ControlRef GetSuper();
    virtual OSStatus CountSub(SInt32* pnCount);
    virtual SInt32 CountSub();
    // 1-based.
    virtual OSStatus GetIndexedSub(SInt32 nIndex, ControlRef* prefSub);
    virtual ControlRef GetIndexedSub(SInt32 nIndex);
    // True; controls holding user input check it.
    virtual Boolean CheckControlValue();
    // To the owning window, through the main queue: handled on a later turn.
    virtual OSStatus PostCommand(SInt32 nNotify);
    // To the owning window now; pNotifyData may point to the caller's stack.
    virtual OSStatus SendCommand(SInt32 nNotify, void* pNotifyData);

    ControlRef GetControlRef() const { return m_hctrl; }
    operator ControlRef() const { return m_hctrl; }
    WindowRef GetControlOwner() const { return ::GetControlOwner(m_hctrl); }
    Boolean IsActive() const { return IsControlActive(m_hctrl); }
    Boolean IsVisible() const { return IsControlVisible(m_hctrl); }
    Boolean IsEnabled() const { return IsControlEnabled(m_hctrl); }
    Boolean IsValid() const { return m_hctrl != nullptr; }

    TQXControl* GetObj() const { return GetObjProperty(m_hctrl); }
    OSStatus SetObj() { return SetObjProperty(m_hctrl, this); }

    OSStatus SetControlID(const ControlID* pID) { return ::SetControlID(m_hctrl, pID); }
    OSStatus GetControlID(ControlID* pID) const { return ::GetControlID(m_hctrl, pID); }
    OSStatus SetID(SInt32 nID);
    SInt32 GetID() const;
    OSStatus GetKind(ControlKind* pKind) const { return GetControlKind(m_hctrl, pKind); }
    OSStatus SetCommandID(UInt32 uCommandID) { return SetControlCommandID(m_hctrl, uCommandID); }
    UInt32 GetCommandID() const;

    void SetTitle(ConstStr255Param strTitle) { SetControlTitle(m_hctrl, strTitle); }
    void SetTitle(const char* pszTitle);
    OSStatus SetTitle(CFStringRef refTitle) { return SetControlTitleWithCFString(m_hctrl, refTitle); }
    void GetTitle(Str255 strTitle) const { GetControlTitle(m_hctrl, strTitle); }
    Boolean GetTitle(char* pszTitle, SInt32 nBufferSize) const;
    Boolean GetTitle(TQXString& strTitle) const;

    SInt32 GetViewSize() const { return GetControlViewSize(m_hctrl); }
    void SetViewSize(SInt32 nSize) { SetControlViewSize(m_hctrl, nSize); }
    SInt32 GetValue() const { return GetControl32BitValue(m_hctrl); }
    void SetValue(SInt32 nValue) { SetControl32BitValue(m_hctrl, nValue); }
    SInt32 GetMinimum() const { return GetControl32BitMinimum(m_hctrl); }
    void SetMinimum(SInt32 nValue) { SetControl32BitMinimum(m_hctrl, nValue); }
    SInt32 GetMaximum() const { return GetControl32BitMaximum(m_hctrl); }
    void SetMaximum(SInt32 nValue) { SetControl32BitMaximum(m_hctrl, nValue); }
    Rect* GetBounds(Rect* pBounds) const { return GetControlBounds(m_hctrl, pBounds); }
    void SetBounds(const Rect* pBounds) { SetControlBounds(m_hctrl, pBounds); }
    OSStatus RemoveProperty(OSType uCreator, OSType uTag) { return RemoveControlProperty(m_hctrl, uCreator, uTag); }

    // Nothing happens for a detached control.
    void SetHelpTag(CFStringRef refString, HMTagDisplaySide nDisplaySide = kHMDefaultSide);
    void RemoveHelpTag();

    static ControlRef FindControlByControlID(WindowRef refWindow, const ControlID* pID);
    static ControlRef FindControlByID(WindowRef refWindow, SInt32 nID);

protected:
    static OSStatus SetObjProperty(ControlRef refControl, TQXControl* pControl);
    // Null when the control carries no object or it cannot be read.
    static TQXControl* GetObjProperty(ControlRef refControl);

    ControlRef m_hctrl;
};

class TQXControlCompatible : public TQXControl {
public:
    explicit TQXControlCompatible(ControlRef refControl) : TQXControl(refControl) {}
    ~TQXControlCompatible() override = default;
};

class TQXControlImpl : public TQXControlCompatible, public TQXCarbonEventHandler {
public:
    // The handler is installed by Attach, not by construction.
    explicit TQXControlImpl(ControlRef refControl);
    ~TQXControlImpl() override;

    void Attach(ControlRef refControl) override;
    void Detach() override;
    // The subclass's types first; control-dispose only if they went in.
    OSStatus Install(EventTargetRef refTarget) override;

protected:
    // Detaches at the end of control-dispose, after the subclass's end phase.
    OSStatus HandleEventEnd(EventHandlerCallRef refHandlerCall, EventRef refEvent) override;
};

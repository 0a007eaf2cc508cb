// The toolkit's object layer over one platform window.
//
// TQXWindowBase owns the window reference; TQXWindowT adds thin wrappers and
// the lookup of controls by ID; TQXWindowCompatibleT is an empty layer kept so
// that windows of other ports of the toolkit derive the same way; and
// TQXWindowImplT builds the window from a nib, receives its events, keeps the
// list of attached controls and runs the one-time initialisation, in which a
// derived window attaches and configures its controls.
//
// Initialisation travels as a toolkit event ('TQXW' kind 1) sent to the
// window, so other handlers on it see it too; kind 2 tells them it failed.
#pragma once

#include <vector>

#include "platform/Carbon.h"
#include "tqxCFReleaser.h"
#include "tqxCarbonEventHandler.h"
#include "tqxControlBase.h"

constexpr UInt32 kEventClassTQXWindow = FOUR_CHAR_CODE("TQXW");
constexpr UInt32 kEventTQXWindowInitialize = 1;
constexpr UInt32 kEventTQXWindowInitializeError = 2;

struct OpaqueMouseTrackingRef;
typedef OpaqueMouseTrackingRef* MouseTrackingRef;

class TQXWindowBase {
public:
    TQXWindowBase() : m_hwnd(nullptr) {}
    virtual ~TQXWindowBase() = default;
    TQXWindowBase(const TQXWindowBase&) = delete;
    TQXWindowBase& operator=(const TQXWindowBase&) = delete;

    // Disposes the window if it is still a live one; m_hwnd is null after.
    virtual void Dispose();
    virtual void Destroy();

    // The whole content is drawn again on the next update.
    void Invalidate();
    Boolean IsValid() const { return IsValidWindowPtr(m_hwnd); }
    // The object owns what it is given; Detach hands the window back.
    void Attach(WindowRef hwnd) { m_hwnd = hwnd; }
    WindowRef Detach()
    {
        WindowRef hwnd = m_hwnd;
        m_hwnd = nullptr;
        return hwnd;
    }

    WindowRef m_hwnd;
};

template <class TBase>
class TQXWindowT : public TBase {
public:
    TQXWindowT() : m_uCommandID(0) {}
    // Disposes a window the layers above left behind.
    ~TQXWindowT() override;

    WindowRef GetWindowRef() const { return this->m_hwnd; }
    operator WindowRef() const { return this->m_hwnd; }
    OSStatus GetWindowClass(WindowClass* pClass) const { return ::GetWindowClass(this->m_hwnd, pClass); }
    OSStatus GetWindowAttributes(WindowAttributes* pAttributes) const
    {
        return ::GetWindowAttributes(this->m_hwnd, pAttributes);
    }
    UInt32 GetCommandID() const { return m_uCommandID; }
    void SetCommandID(UInt32 uCommandID) { m_uCommandID = uCommandID; }

    // The control with ControlID ('NOVA', id), or null.
    ControlRef GetControlByID(long id) const;
    ControlRef GetControlByID(const ControlID& controlID) const;

    void DrawControls() { ::DrawControls(this->m_hwnd); }
    OSStatus GetKeyboardFocus(ControlRef* pControl) const { return ::GetKeyboardFocus(this->m_hwnd, pControl); }
    OSStatus SetKeyboardFocus(ControlRef refControl, ControlFocusPart nPart)
    {
        return ::SetKeyboardFocus(this->m_hwnd, refControl, nPart);
    }
    OSStatus AdvanceKeyboardFocus() { return ::AdvanceKeyboardFocus(this->m_hwnd); }
    OSStatus ReverseKeyboardFocus() { return ::ReverseKeyboardFocus(this->m_hwnd); }
    OSStatus ClearKeyboardFocus() { return ::ClearKeyboardFocus(this->m_hwnd); }

    // The toolkit object a window carries, or null.
    static TBase* GetObj(WindowRef hwnd);

protected:
    virtual void DummyTQXWindow() = 0;

    UInt32 m_uCommandID;
};

template <class TBase>
class TQXWindowCompatibleT : public TQXWindowT<TBase> {
public:
    TQXWindowCompatibleT() = default;
    ~TQXWindowCompatibleT() override = default;
};

template <class TBase>
class TQXWindowImplT : public TQXWindowCompatibleT<TBase>, public TQXCarbonEventHandler {
public:
    TQXWindowImplT();
    ~TQXWindowImplT() override;

    // Window windowName of nib nibName in refBundle (the main bundle when
    // null): created, tagged with the object, handled, and initialised.
    // The window is left hidden.
    OSStatus CreateNibWindow(CFStringRef windowName, CFStringRef nibName, CFBundleRef refBundle);
    // The same for a window made from scratch (content bounds in screen
    // coordinates).
    OSStatus CreateWindow(const Rect* pBounds, unsigned long uClass, unsigned long uAttributes);
    // A window covering the screen, from full-screen mode; Destroy ends the
    // mode.
    OSStatus CreateFullScreenWindow(GDHandle hDevice, long nFlags, RGBColor* pColor, short* pnWidth,
                                    short* pnHeight);

    void Destroy() override;

    OSStatus Install(EventTargetRef refTarget) override;
    OSStatus HandleEventCurrent(EventHandlerCallRef refHandlerCall, EventRef refEvent) override;
    OSStatus HandleEventEnd(EventHandlerCallRef refHandlerCall, EventRef refEvent) override;

    // Attaches each control member to its nib control and lists it in
    // m_vectorControls; may throw.
    virtual void _AttachControls() {}

    Boolean IsFullScreenWindow() const { return m_fFullScreenWindow; }

protected:
    void DummyTQXWindow() override {}
    virtual CFStringRef GetWindowName() { return CFSTR("Window"); }
    virtual CFStringRef GetNibName() { return CFSTR("main"); }
    virtual CFStringRef GetBundleName() { return nullptr; }
    // The bundle named GetBundleName() among the main bundle's private
    // frameworks, looked up once.
    virtual CFBundleRef GetBundle();
    // Configures the attached controls; false means the window is unusable.
    virtual Boolean HandleInitWindow() { return true; }
    // Each listed control checks its value, in order, up to the first that
    // fails.
    virtual Boolean CheckControlValue();
    virtual OSStatus SendEventInitializWindow();
    virtual void SendEventInitializWindowError();

    MouseTrackingRef m_WindowTrackingRef;
    std::vector<TQXControlImpl*> m_vectorControls;
    TQXCFReleaser<CFBundleRef> m_refBundle;
    Boolean m_fFullScreenWindow;
    Ptr m_pFullScreenRestoreState;

private:
    // Tags the new window, installs the handler and sends the initialisation.
    OSStatus InitializeNewWindow();
    OSStatus SendInitializeEvent(UInt32 uKind);
    OSStatus HandleInitializeWindow(TQXCarbonEvent& event);
    OSStatus HandleWindowUpdate(TQXCarbonEvent& event);
    OSStatus HandleCursorChange(TQXCarbonEvent& event);
};

extern template class TQXWindowT<TQXWindowBase>;
extern template class TQXWindowCompatibleT<TQXWindowBase>;
extern template class TQXWindowImplT<TQXWindowBase>;

typedef TQXWindowImplT<TQXWindowBase> TQXWindowImpl;

/*
 * Creates platform windows, ties each to its C++ object and answers its Carbon events. The three
 * create calls end in InitializeNewWindow, which tags the window, installs the handler and then
 * sends an initialise event that comes back through HandleEventCurrent to attach and configure the
 * controls. Update and cursor events take the same route, while the closed event is dealt with in
 * the end phase. m_hwnd is the shared state: it is null whenever there is no window to dispose,
 * and the teardown paths rely on that.
 */
#include "tqxWindow.h"

#include <iterator>

#include "tqxSavers.h"

void TQXWindowBase::Dispose()
{
    // A window the platform has already disposed fails this test, so it is not disposed twice.
    if (IsValidWindowPtr(m_hwnd))
        DisposeWindow(m_hwnd);
    m_hwnd = nullptr;
}

void TQXWindowBase::Destroy()
{
    Dispose();
}

void TQXWindowBase::Invalidate()
{
    if (!IsValidWindowPtr(m_hwnd))
        return;
    Rect bounds{};
    GetWindowBounds(m_hwnd, kWindowContentRgn, &bounds);
    // The bounds come back in screen coordinates, but InvalWindowRect expects the window's own,
    // hence the conversion.
    QDGlobalToLocalRect(GetWindowPort(m_hwnd), &bounds);
    InvalWindowRect(m_hwnd, &bounds);
}

// ---------------------------------------------------------------- TQXWindowT

template <class TBase>
TQXWindowT<TBase>::~TQXWindowT()
{
    // Last resort for a window still held when the layers above are gone. By now a derived class's
    // overrides can no longer be reached, so the disposal is written out here.
    if (this->m_hwnd) {
        if (IsValidWindowPtr(this->m_hwnd))
            DisposeWindow(this->m_hwnd);
        this->m_hwnd = nullptr;
    }
}

template <class TBase>
ControlRef TQXWindowT<TBase>::GetControlByID(long id) const
{
    // The short form fixes the signature, so id 5 looks up {kTQXSignature, 5}.
    const ControlID controlID = {kTQXSignature, SInt32(id)};
    return GetControlByID(controlID);
}

template <class TBase>
ControlRef TQXWindowT<TBase>::GetControlByID(const ControlID& controlID) const
{
    ControlRef control = nullptr;
    // The leading :: selects the platform function; without it the name would resolve to these
    // member overloads.
    if (::GetControlByID(this->m_hwnd, &controlID, &control) != noErr)
        return nullptr;
    return control;
}

template <class TBase>
TBase* TQXWindowT<TBase>::GetObj(WindowRef hwnd)
{
    TBase* object = nullptr;
    // The property holds a pointer of type TBase*, exactly as InitializeNewWindow stored it. Both
    // sides must use the same type, because the bytes are copied without any pointer adjustment.
    if (GetWindowProperty(hwnd, kTQXSignature, kTQXPropertyObject, sizeof(object), nullptr, &object) != noErr)
        return nullptr;
    return object;
}

// ---------------------------------------------------------------- TQXWindowImplT

namespace {

// Update, cursor change and initialise are answered in HandleEventCurrent, and closed in
// HandleEventEnd. Commands and the initialise error have no handling in this class; they are
// subscribed so that a derived window can receive them.
constexpr EventTypeSpec kWindowEvents[] = {
    {kEventClassWindow, kEventWindowUpdate},
    {kEventClassWindow, kEventWindowClosed},
    {kEventClassWindow, kEventWindowCursorChange},
    {kEventClassCommand, kEventCommandProcess},
    {kEventClassTQXWindow, kEventTQXWindowInitialize},
    {kEventClassTQXWindow, kEventTQXWindowInitializeError},
};

}  // namespace

template <class TBase>
TQXWindowImplT<TBase>::TQXWindowImplT()
    : m_WindowTrackingRef(nullptr), m_fFullScreenWindow(false), m_pFullScreenRestoreState(nullptr)
{
}

template <class TBase>
TQXWindowImplT<TBase>::~TQXWindowImplT() = default;

template <class TBase>
OSStatus TQXWindowImplT<TBase>::CreateNibWindow(CFStringRef windowName, CFStringRef nibName, CFBundleRef refBundle)
{
    IBNibRef nib = nullptr;
    OSStatus status = refBundle ? CreateNibReferenceWithCFBundle(refBundle, nibName, &nib)
                                : CreateNibReference(nibName, &nib);
    if (status != noErr) {
        this->m_hwnd = nullptr;
        return status;
    }
    status = CreateWindowFromNib(nib, windowName, &this->m_hwnd);
    // The nib is needed only to build the window, so it is released before the status is tested
    // and both outcomes free it.
    DisposeNibReference(nib);
    if (status != noErr) {
        this->m_hwnd = nullptr;
        return status;
    }
    return InitializeNewWindow();
}

template <class TBase>
OSStatus TQXWindowImplT<TBase>::CreateWindow(const Rect* pBounds, unsigned long uClass, unsigned long uAttributes)
{
    const OSStatus status = CreateNewWindow(WindowClass(uClass), WindowAttributes(uAttributes), pBounds,
                                            &this->m_hwnd);
    if (status != noErr) {
        this->m_hwnd = nullptr;
        return status;
    }
    return InitializeNewWindow();
}

template <class TBase>
OSStatus TQXWindowImplT<TBase>::CreateFullScreenWindow(GDHandle hDevice, long nFlags, RGBColor* pColor,
                                                       short* pnWidth, short* pnHeight)
{
    const OSErr status = BeginFullScreen(&m_pFullScreenRestoreState, hDevice, pnWidth, pnHeight, &this->m_hwnd,
                                         pColor, SInt32(nFlags));
    if (status != noErr) {
        this->m_hwnd = nullptr;
        // Without a full-screen mode there is nothing to restore, and the flag stays false so that
        // Destroy does not try to end one.
        m_pFullScreenRestoreState = nullptr;
        return status;
    }
    // Set before initialisation, so that Destroy still leaves full-screen mode when
    // InitializeNewWindow reports an error.
    m_fFullScreenWindow = true;
    HideFloatingWindows();
    return InitializeNewWindow();
}

template <class TBase>
OSStatus TQXWindowImplT<TBase>::InitializeNewWindow()
{
    if (this->m_hwnd) {
        // Converted to TBase* first, because GetObj reads back that type and the address of a base
        // can differ from that of the full object.
        TBase* self = this;
        SetWindowProperty(this->m_hwnd, kTQXSignature, kTQXPropertyObject, sizeof(self), &self);
    }
    // The handler must be in place before the event is sent, or the window would miss its own
    // initialisation.
    Install(GetWindowEventTarget(this->m_hwnd));
    const OSStatus status = SendEventInitializWindow();
    // HandleInitializeWindow reports success as eventNotHandledErr, so that result becomes noErr
    // here. A paramErr from a failed attach or configuration reaches the caller, with m_hwnd still
    // set.
    return status == eventNotHandledErr ? noErr : status;
}

template <class TBase>
void TQXWindowImplT<TBase>::Destroy()
{
    // The mode ends before Dispose runs. Clearing the state and the flag makes a second Destroy
    // skip this block.
    if (m_fFullScreenWindow) {
        EndFullScreen(m_pFullScreenRestoreState, 0);
        m_pFullScreenRestoreState = nullptr;
        ShowFloatingWindows();
        m_fFullScreenWindow = false;
    }
    this->Dispose();
}

template <class TBase>
OSStatus TQXWindowImplT<TBase>::Install(EventTargetRef refTarget)
{
    const OSStatus status = TQXCarbonEventHandler::Install(refTarget);
    if (status != noErr)
        return status;
    return InstallCarbonEventHandler(refTarget, UInt32(std::size(kWindowEvents)), kWindowEvents);
}

template <class TBase>
OSStatus TQXWindowImplT<TBase>::HandleEventCurrent(EventHandlerCallRef refHandlerCall, EventRef refEvent)
{
    TQXCarbonEvent event(refEvent, true);
    const UInt32 uClass = event.GetClass();
    const UInt32 uKind = event.GetKind();

    // The derived window sees every event first.
    const OSStatus result = TQXCarbonEventHandler::HandleEventCurrent(refHandlerCall, refEvent);
    // Any other result ends the handling, errors included. A derived window that returns noErr for
    // the initialise event therefore also skips the attaching of controls and HandleInitWindow.
    if (result != eventNotHandledErr)
        return result;

    if (uClass == kEventClassTQXWindow && uKind == kEventTQXWindowInitialize)
        return HandleInitializeWindow(event);
    if (uClass == kEventClassWindow && uKind == kEventWindowUpdate)
        return HandleWindowUpdate(event);
    if (uClass == kEventClassWindow && uKind == kEventWindowCursorChange)
        return HandleCursorChange(event);
    return eventNotHandledErr;
}

template <class TBase>
OSStatus TQXWindowImplT<TBase>::HandleInitializeWindow(TQXCarbonEvent& event)
{
    // _AttachControls may throw, and the exception must not unwind through the platform's event
    // dispatch, so it becomes an error event and paramErr.
    try {
        _AttachControls();
    } catch (...) {
        SendEventInitializWindowError();
        return paramErr;
    }
    // Runs only after every control is attached, since a derived window configures those controls
    // here.
    if (!HandleInitWindow()) {
        SendEventInitializWindowError();
        return paramErr;
    }
    // Modal windows start with a focused control; other classes keep the
    // focus where the nib or the window's owner puts it.
    WindowRef window = event.GetParameter<WindowRef>(kEventParamDirectObject);
    WindowClass windowClass = 0;
    ControlRef focus = nullptr;
    // Focus moves only when the window has none, so a control focused during HandleInitWindow
    // keeps it.
    if (::GetWindowClass(window, &windowClass) == noErr &&
        (windowClass == kModalWindowClass || windowClass == kMovableModalWindowClass) &&
        ::GetKeyboardFocus(window, &focus) == noErr && !focus)
        ::AdvanceKeyboardFocus(window);
    // Other handlers on the window may want to know, too.
    return eventNotHandledErr;
}

template <class TBase>
OSStatus TQXWindowImplT<TBase>::HandleWindowUpdate(TQXCarbonEvent& event)
{
    WindowRef window = event.GetParameter<WindowRef>(kEventParamDirectObject);
    // A null window is left to the other handlers; past this point the update counts as handled
    // and noErr is returned.
    if (!window)
        return eventNotHandledErr;
    TQXPortSaver portSaver(window);
    CGrafPtr port = GetWindowPort(window);
    RgnHandle region = NewRgn();
    // The region is fetched before BeginUpdate, which empties the window's update region. If it
    // cannot be fetched, the begin and end pair still runs, because a window left with a pending
    // update would keep receiving update events.
    if (GetWindowRegion(window, kWindowUpdateRgn, region) != noErr) {
        BeginUpdate(window);
        EndUpdate(window);
    } else {
        // The update region is in screen coordinates and has to be local before it is combined
        // with the port's clip region.
        QDGlobalToLocalRegion(port, region);
        BeginUpdate(window);
        SectRegionWithPortClipRegion(port, region);
        TQXClipSaver clipSaver(region);
        TQXCarbonEvent draw(kEventClassWindow, kEventWindowDrawContent);
        draw.SetParameter(kEventParamDirectObject, window);
        // Drawing is left to whoever handles the draw-content event. The send is synchronous, so
        // the content is drawn between BeginUpdate and EndUpdate.
        draw.SendToTarget(window);
        EndUpdate(window);
    }
    // clipSaver was given this region, and its block has closed by now, so the region is freed
    // only after the saver is gone.
    DisposeRgn(region);
    return noErr;
}

template <class TBase>
OSStatus TQXWindowImplT<TBase>::HandleCursorChange(TQXCarbonEvent& event)
{
    // The rest of the handler chain goes first; a cursor chosen there is not overridden below.
    const OSStatus next = CallNext();
    if (next != eventNotHandledErr)
        return next;
    WindowRef window = event.GetParameter<WindowRef>(kEventParamDirectObject);
    if (!window)
        return eventNotHandledErr;
    Point where = event.GetParameter<Point>(kEventParamMouseLocation);
    const UInt32 uModifiers = event.GetParameter<UInt32>(kEventParamKeyModifiers);

    Rect content{};
    GetWindowBounds(window, kWindowContentRgn, &content);
    // Both the point and the content bounds are still in screen coordinates here. Outside the
    // content, such as over the title bar, the event is passed on.
    if (!PtInRect(where, &content))
        return eventNotHandledErr;

    TQXPortSaver portSaver(window);
    // Finding the control and setting its cursor both work in window coordinates, so the point is
    // converted only after the test above.
    QDGlobalToLocalPoint(GetWindowPort(window), &where);
    ControlRef control = FindControlUnderMouse(where, window, nullptr);
    Boolean cursorWasSet = false;
    // The arrow returns when there is no control, when the call fails, or when the control reports
    // that it set nothing. Otherwise the cursor of the last control would stay on over empty
    // content.
    if (!control || HandleControlSetCursor(control, where, EventModifiers(uModifiers), &cursorWasSet) != noErr ||
        !cursorWasSet)
        InitCursor();
    return noErr;
}

template <class TBase>
OSStatus TQXWindowImplT<TBase>::HandleEventEnd(EventHandlerCallRef refHandlerCall, EventRef refEvent)
{
    const OSStatus result = TQXCarbonEventHandler::HandleEventEnd(refHandlerCall, refEvent);
    // The platform disposes the window right after this event.
    if (GetEventClass(refEvent) == kEventClassWindow && GetEventKind(refEvent) == kEventWindowClosed) {
        // The handler is removed and the reference dropped while the window still exists, so that
        // neither Dispose nor the destructor touches it afterwards.
        Remove();
        this->m_hwnd = nullptr;
    }
    return result;
}

template <class TBase>
CFBundleRef TQXWindowImplT<TBase>::GetBundle()
{
    // Only a successful lookup is kept; after a failure the reference is still null and the next
    // call tries again.
    if (m_refBundle)
        return m_refBundle;
    CFStringRef name = GetBundleName();
    if (!name)
        return nullptr;
    CFBundleRef main = CFBundleGetMainBundle();
    if (main && !m_refBundle) {
        CFURLRef frameworks = CFBundleCopyPrivateFrameworksURL(main);
        if (!frameworks)
            return nullptr;
        CFURLRef url = CFURLCreateCopyAppendingPathComponent(kCFAllocatorDefault, frameworks, name, false);
        if (!url) {
            CFRelease(frameworks);
            return nullptr;
        }
        m_refBundle = CFBundleCreate(kCFAllocatorDefault, url);
        CFRelease(url);
        CFRelease(frameworks);
    }
    return m_refBundle;
}

template <class TBase>
Boolean TQXWindowImplT<TBase>::CheckControlValue()
{
    // An empty list passes. Controls after the first failure are not asked.
    for (TQXControlImpl* control : m_vectorControls)
        if (!control->CheckControlValue())
            return false;
    return true;
}

template <class TBase>
OSStatus TQXWindowImplT<TBase>::SendEventInitializWindow()
{
    return SendInitializeEvent(kEventTQXWindowInitialize);
}

template <class TBase>
void TQXWindowImplT<TBase>::SendEventInitializWindowError()
{
    SendInitializeEvent(kEventTQXWindowInitializeError);
}

template <class TBase>
OSStatus TQXWindowImplT<TBase>::SendInitializeEvent(UInt32 uKind)
{
    TQXCarbonEvent event(kEventClassTQXWindow, uKind);
    EventTargetRef target = GetWindowEventTarget(this->m_hwnd);
    event.SetParameter(kEventParamPostTarget, target);
    event.SetParameter(kEventParamDirectObject, this->m_hwnd);
    // The send is synchronous, so the create calls return only after the controls have been
    // attached and configured or the attempt has failed. The direct object set above is where
    // HandleInitializeWindow finds its window.
    return SendEventToEventTarget(event.GetEventRef(), target);
}

// The member templates are defined only in this file and the header declares these instantiations
// extern, so a different TBase needs its own set of lines here.
template class TQXWindowT<TQXWindowBase>;
template class TQXWindowCompatibleT<TQXWindowBase>;
template class TQXWindowImplT<TQXWindowBase>;

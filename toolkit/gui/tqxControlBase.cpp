/*
 * Ties a platform control to a C++ object. Attach stores the reference, settles the command ID and
 * records the object's address as a property of the control, which GetObjProperty reads back.
 * PostCommand and SendCommand use that command ID to tell the owning window about the control.
 * TQXControlImpl adds event handling: its Attach installs a handler on the control, and the
 * control's dispose event leads back to Detach.
 */
#include "tqxControlBase.h"

#include <cstring>

namespace {

constexpr UInt32 kFourSpaces = FOUR_CHAR_CODE("    ");

}  // namespace

TQXControl::TQXControl(ControlRef refControl) : m_hctrl(nullptr)
{
    if (refControl)
        TQXControl::Attach(refControl);
}

TQXControl::~TQXControl() = default;

void TQXControl::Attach(ControlRef refControl)
{
    m_hctrl = refControl;
    UInt32 uCommandID = 0;
    if (GetControlCommandID(m_hctrl, &uCommandID) != noErr)
        uCommandID = 0;
    // The control ID stands in for a missing command ID. A control with ID 128 and command ID 0
    // gets command ID 128, while one with a command ID of its own keeps it. A later SetID does not
    // change the command ID settled here.
    if (uCommandID == 0 || uCommandID == kFourSpaces) {
        ControlID id = {0, 0};
        if (::GetControlID(m_hctrl, &id) != noErr)
            id.id = 0;
        SetControlCommandID(m_hctrl, UInt32(id.id));
    }
    if (m_hctrl)
        SetObjProperty(m_hctrl, this);
}

void TQXControl::Detach()
{
    m_hctrl = nullptr;
}

OSStatus TQXControl::Activate()
{
    return ActivateControl(m_hctrl);
}

OSStatus TQXControl::Deactivate()
{
    return DeactivateControl(m_hctrl);
}

OSStatus TQXControl::SetVisibility(Boolean fVisible, Boolean fDraw)
{
    return SetControlVisibility(m_hctrl, fVisible, fDraw);
}

OSStatus TQXControl::Show(Boolean fDraw)
{
    return SetVisibility(true, fDraw);
}

OSStatus TQXControl::Hide(Boolean fDraw)
{
    return SetVisibility(false, fDraw);
}

OSStatus TQXControl::Enable()
{
    return EnableControl(m_hctrl);
}

OSStatus TQXControl::Disable()
{
    return DisableControl(m_hctrl);
}

void TQXControl::Draw(Boolean fFlush)
{
    Draw1Control(m_hctrl);
    if (fFlush)
        FlushPortBuffer();
}

// Marks the bounds for redrawing at the window's next update, where Draw paints at once.
void TQXControl::Update()
{
    WindowRef refWindow = GetControlOwner();
    if (!refWindow)
        return;
    Rect bounds;
    InvalWindowRect(refWindow, GetControlBounds(m_hctrl, &bounds));
}

void TQXControl::FlushPortBuffer()
{
    WindowRef refWindow = GetControlOwner();
    if (!refWindow)
        return;
    CGrafPtr port = GetWindowPort(refWindow);
    if (!QDIsPortBuffered(port))
        return;
    RgnHandle rgn = NewRgn();
    if (!rgn)
        return;
    Rect bounds;
    RectRgn(rgn, GetControlBounds(m_hctrl, &bounds));
    QDFlushPortBuffer(port, rgn);
    DisposeRgn(rgn);
}

OSStatus TQXControl::GetFontStyle(ControlFontStyleRec* pFontStyle)
{
    return GetControlData(m_hctrl, kControlEntireControl, kControlFontStyleTag, sizeof(ControlFontStyleRec),
                          pFontStyle, nullptr);
}

OSStatus TQXControl::SetFontStyle(const ControlFontStyleRec* pFontStyle)
{
    return SetControlFontStyle(m_hctrl, pFontStyle);
}

OSStatus TQXControl::SetControlSize(ControlSize nSize)
{
    return SetControlData(m_hctrl, kControlEntireControl, kControlSizeTag, sizeof(nSize), &nSize);
}

// The control is hidden while it moves and its saved visibility is put back afterwards, so a
// hidden control stays hidden. The platform takes 16-bit coordinates, so h and v must lie between
// -32768 and 32767.
void TQXControl::Move(SInt32 h, SInt32 v)
{
    const Boolean fVisible = IsControlVisible(m_hctrl);
    SetVisibility(false, true);
    MoveControl(m_hctrl, SInt16(h), SInt16(v));
    SetVisibility(fVisible, true);
}

void TQXControl::SetSize(SInt32 nWidth, SInt32 nHeight)
{
    const Boolean fVisible = IsControlVisible(m_hctrl);
    SetVisibility(false, true);
    SizeControl(m_hctrl, SInt16(nWidth), SInt16(nHeight));
    SetVisibility(fVisible, true);
}

OSStatus TQXControl::Embed(ControlRef refContainer)
{
    return EmbedControl(m_hctrl, refContainer);
}

OSStatus TQXControl::GetSuper(ControlRef* prefSuper)
{
    return GetSuperControl(m_hctrl, prefSuper);
}

ControlRef TQXControl::GetSuper()
{
    ControlRef refSuper = nullptr;
    return GetSuper(&refSuper) == noErr ? refSuper : nullptr;
}

// pnCount may be null and is set to 0 on failure. The form without arguments therefore gives 0
// both for no subcontrols and for an error.
OSStatus TQXControl::CountSub(SInt32* pnCount)
{
    UInt16 uCount = 0;
    const OSStatus status = CountSubControls(m_hctrl, &uCount);
    if (pnCount)
        *pnCount = status == noErr ? SInt32(uCount) : 0;
    return status;
}

SInt32 TQXControl::CountSub()
{
    SInt32 nCount = 0;
    CountSub(&nCount);
    return nCount;
}

// The platform counts subcontrols from 1, so a loop runs from 1 to CountSub() inclusive.
OSStatus TQXControl::GetIndexedSub(SInt32 nIndex, ControlRef* prefSub)
{
    return GetIndexedSubControl(m_hctrl, UInt16(nIndex), prefSub);
}

ControlRef TQXControl::GetIndexedSub(SInt32 nIndex)
{
    ControlRef refSub = nullptr;
    return GetIndexedSub(nIndex, &refSub) == noErr ? refSub : nullptr;
}

Boolean TQXControl::CheckControlValue()
{
    return true;
}

UInt32 TQXControl::GetCommandID() const
{
    UInt32 uCommandID = 0;
    return GetControlCommandID(m_hctrl, &uCommandID) == noErr ? uCommandID : 0;
}

OSStatus TQXControl::PostCommand(SInt32 nNotify)
{
    TQXCarbonEvent event;
    return event.PostEventCommand(GetWindowEventTarget(GetControlOwner()), m_hctrl, GetCommandID(), nNotify);
}

// Nothing of the object is touched after the send, which matters when a handler destroys it.
// pNotifyData has to stay valid only until the send returns.
OSStatus TQXControl::SendCommand(SInt32 nNotify, void* pNotifyData)
{
    TQXCarbonEvent event;
    return event.SendEventCommand(GetWindowEventTarget(GetControlOwner()), m_hctrl, GetCommandID(), nNotify,
                                  pNotifyData);
}

OSStatus TQXControl::SetID(SInt32 nID)
{
    // The signature given here survives only if GetControlID fails; otherwise the control keeps
    // its own and just the number changes. SetID(9) on a control with another signature and number
    // 5 gives that signature with 9, which FindControlByID does not find, because it searches
    // under kTQXSignature.
    ControlID id = {kTQXSignature, nID};
    ::GetControlID(m_hctrl, &id);
    id.id = nID;
    return ::SetControlID(m_hctrl, &id);
}

SInt32 TQXControl::GetID() const
{
    ControlID id = {0, 0};
    return ::GetControlID(m_hctrl, &id) == noErr ? id.id : 0;
}

void TQXControl::SetTitle(const char* pszTitle)
{
    TQXString strTitle(pszTitle, CFStringEncoding(-1), kCFAllocatorDefault);
    if (strTitle.IsValid())
        SetControlTitleWithCFString(m_hctrl, strTitle);
}

Boolean TQXControl::GetTitle(char* pszTitle, SInt32 nBufferSize) const
{
    TQXString strTitle;
    return GetTitle(strTitle) && strTitle.GetCString(pszTitle, nBufferSize, CFStringEncoding(-1));
}

Boolean TQXControl::GetTitle(TQXString& strTitle) const
{
    CFStringRef refTitle = nullptr;
    if (CopyControlTitleAsCFString(m_hctrl, &refTitle) != noErr || !refTitle)
        return false;
    // The copy call gives the caller a reference of its own, which is handed to strTitle here.
    strTitle.Attach(refTitle, false);
    return true;
}

void TQXControl::SetHelpTag(CFStringRef refString, HMTagDisplaySide nDisplaySide)
{
    if (!m_hctrl)
        return;
    HMHelpContentRec helpContent;
    std::memset(&helpContent, 0, sizeof(helpContent));
    helpContent.version = kMacHelpVersion;
    helpContent.tagSide = nDisplaySide;
    helpContent.content[kHMMinimumContentIndex].contentType = kHMCFStringContent;
    helpContent.content[kHMMinimumContentIndex].u.tagCFString = refString;
    helpContent.content[kHMMaximumContentIndex].contentType = kHMCFStringContent;
    helpContent.content[kHMMaximumContentIndex].u.tagCFString = refString;
    HMSetControlHelpContent(m_hctrl, &helpContent);
}

void TQXControl::RemoveHelpTag()
{
    if (!m_hctrl)
        return;
    HMHelpContentRec helpContent;
    std::memset(&helpContent, 0, sizeof(helpContent));
    helpContent.version = kMacHelpVersion;
    helpContent.content[kHMMinimumContentIndex].contentType = kHMNoContent;
    helpContent.content[kHMMaximumContentIndex].contentType = kHMNoContent;
    HMSetControlHelpContent(m_hctrl, &helpContent);
}

ControlRef TQXControl::FindControlByControlID(WindowRef refWindow, const ControlID* pID)
{
    ControlRef refControl = nullptr;
    return GetControlByID(refWindow, pID, &refControl) == noErr ? refControl : nullptr;
}

ControlRef TQXControl::FindControlByID(WindowRef refWindow, SInt32 nID)
{
    const ControlID id = {kTQXSignature, nID};
    return FindControlByControlID(refWindow, &id);
}

OSStatus TQXControl::SetObjProperty(ControlRef refControl, TQXControl* pControl)
{
    // Stores the pointer, not the object, hence the size of a pointer and the address of the
    // parameter. It must go in and come out as TQXControl*: TQXControlImpl has two bases, and a
    // pointer to the other one can hold a different address.
    return SetControlProperty(refControl, kTQXSignature, kTQXPropertyObject, sizeof(pControl), &pControl);
}

TQXControl* TQXControl::GetObjProperty(ControlRef refControl)
{
    TQXControl* pControl = nullptr;
    if (GetControlProperty(refControl, kTQXSignature, kTQXPropertyObject, sizeof(pControl), nullptr, &pControl) !=
        noErr)
        return nullptr;
    return pControl;
}

// ---------------------------------------------------------------- TQXControlImpl

TQXControlImpl::TQXControlImpl(ControlRef refControl) : TQXControlCompatible(refControl), TQXCarbonEventHandler() {}

TQXControlImpl::~TQXControlImpl() = default;

// The base runs first because the event target is taken from m_hctrl. Detach before attaching
// another control: while a handler is installed, InstallCarbonEventHandler adds types to it and
// does not look at the new target.
void TQXControlImpl::Attach(ControlRef refControl)
{
    TQXControl::Attach(refControl);
    Install(GetControlEventTarget(m_hctrl));
}

void TQXControlImpl::Detach()
{
    Remove();
    m_hctrl = nullptr;
}

OSStatus TQXControlImpl::Install(EventTargetRef refTarget)
{
    const OSStatus status = TQXCarbonEventHandler::Install(refTarget);
    if (status != noErr)
        return status;
    // HandleEventEnd below depends on this event; without it m_hctrl would go on naming a control
    // that has been disposed.
    const EventTypeSpec eventType = {kEventClassControl, kEventControlDispose};
    return InstallCarbonEventHandler(refTarget, 1, &eventType);
}

// Detaching waits for the end phase so that begin and current can still use the control, and
// because end runs even when begin has handled the event. Detach calls Remove, which nulls this
// object's stack entry, so the dispatcher leaves it alone afterwards.
OSStatus TQXControlImpl::HandleEventEnd(EventHandlerCallRef refHandlerCall, EventRef refEvent)
{
    const OSStatus result = TQXCarbonEventHandler::HandleEventEnd(refHandlerCall, refEvent);
    if (GetEventClass(refEvent) == kEventClassControl && GetEventKind(refEvent) == kEventControlDispose)
        Detach();
    return result;
}

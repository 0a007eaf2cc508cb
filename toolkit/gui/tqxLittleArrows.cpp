/*
 * Steps a number with a pair of arrows and mirrors each step into a linked edit field. A press
 * enters HandleControlTrack, which loads the field's number into the control value, steps once,
 * then follows the mouse while a timer calls back for the repeats. Each step works on the integer
 * control value; GetScale converts between that and the field's units in both directions. The
 * pressed part is kept in m_nTrackPartCode, which must be set before a step because it gives the
 * direction.
 */
#include "tqxLittleArrows.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Upper limit in seconds on one wait for the mouse, so the tracking loop tests the pointer again
// even when nothing moves.
constexpr EventTimeout kTrackTimeout = 0.1;

// C++ division truncates toward zero, so a negative inexact quotient is lowered by one: -7 / 2
// gives -3, corrected to -4. The divisor must not be 0.
SInt64 FloorDiv(SInt64 a, SInt64 b)
{
    const SInt64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The mirror case: only a positive inexact quotient needs raising. 7 / 2 gives 3, corrected to 4,
// while -7 / 2 is already -3.
SInt64 CeilDiv(SInt64 a, SInt64 b)
{
    const SInt64 q = a / b;
    return (a % b != 0 && (a < 0) == (b < 0)) ? q + 1 : q;
}

SInt32 Saturate(SInt64 nValue)
{
    return SInt32(std::clamp<SInt64>(nValue, INT32_MIN, INT32_MAX));
}

}  // namespace

TQXLittleArrows::TQXLittleArrows(ControlRef refControl)
    : TQXControlImpl(refControl), m_dTimerInterval(cdSpinFireIntervalTime), m_pEdit(nullptr),
      m_fSendChangedEditNotify(false), m_fChangedEditFocus(false), m_nTrackPartCode(kControlNoPart), m_nSmall(1),
      m_nIncrement(1)
{
}

TQXLittleArrows::~TQXLittleArrows() = default;

OSStatus TQXLittleArrows::InstallSelf(EventTargetRef refTarget)
{
    const EventTypeSpec eventType = {kEventClassControl, kEventControlTrack};
    return InstallCarbonEventHandler(refTarget, 1, &eventType);
}

OSStatus TQXLittleArrows::Create(WindowRef refWindow, const Rect* pBounds, SInt32 nValue, SInt32 nMinimum,
                                 SInt32 nMaximum, SInt32 nIncrement)
{
    ControlRef refControl = nullptr;
    const OSStatus status =
        CreateLittleArrowsControl(refWindow, pBounds, nValue, nMinimum, nMaximum, nIncrement, &refControl);
    if (status == noErr)
        Attach(refControl);
    return status;
}

// With m_nSmall at 2 a floating-point field has scale 100, so 1.25 is held as 125. Integer fields,
// a missing field and an m_nSmall of 0 or less use 1.
double TQXLittleArrows::GetScale() const
{
    if (m_pEdit && m_pEdit->IsDoubleEdit() && m_nSmall > 0)
        return std::pow(10.0, m_nSmall);
    return 1;
}

double TQXLittleArrows::GetNumber()
{
    return GetValue() / GetScale();
}

void TQXLittleArrows::SetNumber(double dNumber)
{
    SetValue(tqxTruncToSInt32(dNumber * GetScale()));
}

// Passing false keeps this read silent: the field is neither rewritten nor beeped at.
SInt32 TQXLittleArrows::ValueFromEdit()
{
    double dValue = 0;
    if (m_pEdit && m_pEdit->GetDouble(dValue, false))
        return tqxTruncToSInt32(dValue * GetScale());
    return GetMinimum();
}

void TQXLittleArrows::SetEditControl(TQXEditText* pEdit, SInt32 nSmall, Boolean fSendChangedEditNotify,
                                     Boolean fChangedEditFocus)
{
    // The field and m_nSmall must be stored before GetScale is called, since it reads both. The
    // pointer is kept without ownership, so the field has to outlive its use here.
    m_pEdit = pEdit;
    m_nSmall = nSmall;
    m_fSendChangedEditNotify = fSendChangedEditNotify;
    const double dScale = GetScale();
    // The range is copied at this point, so call this again after changing the field's range. The
    // value comes last, because ValueFromEdit falls back to the new minimum.
    SetMaximum(tqxTruncToSInt32(pEdit->GetMaxRange() * dScale));
    SetMinimum(tqxTruncToSInt32(pEdit->GetMinRange() * dScale));
    SetValue(ValueFromEdit());
    m_fChangedEditFocus = fChangedEditFocus;
}

// The command carries the field's own control and command ID, so the window sees it as coming from
// the field. Without a field or an owning window nothing is sent.
void TQXLittleArrows::SendChangedEditNotify()
{
    WindowRef refWindow = m_pEdit ? m_pEdit->GetControlOwner() : nullptr;
    if (!refWindow)
        return;
    TQXCarbonEvent event;
    event.SendEventCommand(GetWindowEventTarget(refWindow), m_pEdit->GetControlRef(), m_pEdit->GetCommandID(),
                           TQXEditText::kNotifyChanged, nullptr);
}

Boolean TQXLittleArrows::IncrementValueAndCommand()
{
    // With an increment of 5, a value of 7 goes up to 10 or down to 5, and -7 goes up to -5 or
    // down to -10. A value already on a multiple moves a full increment. The sums are 64-bit
    // because the next multiple can pass the 32-bit limits.
    const SInt64 v = GetValue();
    const SInt64 n = m_nIncrement;
    SInt64 w = v;
    // The next multiple of the increment in the arrow's direction, for
    // negative values too. An increment of 0 or less does not step.
    if (n > 0)
        w = m_nTrackPartCode == kControlUpButtonPart ? (FloorDiv(v, n) + 1) * n : (CeilDiv(v, n) - 1) * n;
    SetValue(Saturate(w));

    if (m_pEdit) {
        // Read back from the control rather than taken from w, so the field shows the value the
        // control holds.
        const double dNumber = GetNumber();
        if (m_pEdit->IsDoubleEdit())
            m_pEdit->SetDouble(dNumber);
        else if (m_pEdit->GetMinRange() < 0)
            // Held within 0 and 2^32 - 1 as for unsigned fields, a step below
            // zero would show 0 and the next press would start from there.
            m_pEdit->SetSInt(tqxTruncToSInt32(dNumber));
        else
            m_pEdit->SetInt(UInt32(std::clamp(dNumber, 0.0, 4294967295.0)));
        if (m_fSendChangedEditNotify)
            SendChangedEditNotify();
    }
    SendCommand(m_nTrackPartCode, nullptr);
    return true;
}

void TQXLittleArrows::Timer(TQXTimer* pInTimer)
{
    // The interval drops before the step, from 0.25 to 0.23 and so on; from 0.09 it goes to the
    // floor of 0.08, not 0.07. The timer is restarted because the interval is given to Start. At
    // the floor it simply keeps running.
    if (pInTimer && m_dTimerInterval > cdSpinMinIntervalTime) {
        m_dTimerInterval = std::max(m_dTimerInterval - cdSpinDecrementTime, cdSpinMinIntervalTime);
        pInTimer->Stop();
        pInTimer->Start(m_dTimerInterval, m_dTimerInterval);
    }
    IncrementValueAndCommand();
}

void TQXLittleArrows::TimerProc(TQXTimer* pInTimer, void* inUserData)
{
    if (auto* pArrows = static_cast<TQXLittleArrows*>(inUserData))
        pArrows->Timer(pInTimer);
}

OSStatus TQXLittleArrows::HandleEventCurrentSelf(EventHandlerCallRef refHandlerCall, EventRef refEvent)
{
    if (GetEventClass(refEvent) == kEventClassControl && GetEventKind(refEvent) == kEventControlTrack)
        return HandleControlTrack(refHandlerCall, refEvent);
    return eventNotHandledErr;
}

OSStatus TQXLittleArrows::HandleControlTrack(EventHandlerCallRef, EventRef refEvent)
{
    TQXCarbonEvent event(refEvent, true);
    ControlRef refControl = event.GetParameter<ControlRef>(kEventParamDirectObject);
    const Point where = event.GetParameter<Point>(kEventParamMouseLocation);
    m_nTrackPartCode = TestControl(refControl, where);
    if (m_nTrackPartCode == kControlNoPart)
        return eventNotHandledErr;

    // The whole field text is selected; SetSelection also takes the keyboard focus, so the window
    // is given the user focus first.
    if (m_fChangedEditFocus && m_pEdit) {
        SetUserFocusWindow(GetControlOwner());
        m_pEdit->SetSelection(0, -1);
    }
    // Text typed but not yet checked is picked up before the first step.
    if (m_pEdit)
        SetValue(ValueFromEdit());
    HiliteControl(m_hctrl, m_nTrackPartCode);

    // The previous press may have left a shortened interval behind.
    m_dTimerInterval = cdSpinFireIntervalTime;
    // The timer fires while the loop below waits for the mouse. It holds a raw pointer to this
    // object, and the local owner destroys it on every way out of the method.
    auto timer = std::make_unique<TQXTimer>(GetCurrentEventLoop(), cdSpinFireDelayTime, cdSpinFireIntervalTime,
                                            TimerProc, this);
    IncrementValueAndCommand();

    CGrafPtr port = GetWindowPort(GetControlOwner());
    for (;;) {
        Point mouse = where;
        UInt32 uModifiers = 0;
        MouseTrackingResult result = kMouseTrackingMouseUp;
        if (TrackMouseLocationWithOptions(port, 0, kTrackTimeout, &mouse, &uModifiers, &result) != noErr)
            break;
        // Only the arrow first pressed counts, so sliding onto the other one pauses the repeats
        // instead of reversing them.
        if (TestControl(m_hctrl, mouse) == m_nTrackPartCode) {
            // The interval reached so far stays; it is not reset.
            if (timer->IsStop())
                timer->Start(m_dTimerInterval, m_dTimerInterval);
            HiliteControl(m_hctrl, m_nTrackPartCode);
        } else {
            timer->Stop();
            HiliteControl(m_hctrl, kControlNoPart);
        }
        if (result == kMouseTrackingMouseUp)
            break;
    }

    // Stopped before the release command so that no further step can follow it.
    timer->Stop();
    SendCommand(kNotifyReleased, nullptr);
    if (m_pEdit)
        m_pEdit->Draw(false);
    HiliteControl(m_hctrl, kControlNoPart);
    event.SetParameter(kEventParamControlPart, typeControlPartCode, sizeof(m_nTrackPartCode), &m_nTrackPartCode);
    return noErr;
}

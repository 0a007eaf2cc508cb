// TQXLittleArrows: a little-arrows control that steps a linked numeric field.
//
// The arrows track the mouse themselves: a press steps at once, repeats
// after a delay with an interval that shortens on every repeat down to a
// floor, pauses while the pointer is off the pressed arrow and resumes when
// it comes back. The control's value mirrors the field's number scaled by
// 10^m_nSmall for floating-point fields, so they step in fractional units.
#pragma once

#include "tqxControlBase.h"
#include "tqxEditText.h"
#include "tqxTimer.h"

constexpr double cdSpinFireDelayTime = 0.5;
constexpr double cdSpinFireIntervalTime = 0.25;
constexpr double cdSpinDecrementTime = 0.02;
constexpr double cdSpinMinIntervalTime = 0.08;

class TQXLittleArrows : public TQXControlImpl {
public:
    // Sent once when the button comes up, after the last step's commands.
    static constexpr SInt32 kNotifyReleased = 0x8000;

    explicit TQXLittleArrows(ControlRef refControl);
    ~TQXLittleArrows() override;

    // pEdit must not be null. The control's range and value follow the
    // field's range and number.
    virtual void SetEditControl(TQXEditText* pEdit, SInt32 nSmall, Boolean fSendChangedEditNotify,
                                Boolean fChangedEditFocus);
    // One step; the field is rewritten and the window told.
    virtual Boolean IncrementValueAndCommand();

    OSStatus InstallSelf(EventTargetRef refTarget) override;

    OSStatus Create(WindowRef refWindow, const Rect* pBounds, SInt32 nValue, SInt32 nMinimum, SInt32 nMaximum,
                    SInt32 nIncrement);

    void SetIncrementValue(SInt32 nIncrement) { m_nIncrement = nIncrement; }
    SInt32 GetIncrementValue() const { return m_nIncrement; }
    void SetChangedEditFocus(Boolean fChangedEditFocus) { m_fChangedEditFocus = fChangedEditFocus; }
    Boolean GetChangedEditFocus() const { return m_fChangedEditFocus; }

    // The control value in the field's units.
    double GetNumber();
    void SetNumber(double dNumber);

    void Timer(TQXTimer* pInTimer);
    static void TimerProc(TQXTimer* pInTimer, void* inUserData);

protected:
    OSStatus HandleEventCurrentSelf(EventHandlerCallRef refHandlerCall, EventRef refEvent) override;
    OSStatus HandleControlTrack(EventHandlerCallRef refHandlerCall, EventRef refEvent);

    double GetScale() const;
    // The field's number in control units, or the control's minimum when it
    // cannot be read or is out of range.
    SInt32 ValueFromEdit();
    // Tells the field's window that the field changed, as typing would.
    void SendChangedEditNotify();

    EventTimerInterval m_dTimerInterval;
    TQXEditText* m_pEdit;
    Boolean m_fSendChangedEditNotify;
    Boolean m_fChangedEditFocus;
    ControlPartCode m_nTrackPartCode;
    SInt32 m_nSmall;
    SInt32 m_nIncrement;
};

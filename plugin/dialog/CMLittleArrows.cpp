/*
 * Turns one tick of an arrow into a new control value, carries that value over to the linked edit
 * field and then sends the control's command. SetEditControl links the field and picks the
 * increment; IncrementValueAndCommand applies it, up or down, according to the tracked part.
 */
#include "CMLittleArrows.h"

#include <algorithm>

namespace {

constexpr SInt32 kWholeUnitIncrement = 10;

}  // namespace

CMLittleArrows::CMLittleArrows() : TQXLittleArrows(nullptr) {}

CMLittleArrows::~CMLittleArrows() = default;

void CMLittleArrows::SetEditControl(TQXEditText* pEdit, SInt32 nSmall, Boolean fSendChangedEditNotify, Boolean)
{
    TQXLittleArrows::SetEditControl(pEdit, nSmall, fSendChangedEditNotify, true);
    // The subtraction is done in doubles because extreme limits could overflow an SInt32.
    if (double(GetMaximum()) - double(GetMinimum()) > 10 && pEdit->IsDoubleEdit())
        m_nIncrement = kWholeUnitIncrement;
}

Boolean CMLittleArrows::IncrementValueAndCommand()
{
    // 64-bit arithmetic and the clamp stop the sum from wrapping: 2147483647 plus 10 stays
    // 2147483647.
    const SInt64 nStep = m_nTrackPartCode == kControlUpButtonPart ? m_nIncrement : -SInt64(m_nIncrement);
    SetValue(SInt32(std::clamp<SInt64>(SInt64(GetValue()) + nStep, INT32_MIN, INT32_MAX)));

    if (m_pEdit) {
        const double dNumber = GetNumber();
        Boolean fChanged = false;
        if (m_pEdit->IsDoubleEdit()) {
            double dField = 0;
            m_pEdit->GetDouble(dField, false);
            if (!(dNumber == dField)) {
                m_pEdit->SetDouble(dNumber);
                fChanged = true;
            }
        } else if (m_pEdit->GetMinRange() < 0) {
            // Read as signed, because -5 taken as unsigned would come out as 4294967291.
            SInt32 nField = 0;
            m_pEdit->GetInt(nField, false);
            const SInt32 nNumber = tqxTruncToSInt32(dNumber);
            if (nNumber != nField) {
                m_pEdit->SetInt(UInt32(nNumber));
                fChanged = true;
            }
        } else {
            UInt32 uField = 0;
            m_pEdit->GetInt(uField, false);
            const UInt32 uNumber = UInt32(std::clamp(dNumber, 0.0, 4294967295.0));
            if (uNumber != uField) {
                m_pEdit->SetInt(uNumber);
                fChanged = true;
            }
        }
        if (m_fSendChangedEditNotify && fChanged)
            SendChangedEditNotify();
    }
    SendCommand(m_nTrackPartCode, nullptr);
    return true;
}

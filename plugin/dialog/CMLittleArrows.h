// CMLittleArrows: the settings dialog's arrows. They step by plain
// increments (no rounding to multiples), step floating-point fields by
// whole units once the range is wider than 1, and rewrite the field and
// tell the dialog only when the number really changes, so an arrow held at
// the end of the range does not start a new preview render on every tick.
#pragma once

#include "tqxLittleArrows.h"

class CMLittleArrows : public TQXLittleArrows {
public:
    CMLittleArrows();
    ~CMLittleArrows() override;

    // A press always focuses the field with its text selected, whatever
    // fChangedEditFocus says.
    void SetEditControl(TQXEditText* pEdit, SInt32 nSmall, Boolean fSendChangedEditNotify,
                        Boolean fChangedEditFocus) override;
    Boolean IncrementValueAndCommand() override;
};

// TQXCheckBox: a check box's on (1) or off (0) value.
#pragma once

#include "tqxControlBase.h"

class TQXCheckBox : public TQXControlImpl {
public:
    explicit TQXCheckBox(ControlRef refControl);
    ~TQXCheckBox() override;

    Boolean GetCheck() const { return GetValue() != 0; }
    void SetCheck(Boolean cfCheck) { SetValue(cfCheck ? 1 : 0); }
    // A new check box in the window, attached on success.
    OSStatus Create(WindowRef window, const Rect* boundsRect, CFStringRef title, SInt32 initialValue,
                    Boolean autoToggle);
};

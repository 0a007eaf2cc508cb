/*
 * Creates a platform check box and hands it to the shared control wrapper.
 */
#include "tqxCheckBox.h"

TQXCheckBox::TQXCheckBox(ControlRef refControl) : TQXControlImpl(refControl) {}

TQXCheckBox::~TQXCheckBox() = default;

OSStatus TQXCheckBox::Create(WindowRef window, const Rect* boundsRect, CFStringRef title, SInt32 initialValue,
                             Boolean autoToggle)
{
    ControlRef control = nullptr;
    const OSStatus status = CreateCheckBoxControl(window, boundsRect, title, initialValue, autoToggle, &control);
    // Attach also installs the event handler, so it needs a control that really exists.
    if (status == noErr)
        Attach(control);
    return status;
}

// CMEditText: the settings dialog's numeric field. Standard edit commands
// (cut, copy, paste and the like) that reach a focused field are also passed
// to the dialog window, after the field's own text handling has had them.
#pragma once

#include "tqxEditText.h"

class CMEditText : public TQXEditText {
public:
    // The dialog makes its fields detached and attaches them to the
    // controls of its window.
    explicit CMEditText(ControlRef refControl = nullptr);
    ~CMEditText() override;

    OSStatus InstallSelf(EventTargetRef refTarget) override;

    // Reposts a standard edit command to the owner window; eventNotHandledErr
    // for anything else or a command without a readable record.
    OSStatus HandleCommandProcess(EventHandlerCallRef refHandlerCall, EventRef refEvent);
    // The window's answer wins over the field's.
    OSStatus HandleCommandUpdateStatus(EventHandlerCallRef refHandlerCall, EventRef refEvent);

protected:
    // Whatever the command handlers decide, the field's standard text
    // handling further down the chain still runs.
    OSStatus HandleEventCurrentSelf(EventHandlerCallRef refHandlerCall, EventRef refEvent) override;
};

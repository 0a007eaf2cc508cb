// Records the command events a window receives: who sent them, the notify
// code, whether they came through the queue or were sent, the virtual time
// and where the keyboard focus was at that moment. It leaves every command
// unhandled, so the window and application go on as without it.
#pragma once

#include <string>
#include <vector>

#include "platform/Carbon.h"
#include "tqxCarbonEventHandler.h"

class CommandRecorder : public TQXCarbonEventHandler {
public:
    struct Command {
        UInt32 commandID;
        ControlRef source;
        SInt32 notify;
        // Posted commands carry the post target the queue delivered them by.
        bool posted;
        EventTime at;
        ControlRef focus;
        UInt32 kind;
        // The source's edit text when the command arrived, if it has one.
        std::string text;
    };

    explicit CommandRecorder(WindowRef window) : m_window(window) { Install(GetWindowEventTarget(window)); }

    OSStatus InstallSelf(EventTargetRef target) override
    {
        const EventTypeSpec specs[] = {{kEventClassCommand, kEventCommandProcess},
                                       {kEventClassCommand, kEventCommandUpdateStatus}};
        return InstallCarbonEventHandler(target, 2, specs);
    }

    // Notify codes of the commands from one control, in order of arrival.
    std::vector<SInt32> NotifiesFrom(ControlRef source) const
    {
        std::vector<SInt32> notifies;
        for (const Command& c : commands)
            if (c.source == source)
                notifies.push_back(c.notify);
        return notifies;
    }

    // As NotifiesFrom, each written "p1" (posted) or "s1" (sent).
    std::vector<std::string> DeliveriesFrom(ControlRef source) const
    {
        std::vector<std::string> out;
        for (const Command& c : commands)
            if (c.source == source)
                out.push_back((c.posted ? "p" : "s") + std::to_string(c.notify));
        return out;
    }

    std::vector<Command> commands;

protected:
    OSStatus HandleEventCurrentSelf(EventHandlerCallRef, EventRef event) override
    {
        TQXCarbonEvent command(event, true);
        HICommandExtended record{};
        Command c{};
        command.GetCommandParameter(nullptr, &c.notify, &record, nullptr);
        c.commandID = record.commandID;
        c.source = record.attributes == kHICommandFromControl ? record.source.control : nullptr;
        UInt32 size = 0;
        c.posted = command.GetParameterSize(kEventParamPostTarget, &size) == noErr;
        c.at = GetCurrentEventTime();
        GetKeyboardFocus(m_window, &c.focus);
        c.kind = command.GetKind();
        CFStringRef text = nullptr;
        if (c.source &&
            GetControlData(c.source, kControlEntireControl, FOUR_CHAR_CODE("cfst"), sizeof(text), &text, nullptr) ==
                noErr &&
            text) {
            char buffer[1024] = {};
            CFStringGetCString(text, buffer, sizeof(buffer), kCFStringEncodingUTF8);
            c.text = buffer;
            CFRelease(text);
        }
        commands.push_back(c);
        return eventNotHandledErr;
    }

private:
    WindowRef m_window;
};

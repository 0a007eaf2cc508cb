// Whether a click ends in a command depends on what the hit handlers did
// with the hit: a handler that answers it without passing it on has handled
// the click itself, so no command follows; one that passes it on or declines
// leaves the control's own hit (an auto-toggle) and the command in place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlatformWindowTest.h"

namespace {

constexpr MenuCommand kInvertCommand = FOUR_CHAR_CODE("invt");

enum class HitAnswer { None, Declines, PassesOnThenHandled, HandlesAlone };

struct Probe {
    HitAnswer answer = HitAnswer::None;
    int commands = 0;
    int hits = 0;
};

OSStatus OnHit(EventHandlerCallRef call, EventRef event, void* data)
{
    auto* probe = static_cast<Probe*>(data);
    ++probe->hits;
    switch (probe->answer) {
    case HitAnswer::Declines:
        return eventNotHandledErr;
    case HitAnswer::PassesOnThenHandled:
        CallNextEventHandler(call, event);
        return noErr;
    case HitAnswer::HandlesAlone:
    default:
        return noErr;
    }
}

OSStatus OnCommand(EventHandlerCallRef, EventRef event, void* data)
{
    HICommandExtended command{};
    GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof(command), nullptr, &command);
    if (command.commandID == kInvertCommand)
        ++static_cast<Probe*>(data)->commands;
    return noErr;
}

}  // namespace

using ClickCommandTest = PlatformWindowTest;

TEST_F(ClickCommandTest, AHitAnsweredWithoutPassingItOnSendsNoCommand)
{
    struct Case {
        const char* what;
        HitAnswer answer;
        SInt32 valueAfter;  // the check box starts at 0 and toggles itself
        int commands;
    };
    const Case cases[] = {
        {"no hit handler", HitAnswer::None, 1, 1},
        {"a handler that declines", HitAnswer::Declines, 1, 1},
        {"a handler that passes it on, then answers", HitAnswer::PassesOnThenHandled, 1, 1},
        {"a handler that answers alone", HitAnswer::HandlesAlone, 0, 0},
    };
    for (const Case& c : cases) {
        WindowRef window = NewWindow(160, 60);
        Rect bounds = {10, 10, 30, 120};
        ControlRef box = nullptr;
        ASSERT_EQ(noErr, CreateCheckBoxControl(window, &bounds, CFSTR("Invert"), 0, true, &box));
        SetControlCommandID(box, kInvertCommand);
        Probe probe;
        probe.answer = c.answer;
        Listen(GetWindowEventTarget(window), {{kEventClassCommand, kEventCommandProcess}}, OnCommand, &probe);
        if (c.answer != HitAnswer::None)
            Listen(GetControlEventTarget(box), {{kEventClassControl, kEventControlHit}}, OnHit, &probe);

        headless::Click(window, CentreOf(box));
        RunCurrentEventLoop(0);
        EXPECT_EQ(c.answer == HitAnswer::None ? 0 : 1, probe.hits) << c.what;
        EXPECT_EQ(c.valueAfter, GetControl32BitValue(box)) << c.what;
        EXPECT_EQ(c.commands, probe.commands) << c.what;
        for (EventHandlerRef ref : m_handlers)
            RemoveEventHandler(ref);
        m_handlers.clear();
    }
}

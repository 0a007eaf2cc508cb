// Keys pressed while a control tracks the held mouse button: tracking looks
// at mouse input only, so the keys wait and arrive once the button is up.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <unistd.h>

#include "platform/Carbon.h"
#include "platform/Headless.h"

namespace {

// A loop that never ends would hold the whole suite: the process dies
// instead, and the test with it.
class Deadline {
public:
    explicit Deadline(unsigned seconds)
    {
        std::signal(SIGALRM, SIG_DFL);
        alarm(seconds);
    }
    ~Deadline() { alarm(0); }
};

class TrackingInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        headless::Reset();
        FlushEventQueue(GetMainEventQueue());
        Rect bounds = {40, 40, 140, 240};
        ASSERT_EQ(noErr, CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &bounds, &m_window));
        ShowWindow(m_window);
        SelectWindow(m_window);
        Rect button = {10, 10, 34, 90};
        ASSERT_EQ(noErr, CreatePushButtonControl(m_window, &button, nullptr, &m_button));
        SetControlCommandID(m_button, kCommandID);
        const EventTypeSpec kinds[] = {{kEventClassCommand, kEventCommandProcess},
                                       {kEventClassKeyboard, kEventRawKeyDown}};
        ASSERT_EQ(noErr, InstallEventHandler(GetWindowEventTarget(m_window), NewEventHandlerUPP(&Record), 2, kinds,
                                             this, nullptr));
        RunCurrentEventLoop(0);
    }
    void TearDown() override
    {
        DisposeWindow(m_window);
        FlushEventQueue(GetMainEventQueue());
    }

    // What reached the window, in order: "command" for the button's, the
    // character for a key.
    static OSStatus Record(EventHandlerCallRef, EventRef event, void* self)
    {
        auto* test = static_cast<TrackingInputTest*>(self);
        if (GetEventClass(event) == kEventClassCommand) {
            HICommandExtended command{};
            GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr,
                              &command);
            if (command.commandID != kCommandID)
                return eventNotHandledErr;
            test->m_log += "command ";
            return noErr;
        }
        char charCode = 0;
        GetEventParameter(event, kEventParamKeyMacCharCodes, typeChar, nullptr, 1, nullptr, &charCode);
        test->m_log += std::string(1, charCode) + " ";
        return noErr;
    }

    static constexpr UInt32 kCommandID = FOUR_CHAR_CODE("tkey");
    static constexpr Point kOnButton = {22, 50};
    WindowRef m_window = nullptr;
    ControlRef m_button = nullptr;
    std::string m_log;
};

TEST_F(TrackingInputTest, KeysPressedWithTheButtonHeldArriveAfterTheRelease)
{
    Deadline deadline(20);
    headless::MouseDown(m_window, kOnButton);
    headless::KeyDown(m_window, 'x');
    headless::KeyDown(m_window, 'y', 0, 0, 0.2);
    headless::MouseUp(m_window, kOnButton, 0, 0.4);
    RunCurrentEventLoop(1);
    EXPECT_EQ(m_log, "command x y ");
    EXPECT_EQ(headless::PendingInput(), 0u);
}

TEST_F(TrackingInputTest, AKeyPressedWhileTheHeldButtonsInputRunsOutStillArrives)
{
    // The headless backend lets go of a button whose input has run out.
    Deadline deadline(20);
    headless::MouseDown(m_window, kOnButton);
    headless::KeyDown(m_window, 'z', 0, 0, 0.1);
    RunCurrentEventLoop(1);
    EXPECT_EQ(m_log, "command z ");
}

}  // namespace

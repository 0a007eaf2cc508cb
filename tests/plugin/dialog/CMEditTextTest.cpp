// The dialog's field with the standard edit commands: each is performed by
// the field and also posted to the dialog window; anything else, and a
// command without a readable record, the field leaves alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CMEditText.h"
#include "EditFieldFixture.h"

namespace {

constexpr Rect kField = {20, 20, 42, 120};

class CMEditTextTest : public EditFieldTest {
protected:
    void SetUp() override
    {
        EditFieldTest::SetUp();
        m_control = NewFieldControl(kField, 110);
        m_field.Attach(m_control);
        m_field.SetType(true, 100, -100, 0, false, static_cast<CFStringRef>(nullptr));
    }

    void TearDown() override
    {
        DisposeControl(m_control);
        EditFieldTest::TearDown();
    }

    // Command events the window received with this command ID, in order,
    // each "p" when it came through the queue, "s" when it was sent.
    std::vector<std::string> WindowGot(UInt32 commandID) const
    {
        std::vector<std::string> got;
        for (const auto& c : m_recorder->commands)
            if (c.commandID == commandID && c.kind == kEventCommandProcess)
                got.push_back(c.posted ? "p" : "s");
        return got;
    }

    CMEditText m_field;
    ControlRef m_control = nullptr;
};

}  // namespace

TEST_F(CMEditTextTest, EditShortcutsArePerformedByTheFocusedFieldAndAlsoReachTheWindow)
{
    struct Case {
        UInt8 key;
        UInt32 command;
        const char* clipboardBefore;
        const char* textAfter;
        const char* clipboardAfter;
    };
    const Case cases[] = {
        {'c', kHICommandCopy, "", "12.5", "12.5"},
        {'x', kHICommandCut, "", "", "12.5"},
        {'v', kHICommandPaste, "7.25", "7.25", "7.25"},
        {'a', kHICommandSelectAll, "", "12.5", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        SetTextRaw(m_control, "12.5");
        m_field.SetSelection(0, -1);
        RunCurrentEventLoop(0);
        headless::SetClipboardText(c.clipboardBefore);
        m_recorder->commands.clear();

        Key(c.key, controlKey);
        EXPECT_EQ(c.textAfter, Text(m_control));
        EXPECT_EQ(c.clipboardAfter, headless::ClipboardText());
        // Once, on a later turn of the loop, after the field did its part.
        EXPECT_EQ((std::vector<std::string>{"p"}), WindowGot(c.command));
    }
}

TEST_F(CMEditTextTest, CommandsThatAreNoEditCommandOrHaveNoRecordAreNotTheFieldsBusiness)
{
    struct Case {
        const char* what;
        bool withRecord;
        UInt32 command;
        OSStatus status;
        std::vector<std::string> windowGot;
    };
    const Case cases[] = {
        // Not taken by anyone: it travels up to the window and is still not handled.
        {"no record", false, kHICommandCopy, eventNotHandledErr, {"s"}},
        {"not an edit command", true, kHICommandOK, eventNotHandledErr, {"s"}},
        // The field copies (handled) and reposts it to the window.
        {"copy", true, kHICommandCopy, noErr, {"p"}},
    };
    SetTextRaw(m_control, "3.5");
    m_field.SetSelection(0, -1);
    RunCurrentEventLoop(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_recorder->commands.clear();
        TQXCarbonEvent event(kEventClassCommand, kEventCommandProcess);
        HICommandExtended record{};
        record.commandID = c.command;
        if (c.withRecord)
            event.SetParameter(kEventParamDirectObject, record);
        EXPECT_EQ(c.status, event.SendToTarget(m_control));
        const UInt32 queued = GetNumEventsInQueue(GetMainEventQueue());
        EXPECT_EQ(c.status == noErr ? 1u : 0u, queued);
        RunCurrentEventLoop(0);
        std::vector<std::string> got;
        for (const auto& r : m_recorder->commands)
            got.push_back(r.posted ? "p" : "s");
        EXPECT_EQ(c.windowGot, got);
    }
}

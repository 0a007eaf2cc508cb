// The dialog's arrows pressed with raw mouse input: plain increments, whole
// units for floating-point fields, signed integers below zero, and no
// rewrite or change command while the value stands at the end of its range.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CMEditText.h"
#include "CMLittleArrows.h"
#include "EditFieldFixture.h"

namespace {

class CMLittleArrowsTest : public FieldWithArrowsTest<CMEditText, CMLittleArrows> {
protected:
    void Link(bool isDouble, double max, double min, const char* text)
    {
        m_field.SetType(isDouble, max, min, 0, false, static_cast<CFStringRef>(nullptr));
        SetTextRaw(m_fieldControl, text);
        // As newly made arrows have it; linking may raise it.
        m_arrows.SetIncrementValue(1);
        m_arrows.SetEditControl(&m_field, 1, true, false);
        m_recorder->commands.clear();
    }
};

}  // namespace

TEST_F(CMLittleArrowsTest, HeldAtTheMaximumNothingIsRewrittenNorReportedButEveryTickIsCommanded)
{
    Link(false, 10, 0, "10");
    Press(kUp, 1.0);

    EXPECT_EQ("10", Text(m_fieldControl));
    EXPECT_EQ(10, GetControl32BitValue(m_arrowsControl));
    // Only the focus the press gives the field; no change command.
    EXPECT_EQ((std::vector<SInt32>{TQXEditText::kNotifyFocusAcquired}), m_recorder->NotifiesFrom(m_fieldControl));
    // Steps at 0, 0.5, 0.73 and 0.94 s, the release, the platform's click command.
    EXPECT_EQ((std::vector<SInt32>{20, 20, 20, 20, TQXLittleArrows::kNotifyReleased, 0}),
              m_recorder->NotifiesFrom(m_arrowsControl));
    // The press selected the whole text; a rewrite would have put the caret
    // at its end.
    EXPECT_EQ(0, Selection(m_fieldControl).selStart);
    EXPECT_EQ(2, Selection(m_fieldControl).selEnd);
}

TEST_F(CMLittleArrowsTest, EveryStepThatChangesTheNumberRewritesTheFieldAndTellsTheDialog)
{
    Link(false, 10, 0, "8");
    Press(kUp, 1.0);
    // 9 and 10 change it; the two ticks at the maximum do not.
    EXPECT_EQ("10", Text(m_fieldControl));
    std::vector<SInt32> changes;
    for (const auto& c : m_recorder->commands)
        if (c.source == m_fieldControl && c.notify == TQXEditText::kNotifyChanged) {
            EXPECT_EQ(1u, c.commandID);
            EXPECT_FALSE(c.posted);
            changes.push_back(std::stoi(c.text));
        }
    EXPECT_EQ((std::vector<SInt32>{9, 10}), changes);
}

TEST_F(CMLittleArrowsTest, FloatingPointFieldsStepByWholeUnitsWithoutRoundingOnceTheRangeIsWide)
{
    struct Case {
        double max, min;
        const char* text;
        Point arrow;
        const char* shown;
    };
    const Case cases[] = {
        {100, -100, "12.3", kUp, "13.3"},
        {100, -100, "12.3", kDown, "11.3"},
        {100, -100, "-0.5", kUp, "0.5"},
        // A range of 1.0 or less keeps stepping by tenths.
        {1, 0, "0.5", kUp, "0.6"},
        {1, 0, "1.0", kUp, "1.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " in " << c.min << " to " << c.max);
        Link(true, c.max, c.min, c.text);
        Press(c.arrow);
        EXPECT_EQ(c.shown, Text(m_fieldControl));
    }
}

TEST_F(CMLittleArrowsTest, ASignedIntegerFieldSteppedBelowZeroShowsTheMinusSign)
{
    struct Case {
        double min;
        const char* text;
        std::vector<std::string> shown;  // after each of three presses down
    };
    const Case cases[] = {
        {-10, "1", {"0", "-1", "-2"}},
        {-2, "-1", {"-2", "-2", "-2"}},
        {0, "1", {"0", "0", "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.min);
        Link(false, 10, c.min, c.text);
        std::vector<std::string> shown;
        for (int i = 0; i < 3; ++i) {
            Press(kDown);
            shown.push_back(Text(m_fieldControl));
        }
        EXPECT_EQ(c.shown, shown);
    }
}

TEST_F(CMLittleArrowsTest, APressAlwaysFocusesTheFieldWithItsTextSelected)
{
    ControlRef other = NewFieldControl(Rect{60, 20, 82, 120}, 3);
    CMEditText otherField;
    otherField.Attach(other);
    otherField.SetSelection(0, 0);
    m_field.SetType(false, 100, 0, 0, false, static_cast<CFStringRef>(nullptr));
    SetTextRaw(m_fieldControl, "41");
    // The caller asks for no focus change; the dialog's arrows take it anyway.
    m_arrows.SetEditControl(&m_field, 1, false, false);
    ASSERT_EQ(other, Focus(m_window));

    Press(kUp);
    EXPECT_EQ(m_fieldControl, Focus(m_window));
    EXPECT_EQ("42", Text(m_fieldControl));
    DisposeControl(other);
}

// TQXLittleArrows pressed and held with raw mouse input on the virtual
// clock: when steps happen, what the drag off and back does, the release
// command, the stepping rule and the scale of floating-point fields.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EditFieldFixture.h"
#include "VirtualTime.h"

namespace {

// The toolkit's classes as the dialog would make them: detached first.
struct Field : TQXEditText {
    Field() : TQXEditText(nullptr) {}
};
struct Arrows : TQXLittleArrows {
    Arrows() : TQXLittleArrows(nullptr) {}
};
using LittleArrowsTest = FieldWithArrowsTest<Field, Arrows>;

}  // namespace

TEST_F(LittleArrowsTest, HoldingTheUpArrowForOneSecondStepsAtTheRepeatTimes)
{
    m_field.SetType(false, 1000, 0, 0, false, static_cast<CFStringRef>(nullptr));
    SetTextRaw(m_fieldControl, "0");
    m_arrows.SetEditControl(&m_field, 1, false, false);

    Press(kUp, 1.0);
    // The first step at the press, the first repeat after 0.5 s, then the
    // interval shortened from 0.25 s by 0.02 s on every repeat.
    ExpectTimes({0, 0.5, 0.73, 0.94}, StepTimes());
    EXPECT_EQ("4", Text(m_fieldControl));
    EXPECT_EQ(4, GetControl32BitValue(m_arrowsControl));
    EXPECT_EQ(kControlNoPart, GetControlHilite(m_arrowsControl));
}

TEST_F(LittleArrowsTest, TheRepeatIntervalShrinksDownToItsFloorAndStaysThere)
{
    m_field.SetType(false, 1000, 0, 0, false, static_cast<CFStringRef>(nullptr));
    SetTextRaw(m_fieldControl, "0");
    m_arrows.SetEditControl(&m_field, 1, false, false);

    Press(kUp, 3.0);
    const std::vector<EventTime> at = StepTimes();
    std::vector<EventTime> gaps;
    for (size_t i = 1; i < at.size(); ++i)
        gaps.push_back(at[i] - at[i - 1]);
    // 1.78 s is reached after the 0.09 s interval; from there every 0.08 s
    // until 2.98 s, the last before the release at 3 s.
    std::vector<EventTime> expected = {0.5, 0.23, 0.21, 0.19, 0.17, 0.15, 0.13, 0.11, 0.09};
    expected.insert(expected.end(), 15, 0.08);
    ExpectTimes(expected, gaps);
    EXPECT_EQ("25", Text(m_fieldControl));
}

TEST_F(LittleArrowsTest, DraggingOffStopsRepeatAndHighlightAndComingBackResumesWithTheShortenedInterval)
{
    m_field.SetType(false, 1000, 0, 0, false, static_cast<CFStringRef>(nullptr));
    SetTextRaw(m_fieldControl, "0");
    m_arrows.SetEditControl(&m_field, 1, false, false);

    struct Sample {
        ControlRef arrows;
        std::vector<ControlPartCode> hilite;
    } sample{m_arrowsControl, {}};
    auto look = [](EventLoopTimerRef, void* data) {
        auto* s = static_cast<Sample*>(data);
        s->hilite.push_back(GetControlHilite(s->arrows));
    };
    EventLoopTimerRef sampler = nullptr;
    ASSERT_EQ(noErr, InstallEventLoopTimer(GetMainEventLoop(), 0.3, 0.5, look, &sample, &sampler));

    headless::MouseDown(m_window, kUp, 0, 0);
    headless::MouseMove(m_window, kAway, 0, 0.6);
    headless::MouseMove(m_window, kUp, 0, 1.5);
    headless::MouseUp(m_window, kUp, 0, 2.0);
    RunCurrentEventLoop(2.1);
    RemoveEventLoopTimer(sampler);

    // Away from 0.6 to 1.5 s; back, the repeat waits the 0.23 s it had
    // reached, then shortens again to 0.21 s.
    ExpectTimes({0, 0.5, 1.73, 1.94}, StepTimes());
    // Looked at 0.3, 0.8, 1.3 and 1.8 s.
    EXPECT_EQ((std::vector<ControlPartCode>{kControlUpButtonPart, kControlNoPart, kControlNoPart,
                                            kControlUpButtonPart}),
              sample.hilite);
    EXPECT_EQ("4", Text(m_fieldControl));
}

TEST_F(LittleArrowsTest, ReleasingSendsOneReleaseCommandAfterTheLastStep)
{
    m_field.SetType(false, 1000, 0, 0, false, static_cast<CFStringRef>(nullptr));
    SetTextRaw(m_fieldControl, "0");
    m_arrows.SetEditControl(&m_field, 1, false, false);

    Press(kDown, 0.6);
    std::vector<SInt32> notifies;
    for (const auto& c : m_recorder->commands) {
        EXPECT_EQ(m_arrowsControl, c.source);
        EXPECT_EQ(2u, c.commandID);
        EXPECT_FALSE(c.posted);
        notifies.push_back(c.notify);
    }
    // Two steps down (held at the minimum 0), the release once at 0.6 s, and
    // the platform's own command for the click, which carries no notify.
    EXPECT_EQ((std::vector<SInt32>{kControlDownButtonPart, kControlDownButtonPart, TQXLittleArrows::kNotifyReleased,
                                   0}),
              notifies);
    ASSERT_EQ(4u, m_recorder->commands.size());
    EXPECT_NEAR(0.6, m_recorder->commands[2].at, 1e-9);
}

TEST_F(LittleArrowsTest, AStepGoesToTheNextMultipleOfTheIncrementInTheArrowsDirection)
{
    struct Case {
        const char* start;
        SInt32 increment;
        Point arrow;
        SInt32 value;
        const char* shown;
    };
    const Case cases[] = {
        {"7", 5, kUp, 10, "10"},
        {"7", 5, kDown, 5, "5"},
        {"5", 5, kDown, 0, "0"},
        {"5", 5, kUp, 10, "10"},
        {"0", 5, kDown, -5, "-5"},
        // Below zero the same: the next multiple up or down.
        {"-7", 5, kUp, -5, "-5"},
        {"-7", 5, kDown, -10, "-10"},
        {"-5", 5, kDown, -10, "-10"},
        {"-5", 5, kUp, 0, "0"},
        {"98", 5, kUp, 100, "100"},
        {"-98", 5, kDown, -100, "-100"},
        {"3", 1, kUp, 4, "4"},
    };
    m_field.SetType(false, 100, -100, 0, false, static_cast<CFStringRef>(nullptr));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << (c.arrow.v == kUp.v ? " up by " : " down by ") << c.increment);
        SetTextRaw(m_fieldControl, c.start);
        m_arrows.SetEditControl(&m_field, 1, false, false);
        m_arrows.SetIncrementValue(c.increment);
        Press(c.arrow);
        EXPECT_EQ(c.value, GetControl32BitValue(m_arrowsControl));
        EXPECT_EQ(c.shown, Text(m_fieldControl));
    }
}

TEST_F(LittleArrowsTest, FloatingPointFieldsAreSteppedInUnitsOfTheirDecimalPlaces)
{
    struct Case {
        bool isDouble;
        const char* format;
        SInt32 small;
        const char* text;
        SInt32 minimum, maximum, linked;
        const char* afterUp;
    };
    const Case cases[] = {
        {true, nullptr, 1, "2.5", -100, 100, 25, "2.6"},
        {true, "%.2f", 2, "2.50", -1000, 1000, 250, "2.51"},
        {true, nullptr, 0, "2.5", -10, 10, 2, "3.0"},
        // An integer field counts whole units whatever its decimal places.
        {false, nullptr, 3, "4", -10, 10, 4, "5"},
        // A number out of range starts the control from its minimum.
        {true, nullptr, 1, "50", -100, 100, -100, "-9.9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        m_field.SetType(c.isDouble, 10, -10, 0, false, c.format);
        m_field.SetFormat(c.format);
        SetTextRaw(m_fieldControl, c.text);
        m_arrows.SetEditControl(&m_field, c.small, false, false);
        EXPECT_EQ(c.minimum, GetControl32BitMinimum(m_arrowsControl));
        EXPECT_EQ(c.maximum, GetControl32BitMaximum(m_arrowsControl));
        EXPECT_EQ(c.linked, GetControl32BitValue(m_arrowsControl));
        EXPECT_NEAR(c.linked / (c.isDouble && c.small > 0 ? std::pow(10.0, c.small) : 1.0), m_arrows.GetNumber(),
                    1e-12);
        Press(kUp);
        EXPECT_EQ(c.afterUp, Text(m_fieldControl));
    }
}

TEST_F(LittleArrowsTest, APressPicksUpTypedTextAndOnRequestFocusesTheFieldAndReportsTheChange)
{
    struct Case {
        bool notify;
        bool focus;
        std::vector<std::string> fieldDeliveries;
    };
    const Case cases[] = {
        {false, false, {}},
        {true, false, {"s1"}},
        {false, true, {"s4"}},
        {true, true, {"s4", "s1"}},
    };
    m_field.SetType(false, 100, 0, 0, false, static_cast<CFStringRef>(nullptr));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "notify " << c.notify << " focus " << c.focus);
        ClearKeyboardFocus(m_window);
        SetTextRaw(m_fieldControl, "1");
        m_arrows.SetEditControl(&m_field, 1, c.notify, c.focus);
        // Typed after linking: the press reads it before stepping.
        SetTextRaw(m_fieldControl, "41");
        m_recorder->commands.clear();
        Press(kUp);
        EXPECT_EQ("42", Text(m_fieldControl));
        EXPECT_EQ(c.fieldDeliveries, m_recorder->DeliveriesFrom(m_fieldControl));
        EXPECT_EQ(c.focus ? m_fieldControl : nullptr, Focus(m_window));
        // The change reaches the window before the arrows' own command.
        if (c.notify) {
            ASSERT_GE(m_recorder->commands.size(), 2u);
            const auto& change = m_recorder->commands[c.focus ? 1 : 0];
            EXPECT_EQ(1u, change.commandID);
            EXPECT_EQ(kControlUpButtonPart, m_recorder->commands[c.focus ? 2 : 1].notify);
        }
    }
}

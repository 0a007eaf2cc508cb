// TQXEditText driven by raw keys and clicks in a headless window: what each
// kind lets through, the length limit, cleaning of pasted text, range
// checks with their beep and rewrite, formats and suffixes, and the notify
// commands the window receives ("p" posted, "s" sent).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EditFieldFixture.h"
#include "tqxLittleArrows.h"

namespace {

using Deliveries = std::vector<std::string>;

// Hangs a TQXEditText on a text control, feeds it input and compares text, selection, focus, beeps
// and commands with what is expected. The usual order is attach, set the kind, put text in, turn
// the event loop so that leftovers arrive, clear the recorder and then act, so that what it holds
// afterwards comes from that one step. The recorder and the beep count outlive a table row, so
// rows clear them or compare differences. Rectangles are given as top, left, bottom, right; the
// two fields lie one below the other, so the focus has somewhere to go.
constexpr Rect kFieldA = {20, 20, 42, 140};
constexpr Rect kFieldB = {60, 20, 82, 140};

// Both helpers clear the fixture's recorder, so a test must read what it expects from earlier
// steps before it calls either of them.
class EditTextTest : public EditFieldTest {
protected:
    // A snapshot by value, because the control it describes is disposed before the caller sees it.
    struct Typed {
        std::string text;
        Deliveries deliveries;
        ControlEditTextSelectionRec selection;
    };

    // One key typed into a new field of the kind that holds text with the
    // selection given (limit 0 keeps the kind's own length limit).
    Typed TypeInto(SInt32 kind, bool returnNotify, SInt32 limit, const std::string& text, SInt16 selStart,
                   SInt16 selEnd, UInt8 key)
    {
        ControlRef control = NewFieldControl(kFieldA, 1);
        TQXEditText field(nullptr);
        field.Attach(control);
        field.SetType(kind, returnNotify);
        // Has to follow SetType, which can set a limit of its own and would replace this one.
        if (limit > 0)
            field.SetLimitText(limit);
        SetTextRaw(control, text);
        // Comes after the text, since the offsets refer to the characters already in the control.
        field.SetSelection(selStart, selEnd);
        // Commands still queued by the setup arrive in this turn and are dropped by the clear
        // below; without it they would be counted as the key's own.
        RunCurrentEventLoop(0);
        m_recorder->commands.clear();
        Key(key);
        // Everything is read while the control still exists. The field object outlives the control
        // by a few lines, which is allowed because disposal detaches it.
        Typed typed = {Text(control), m_recorder->DeliveriesFrom(control), Selection(control)};
        DisposeControl(control);
        return typed;
    }

    // The field gets the focus first (which checks what it holds), then the
    // text, as if typed but not yet checked; the recorder starts empty.
    void FocusWithUncheckedText(TQXEditText& field, ControlRef control, const char* text)
    {
        // Text left by an earlier step is removed first, so that the check made on focusing does
        // not work on an old value. The real text goes in after the loop turn and stays unchecked
        // until the test acts.
        SetTextRaw(control, "");
        field.SetSelection(0, 0);
        RunCurrentEventLoop(0);
        SetTextRaw(control, text);
        m_recorder->commands.clear();
    }
};

// Shows the state that only the class itself can see.
class DefaultProbe : public TQXEditText {
public:
    DefaultProbe() : TQXEditText(nullptr) {}
    // A double for integer fields too, so one comparison serves both sorts of field.
    double Default() const { return m_dDefault; }
    bool Signed() const { return m_fSigned; }
};

// Makes texts of an exact length, for the tests that sit right at the 255 character limit or go
// past it.
std::string Repeat(char c, size_t n)
{
    return std::string(n, c);
}

}  // namespace

TEST_F(EditTextTest, TypedKeysAreFilteredByKind)
{
    // One key per row, each on a new field, so no row depends on the one before it.
    struct Case {
        SInt32 kind;
        bool returnNotify;
        const char* text;
        SInt16 selStart, selEnd;
        // A character code rather than a key position: 3 is Enter, 8 backspace, 27 Escape and 127
        // forward delete, which takes the "1" from "12" when the caret is at 0.
        UInt8 key;
        const char* after;
        // An empty list means that the key was swallowed without a word to the window. "p1"
        // reports a change, "p2" Return or Enter, "p3" Escape.
        Deliveries deliveries;
    };
    // The numeric kinds differ in sign and point: 3 and 5 take a leading minus while 6 refuses it,
    // and 3 and 4 take a point while 5 refuses it. A "p1" does not prove that the text changed, as
    // the Return and Escape rows show.
    const Case cases[] = {
        {0, false, "ab", 2, 2, 'c', "abc", {"p1"}},
        // Return passes a kind 0 filter, but a single-line field never inserts it.
        {0, false, "ab", 2, 2, '\r', "ab", {"p1"}},
        {0, true, "ab", 2, 2, '\r', "ab", {"p2"}},
        {0, true, "ab", 2, 2, 3, "ab", {"p2"}},
        {1, false, "ab", 2, 2, ',', "ab", {}},
        {1, false, "ab", 2, 2, '/', "ab", {}},
        {1, false, "ab", 2, 2, '|', "ab", {}},
        {1, false, "ab", 2, 2, ':', "ab:", {"p1"}},
        {1, false, "ab", 2, 2, '\\', "ab\\", {"p1"}},
        {2, false, "ab", 2, 2, ':', "ab", {}},
        {2, false, "ab", 2, 2, '\\', "ab", {}},
        {2, false, "ab", 2, 2, ',', "ab", {}},
        {2, false, "ab", 2, 2, 'x', "abx", {"p1"}},
        // A decimal point once and never first; a minus sign first and once,
        // also when the one there is selected.
        {3, false, "", 0, 0, '.', "", {}},
        {3, false, "1", 1, 1, '.', "1.", {"p1"}},
        {3, false, "1.", 2, 2, '.', "1.", {}},
        {3, false, "12", 2, 2, '-', "12", {}},
        {3, false, "12", 0, 0, '-', "-12", {"p1"}},
        {3, false, "-12", 0, 0, '-', "-12", {}},
        {3, false, "-12", 0, 3, '-', "-12", {}},
        {3, false, "12", 2, 2, 'a', "12", {}},
        {4, false, "1", 1, 1, '-', "1", {}},
        {4, false, "1", 1, 1, '.', "1.", {"p1"}},
        {5, false, "12", 2, 2, '.', "12", {}},
        {5, false, "12", 0, 0, '-', "-12", {"p1"}},
        {5, false, "12", 2, 2, '7', "127", {"p1"}},
        {6, false, "12", 0, 0, '-', "12", {}},
        {6, false, "12", 2, 2, '\r', "12", {}},
        {6, true, "12", 2, 2, '\r', "12", {"p2"}},
        {6, false, "12", 2, 2, 27, "12", {"p1", "p3"}},
        {6, false, "12", 2, 2, 8, "1", {"p1"}},
        {6, false, "12", 0, 0, 127, "2", {"p1"}},
        {7, true, "ab", 2, 2, '\r', "ab", {"p1", "p2"}},
        {7, false, "ab", 2, 2, '/', "ab/", {"p1"}},
        {8, false, "1", 1, 1, '+', "1+", {"p1"}},
        {8, false, "1", 1, 1, 'a', "1", {}},
        {8, false, "1", 1, 1, 8, "", {"p1"}},
        {9, false, "ab", 2, 2, '-', "ab-", {"p1"}},
    };
    for (const Case& c : cases) {
        // The key is printed as a number, because codes such as 8 or 27 have no visible character.
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " text '" << c.text << "' key " << int(c.key));
        const Typed typed = TypeInto(c.kind, c.returnNotify, 0, c.text, c.selStart, c.selEnd, c.key);
        EXPECT_EQ(c.after, typed.text);
        EXPECT_EQ(c.deliveries, typed.deliveries);
    }
}

// A key that is let through posts a change even if it just moves the caret. Kind 8 refuses both
// keys, so the caret stays at 2 and nothing is posted.
TEST_F(EditTextTest, NavigationKeysPassNumericKindsButNotDigitsAndPlus)
{
    struct Case {
        SInt32 kind;
        UInt8 key;
        SInt16 caret;
        Deliveries deliveries;
    };
    const Case cases[] = {
        {6, 28, 1, {"p1"}},  // left arrow moves the caret
        {6, 1, 0, {"p1"}},   // Home
        {8, 28, 2, {}},
        {8, 1, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " key " << int(c.key));
        // The caret starts behind both digits, so the left arrow leads to 1, Home to 0, and a
        // refused key leaves 2.
        const Typed typed = TypeInto(c.kind, false, 0, "12", 2, 2, c.key);
        EXPECT_EQ("12", typed.text);
        EXPECT_EQ(c.caret, typed.selection.selStart);
        // Both ends are compared, so a key that extended the selection instead of moving the caret
        // would fail here.
        EXPECT_EQ(c.caret, typed.selection.selEnd);
        EXPECT_EQ(c.deliveries, typed.deliveries);
    }
}

// A handler that reads the field on notify 1 must find the new character there. The recorder keeps
// the text as it was when the command arrived, which makes the order visible.
TEST_F(EditTextTest, ThePostedChangeArrivesAfterTheKeyIsInTheText)
{
    ControlRef control = NewFieldControl(kFieldA, 1);
    TQXEditText field(nullptr);
    field.Attach(control);
    field.SetType(6, false);
    // Focusing writes the empty text back as the number it reads, 0.
    field.SetSelection(0, -1);
    RunCurrentEventLoop(0);
    ASSERT_EQ("0", Text(control));
    m_recorder->commands.clear();
    // The 0 is still selected, so the 4 replaces it; with a caret behind it the texts would be
    // "04" and "042".
    Type("42");
    ASSERT_EQ((Deliveries{"p1", "p1"}), m_recorder->DeliveriesFrom(control));
    // The first command sees "4" and not "42", so it was delivered before the second key was
    // handled.
    EXPECT_EQ("4", m_recorder->commands[0].text);
    EXPECT_EQ("42", m_recorder->commands[1].text);
    // The command ID is the number given to NewFieldControl, by which the window tells its fields
    // apart.
    EXPECT_EQ(1u, m_recorder->commands[0].commandID);
}

// Whether a key gets past the limit is decided apart from the kind's filter, so Return and Enter
// appear with and without returnNotify and for two kinds that treat them differently.
TEST_F(EditTextTest, AtTheLengthLimitOnlyEditingKeysSelectionsAndReportedReturnGoOn)
{
    struct Case {
        const char* what;
        SInt32 kind;
        bool returnNotify;
        SInt32 limit;  // 0: the kind's own
        std::string text;
        SInt16 selStart, selEnd;
        UInt8 key;
        std::string after;
        Deliveries deliveries;
    };
    // Exactly the 255 characters that kind 2 allows, so one more letter would be too many.
    const std::string full = Repeat('a', 255);
    // A selection makes room: a letter typed over characters 252 to 255 leaves 252 + 1 = 253
    // characters and is reported. Backspace and the left arrow work in a full field but post no
    // change, while below the limit the same keys post "p1".
    const Case cases[] = {
        {"letter, nothing selected", 2, false, 0, full, 255, 255, 'b', full, {}},
        {"backspace", 2, false, 0, full, 255, 255, 8, Repeat('a', 254), {}},
        {"left arrow", 2, false, 0, full, 255, 255, 28, full, {}},
        {"letter over three selected", 2, false, 0, full, 252, 255, 'b', Repeat('a', 252) + "b", {"p1"}},
        {"escape is not held back", 2, false, 0, full, 255, 255, 27, full, {"p1", "p3"}},
        {"return without notify", 0, false, 3, "abc", 3, 3, '\r', "abc", {}},
        {"return reported, kind 0 blocks it", 0, true, 3, "abc", 3, 3, '\r', "abc", {"p2"}},
        {"return reported, kind 7 passes it", 7, true, 3, "abc", 3, 3, '\r', "abc", {"p1", "p2"}},
        {"enter without notify", 0, false, 3, "abc", 3, 3, 3, "abc", {}},
        {"enter reported, kind 0 blocks it", 0, true, 3, "abc", 3, 3, 3, "abc", {"p2"}},
        {"below the limit", 0, false, 4, "abc", 3, 3, 'd', "abcd", {"p1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Typed typed = TypeInto(c.kind, c.returnNotify, c.limit, c.text, c.selStart, c.selEnd, c.key);
        EXPECT_EQ(c.after, typed.text);
        EXPECT_EQ(c.deliveries, typed.deliveries);
    }
}

// The limit and the script belong to the control, so setting the kind of a field without one
// leaves its limit at -1, which means no limit.
TEST_F(EditTextTest, KindsSetTheirLengthLimitAndKeyScriptOnlyOnceAttached)
{
    TQXEditText field(nullptr);
    field.SetType(2, false);
    EXPECT_EQ(-1, field.GetLimitText());
    // From here on one field goes through all the rows.
    field.Attach(NewFieldControl(kFieldA, 1));
    struct Case {
        SInt32 kind;
        SInt32 limit;  // other kinds keep the limit they had
        UInt32 script;
    };
    // The order of the rows matters, because a row can see the limit left by the one before: kinds
    // 0 and 7 read 255 after kind 2. Kind 5 reads -1 although kind 7 had 255 just before.
    const Case cases[] = {
        {1, 1024, kControlKeyScriptBehaviorAllowAnyScript}, {2, 255, kControlKeyScriptBehaviorAllowAnyScript},
        {0, 255, kControlKeyScriptBehaviorAllowAnyScript},  {7, 255, kControlKeyScriptBehaviorRequiresRoman},
        {5, -1, kControlKeyScriptBehaviorRequiresRoman},    {8, -1, kControlKeyScriptBehaviorRequiresRoman},
        {9, -1, kControlKeyScriptBehaviorAllowAnyScript},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        field.SetType(c.kind, false);
        EXPECT_EQ(c.limit, field.GetLimitText());
        // Zero is neither of the two script constants, so a call that reported success without
        // filling it in would be caught.
        UInt32 script = 0;
        EXPECT_EQ(noErr, field.GetKeyScriptBehavior(script));
        EXPECT_EQ(c.script, script);
    }
}

// Pasting filters character by character without looking at positions, so it can leave text that
// could not have been typed, such as two signs in a row.
TEST_F(EditTextTest, PastedTextIsCleanedForTheKindAndCutToTheLimit)
{
    struct Case {
        SInt32 kind;
        std::string pasted;
        std::string after;
    };
    // In "1a2 b3" the letters and the space go and the digits close up to "123". The 300 character
    // row shows the cut: the first 255 stay and the paste is not refused as a whole.
    const Case cases[] = {
        {6, "1a2 b3", "123"},
        // Only foreign characters go; repeated signs and points stay.
        {3, "--1..5", "--1..5"},
        {4, " 3.5x\t", "3.5"},
        {5, "-4 2", "-42"},
        // Kind 1 keeps a pasted comma it would refuse typed, and strips a tab.
        {1, "a,b/c\td", "a,bcd"},
        {2, "a,b:c\\d", "abcd"},
        {2, Repeat('x', 300), Repeat('x', 255)},
        {0, "x/y", "x/y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " pasted '" << c.pasted << "'");
        ControlRef control = NewFieldControl(kFieldA, 1);
        TQXEditText field(nullptr);
        field.Attach(control);
        field.SetType(c.kind, false);
        // Selects everything, so that the paste replaces the 0 an empty integer field gets on
        // focusing instead of joining it.
        field.SetSelection(0, -1);
        RunCurrentEventLoop(0);
        m_recorder->commands.clear();
        headless::SetClipboardText(c.pasted);
        Key('v', controlKey);
        EXPECT_EQ(c.after, Text(control));
        // A paste is sent at once, while a typed key posts its change for later.
        EXPECT_EQ((Deliveries{"s1"}), m_recorder->DeliveriesFrom(control));
        // Nothing in the loop resets the count, so this also says that the earlier rows and the
        // focusing made no sound.
        EXPECT_EQ(0, headless::Beeps());
        DisposeControl(control);
    }
}

// Leaving the field checks it first: a correction is written, beeped and
// sent (notify 1) while the field still has the focus; then the focus moves
// and the field sends notify 5, and the field it went to sends notify 4.
TEST_F(EditTextTest, TabChecksTheRangeBeforeTheFocusMoves)
{
    struct Case {
        bool isDouble;
        // In the order SetType takes them, the upper bound first.
        double max, min, def;
        // Null keeps the field's own format, which for floating-point fields shows one decimal.
        const char* format;
        const char* text;
        const char* after;
        int beeps;
        Deliveries deliveries;
    };
    // The beep belongs to a value outside the range, "s1" to a correction the window has to hear
    // of. So 12.5 gives both, and 2.26 rewritten as "2.3" gives "s1" alone. The integer "0042"
    // becomes "42" with neither, because its value is unchanged.
    const Case cases[] = {
        {false, 100, -100, 0, nullptr, "250", "100", 1, {"s1", "s5"}},
        {false, 100, -100, 0, nullptr, "-250", "-100", 1, {"s1", "s5"}},
        // 'abc' reads as 0, below the range.
        {false, 10, 1, 1, nullptr, "abc", "1", 1, {"s1", "s5"}},
        {false, 255, 0, 0, nullptr, "0042", "42", 0, {"s5"}},
        // No range set: any number passes.
        {false, 0, 0, 0, nullptr, "99999", "99999", 0, {"s5"}},
        {true, 10000, 0, 0, nullptr, "3", "3.0", 0, {"s1", "s5"}},
        {true, 10000, 0, 0, nullptr, "3.0", "3.0", 0, {"s5"}},
        {true, 10, -10, 0, nullptr, "2.26", "2.3", 0, {"s1", "s5"}},
        {true, 10, -10, 0, nullptr, "12.5", "10.0", 1, {"s1", "s5"}},
        {true, 10, -10, 0, nullptr, "-12.5", "-10.0", 1, {"s1", "s5"}},
        {true, 10, -10, 0, "%.2f", "1", "1.00", 0, {"s1", "s5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ControlRef a = NewFieldControl(kFieldA, 1);
        ControlRef b = NewFieldControl(kFieldB, 2);
        TQXEditText fieldA(nullptr), fieldB(nullptr);
        fieldA.Attach(a);
        fieldB.Attach(b);
        fieldA.SetType(c.isDouble, c.max, c.min, c.def, false, c.format);
        FocusWithUncheckedText(fieldA, a, c.text);
        // Taken after focusing, because the check made then may beep too: the empty text reads as
        // 0, which is outside the range 1 to 10.
        const int beepsBefore = headless::Beeps();

        Key('\t');
        EXPECT_EQ(c.after, Text(a));
        EXPECT_EQ(c.beeps, headless::Beeps() - beepsBefore);
        EXPECT_EQ(b, Focus(m_window));
        EXPECT_EQ(c.deliveries, m_recorder->DeliveriesFrom(a));
        // This field was attached but given no kind or range, so attaching alone is enough for the
        // arrival to be reported.
        EXPECT_EQ((Deliveries{"s4"}), m_recorder->DeliveriesFrom(b));
        // A failed check does not select the text while the focus moves.
        const SInt16 length = SInt16(std::string(c.after).size());
        // A full selection of "100" would read 0 to 3. Empty text is left out, since there 0 to 0
        // is just a caret.
        EXPECT_FALSE(Selection(a).selStart == 0 && Selection(a).selEnd == length && length > 0);
        // Both controls go before the next row, so that no leftover field can catch its Tab.
        DisposeControl(a);
        DisposeControl(b);
    }
}

// Tab and a click reach the focus change by different ways, and a window must be able to rely on
// the same sequence from both.
TEST_F(EditTextTest, FocusNotifiesComeInOrderOnTabAndOnAClickIntoAnotherField)
{
    ControlRef a = NewFieldControl(kFieldA, 1);
    ControlRef b = NewFieldControl(kFieldB, 2);
    TQXEditText fieldA(nullptr), fieldB(nullptr);
    fieldA.Attach(a);
    fieldB.Attach(b);
    // A bare nullptr would fit both the C string and the CFStringRef form of SetType; the cast
    // chooses one.
    fieldA.SetType(false, 100, -100, 0, false, static_cast<CFStringRef>(nullptr));
    fieldB.SetType(false, 100, -100, 0, false, static_cast<CFStringRef>(nullptr));

    for (const char* step : {"tab", "click"}) {
        SCOPED_TRACE(step);
        // A value within the range, so that b's own check finds nothing to correct and adds no
        // notify 1 to the sequence.
        SetTextRaw(b, "7");
        // In the second pass b still has the focus from the first. Taking it back to a causes
        // notifies of its own, which this call clears.
        FocusWithUncheckedText(fieldA, a, "250");

        if (std::string(step) == "tab")
            Key('\t');
        else
            ClickAt(CentreOf(b));
        std::vector<std::pair<ControlRef, SInt32>> order;
        std::vector<ControlRef> focusAtArrival;
        // Commands with notify 0 are not notifies from a field and would disturb the sequence.
        for (const auto& c : m_recorder->commands)
            if (c.notify != 0) {
                order.emplace_back(c.source, c.notify);
                // The focus as recorded on arrival; asking for it now would give b for all three.
                focusAtArrival.push_back(c.focus);
            }
        // The correction while a still has the focus, a's leaving when
        // nothing has it, b's arrival once b has it.
        EXPECT_EQ((std::vector<std::pair<ControlRef, SInt32>>{{a, 1}, {a, 5}, {b, 4}}), order);
        EXPECT_EQ((std::vector<ControlRef>{a, nullptr, b}), focusAtArrival);
        EXPECT_EQ("100", Text(a));
        EXPECT_EQ(b, Focus(m_window));
    }
}

// Switching windows counts as leaving the field, although the focus inside the window does not
// move. The out-of-range 250 must therefore be corrected now and not at the next Tab.
TEST_F(EditTextTest, TheWindowLosingAndRegainingTheFocusIsReportedByTheFocusedField)
{
    WindowRef other = NewWindow(100, 80);
    // The test watches this window lose the focus, so it has to own it first, whatever creating
    // the second window did.
    SetUserFocusWindow(m_window);
    ControlRef a = NewFieldControl(kFieldA, 1);
    ControlRef b = NewFieldControl(kFieldB, 2);
    TQXEditText fieldA(nullptr), fieldB(nullptr);
    fieldA.Attach(a);
    fieldB.Attach(b);
    fieldA.SetType(false, 100, -100, 0, false, static_cast<CFStringRef>(nullptr));
    FocusWithUncheckedText(fieldA, a, "250");
    const int beepsBefore = headless::Beeps();

    SetUserFocusWindow(other);
    RunCurrentEventLoop(0);
    // The same order as on Tab: the correction first, then the leaving.
    EXPECT_EQ((Deliveries{"s1", "s5"}), m_recorder->DeliveriesFrom(a));
    EXPECT_EQ("100", Text(a));
    EXPECT_EQ(1, headless::Beeps() - beepsBefore);
    // The keyboard focus within the window stays where it was.
    EXPECT_EQ(a, Focus(m_window));

    m_recorder->commands.clear();
    SetUserFocusWindow(m_window);
    RunCurrentEventLoop(0);
    EXPECT_EQ((Deliveries{"s4"}), m_recorder->DeliveriesFrom(a));
    // The field without the focus also belongs to the window that came back, but it must keep
    // quiet.
    EXPECT_TRUE(m_recorder->DeliveriesFrom(b).empty());
}

// A field listens to its window as well as to its control. The window lives on after the control,
// so disposal has to end both connections, or a later focus change would reach a field with no
// control.
TEST_F(EditTextTest, AFieldWhoseControlIsDisposedIsDetachedAndHearsNoMoreWindowFocus)
{
    WindowRef other = NewWindow(100, 80);
    SetUserFocusWindow(m_window);
    ControlRef control = NewFieldControl(kFieldA, 1);
    TQXEditText field(nullptr);
    field.Attach(control);
    field.SetType(false, 100, -100, 0, false, static_cast<CFStringRef>(nullptr));
    // Gives the field the focus, the state in which it would report a window focus change.
    field.SetSelection(0, -1);
    RunCurrentEventLoop(0);
    ASSERT_TRUE(field.IsValid());

    DisposeControl(control);
    EXPECT_FALSE(field.IsValid());
    // Cleared after the disposal, so that commands caused by the disposal itself do not count.
    m_recorder->commands.clear();
    // The window loses the focus and gets it back, so both the leaving and the arriving notify
    // would show up.
    SetUserFocusWindow(other);
    SetUserFocusWindow(m_window);
    RunCurrentEventLoop(0);
    EXPECT_TRUE(m_recorder->commands.empty());
}

TEST_F(EditTextTest, AControlThatOutlivesItsFieldTypesAndPastesWithoutIt)
{
    ControlRef control = NewFieldControl(kFieldA, 1);
    {
        // The inner block ends the field's life but not the control's. The field must let go of
        // the control when it is destroyed, or the next key would call into a dead object.
        TQXEditText field(nullptr);
        field.Attach(control);
        field.SetType(6, false);
        field.SetSelection(0, -1);
        RunCurrentEventLoop(0);
        // Refused by kind 6, which shows that the filter worked until the field went.
        Type("a");
        EXPECT_EQ("0", Text(control));
    }
    // Unfiltered and uncleaned now, and nothing reaches the window.
    m_recorder->commands.clear();
    Type("a");
    headless::SetClipboardText("b c");
    // Kind 6 would have stripped this text down to nothing. Now it goes in whole behind the typed
    // "a".
    Key('v', controlKey);
    // The "0" was still selected.
    EXPECT_EQ("ab c", Text(control));
    EXPECT_TRUE(m_recorder->commands.empty());
}

// The number handed back is clamped in either mode; the flag decides whether the user sees and
// hears of it. The return value tells whether the text was within the range.
TEST_F(EditTextTest, ReadingANumberClampsAndRewritesOnlyWhenAskedToBeep)
{
    struct Case {
        bool beep;
        const char* text;
        SInt32 value;
        bool ok;
        const char* after;
        int beeps;
        Deliveries deliveries;
    };
    const Case cases[] = {
        {false, "250", 100, false, "250", 0, {}},
        {true, "250", 100, false, "100", 1, {"s1"}},
        {true, "-7", -7, true, "-7", 0, {}},
        {false, "12abc", 12, true, "12abc", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << (c.beep ? " beeping" : " quiet"));
        // The beep counts in the table are absolute, so each row has to start from 0.
        headless::Reset();
        ControlRef control = NewFieldControl(kFieldA, 1);
        TQXEditText field(nullptr);
        field.Attach(control);
        field.SetType(false, 100, -100, 0, false, static_cast<CFStringRef>(nullptr));
        // The field is not focused here, so the check under test is the one GetInt makes.
        SetTextRaw(control, c.text);
        m_recorder->commands.clear();
        // A value outside the range, so that an output left unwritten cannot pass for a result.
        SInt32 n = 12345;
        EXPECT_EQ(c.ok, bool(field.GetInt(n, c.beep)));
        EXPECT_EQ(c.value, n);
        EXPECT_EQ(c.after, Text(control));
        EXPECT_EQ(c.beeps, headless::Beeps());
        EXPECT_EQ(c.deliveries, m_recorder->DeliveriesFrom(control));
        DisposeControl(control);
    }
}

// A quiet read gives the number as typed. A checking read first rewrites the text in the field's
// format and returns what is then shown, so 2.26 comes back as 2.3.
TEST_F(EditTextTest, ANumberWithinTheRangeIsNormalisedToTheFormatAndReadBackRounded)
{
    ControlRef control = NewFieldControl(kFieldA, 1);
    TQXEditText field(nullptr);
    field.Attach(control);
    field.SetType(true, 10, -10, 0, false, static_cast<CFStringRef>(nullptr));
    SetTextRaw(control, "2.26");
    double d = 0;
    EXPECT_TRUE(field.GetDouble(d, false));
    EXPECT_EQ(2.26, d);
    EXPECT_EQ("2.26", Text(control));
    EXPECT_TRUE(field.GetDouble(d, true));
    EXPECT_EQ(2.3, d);
    EXPECT_EQ("2.3", Text(control));
    // Rounding to the format is no range error and makes no sound.
    EXPECT_EQ(0, headless::Beeps());
}

TEST_F(EditTextTest, NumbersAreWrittenInTheDisplayFormatFollowedByTheSuffix)
{
    struct Case {
        SInt32 kind;
        const char* format;
        const char* suffix;
        // A plain function pointer, which the lambdas in the table convert to because they capture
        // nothing.
        void (*write)(TQXEditText&);
        const char* shown;
        const char* number;
    };
    const Case cases[] = {
        {4, nullptr, nullptr, [](TQXEditText& f) { f.SetDouble(3); }, "3.0", "3.0"},
        {4, nullptr, nullptr, [](TQXEditText& f) { f.SetDouble(12.26); }, "12.3", "12.3"},
        {4, "%.2f", nullptr, [](TQXEditText& f) { f.SetDouble(3.14159); }, "3.14", "3.14"},
        // A floating-point field writes in its own format, whatever is asked.
        {3, nullptr, nullptr, [](TQXEditText& f) { f.SetDouble(2.5, "%.3f"); }, "2.5", "2.5"},
        {6, nullptr, nullptr, [](TQXEditText& f) { f.SetDouble(2.5, "%.3f"); }, "2.500", "2.500"},
        {6, nullptr, nullptr, [](TQXEditText& f) { f.SetDouble(2.5); }, "2.5", "2.5"},
        {5, nullptr, nullptr, [](TQXEditText& f) { f.SetSInt(-5); }, "-5", "-5"},
        {6, nullptr, "px", [](TQXEditText& f) { f.SetInt(12); }, "12 px", "12"},
        {4, nullptr, "%", [](TQXEditText& f) { f.SetDouble(50); }, "50.0 %", "50.0"},
        // Only numeric fields take a suffix.
        {0, nullptr, "px", [](TQXEditText& f) { f.SetText("12"); }, "12", "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        ControlRef control = NewFieldControl(kFieldA, 1);
        TQXEditText field(nullptr);
        field.Attach(control);
        field.SetType(c.kind, false);
        // Format and suffix have to be in place before the write, which is what uses them.
        if (c.format)
            field.SetFormat(c.format);
        if (c.suffix)
            field.SetSuffix(c.suffix);
        m_recorder->commands.clear();
        c.write(field);
        EXPECT_EQ(c.shown, Text(control));
        char number[64] = {};
        // The last argument decides whether the suffix comes along: false gives "12" for a field
        // that shows "12 px", true gives the whole text.
        ASSERT_TRUE(field.GetText(number, sizeof(number), false));
        // Wrapped in a string, because two character pointers would be compared by address.
        EXPECT_EQ(std::string(c.number), number);
        char full[64] = {};
        ASSERT_TRUE(field.GetText(full, sizeof(full), true));
        EXPECT_EQ(std::string(c.shown), full);
        // Values written from code send the window nothing, unlike a paste or a correction, which
        // send notify 1.
        EXPECT_TRUE(m_recorder->commands.empty());
        DisposeControl(control);
    }
}

TEST_F(EditTextTest, ANumberIsReadWithoutItsSuffix)
{
    ControlRef control = NewFieldControl(kFieldA, 1);
    TQXEditText field(nullptr);
    field.Attach(control);
    field.SetType(true, 100, 0, 0, false, static_cast<CFStringRef>(nullptr));
    field.SetSuffix("px");
    field.SetDouble(12.5);
    ASSERT_EQ("12.5 px", Text(control));
    double d = 0;
    // The checking read rewrites the field, so it has to drop the suffix before parsing and put it
    // back afterwards; otherwise the text would lose its "px" or get it twice.
    EXPECT_TRUE(field.GetDouble(d, true));
    EXPECT_EQ(12.5, d);
    EXPECT_EQ("12.5 px", Text(control));
}

// The sign follows the lower bound: below 0 the field is signed, from 0 up it is not. With
// isDouble that gives the kind, so -1 to 100 as integers is kind 5. A default outside the range
// moves to the nearer bound, as 5000 does to 1000.
TEST_F(EditTextTest, SetTypeKeepsTheDefaultWithinTheRangeAndDecidesSignAndKind)
{
    struct Case {
        bool isDouble;
        double max, min, def;
        double storedDefault;
        bool isSigned;
        SInt32 kind;
    };
    const Case cases[] = {
        {false, 1000, 0, 5000, 1000, false, 6},
        {false, 100, 1, -3, 1, false, 6},
        {false, 100, -1, 7, 7, true, 5},
        {true, 10, 0, 0, 0, false, 4},
        {true, 10, -10, -20, -10, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "range " << c.min << " to " << c.max << ", default " << c.def);
        ControlRef control = NewFieldControl(kFieldA, 1);
        DefaultProbe field;
        field.Attach(control);
        field.SetType(c.isDouble, c.max, c.min, c.def, false, static_cast<CFStringRef>(nullptr));
        EXPECT_EQ(c.storedDefault, field.Default());
        EXPECT_EQ(c.isSigned, field.Signed());
        // The kind is not asked for directly; it follows from integer or floating point here
        // together with the sign above.
        EXPECT_EQ(c.kind == 5 || c.kind == 6, bool(field.IsIntEdit()));
        EXPECT_EQ(c.kind == 3 || c.kind == 4, bool(field.IsDoubleEdit()));
        EXPECT_EQ(c.max, field.GetMaxRange());
        EXPECT_EQ(c.min, field.GetMinRange());
        UInt32 behaviour = 0;
        EXPECT_EQ(noErr, field.GetKeyScriptBehavior(behaviour));
        EXPECT_EQ(kControlKeyScriptBehaviorRequiresRoman, behaviour);
        DisposeControl(control);
    }
    TQXEditText detached(nullptr);
    UInt32 behaviour = 0;
    // The script setting lives in the control, so without one both calls have to report an error.
    EXPECT_EQ(paramErr, detached.SetKeyScriptBehavior(kControlKeyScriptBehaviorAllowAnyScript));
    EXPECT_EQ(paramErr, detached.GetKeyScriptBehavior(behaviour));
}

TEST_F(EditTextTest, AFailedCheckOutsideAFocusChangeSelectsTheCorrectedText)
{
    ControlRef a = NewFieldControl(kFieldA, 1);
    ControlRef b = NewFieldControl(kFieldB, 2);
    TQXEditText fieldA(nullptr), fieldB(nullptr);
    fieldA.Attach(a);
    fieldB.Attach(b);
    fieldA.SetType(false, 100, -100, 0, false, static_cast<CFStringRef>(nullptr));
    SetTextRaw(a, "250");
    // Moves the focus to b, so that the check below starts from a field that does not have it.
    fieldB.SetSelection(0, 0);
    RunCurrentEventLoop(0);
    ASSERT_EQ(b, Focus(m_window));

    // With no focus change under way the field may take the focus itself and select the corrected
    // text, ready to be typed over. While the focus is leaving, that would pull it back.
    EXPECT_FALSE(fieldA.CheckControlValue());
    EXPECT_EQ("100", Text(a));
    EXPECT_EQ(a, Focus(m_window));
    EXPECT_EQ(0, Selection(a).selStart);
    EXPECT_EQ(3, Selection(a).selEnd);

    // A disabled field, or one that does not check itself, passes untouched.
    SetTextRaw(a, "250");
    fieldA.SetAutoCheck(false);
    EXPECT_TRUE(fieldA.CheckControlValue());
    // Switched on again, so that being disabled is the one reason left for the next check to pass.
    fieldA.SetAutoCheck(true);
    fieldA.Disable();
    EXPECT_TRUE(fieldA.CheckControlValue());
    EXPECT_EQ("250", Text(a));
}

TEST_F(EditTextTest, ADisabledFieldShowsItsTextInTheInactiveThemeColour)
{
    ControlRef control = NewFieldControl(kFieldA, 1, CFSTR("12"));
    TQXEditText field(nullptr);
    field.Attach(control);
    struct Case {
        bool enable;
        ThemeTextColor colour;
    };
    // Disabled first, so that enabling has a colour to bring back.
    for (const Case& c : {Case{false, kThemeTextColorDialogInactive}, Case{true, kThemeTextColorDialogActive}}) {
        EXPECT_EQ(noErr, c.enable ? field.Enable() : field.Disable());
        EXPECT_EQ(c.enable, bool(IsControlEnabled(control)));
        ControlFontStyleRec style{};
        ASSERT_EQ(noErr, field.GetFontStyle(&style));
        RGBColor expected{};
        ASSERT_EQ(noErr, GetThemeTextColor(c.colour, 32, true, &expected));
        // Without this flag the control ignores foreColor, and the comparisons below would prove
        // nothing about what is drawn.
        EXPECT_TRUE(style.flags & kControlUseForeColorMask);
        EXPECT_EQ(expected.red, style.foreColor.red);
        EXPECT_EQ(expected.green, style.foreColor.green);
        EXPECT_EQ(expected.blue, style.foreColor.blue);
    }
    RGBColor active{}, inactive{};
    GetThemeTextColor(kThemeTextColorDialogActive, 32, true, &active);
    GetThemeTextColor(kThemeTextColorDialogInactive, 32, true, &inactive);
    // If the theme used one colour for both states, the rows above would pass whatever the field
    // did.
    EXPECT_NE(active.red, inactive.red);
}

TEST_F(EditTextTest, TheIBeamShowsOverAnEnabledFieldOnly)
{
    ControlRef control = NewFieldControl(kFieldA, 1);
    TQXEditText field(nullptr);
    field.Attach(control);
    headless::MouseMove(m_window, CentreOf(control));
    RunCurrentEventLoop(0);
    EXPECT_EQ("iBeam", headless::CursorName());
    // A Point is vertical first, so this is 150 down and 300 across, well outside the field.
    headless::MouseMove(m_window, Point{150, 300});
    RunCurrentEventLoop(0);
    EXPECT_EQ("arrow", headless::CursorName());
    field.Disable();
    // The pointer comes back from outside, so the cursor is decided anew for the field in its
    // disabled state.
    headless::MouseMove(m_window, CentreOf(control));
    RunCurrentEventLoop(0);
    EXPECT_EQ("arrow", headless::CursorName());
}

namespace {

// The darkest pixel in a rectangle, by the sum of its channels.
UInt32 Darkest(WindowRef window, const Rect& r)
{
    UInt32 darkest = 0xFFFFFFFF;
    // One more than a white pixel's 765, so the first pixel looked at is taken whatever its
    // colour.
    int best = 3 * 255 + 1;
    for (SInt16 v = r.top; v < r.bottom; ++v)
        for (SInt16 h = r.left; h < r.right; ++h) {
            // Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7.
            const UInt32 p = headless::PixelAt(window, h, v);
            const int sum = int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF);
            if (sum < best) {
                best = sum;
                darkest = p;
            }
        }
    return darkest;
}

// From 0 for black to 765 for white.
int Brightness(UInt32 p)
{
    return int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF);
}

// Finds the bluish pixels of the focus ring or the selection. Greys have equal channels and do not
// count, so plain text and frames are passed over.
bool HasTintedPixel(WindowRef window, const Rect& r)
{
    for (SInt16 v = r.top; v < r.bottom; ++v)
        for (SInt16 h = r.left; h < r.right; ++h) {
            const UInt32 p = headless::PixelAt(window, h, v);
            // The margin is added to red rather than subtracted from blue, because the values are
            // unsigned and a difference could wrap round. With red at 180, blue has to be at least
            // 205.
            if ((p & 0xFF) > ((p >> 16) & 0xFF) + 24)
                return true;
        }
    return false;
}

}  // namespace

TEST_F(EditTextTest, AWindowOfLabelsFieldsAndArrowsShowsFocusSelectionAndTheDisabledField)
{
    DisposeWindow(m_window);
    // The window just disposed must not stay in the fixture's list.
    m_windows.clear();
    m_window = NewWindow(330, 150);
    SetUserFocusWindow(m_window);

    Rect groupBounds = {10, 10, 140, 320};
    ControlRef group = nullptr;
    ASSERT_EQ(noErr, CreateGroupBoxControl(m_window, &groupBounds, CFSTR("Fractal"), true, &group));

    struct Row {
        const char* label;
        bool isDouble;
        double max, min;
        const char* suffix;
        double value;
        bool enabled;
    };
    const Row rows[] = {
        {"Complexity", true, 10, 1, nullptr, 3.0, true},
        {"Contrast", false, 10000, 0, nullptr, 100, true},
        {"Brightness", false, 10000, -10000, nullptr, 0, false},
        {"Opacity", false, 100, 0, "%", 100, true},
    };
    // Held by pointer, because an arrow control keeps the address of its field, and that must not
    // change when the vector grows. The arrows are declared after the fields and so are destroyed
    // first.
    std::vector<std::unique_ptr<TQXEditText>> fields;
    std::vector<std::unique_ptr<TQXLittleArrows>> arrows;
    std::vector<ControlRef> fieldControls;
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        // Rows start at 36, 62, 88 and 114; the last field ends at 136, just inside the group box,
        // which ends at 140.
        const SInt16 top = SInt16(36 + 26 * i);
        Rect labelBounds = {SInt16(top + 3), 20, SInt16(top + 19), 110};
        ControlFontStyleRec right{};
        right.flags = kControlUseJustMask;
        right.just = teFlushRight;
        ControlRef label = nullptr;
        CFStringRef text = CFStringCreateWithCString(nullptr, row.label, kCFStringEncodingUTF8);
        ASSERT_EQ(noErr, CreateStaticTextControl(m_window, &labelBounds, text, &right, &label));
        // The string was made by a Create call, so this function owns it and releases it once the
        // label exists.
        CFRelease(text);
        EmbedControl(label, group);

        ControlRef fieldControl = NewFieldControl(Rect{top, 118, SInt16(top + 22), 198}, SInt32(10 + i));
        // The field draws its frame two pixels inside its bounds, for the focus ring.
        ControlRef arrowsControl = NewArrowsControl(Rect{SInt16(top + 2), 200, SInt16(top + 20), 213}, SInt32(20 + i));
        EmbedControl(fieldControl, group);
        EmbedControl(arrowsControl, group);
        auto field = std::make_unique<TQXEditText>(nullptr);
        field->Attach(fieldControl);
        // Comes before the suffix, which only a numeric field accepts.
        field->SetType(row.isDouble, row.max, row.min, 0, false, static_cast<CFStringRef>(nullptr));
        if (row.suffix)
            field->SetSuffix(row.suffix);
        if (row.isDouble)
            field->SetDouble(row.value);
        else
            field->SetSInt(SInt32(row.value));
        auto arrow = std::make_unique<TQXLittleArrows>(nullptr);
        arrow->Attach(arrowsControl);
        arrow->SetEditControl(field.get(), 1, true, true);
        if (!row.enabled) {
            // Disabled after its value is set, along with its arrows, so that the pair looks and
            // acts alike.
            field->Disable();
            arrow->Disable();
        }
        fields.push_back(std::move(field));
        arrows.push_back(std::move(arrow));
        fieldControls.push_back(fieldControl);
    }
    // The contrast field has the focus with its first two digits selected.
    fields[1]->SetSelection(0, 2);
    // Gives the window time to draw before the picture is written and pixels are read.
    RunCurrentEventLoop(0.1);
    ASSERT_TRUE(headless::WritePNG(m_window, std::string(FN_BINARY_DIR) + "/toolkit_gui_fields.png"));

    Rect contrast, brightness, complexity;
    GetControlBounds(fieldControls[1], &contrast);
    GetControlBounds(fieldControls[2], &brightness);
    GetControlBounds(fieldControls[0], &complexity);
    EXPECT_TRUE(HasTintedPixel(m_window, contrast));
    EXPECT_FALSE(HasTintedPixel(m_window, complexity));
    // The disabled field's text is lighter than an enabled field's.
    InsetRect(&brightness, 5, 5);
    InsetRect(&complexity, 5, 5);
    // The margin of 100, on a scale of 765, keeps small differences in edge smoothing from
    // deciding the result.
    EXPECT_GT(Brightness(Darkest(m_window, brightness)), Brightness(Darkest(m_window, complexity)) + 100);
    EXPECT_EQ("100 %", Text(fieldControls[3]));
}

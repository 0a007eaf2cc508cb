/*
 * Checks the editable text field as a user and a program meet it: keys, clipboard shortcuts, mouse
 * selection, scrolling, focus, drawing, cursor and control data. A test makes a field with the
 * fixture's helpers, gives it the focus by a click or Tab, sends keys or mouse input, then
 * compares text and selection. Selections are pairs of character offsets, and an equal pair is a
 * caret. What can't be asked for, such as the caret's place or the focus ring, is read from the
 * window's pixels. The filter and validation callbacks report through static pointers that a test
 * sets first and clears at its end.
 */
#include "FieldTestSupport.h"

namespace {

// A Key is a character code with optional modifiers; the arrows, Home and End arrive as character
// codes too, which is why the key filter can see them.
constexpr Key kHome = {kHomeCharCode}, kEnd = {kEndCharCode}, kLeft = {kLeftArrowCharCode},
              kRight = {kRightArrowCharCode}, kUp = {kUpArrowCharCode}, kDown = {kDownArrowCharCode},
              kBack = {kBackspaceCharCode}, kDel = {kDeleteCharCode};
constexpr Key kShiftLeft = {kLeftArrowCharCode, shiftKey}, kShiftRight = {kRightArrowCharCode, shiftKey},
              kShiftHome = {kHomeCharCode, shiftKey}, kShiftEnd = {kEndCharCode, shiftKey};

// Top, left, bottom, right: 190 wide and 22 high. Both rectangles have the same size and left
// edge, so two fields can be compared pixel by pixel.
const Rect kFieldRect = {10, 10, 32, 200};
const Rect kOtherRect = {50, 10, 72, 200};

class EditTextTest : public FieldTest {};

TEST_F(EditTextTest, KeysEditAndMoveTheCaretAndShiftExtendsTheSelection)
{
    struct Case {
        const char* name;
        const char* text;
        std::vector<Key> keys;
        const char* expected;
        std::pair<int, int> sel;
    };
    // Example of the anchor: Home and two Rights put the caret at 2, Shift-Right selects 2 to 3,
    // one Shift-Left empties the selection and the next crosses the anchor, leaving 1 to 2. In the
    // Mac Roman case 0x8A becomes a two-byte UTF-8 letter, yet the caret ends at 2, because
    // offsets count characters and not bytes.
    const Case cases[] = {
        {"backspace at the end", "abc", {kEnd, kBack}, "ab", {2, 2}},
        {"delete at the start", "abc", {kHome, kDel}, "bc", {0, 0}},
        {"backspace at the start", "abc", {kHome, kBack}, "abc", {0, 0}},
        {"delete at the end", "abc", {kEnd, kDel}, "abc", {3, 3}},
        {"insert in the middle", "ac", {kHome, kRight, {'b'}}, "abc", {2, 2}},
        {"shift right twice", "abcd", {kHome, kRight, kShiftRight, kShiftRight}, "abcd", {1, 3}},
        {"typing replaces the selection", "abc", {kEnd, kShiftLeft, kShiftLeft, {'X'}}, "aX", {2, 2}},
        {"shift home from inside", "abcd", {kEnd, kLeft, kShiftHome}, "abcd", {0, 3}},
        {"shift end then backspace", "abc", {kHome, kShiftEnd, kBack}, "", {0, 0}},
        {"delete removes the selection", "abcd", {kHome, kShiftRight, kShiftRight, kDel}, "cd", {0, 0}},
        {"left collapses to the start", "abcd", {kHome, kRight, kShiftRight, kShiftRight, kLeft}, "abcd", {1, 1}},
        {"right collapses to the end", "abcd", {kHome, kRight, kShiftRight, kShiftRight, kRight}, "abcd", {3, 3}},
        {"shift back past the anchor", "abcd", {kHome, kRight, kRight, kShiftRight, kShiftLeft, kShiftLeft}, "abcd",
         {1, 2}},
        {"up and down go to the ends", "abc", {kHome, kDown}, "abc", {3, 3}},
        {"up goes home", "abc", {kEnd, kUp}, "abc", {0, 0}},
        {"control characters are never text", "ab",
         {kEnd, {kReturnCharCode}, {kEnterCharCode}, {kEscapeCharCode}, {5}, {kPageUpCharCode}}, "ab", {2, 2}},
        {"command and control keys are not typed", "ab", {kEnd, {'z', controlKey}, {'q', cmdKey}}, "ab", {2, 2}},
        {"Mac Roman characters", "", {{SInt16(0x8A)}, {'!'}}, "\xC3\xA4!", {2, 2}},
    };
    for (const Case& c : cases) {
        ControlRef field = Field(kFieldRect, c.text);
        // The keys go to the focused control, so the click has to take effect first. It also moves
        // the caret, which is why nearly every case begins with Home or End.
        ClickAt(CentreOf(field));
        ASSERT_EQ(field, Focus()) << c.name;
        Type(c.keys);
        EXPECT_EQ(c.expected, TextOf(field)) << c.name;
        EXPECT_EQ(c.sel, SelOf(field)) << c.name;
        // The next case puts its field in the same place, so this one has to go.
        DisposeControl(field);
    }
}

// Records what the key filter is called with. A filter gets no data pointer of its own, so it
// finds the log through s_log, which must be set before any key reaches a field with this filter.
struct FilterLog {
    std::vector<std::string> calls;  // "char:text at the time"
    static ControlKeyFilterResult Filter(ControlRef field, SInt16*, SInt16* charCode, EventModifiers*)
    {
        // The text is read during the call, which shows whether the key has already acted. The
        // string handed out is a copy that the caller has to release.
        CFStringRef text = nullptr;
        GetControlData(field, 0, kControlEditTextCFStringTag, sizeof(text), &text, nullptr);
        s_log->calls.push_back(std::to_string(*charCode) + ":" + Utf8(text));
        CFRelease(text);
        // The character is logged before it is changed, so an x appears in the log as 120 although
        // the field receives a y.
        if (*charCode == '1')
            return kControlKeyFilterBlockKey;
        if (*charCode == 'x')
            *charCode = 'y';
        return kControlKeyFilterPassKey;
    }
    static FilterLog* s_log;
};
FilterLog* FilterLog::s_log = nullptr;

TEST_F(EditTextTest, TheKeyFilterSeesEveryKeyBeforeItActsAndCanRefuseOrRewriteIt)
{
    FilterLog log;
    FilterLog::s_log = &log;
    ControlRef field = Field(kFieldRect, "");
    ControlKeyFilterUPP filter = NewControlKeyFilterUPP(FilterLog::Filter);
    ASSERT_EQ(noErr, SetControlData(field, 0, kControlEditTextKeyFilterTag, sizeof(filter), &filter));
    ClickAt(CentreOf(field));
    Type({{'a'}, {'1'}, {'x'}, kLeft, kBack});
    EXPECT_EQ("y", TextOf(field));
    // The 1 finds "a" and is blocked, so the x finds "a" as well and goes in as y. Left (28) and
    // backspace (8) are filtered like letters; both find "ay", and the backspace then removes the
    // a before the caret, leaving "y".
    EXPECT_EQ((std::vector<std::string>{"97:", "49:a", "120:a", "28:ay", "8:ay"}), log.calls);

    // Without the filter every key acts again.
    ControlKeyFilterUPP none = nullptr;
    // Setting a null filter takes the old one out. The log staying at five entries shows that it
    // is not called for the keys that follow.
    ASSERT_EQ(noErr, SetControlData(field, 0, kControlEditTextKeyFilterTag, sizeof(none), &none));
    Type({kEnd, {'1'}});
    EXPECT_EQ("y1", TextOf(field));
    EXPECT_EQ(5u, log.calls.size());
    // The log is a local variable, so the static pointer must not outlive the test.
    FilterLog::s_log = nullptr;
}

// Records the field's text at each validation call. Like the key filter, the callback has no data
// pointer, so s_log must point to a log before a field with this callback is edited.
struct ValidationLog {
    std::vector<std::string> texts;  // the text each call saw
    static void Validate(ControlRef field)
    {
        CFStringRef text = nullptr;
        GetControlData(field, 0, kControlEditTextCFStringTag, sizeof(text), &text, nullptr);
        s_log->texts.push_back(Utf8(text));
        CFRelease(text);
    }
    static ValidationLog* s_log;
};
ValidationLog* ValidationLog::s_log = nullptr;

TEST_F(EditTextTest, ShortcutsRunTheEditCommandsOnTheClipboardAndValidateAfterChanges)
{
    struct Case {
        const char* name;
        const char* text;
        SInt16 selStart, selEnd;
        const char* clipboard;
        Key key;
        const char* expected;
        std::pair<int, int> sel;
        const char* clipboardAfter;
        std::vector<std::string> validations;
    };
    // Validation runs once after a cut or a paste and sees the new text; copying and selecting
    // leave the list empty. Shortcuts also come as control characters, 0x01 for A and 0x18 for X.
    // The literals before "b" are split because a hex escape would otherwise take the b as another
    // digit.
    const Case cases[] = {
        {"copy", "12.5", 0, 2, "old", {'c', controlKey}, "12.5", {0, 2}, "12", {}},
        {"copy with command", "12.5", 2, 4, "old", {'c', cmdKey}, "12.5", {2, 4}, ".5", {}},
        {"copy of nothing keeps the clipboard", "12.5", 1, 1, "old", {'c', cmdKey}, "12.5", {1, 1}, "old", {}},
        {"cut", "12.5", 1, 3, "old", {'x', controlKey}, "15", {1, 1}, "2.", {"15"}},
        {"paste over the selection", "12.5", 0, 4, "7 px", {'v', cmdKey}, "7 px", {4, 4}, "7 px", {"7 px"}},
        {"paste at the caret", "ab", 1, 1, "\xC3\xA4\xE2\x82\xAC", {'V', controlKey}, "a\xC3\xA4\xE2\x82\xAC" "b",
         {3, 3}, "\xC3\xA4\xE2\x82\xAC", {"a\xC3\xA4\xE2\x82\xAC" "b"}},
        {"paste keeps line breaks for the validation to judge", "", 0, 0, "1\n2", {'v', cmdKey}, "1\n2", {3, 3},
         "1\n2", {"1\n2"}},
        {"select all", "abc", 1, 1, "old", {'a', cmdKey}, "abc", {0, 3}, "old", {}},
        {"select all as a control character", "abc", 1, 1, "old", {0x01, controlKey}, "abc", {0, 3}, "old", {}},
        {"cut as a control character", "abc", 0, 1, "old", {0x18, controlKey}, "bc", {0, 0}, "a", {"bc"}},
    };
    ValidationLog log;
    ValidationLog::s_log = &log;
    for (const Case& c : cases) {
        log.texts.clear();
        ControlRef field = Field(kFieldRect, c.text);
        ControlEditTextValidationUPP validate = NewControlEditTextValidationUPP(ValidationLog::Validate);
        // Installed after the field has its text, so the initial text is not among the validations
        // expected.
        ASSERT_EQ(noErr, SetControlData(field, 0, kControlEditTextValidationProcTag, sizeof(validate), &validate));
        ClickAt(CentreOf(field));
        // Comes after the click, which would otherwise replace this selection with a caret.
        Select(field, c.selStart, c.selEnd);
        // Set anew for each case, so "old" afterwards proves that the command left the clipboard
        // alone.
        headless::SetClipboardText(c.clipboard);
        Type({c.key});
        EXPECT_EQ(c.expected, TextOf(field)) << c.name;
        EXPECT_EQ(c.sel, SelOf(field)) << c.name;
        EXPECT_EQ(c.clipboardAfter, headless::ClipboardText()) << c.name;
        EXPECT_EQ(c.validations, log.texts) << c.name;
        DisposeControl(field);
    }
    ValidationLog::s_log = nullptr;
}

TEST_F(EditTextTest, ClearFromAMenuCommandDeletesTheSelectionAndValidates)
{
    ValidationLog log;
    ValidationLog::s_log = &log;
    ControlRef field = Field(kFieldRect, "100 px");
    ControlEditTextValidationUPP validate = NewControlEditTextValidationUPP(ValidationLog::Validate);
    SetControlData(field, 0, kControlEditTextValidationProcTag, sizeof(validate), &validate);
    ClickAt(CentreOf(field));
    // Characters 3 to 6 of "100 px" are the space and the unit, so "100" remains.
    Select(field, 3, 6);
    headless::SetClipboardText("kept");

    // What a menu's Clear item sends.
    HICommandExtended command{};
    command.attributes = kHICommandFromMenu;
    command.commandID = kHICommandClear;
    EventRef event = nullptr;
    ASSERT_EQ(noErr, CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0, 0, &event));
    SetEventParameter(event, kEventParamDirectObject, typeHICommand, sizeof(command), &command);
    // Sent straight to the field's target, so the result shows what the field itself does with the
    // command. Clear removes text without putting it on the clipboard, unlike cut.
    EXPECT_EQ(noErr, SendEventToEventTarget(event, GetControlEventTarget(field)));
    ReleaseEvent(event);
    EXPECT_EQ("100", TextOf(field));
    EXPECT_EQ("kept", headless::ClipboardText());
    EXPECT_EQ((std::vector<std::string>{"100"}), log.texts);
    ValidationLog::s_log = nullptr;
}

// Notes which target saw which command and gives back a settable answer. With eventNotHandledErr
// the command goes on to the next handler; with noErr it stops here.
struct CommandLog {
    std::vector<std::string> seen;  // "where:command"
    std::string where;
    OSStatus answer = eventNotHandledErr;
    static OSStatus Handle(EventHandlerCallRef, EventRef event, void* data)
    {
        auto* self = static_cast<CommandLog*>(data);
        HICommandExtended command{};
        GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof(command), nullptr, &command);
        // Spells the command's four-character code as text, highest byte first. Short codes are
        // padded, so cut reads "cut " with a space.
        const char id[5] = {char(command.commandID >> 24), char(command.commandID >> 16), char(command.commandID >> 8),
                            char(command.commandID), 0};
        self->shared->push_back(self->where + ":" + id);
        return self->answer;
    }
    // Points to the object's own list until a test redirects it. Several logs sharing one list
    // show the order in which their targets were reached.
    std::vector<std::string>* shared = &seen;
};

TEST_F(EditTextTest, ShortcutCommandsGoToTheFocusedControlAndThenUpToWindowAndApplication)
{
    std::vector<std::string> seen;
    CommandLog onField{{}, "field"}, onPane{{}, "pane"}, onWindow{{}, "window"}, onApp{{}, "app"};
    // One common list for all four targets; separate lists would not show who came first.
    for (CommandLog* log : {&onField, &onPane, &onWindow, &onApp})
        log->shared = &seen;
    ControlRef field = Field(kFieldRect, "12.5");
    Rect paneRect = kOtherRect;
    ControlRef pane = nullptr;
    ASSERT_EQ(noErr, CreateUserPaneControl(m_window, &paneRect, kControlSupportsFocus, &pane));
    const std::vector<EventTypeSpec> commands = {{kEventClassCommand, kEventCommandProcess}};
    Listen(GetControlEventTarget(field), commands, CommandLog::Handle, &onField);
    Listen(GetControlEventTarget(pane), commands, CommandLog::Handle, &onPane);
    Listen(GetWindowEventTarget(m_window), commands, CommandLog::Handle, &onWindow);
    Listen(GetApplicationEventTarget(), commands, CommandLog::Handle, &onApp);

    // The focused field sees it first and its own copy takes it.
    ClickAt(CentreOf(field));
    Select(field, 0, 2);
    Type({{'c', cmdKey}});
    // The handler on the field declines, but the field's own copy then handles the command, so
    // neither the window nor the application sees it.
    EXPECT_EQ((std::vector<std::string>{"field:copy"}), seen);
    EXPECT_EQ("12", headless::ClipboardText());

    // A focused control that does not take it passes it up.
    seen.clear();
    ASSERT_EQ(noErr, SetKeyboardFocus(m_window, pane, kControlFocusNextPart));
    Type({{'x', controlKey}});
    // The pane has the focus but no use for a cut, so the command climbs through all three levels.
    // The field, no longer focused, keeps its text.
    EXPECT_EQ((std::vector<std::string>{"pane:cut ", "window:cut ", "app:cut "}), seen);
    EXPECT_EQ("12.5", TextOf(field));

    // Without a focused control the window is first; a window handler that
    // takes it ends the trip.
    seen.clear();
    ClearKeyboardFocus(m_window);
    onWindow.answer = noErr;
    Type({{'v', cmdKey}, {'a', controlKey}});
    // Two commands and one entry each: the window's noErr keeps both from the application, and the
    // unfocused field is not asked.
    EXPECT_EQ((std::vector<std::string>{"window:past", "window:sall"}), seen);
    EXPECT_EQ("12.5", TextOf(field));

    // Without a modifier the letters are typed.
    ClickAt(CentreOf(field));
    Type({kEnd, {'c'}});
    EXPECT_EQ("12.5c", TextOf(field));
}

TEST_F(EditTextTest, ADragSelectsAndShiftClickExtends)
{
    ControlRef field = Field(kFieldRect, "Complexity");
    const SInt16 v = CentreOf(field).v;
    // The text begins about 4 pixels inside the field. The second point, 4 pixels from the right
    // edge, is well past the ten letters and so stands for the end of the text.
    const SInt16 textStart = SInt16(kFieldRect.left + 4), beyondText = SInt16(kFieldRect.right - 4);

    headless::MouseDown(m_window, Point{v, textStart});
    headless::MouseMove(m_window, Point{v, SInt16(textStart + 30)});
    headless::MouseMove(m_window, Point{v, beyondText});
    headless::MouseUp(m_window, Point{v, beyondText});
    RunCurrentEventLoop(0);
    EXPECT_EQ(field, Focus());
    EXPECT_EQ((std::pair<int, int>{0, 10}), SelOf(field));

    // Dragging from the end back past the start.
    headless::MouseDown(m_window, Point{v, beyondText});
    // Released 20 pixels left of the field. The drag still counts for the field that was pressed,
    // and the position is pinned to the start of the text.
    headless::MouseUp(m_window, Point{v, SInt16(kFieldRect.left - 20)});
    RunCurrentEventLoop(0);
    EXPECT_EQ((std::pair<int, int>{0, 10}), SelOf(field));
    // The range 0 to 10 alone doesn't tell which way the drag went. Shift-Right moves the free
    // end, and 1 to 10 shows that the anchor stayed at the end.
    Type({kShiftRight});  // the free end is at the start
    EXPECT_EQ((std::pair<int, int>{1, 10}), SelOf(field));

    // Home drops the selection and puts the caret at 0, which becomes the anchor for the
    // shift-click.
    Type({kHome});
    ClickAt(Point{v, beyondText}, shiftKey);
    EXPECT_EQ((std::pair<int, int>{0, 10}), SelOf(field));
    ClickAt(Point{v, textStart});
    EXPECT_EQ((std::pair<int, int>{0, 0}), SelOf(field));
}

TEST_F(EditTextTest, ADoubleClickSelectsAWordAndATripleClickTheWholeText)
{
    ControlRef field = Field(kFieldRect, "12.5 px");
    const SInt16 v = CentreOf(field).v, onNumber = SInt16(kFieldRect.left + 12);
    struct Case {
        std::vector<EventTime> presses;  // times of presses at the same place
        SInt16 h;
        std::pair<int, int> sel;
    };
    // The point in the number belongs to the word, so a double click takes 0 to 4, "12.5", without
    // the space. Behind the text it takes the last word, 5 to 7. Presses 0.7 seconds apart don't
    // combine and just place the caret at 1.
    const Case cases[] = {
        {{0.0, 0.2}, onNumber, {0, 4}},
        {{0.0, 0.2, 0.4}, onNumber, {0, 7}},
        {{0.0, 0.7}, onNumber, {1, 1}},  // too slow: two single clicks
        {{0.0, 0.2}, SInt16(kFieldRect.right - 10), {5, 7}},  // after the text: the last word
    };
    for (const Case& c : cases) {
        // Five seconds after the last case, so its presses can't count as part of this case's
        // double or triple click.
        const EventTime start = headless::Now() + 5;
        for (EventTime t : c.presses)
            headless::Click(m_window, Point{v, c.h}, 0, start + t);
        // Runs the loop until just past the last press on the headless clock; the duration is
        // relative to now, hence the subtraction.
        RunCurrentEventLoop(start + c.presses.back() + 0.01 - headless::Now());
        EXPECT_EQ(c.sel, SelOf(field)) << c.presses.size() << " presses at " << c.h;
    }
}

TEST_F(EditTextTest, AClickPutsTheCaretAtTheNearestBoundary)
{
    ControlRef field = Field(kFieldRect, "WWWW");
    ClickAt(CentreOf(field));
    Rect area = kFieldRect;
    // The caret's column: where the picture with the caret after two
    // characters differs from the one with the caret at the end.
    Type({kHome, kRight, kRight});
    // Filled column by column from the left. The search below walks the pixels in the same order,
    // as i has to name the same pixel in both pictures.
    std::vector<UInt32> before;
    for (SInt16 h = area.left; h < area.right; ++h)
        for (SInt16 y = area.top; y < area.bottom; ++y)
            before.push_back(headless::PixelAt(m_window, h, y));
    Type({kEnd});
    SInt16 caretX = -1;
    size_t i = 0;
    // The first differing column from the left is the caret after two characters, since the caret
    // at the end stands further right. Once it is found the outer loop stops, and later
    // differences in that column no longer change the result.
    for (SInt16 h = area.left; h < area.right && caretX < 0; ++h)
        for (SInt16 y = area.top; y < area.bottom; ++y, ++i)
            if (before[i] != headless::PixelAt(m_window, h, y) && caretX < 0)
                caretX = h;
    ASSERT_GT(caretX, area.left);
    for (SInt16 dx : {-2, 0, 2}) {
        // Moves the caret away first, so that 2 can only come from the click. Two pixels to either
        // side of the boundary are still nearer to it than to the next one, a W being much wider.
        Type({kEnd});
        ClickAt(Point{CentreOf(field).v, SInt16(caretX + dx)});
        EXPECT_EQ((std::pair<int, int>{2, 2}), SelOf(field)) << dx;
    }
}

TEST_F(EditTextTest, ALongTextScrollsToKeepTheCaretInView)
{
    // Only 60 pixels wide for 31 characters, so less than half of the text fits.
    const Rect narrow = {10, 10, 32, 70};
    ControlRef field = Field(narrow, "0123456789012345678901234567890");
    const Point farLeft = {21, 13}, farRight = {21, 67};
    // A new text puts the caret at its end, so the end shows first.
    ClickAt(farLeft);
    // Counting from the end: fewer than 15 characters fit, so a click at the left edge must land
    // beyond 31 - 15 = 16 if the end is in view.
    EXPECT_GT(SelOf(field).first, 31 - 15);
    Type({kHome});
    ClickAt(farLeft);
    EXPECT_EQ((std::pair<int, int>{0, 0}), SelOf(field));
    ClickAt(farRight);
    // The boundary at the right edge while the text is scrolled to its start. The last lines go to
    // the end and back and expect the same boundary, so scrolling returns to the same place.
    const int shownAtStart = SelOf(field).first;
    EXPECT_GT(shownAtStart, 3);
    EXPECT_LT(shownAtStart, 15);  // only the start shows
    Type({kEnd});
    ClickAt(farRight);
    EXPECT_EQ((std::pair<int, int>{31, 31}), SelOf(field));
    ClickAt(farLeft);
    EXPECT_GT(SelOf(field).first, 31 - 15);  // now the end shows
    Type({kHome});
    ClickAt(farRight);
    EXPECT_EQ(shownAtStart, SelOf(field).first);
}

TEST_F(EditTextTest, TabSelectsTheWholeTextAndTheFocusRingAndCaretFollowTheFocus)
{
    ControlRef first = Field(kFieldRect, "12.5");
    ControlRef second = Field(kOtherRect, "300");
    // Counts pixels in the field's top two rows that differ from the window's grey. The strip has
    // 190 * 2 = 380 pixels, so 0 means no ring and more than 100 a drawn one.
    auto ringPixels = [&](const Rect& r) {
        // The ring lies in the outer two pixels of the field.
        return InkIn(m_window, Rect{r.top, r.left, SInt16(r.top + 2), r.right}, 0xFFECECEC).count;
    };
    EXPECT_EQ(0, ringPixels(kFieldRect));
    // Nothing has the focus yet, so Tab goes to the first field. Arriving by Tab selects the whole
    // text, where a click would place a caret.
    Type({{kTabCharCode}});
    EXPECT_EQ(first, Focus());
    EXPECT_EQ((std::pair<int, int>{0, 4}), SelOf(first));
    EXPECT_GT(ringPixels(kFieldRect), 100);
    EXPECT_EQ(0, ringPixels(kOtherRect));
    // The selection's light blue behind the text.
    const int highlighted = CountPixels(m_window, kFieldRect, 0xFFB4D5FE);
    EXPECT_GT(highlighted, 50);

    Type({{kTabCharCode}});
    EXPECT_EQ(second, Focus());
    EXPECT_EQ((std::pair<int, int>{0, 3}), SelOf(second));
    EXPECT_EQ(0, ringPixels(kFieldRect));
    EXPECT_GT(ringPixels(kOtherRect), 100);
    // The unfocused field shows neither its selection nor a caret.
    EXPECT_EQ(0, CountPixels(m_window, kFieldRect, 0xFFB4D5FE));
}

TEST_F(EditTextTest, DisabledFieldsAreGreyAndTakeNoInputWhileTheStyleColourIsHonoured)
{
    ControlRef live = Field(kFieldRect, "888");
    ControlRef dim = Field(kOtherRect, "888");
    DisableControl(dim);
    RunCurrentEventLoop(0);  // the update draws them
    // The darkest green value stands for the text's strength: near 0 for black letters, clearly
    // higher for greyed ones. Both fields show the same text, so only their state differs.
    const UInt32 liveInk = DarkestGreen(m_window, kFieldRect);
    const UInt32 dimInk = DarkestGreen(m_window, kOtherRect);
    EXPECT_LT(liveInk, 0x30u);
    EXPECT_GT(dimInk, 0x60u);

    // The click must not give the disabled field the focus; the key typed next then can't reach
    // its text.
    ClickAt(CentreOf(dim));
    Type({{'1'}});
    EXPECT_EQ("888", TextOf(dim));
    EXPECT_NE(dim, Focus());

    ControlFontStyleRec style{};
    // Only the colour is marked as set, so the other members of the record are not meant to apply.
    style.flags = kControlUseForeColorMask;
    style.foreColor = {0xFFFF, 0, 0};
    ASSERT_EQ(noErr, SetControlFontStyle(live, &style));
    // Looks 4 pixels inside the edges, to leave out the frame, and for anything that isn't the
    // field's white.
    const InkBox ink = InkIn(m_window, Rect{SInt16(kFieldRect.top + 4), SInt16(kFieldRect.left + 4),
                                            SInt16(kFieldRect.bottom - 4), SInt16(kFieldRect.right - 4)},
                             0xFFFFFFFF);
    ASSERT_FALSE(ink.Empty());
    bool reddish = false;
    for (SInt16 v = ink.top; v < ink.bottom; ++v)
        for (SInt16 h = ink.left; h < ink.right; ++h) {
            const UInt32 q = headless::PixelAt(m_window, h, v);
            // Pure red blended into white at the letters' edges lowers green and blue by the same
            // amount, so the two must match in every pixel of the box, smoothed or not.
            EXPECT_EQ(Channel(q, 8), Channel(q, 0));
            // One pixel of nearly full red is enough; the smoothed edges are paler.
            reddish = reddish || (Channel(q, 16) == 255 && Channel(q, 8) < 0x40);
        }
    EXPECT_TRUE(reddish);
}

// Runs the handling below it first, notes the status that comes back and passes it on unchanged,
// so the cursor behaves as if this handler were not there.
struct CursorStep {
    std::vector<OSStatus> statuses;  // of the standard cursor step under this handler
    static OSStatus Handle(EventHandlerCallRef call, EventRef event, void* data)
    {
        const OSStatus status = CallNextEventHandler(call, event);
        static_cast<CursorStep*>(data)->statuses.push_back(status);
        return status;
    }
};

TEST_F(EditTextTest, TheIBeamShowsOverAnEnabledField)
{
    ControlRef field = Field(kFieldRect, "1");
    CursorStep step;
    Listen(GetWindowEventTarget(m_window), {{kEventClassWindow, kEventWindowCursorChange}}, CursorStep::Handle, &step);
    headless::MouseMove(m_window, CentreOf(field));
    RunCurrentEventLoop(0);
    EXPECT_EQ("iBeam", headless::CursorName());
    // Column 300 is beyond the field's right edge at 200, so the arrow comes back.
    headless::MouseMove(m_window, Point{110, 300});
    RunCurrentEventLoop(0);
    EXPECT_EQ("arrow", headless::CursorName());
    // Handled where a control set the cursor, left to the window elsewhere.
    EXPECT_EQ((std::vector<OSStatus>{noErr, eventNotHandledErr}), step.statuses);
    // Outside the content the cursor is not the window's to change.
    headless::MouseMove(m_window, CentreOf(field));
    // The move before this one set the I-beam over the field. Leaving the content changes nothing,
    // so the I-beam remains, where a move to an empty part of the window would have given the
    // arrow.
    headless::MouseMove(m_window, Point{-5, -5});
    RunCurrentEventLoop(0);
    EXPECT_EQ("iBeam", headless::CursorName());

    // The pointer goes back over the same field, so the arrow can only be due to its being
    // disabled.
    DisableControl(field);
    headless::MouseMove(m_window, CentreOf(field));
    RunCurrentEventLoop(0);
    EXPECT_EQ("arrow", headless::CursorName());
}

TEST_F(EditTextTest, APasswordFieldShowsBulletsAndKeepsItsCharacters)
{
    ControlRef secret = Field(kFieldRect, "abc", true);
    // An ordinary field whose text is three bullets serves as the expected picture for the three
    // hidden characters.
    Field(kOtherRect, "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
    // Compares the two fields row by row, before the click, because a focused field has a ring
    // that the other would lack.
    for (SInt16 v = 0; v < kFieldRect.bottom - kFieldRect.top; ++v)
        for (SInt16 h = kFieldRect.left; h < kFieldRect.right; ++h)
            ASSERT_EQ(headless::PixelAt(m_window, h, SInt16(kOtherRect.top + v)),
                      headless::PixelAt(m_window, h, SInt16(kFieldRect.top + v)));
    ClickAt(CentreOf(secret));
    headless::SetClipboardText("kept");
    // Selects all, then tries copy and cut. Both are refused: the clipboard keeps its text, and
    // the cut removes nothing.
    Type({{'a', cmdKey}, {'c', cmdKey}, {'x', cmdKey}});
    EXPECT_EQ("kept", headless::ClipboardText());
    EXPECT_EQ("abc", TextOf(secret));
}

TEST_F(EditTextTest, ControlDataOfTheField)
{
    ControlRef field = Field(kFieldRect, "start");
    ControlKind kind{};
    GetControlKind(field, &kind);
    EXPECT_EQ(kControlKindEditUnicodeText, kind.kind);
    // A new text leaves the caret at its end, here after five characters.
    EXPECT_EQ((std::pair<int, int>{5, 5}), SelOf(field));

    // The text is copied both ways.
    CFMutableStringRef mutableText = CFStringCreateMutable(nullptr, 0);
    CFStringAppendCString(mutableText, "12", kCFStringEncodingUTF8);
    CFStringRef asString = mutableText;
    ASSERT_EQ(noErr, SetControlData(field, 0, kControlEditTextCFStringTag, sizeof(asString), &asString));
    // The string now reads "1234", but the field still answers "12": it took a copy and doesn't
    // follow the caller's object.
    CFStringAppendCString(mutableText, "34", kCFStringEncodingUTF8);
    EXPECT_EQ("12", TextOf(field));
    EXPECT_EQ((std::pair<int, int>{2, 2}), SelOf(field));
    CFStringRef copy = nullptr;
    ASSERT_EQ(noErr, GetControlData(field, 0, kControlEditTextCFStringTag, sizeof(copy), &copy, nullptr));
    // Reading gives a new string with a single reference that belongs to the caller, so each read
    // needs its own release.
    EXPECT_NE(static_cast<CFStringRef>(mutableText), copy);
    EXPECT_EQ(1, CFGetRetainCount(copy));
    CFRelease(copy);
    CFRelease(mutableText);
    Size size = 0;
    EXPECT_EQ(noErr, GetControlDataSize(field, 0, kControlEditTextCFStringTag, &size));
    EXPECT_EQ(Size(sizeof(CFStringRef)), size);
    // Two bytes can't hold a string reference, and both directions refuse the size with paramErr.
    char small[2];
    EXPECT_EQ(paramErr, GetControlData(field, 0, kControlEditTextCFStringTag, 2, small, nullptr));
    EXPECT_EQ(paramErr, SetControlData(field, 0, kControlEditTextCFStringTag, 2, small));

    SetText(field, "abcdef");
    struct Sel {
        SInt16 start, end;
        std::pair<int, int> expected;
    };
    // The text has six characters. Offsets are pinned to 0 to 6, so 10,20 becomes 6,6 and -5,2
    // becomes 0,2. An end of -1 means the end of the text, and a start behind the end is pulled
    // back to it, so 4,2 becomes 2,2.
    for (const Sel& s : {Sel{1, 3, {1, 3}}, Sel{0, -1, {0, 6}}, Sel{4, 2, {2, 2}}, Sel{10, 20, {6, 6}},
                         Sel{-5, 2, {0, 2}}}) {
        Select(field, s.start, s.end);
        EXPECT_EQ(s.expected, SelOf(field)) << s.start << "," << s.end;
    }

    UInt32 script = 0;
    ASSERT_EQ(noErr, GetControlData(field, 0, kControlEditTextKeyScriptBehaviorTag, sizeof(script), &script, nullptr));
    EXPECT_EQ(kControlKeyScriptBehaviorAllowAnyScript, script);
    script = kControlKeyScriptBehaviorRequiresRoman;
    ASSERT_EQ(noErr, SetControlData(field, 0, kControlEditTextKeyScriptBehaviorTag, sizeof(script), &script));
    script = 0;
    GetControlData(field, 0, kControlEditTextKeyScriptBehaviorTag, sizeof(script), &script, nullptr);
    EXPECT_EQ(kControlKeyScriptBehaviorRequiresRoman, script);

    Boolean single = false;
    ASSERT_EQ(noErr, GetControlData(field, 0, kControlEditTextSingleLineTag, sizeof(single), &single, nullptr));
    EXPECT_TRUE(single);

    // The callbacks are only stored and read back. No log is set in this test, so nothing may be
    // typed into the field once they are installed: both write through their static pointer.
    ControlKeyFilterUPP filter = NewControlKeyFilterUPP(FilterLog::Filter), readFilter = nullptr;
    SetControlData(field, 0, kControlEditTextKeyFilterTag, sizeof(filter), &filter);
    GetControlData(field, 0, kControlEditTextKeyFilterTag, sizeof(readFilter), &readFilter, nullptr);
    EXPECT_EQ(filter, readFilter);
    ControlEditTextValidationUPP validate = NewControlEditTextValidationUPP(ValidationLog::Validate), readValidate = nullptr;
    SetControlData(field, 0, kControlEditTextValidationProcTag, sizeof(validate), &validate);
    GetControlData(field, 0, kControlEditTextValidationProcTag, sizeof(readValidate), &readValidate, nullptr);
    EXPECT_EQ(validate, readValidate);

    // Tags of no meaning to the field are kept as bytes.
    const UInt32 mine = 0xC0FFEE;
    UInt32 back = 0;
    SetControlData(field, 0, FOUR_CHAR_CODE("mine"), sizeof(mine), &mine);
    GetControlData(field, 0, FOUR_CHAR_CODE("mine"), sizeof(back), &back, nullptr);
    EXPECT_EQ(mine, back);
}

}  // namespace

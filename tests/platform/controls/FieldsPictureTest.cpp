/*
 * Builds one window of labels, edit fields, little arrows, a check box and a push button, brings
 * it into a mixed state by clicks, keys and highlighting, and saves it as a PNG. The helpers
 * create each control in the fixture's current window and then embed it in the group box, so the
 * window and the group must exist first. The state is set before the picture is written, and the
 * pixel checks afterwards read the same window, at coordinates that follow from the row layout.
 */
#include <fstream>

#include "FieldTestSupport.h"

namespace {

class FieldsPictureTest : public FieldTest {
protected:
    ControlRef Label(Rect bounds, const char* text, ControlRef group)
    {
        ControlFontStyleRec style{};
        // Without this flag the justification in the record is ignored.
        style.flags = kControlUseJustMask;
        style.just = teFlushRight;
        CFStringRef string = MakeString(text);
        ControlRef label = nullptr;
        EXPECT_EQ(noErr, CreateStaticTextControl(m_window, &bounds, string, &style, &label));
        CFRelease(string);
        EmbedControl(label, group);
        return label;
    }
    ControlRef NumberField(Rect bounds, const char* text, ControlRef group)
    {
        ControlRef field = Field(bounds, text);
        EmbedControl(field, group);
        return field;
    }
    ControlRef ArrowsBeside(const Rect& field, ControlRef group)
    {
        // One pixel right of the field, 13 wide and a pixel shorter at top and bottom: a field of
        // {32, 116, 54, 186} gives {33, 187, 53, 200}.
        const Rect r = {SInt16(field.top + 1), SInt16(field.right + 1), SInt16(field.bottom - 1),
                        SInt16(field.right + 14)};
        ControlRef arrows = nullptr;
        EXPECT_EQ(noErr, CreateLittleArrowsControl(m_window, &r, 0, 0, 100, 1, &arrows));
        EmbedControl(arrows, group);
        return arrows;
    }
};

// A person looks at this picture: labels right-aligned to one edge, a
// focused field with part of its text selected, a disabled field in grey,
// arrows beside the fields with one pressed half, a group box around them.
TEST_F(FieldsPictureTest, AWindowOfLabelsFieldsAndArrowsReadsWell)
{
    // Takes the place of the fixture's 320 by 140 window, which is too small for this layout. It
    // must come before the first control, since the helpers build in m_window.
    m_window = NewWindow(360, 190);
    SetUserFocusWindow(m_window);
    const Rect groupRect = {8, 10, 150, 350};
    CFStringRef title = MakeString("Transform");
    ControlRef group = nullptr;
    ASSERT_EQ(noErr, CreateGroupBoxControl(m_window, &groupRect, title, true, &group));
    CFRelease(title);

    const SInt16 labelRight = 110, fieldLeft = 116, fieldRight = 186;
    struct Row {
        const char* label;
        const char* value;
    };
    const Row rows[] = {{"Rotate", "12.5"}, {"Offset X", "-240.0"}, {"Complexity", "6.0"}, {"Opacity", "100 %"}};
    std::vector<ControlRef> fields, arrows;
    // Rows start at 32, 60, 88 and 116, so the last field ends at 138, inside the group's bottom
    // of 150. Each label is 16 high and set 3 down, which centres it on its 22-high field.
    SInt16 top = 32;
    for (const Row& row : rows) {
        Label(Rect{SInt16(top + 3), 20, SInt16(top + 19), labelRight}, row.label, group);
        const Rect field = {top, fieldLeft, SInt16(top + 22), fieldRight};
        fields.push_back(NumberField(field, row.value, group));
        arrows.push_back(ArrowsBeside(field, group));
        top = SInt16(top + 28);
    }
    CFStringRef invert = MakeString("Invert");
    ControlRef check = nullptr;
    const Rect checkRect = {34, 230, 52, 330};
    ASSERT_EQ(noErr, CreateCheckBoxControl(m_window, &checkRect, invert, 1, true, &check));
    CFRelease(invert);
    EmbedControl(check, group);
    CFStringRef ok = MakeString("OK");
    ControlRef button = nullptr;
    const Rect okRect = {158, 270, 180, 350};
    ASSERT_EQ(noErr, CreatePushButtonControl(m_window, &okRect, ok, &button));
    CFRelease(ok);

    DisableControl(fields[3]);
    DisableControl(arrows[3]);
    // The click gives the field the keyboard focus. End then puts the caret after "12.5", at 4,
    // and three shifted left arrows stretch the selection back to 1.
    ClickAt(CentreOf(fields[0]));
    Type({{kEndCharCode}, {kLeftArrowCharCode, shiftKey}, {kLeftArrowCharCode, shiftKey},
          {kLeftArrowCharCode, shiftKey}});
    ASSERT_EQ((std::pair<int, int>{1, 4}), SelOf(fields[0]));
    HiliteControl(arrows[1], kControlUpButtonPart);

    const std::string path = PicturePath("platform-fields.png");
    ASSERT_TRUE(headless::WritePNG(m_window, path));
    std::ifstream png(path, std::ios::binary);
    // Zeroed, so that a missing or short file fails the comparison below.
    char magic[8] = {};
    png.read(magic, 8);
    EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n", 8), std::string(magic, 8));

    // What the picture must show, checked on the pixels.
    const Rect focusedRect = {32, fieldLeft, 54, fieldRight};
    EXPECT_GT(CountPixels(m_window, focusedRect, 0xFFB4D5FE), 50);  // the selection
    EXPECT_LT(DarkestGreen(m_window, Rect{32, 20, 54, labelRight}), 0x30u);
    // The fourth row: 32 + 3 * 28 = 116.
    EXPECT_GT(DarkestGreen(m_window, Rect{116, fieldLeft, 138, fieldRight}), 0x70u);  // disabled
    // The second row's arrows span 61 to 81, so 64 lies in their upper half.
    EXPECT_LT(Channel(headless::PixelAt(m_window, SInt16(fieldRight + 4), 64), 8), 0x80u);  // pressed half
}

}  // namespace

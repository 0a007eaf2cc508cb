// The picker as a swatch button opens it: from the button's hit, in a window
// of the program. Each test answers it the way a user does, once it shows:
// clicks into the plane and the fields, typing, OK and Cancel.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "HeadlessInput.h"
#include "PlatformWindowTest.h"

namespace {

struct Answer {
    bool called = false;
    Boolean accepted = false;
    RGBColor color{};
};

class ColorPickerTest : public PlatformWindowTest {
protected:
    void SetUp() override
    {
        PlatformWindowTest::SetUp();
        m_window = NewWindow(320, 200, 200, 150);
        Rect bounds = {20, 20, 44, 60};
        ASSERT_EQ(noErr, CreateBevelButtonControl(m_window, &bounds, nullptr, 0, 0, nullptr, 0, 0, 0, &m_swatch));
        SetControlCommandID(m_swatch, FOUR_CHAR_CODE("colr"));
        Listen(GetControlEventTarget(m_swatch), {{kEventClassControl, kEventControlHit}}, OpenPicker, this);
        Listen(GetWindowEventTarget(m_window), {{kEventClassCommand, kEventCommandProcess}}, CountCommand, this);
    }

    // As a colour swatch does: the picker runs inside the hit, which the
    // swatch then has handled.
    static OSStatus OpenPicker(EventHandlerCallRef, EventRef, void* data)
    {
        auto* self = static_cast<ColorPickerTest*>(data);
        RGBColor out = self->m_untouched;
        self->m_answer.accepted = GetColor(Point{-1, -1}, self->m_prompt, &self->m_start, &out);
        self->m_answer.called = true;
        self->m_answer.color = out;
        return noErr;
    }

    static OSStatus CountCommand(EventHandlerCallRef, EventRef, void* data)
    {
        ++static_cast<ColorPickerTest*>(data)->m_commands;
        return noErr;
    }

    // Clicks the swatch; `act` queues what the user does once the picker is
    // up, and is not asked again.
    void PickWith(std::function<void(WindowRef)> act)
    {
        EXPECT_TRUE(input::WhenShown(
            true,
            [&] {
                headless::Click(m_window, CentreOf(m_swatch));
                RunCurrentEventLoop(0);
            },
            [&] { act(GetColorPickerWindow()); }))
            << "the picker never showed";
        EXPECT_TRUE(m_answer.called);
        EXPECT_EQ(nullptr, GetColorPickerWindow()) << "closed once answered";
    }

    static ControlRef Part(WindowRef picker, SInt32 id)
    {
        const ControlID cid = {kColorPickerSignature, id};
        ControlRef control = nullptr;
        GetControlByID(picker, &cid, &control);
        EXPECT_NE(nullptr, control) << id;
        return control;
    }

    // A point of the plane, local to the picker window.
    static Point InPlane(WindowRef picker, SInt16 h, SInt16 v)
    {
        Rect r;
        GetControlBounds(Part(picker, kColorPickerAreaID), &r);
        return Point{SInt16(r.top + v), SInt16(r.left + h)};
    }

    static std::vector<UInt16> Components(const RGBColor& c) { return {c.red, c.green, c.blue}; }

    WindowRef m_window = nullptr;
    ControlRef m_swatch = nullptr;
    RGBColor m_start = {0x1234, 0x8000, 0xFEDC};
    RGBColor m_untouched = {1, 2, 3};
    ConstStr255Param m_prompt = reinterpret_cast<ConstStr255Param>("\x0cNoise colour");
    Answer m_answer;
    int m_commands = 0;
};

}  // namespace

TEST_F(ColorPickerTest, TypedBytesAreTheColourOnOK)
{
    PickWith([&](WindowRef picker) {
        WindowClass windowClass = 0;
        GetWindowClass(picker, &windowClass);
        EXPECT_EQ(kMovableModalWindowClass, windowClass);
        CFStringRef title = nullptr;
        CopyWindowTitleAsCFString(picker, &title);
        EXPECT_EQ("Noise colour", Utf8(title));
        CFRelease(title);
        EXPECT_EQ(picker, GetUserFocusWindow());

        input::TypeIntoPicker(kColorPickerRedFieldID, "255");
        input::TypeIntoPicker(kColorPickerGreenFieldID, "128");
        input::TypeIntoPicker(kColorPickerBlueFieldID, "0");
        // Look at it before answering, over the window that opened it.
        headless::OnInputExhausted([] {
            EXPECT_TRUE(headless::WriteScreenPNG(PicturePath("color-picker.png")));
            headless::OnInputExhausted(nullptr);
            input::ClickPickerPart(kColorPickerOKButtonID);
        });
    });
    EXPECT_TRUE(m_answer.accepted);
    EXPECT_EQ((std::vector<UInt16>{0xFFFF, 0x8080, 0x0000}), Components(m_answer.color));
    EXPECT_EQ(0, m_commands) << "the swatch handled its hit: one pick, no second report";
}

TEST_F(ColorPickerTest, TheKeysAndButtonsThatAnswer)
{
    struct Case {
        const char* what;
        std::function<void(WindowRef)> act;
        bool accepted;
    };
    const Case cases[] = {
        {"Cancel clicked",
         [](WindowRef) {
             input::TypeIntoPicker(kColorPickerRedFieldID, "9");
             input::ClickPickerPart(kColorPickerCancelButtonID);
         },
         false},
        {"Escape",
         [](WindowRef w) {
             input::TypeIntoPicker(kColorPickerRedFieldID, "9");
             headless::KeyDown(w, kEscapeCharCode);
         },
         false},
        {"OK untouched", [](WindowRef) { input::ClickPickerPart(kColorPickerOKButtonID); }, true},
        {"Return untouched", [](WindowRef w) { headless::KeyDown(w, kReturnCharCode); }, true},
        {"Enter untouched", [](WindowRef w) { headless::KeyDown(w, kEnterCharCode); }, true},
        {"the input runs out", [](WindowRef) {}, false},
    };
    for (const Case& c : cases) {
        m_answer = Answer{};
        PickWith(c.act);
        EXPECT_EQ(c.accepted, bool(m_answer.accepted)) << c.what;
        // Untouched, OK gives back the colour exactly; Cancel leaves the
        // output as it was.
        EXPECT_EQ(Components(c.accepted ? m_start : m_untouched), Components(m_answer.color)) << c.what;
    }
}

TEST_F(ColorPickerTest, ThePlanePicksWhereItIsClickedAndDragged)
{
    // The plane is 200 x 160: hue 360 * h / 200, white on the top row, the
    // full hue on row 79.5, black on the bottom row. At h = 100 the hue is
    // 180 (cyan); row 79 has saturation 79 / 79.5, so red is
    // round(255 * (1 - 79 / 79.5)) = 2.
    struct Case {
        SInt16 h, v;
        std::vector<UInt16> color;
    };
    const Case cases[] = {
        {100, 0, {0xFFFF, 0xFFFF, 0xFFFF}},
        {100, 159, {0, 0, 0}},
        {100, 79, {2 * 257, 0xFFFF, 0xFFFF}},
        {0, 80, {253 * 257, 0, 0}},  // hue 0, value 1 - 0.5 / 79.5: round(253.4)
    };
    for (const Case& c : cases) {
        PickWith([&](WindowRef picker) {
            const Point at = InPlane(picker, c.h, c.v);
            headless::MouseDown(picker, InPlane(picker, 10, 10));
            headless::MouseMove(picker, InPlane(picker, 60, 120));
            headless::MouseUp(picker, at);
            headless::OnInputExhausted([] {
                headless::OnInputExhausted(nullptr);
                input::ClickPickerPart(kColorPickerOKButtonID);
            });
        });
        EXPECT_TRUE(m_answer.accepted);
        EXPECT_EQ(c.color, Components(m_answer.color)) << c.h << "," << c.v;
    }
}

TEST_F(ColorPickerTest, FieldsTakeBytesOnlyAndTheOriginalComesBack)
{
    PickWith([&](WindowRef picker) {
        // Letters and a fourth digit are refused with a beep; 300 counts as
        // 255, which the field shows once it is left.
        input::TypeIntoPicker(kColorPickerRedFieldID, "3x001");
        input::TypeIntoPicker(kColorPickerGreenFieldID, "17");
        headless::OnInputExhausted([picker] {
            headless::OnInputExhausted(nullptr);
            EXPECT_EQ(2, headless::Beeps());
            CFStringRef text = nullptr;
            GetControlData(Part(picker, kColorPickerRedFieldID), 0, kControlEditTextCFStringTag, sizeof(text), &text,
                           nullptr);
            EXPECT_EQ("255", Utf8(text));
            CFRelease(text);
            input::ClickPickerPart(kColorPickerOKButtonID);
        });
    });
    // Once changed, every component is its byte times 257.
    EXPECT_EQ((std::vector<UInt16>{0xFFFF, 17 * 257, 0xFEFE}), Components(m_answer.color));

    PickWith([](WindowRef) {
        input::TypeIntoPicker(kColorPickerBlueFieldID, "1");
        input::ClickPickerPart(kColorPickerOldSwatchID);
        input::ClickPickerPart(kColorPickerOKButtonID);
    });
    EXPECT_EQ(Components(m_start), Components(m_answer.color)) << "the original swatch restores it exactly";
}

TEST_F(ColorPickerTest, OtherWindowsTakeNoInputWhileItIsOpen)
{
    Rect bounds = {60, 20, 80, 120};
    ControlRef box = nullptr;
    ASSERT_EQ(noErr, CreateCheckBoxControl(m_window, &bounds, CFSTR("Invert"), 0, true, &box));
    PickWith([&](WindowRef) {
        headless::Click(m_window, CentreOf(box));
        input::ClickPickerPart(kColorPickerCancelButtonID);
    });
    EXPECT_EQ(0, GetControl32BitValue(box));
    EXPECT_EQ(1, headless::Beeps());
    headless::Click(m_window, CentreOf(box));
    RunCurrentEventLoop(0);
    EXPECT_EQ(1, GetControl32BitValue(box)) << "once it is closed the window takes clicks again";
}

TEST_F(ColorPickerTest, ALoopToldToQuitFromOutsideCancels)
{
    EventLoopTimerRef timer = nullptr;
    auto quit = [](EventLoopTimerRef, void*) { QuitEventLoop(GetMainEventLoop()); };
    ASSERT_EQ(noErr, InstallEventLoopTimer(GetMainEventLoop(), 0.5, 0, quit, nullptr, &timer));
    // Nothing else is queued, but the script is not over: it comes back
    // after the quit.
    PickWith([](WindowRef picker) { headless::MouseMove(picker, Point{5, 5}, 0, headless::Now() + 5.0); });
    RemoveEventLoopTimer(timer);
    EXPECT_FALSE(m_answer.accepted);
    EXPECT_LT(headless::Now(), 5.0) << "it did not wait for the later input";
}

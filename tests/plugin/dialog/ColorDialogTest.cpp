// The plug-in's colour picker call and swatch painter: the picker answered
// and cancelled through raw input, and the painted pixels.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ColorDialog.h"
#include "HeadlessInput.h"
#include "PlatformWindowTest.h"
#include "tqxSavers.h"

namespace {

class ColorDialogTest : public PlatformWindowTest {
protected:
    void SetUp() override
    {
        PlatformWindowTest::SetUp();
        m_window = NewWindow(200, 120);
    }

    // Runs the call with `act` answering the picker once it shows.
    static Boolean Pick(UInt32& colour, std::function<void()> act)
    {
        Boolean result = false;
        EXPECT_TRUE(input::WhenShown(true, [&] { result = ColorDialog(colour); }, act));
        return result;
    }

    WindowRef m_window = nullptr;
};

TEST_F(ColorDialogTest, AcceptedColourComesBackPackedWithFullAlpha)
{
    struct Case {
        UInt32 start;
        const char *red, *green, *blue;
        UInt32 expected;
    };
    // Red in the low byte; the picker starts from the packed colour.
    const Case cases[] = {
        {0x00000000, "255", "128", "0", 0xFF0080FF},
        {0x00123456, "1", "2", "3", 0xFF030201},
    };
    for (const Case& c : cases) {
        UInt32 colour = c.start;
        const Boolean accepted = Pick(colour, [&] {
            input::TypeIntoPicker(kColorPickerRedFieldID, c.red);
            input::TypeIntoPicker(kColorPickerGreenFieldID, c.green);
            input::TypeIntoPicker(kColorPickerBlueFieldID, c.blue);
            input::ClickPickerPart(kColorPickerOKButtonID);
        });
        EXPECT_TRUE(accepted);
        EXPECT_EQ(colour, c.expected);
    }
    // OK without a change gives the starting colour back.
    UInt32 colour = 0x00ABCDEF;
    EXPECT_TRUE(Pick(colour, [] { input::ClickPickerPart(kColorPickerOKButtonID); }));
    EXPECT_EQ(colour, 0xFFABCDEFu);
}

TEST_F(ColorDialogTest, CancelLeavesTheColour)
{
    for (auto cancel : {std::function<void()>([] { input::ClickPickerPart(kColorPickerCancelButtonID); }),
                        std::function<void()>([] { headless::KeyDown(GetColorPickerWindow(), kEscapeCharCode); })}) {
        UInt32 colour = 0x00112233;
        EXPECT_FALSE(Pick(colour, [&] {
            input::TypeIntoPicker(kColorPickerRedFieldID, "9");
            cancel();
        }));
        EXPECT_EQ(colour, 0x00112233u);
    }
}

TEST_F(ColorDialogTest, SwatchIsPaintedFramedAndTheColourRestored)
{
    const Rect bounds = {0, 0, 6, 8};
    GWorldPtr world = nullptr;
    ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
    {
        TQXGWorldSaver saver(world, nullptr);
        const RGBColor blue = {0, 0, 0xFFFF};
        RGBForeColor(&blue);
        Rect swatch = {1, 1, 5, 7};
        DrawColor(swatch, 0x000080FF);
        RGBColor after{};
        GetForeColor(&after);
        EXPECT_EQ(after.blue, 0xFFFF);
        EXPECT_EQ(after.red, 0);
    }
    PixMapHandle map = GetGWorldPixMap(world);
    auto at = [&](int x, int y) {
        return reinterpret_cast<const UInt32*>(GetPixBaseAddr(map) + y * GetPixRowBytes(map))[x];
    };
    // The frame is the rectangle's outermost pixels, the paint inside.
    EXPECT_EQ(at(1, 1), 0xFF000000u);
    EXPECT_EQ(at(6, 4), 0xFF000000u);
    EXPECT_EQ(at(3, 2), 0xFFFF8000u);
    EXPECT_EQ(at(0, 0), 0u);
    EXPECT_EQ(at(7, 5), 0u);
    DisposeGWorld(world);
}

}  // namespace

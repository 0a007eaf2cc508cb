/*
 * Points the font lookup at a folder that does not exist, then checks that drawing leaves no ink,
 * widths are zero, measuring returns an error and stderr names the missing package and file.
 */
#include <cstdlib>

#include "TextSupport.h"

namespace {

class MissingFontTest : public TextPortTest {};

TEST_F(MissingFontTest, WithoutTheFontNothingIsDrawnAndTheErrorSaysWhatToInstall)
{
    // Before any text call in this process: the font is looked up once.
    setenv("FN_FONT_DIR", "/nonexistent/fonts", 1);
    WindowRef window = WhiteWindow();
    // Capturing has to begin before DrawString, the first text call here: the lookup happens once,
    // so its message could not be caught later.
    testing::internal::CaptureStderr();
    MoveTo(10, 40);
    DrawString(Pascal("Hello").data());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, said.find("fonts-dejavu-core")) << said;
    EXPECT_NE(std::string::npos, said.find("DejaVuSans.ttf")) << said;
    EXPECT_TRUE(InkIn(window, All(window), kWhite).Empty());
    EXPECT_EQ(0, StringWidth(Pascal("Hello").data()));

    CFStringRef text = CFStringCreateWithCString(nullptr, "Hello", kCFStringEncodingUTF8);
    Point size = {0, 0};
    EXPECT_NE(noErr, GetThemeTextDimensions(text, kThemeSystemFont, kThemeStateActive, false, &size, nullptr));
    CFRelease(text);
}

}  // namespace

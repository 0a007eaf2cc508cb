/*
 * Checks two window services: a full-screen window that lasts from BeginFullScreen to
 * EndFullScreen, and hiding and showing all floating windows together. The state pointer from the
 * begin call is what ends the mode, and it works only once. Hiding has to remember which floating
 * windows were visible, since showing must restore those alone and leave document windows
 * untouched.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "PlatformWindowTest.h"

using FullScreenTest = PlatformWindowTest;

TEST_F(FullScreenTest, AWindowCoversTheScreenUntilFullScreenEnds)
{
    Rect screen;
    ASSERT_EQ(noErr, GetAvailableWindowPositioningBounds(nullptr, &screen));
    EXPECT_EQ(noErr, GetAvailableWindowPositioningBounds(GetMainDevice(), &screen));
    // The address of a Rect is not a device handle, so the call must reject it instead of reading
    // through it.
    EXPECT_EQ(paramErr, GetAvailableWindowPositioningBounds(reinterpret_cast<GDHandle>(&screen), &screen));

    Ptr state = nullptr;
    SInt16 width = 640, height = 480;
    WindowRef window = nullptr;
    RGBColor erase = {0x1010, 0x2020, 0x3030};
    ASSERT_EQ(noErr, BeginFullScreen(&state, nullptr, &width, &height, &window, &erase, 0));
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(screen.right - screen.left, width) << "the size asked for comes back as the screen's";
    EXPECT_EQ(screen.bottom - screen.top, height);
    Rect bounds;
    GetWindowBounds(window, kWindowContentRgn, &bounds);
    EXPECT_EQ((std::vector<SInt16>{screen.top, screen.left, screen.bottom, screen.right}),
              (std::vector<SInt16>{bounds.top, bounds.left, bounds.bottom, bounds.right}));
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(window, FrontWindow());
    // Lets pending events be handled without waiting, before the pixels are read.
    RunCurrentEventLoop(0);
    // Colour channels shrink from 16 bits to their high 8, so 0x1010, 0x2020, 0x3030 becomes
    // 102030 behind an opaque FF.
    EXPECT_EQ(0xFF102030u, headless::PixelAt(window, 0, 0));
    EXPECT_EQ(0xFF102030u, headless::PixelAt(window, SInt16(width - 1), SInt16(height - 1)));

    EXPECT_EQ(noErr, EndFullScreen(state, 0));
    EXPECT_FALSE(IsValidWindowPtr(window));
    EXPECT_EQ(paramErr, EndFullScreen(state, 0)) << "the state is gone with the first end";
    EXPECT_EQ(paramErr, BeginFullScreen(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0));
}

TEST_F(FullScreenTest, HidingFloatingWindowsBringsBackExactlyThoseShown)
{
    auto make = [&](WindowClass windowClass, bool shown) {
        Rect bounds = {10, 10, 60, 110};
        WindowRef window = nullptr;
        EXPECT_EQ(noErr, CreateNewWindow(windowClass, 0, &bounds, &window));
        m_windows.push_back(window);
        if (shown)
            ShowWindow(window);
        return window;
    };
    WindowRef palette = make(kFloatingWindowClass, true);
    WindowRef closedPalette = make(kFloatingWindowClass, false);
    WindowRef goneWhileHidden = make(kFloatingWindowClass, true);
    WindowRef document = make(kDocumentWindowClass, true);

    EXPECT_TRUE(AreFloatingWindowsVisible());
    EXPECT_EQ(noErr, HideFloatingWindows());
    EXPECT_FALSE(AreFloatingWindowsVisible());
    EXPECT_FALSE(IsWindowVisible(palette));
    EXPECT_FALSE(IsWindowVisible(goneWhileHidden));
    EXPECT_TRUE(IsWindowVisible(document));

    // Disposed between hiding and showing, so ShowFloatingWindows must cope with a window that no
    // longer exists. Its entry leaves m_windows too, which would otherwise keep a dead reference.
    DisposeWindow(goneWhileHidden);
    m_windows.erase(std::find(m_windows.begin(), m_windows.end(), goneWhileHidden));
    EXPECT_EQ(noErr, ShowFloatingWindows());
    EXPECT_TRUE(AreFloatingWindowsVisible());
    EXPECT_TRUE(IsWindowVisible(palette));
    EXPECT_FALSE(IsWindowVisible(closedPalette)) << "it was not shown before";
    EXPECT_TRUE(IsWindowVisible(document));
}

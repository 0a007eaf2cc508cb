// A clean headless platform per test (clock at 0, no input, no hook, empty
// queue) with visible document windows that are disposed after the test, and
// the few helpers platform UI tests share.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Carbon.h"
#include "platform/Headless.h"

class PlatformWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        headless::Reset();
        FlushEventQueue(GetMainEventQueue());
    }

    void TearDown() override
    {
        headless::OnInputExhausted(nullptr);
        for (auto it = m_handlers.rbegin(); it != m_handlers.rend(); ++it)
            RemoveEventHandler(*it);
        for (WindowRef window : m_windows)
            DisposeWindow(window);
        FlushEventQueue(GetMainEventQueue());
    }

    // Visible, at (left, top) on the screen, its first update drawn.
    WindowRef NewWindow(SInt16 width, SInt16 height, SInt16 left = 60, SInt16 top = 50)
    {
        Rect bounds = {top, left, SInt16(top + height), SInt16(left + width)};
        WindowRef window = nullptr;
        EXPECT_EQ(noErr, CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &bounds, &window));
        m_windows.push_back(window);
        ShowWindow(window);
        RunCurrentEventLoop(0);
        headless::ClearFlushes();
        return window;
    }

    // Removed after the test.
    void Listen(EventTargetRef target, std::vector<EventTypeSpec> types, EventHandlerUPP proc, void* data)
    {
        EventHandlerRef ref = nullptr;
        ASSERT_EQ(noErr, InstallEventHandler(target, proc, UInt32(types.size()), types.data(), data, &ref));
        m_handlers.push_back(ref);
    }

    static Point Centre(const Rect& r) { return Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)}; }

    static Point CentreOf(ControlRef control)
    {
        Rect r;
        GetControlBounds(control, &r);
        return Centre(r);
    }

    // Where test pictures go: the build tree, so a person can look at them.
    static std::string PicturePath(const std::string& name) { return std::string(FN_BINARY_DIR) + "/" + name; }

    std::vector<WindowRef> m_windows;
    std::vector<EventHandlerRef> m_handlers;
};

// Text of a CFString as UTF-8, "" for null.
inline std::string Utf8(CFStringRef text)
{
    if (!text)
        return "";
    char buffer[512] = {};
    CFStringGetCString(text, buffer, sizeof(buffer), kCFStringEncodingUTF8);
    return buffer;
}

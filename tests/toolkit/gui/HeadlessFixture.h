// A clean headless platform per test: clock at 0, no input, empty queue, and
// the windows a test makes disposed after it.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/Carbon.h"
#include "platform/Headless.h"

class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        headless::Reset();
        FlushEventQueue(GetMainEventQueue());
    }

    void TearDown() override
    {
        for (WindowRef window : m_windows)
            DisposeWindow(window);
        FlushEventQueue(GetMainEventQueue());
    }

    // A visible document window whose first update has been drawn.
    WindowRef NewWindow(SInt16 width = 200, SInt16 height = 120)
    {
        Rect bounds = {50, 60, SInt16(50 + height), SInt16(60 + width)};
        WindowRef window = nullptr;
        EXPECT_EQ(noErr, CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &bounds, &window));
        m_windows.push_back(window);
        ShowWindow(window);
        RunCurrentEventLoop(0);
        headless::ClearFlushes();
        return window;
    }

    std::vector<WindowRef> m_windows;
};

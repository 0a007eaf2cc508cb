// Pascal strings and a blank white port to draw text into.
#pragma once

#include <array>
#include <cstring>
#include <string>

#include "PixelScan.h"
#include "PlatformWindowTest.h"

inline std::array<unsigned char, 256> Pascal(const std::string& s)
{
    std::array<unsigned char, 256> p{};
    p[0] = UInt8(std::min<size_t>(s.size(), 255));
    std::memcpy(p.data() + 1, s.data(), p[0]);
    return p;
}

constexpr UInt32 kWhite = 0xFFFFFFFF;

class TextPortTest : public PlatformWindowTest {
protected:
    // A white window whose port is current.
    WindowRef WhiteWindow(SInt16 width = 200, SInt16 height = 100, SInt16 left = 60)
    {
        WindowRef window = NewWindow(width, height, left);
        SetPort(GetWindowPort(window));
        const RGBColor white = {0xFFFF, 0xFFFF, 0xFFFF};
        RGBBackColor(&white);
        Rect all;
        GetPortBounds(GetWindowPort(window), &all);
        EraseRect(&all);
        return window;
    }

    static Rect All(WindowRef window)
    {
        Rect r;
        GetPortBounds(GetWindowPort(window), &r);
        return r;
    }

    // Every pixel of two windows' areas of the same size alike.
    static bool SamePixels(WindowRef a, WindowRef b, const Rect& area)
    {
        for (SInt16 v = area.top; v < area.bottom; ++v)
            for (SInt16 h = area.left; h < area.right; ++h)
                if (headless::PixelAt(a, h, v) != headless::PixelAt(b, h, v))
                    return false;
        return true;
    }
};

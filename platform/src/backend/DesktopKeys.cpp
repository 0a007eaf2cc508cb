/*
 * Translates desktop input into the platform's terms. MapKey looks a key up in a fixed table and
 * then tries command-key shortcuts, while MacRomanOfUTF8 converts typed text one character at a
 * time. Neither keeps state between calls.
 */
#include "backend/DesktopKeys.h"

#include <SDL_keycode.h>

#include <algorithm>

#include "platform/CFString.h"
#include "platform/Events.h"

namespace desktop {

KeyMapping MapKey(int32_t sym, UInt32 modifiers)
{
    struct Named {
        int32_t sym;
        UInt8 charCode;
        UInt32 keyCode;
    };
    static constexpr Named kKeys[] = {
        {SDLK_RETURN, 0x0D, 36},    {SDLK_KP_ENTER, 0x03, 76}, {SDLK_ESCAPE, 0x1B, 53},   {SDLK_TAB, 0x09, 48},
        {SDLK_BACKSPACE, 0x08, 51}, {SDLK_DELETE, 0x7F, 117},  {SDLK_LEFT, 0x1C, 123},    {SDLK_RIGHT, 0x1D, 124},
        {SDLK_UP, 0x1E, 126},       {SDLK_DOWN, 0x1F, 125},    {SDLK_HOME, 0x01, 115},    {SDLK_END, 0x04, 119},
        {SDLK_PAGEUP, 0x0B, 116},   {SDLK_PAGEDOWN, 0x0C, 121},
    };
    for (const Named& k : kKeys)
        if (k.sym == sym)
            return {k.charCode, k.keyCode};
    // Command with the C key (sym 0x63) gives charCode 0x63 and keyCode 0; without command the
    // result is empty.
    if ((modifiers & cmdKey) && sym >= 0x20 && sym < 0x7F)
        return {UInt8(sym), 0};
    return {};
}

std::vector<UInt8> MacRomanOfUTF8(const std::string& utf8)
{
    std::vector<UInt8> out;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = UInt8(utf8[i]);
        // A stray continuation byte such as 0x80 counts as length 1, so the loop still advances. A
        // sequence cut off by the end of the string is shortened to what is left.
        const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
        const size_t n = std::min(length, utf8.size() - i);
        CFStringRef one = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(utf8.data() + i), CFIndex(n),
                                                  kCFStringEncodingUTF8, false);
        char byte[4] = {};
        // Converting character by character means that one which fails, or does not give exactly
        // one nonzero byte, drops out without losing its neighbours.
        if (one && CFStringGetLength(one) >= 1 &&
            CFStringGetCString(one, byte, sizeof(byte), kCFStringEncodingMacRoman) && byte[0] && !byte[1])
            out.push_back(UInt8(byte[0]));
        if (one)
            CFRelease(one);
        i += n;
    }
    return out;
}

}  // namespace desktop

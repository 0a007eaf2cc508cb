// How the desktop's keys and typed text become the platform's key input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/MacTypes.h"

namespace desktop {

struct KeyMapping {
    UInt8 charCode = 0;  // both 0: the key gives no input of its own
    UInt32 keyCode = 0;
};

// Keys that type no text (Return, arrows, Escape ...) by their own codes, and
// a printable key held with the command key as its character, as shortcuts
// need. Other keys give their characters through text input instead.
KeyMapping MapKey(int32_t sdlKeycode, UInt32 modifiers);

// The characters of UTF-8 text in the platform's 8-bit character set;
// characters it cannot hold are left out.
std::vector<UInt8> MacRomanOfUTF8(const std::string& utf8);

}  // namespace desktop

// The desktop backend: every visible platform window is a window on the
// user's screen (SDL2, so X11 and Wayland alike), input comes from the user
// and time from the wall clock.
#pragma once

#include <string>

#include "platform/Backend.h"

namespace desktop {

// True when a display can be opened: DISPLAY or WAYLAND_DISPLAY names one
// and the video system starts on it. Otherwise false with the reason.
bool DisplayAvailable(std::string* whyNot);

// The desktop backend, started on first use; null with the reason when no
// display can be opened. Install it with SetPlatformBackend.
PlatformBackend* Backend(std::string* whyNot);

// The pixels per port pixel the windows are shown with: the display's scale
// rounded down to a whole number (at least 1), or FN_DISPLAY_SCALE when set.
int DisplayScale();

// Keeps the windows on screen and redrawn for that much wall-clock time,
// taking no input: for a backend that borrows these windows to show what it
// does, such as a scripted session shown to people.
void Idle(double seconds);

}  // namespace desktop

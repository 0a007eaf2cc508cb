// The host's own OK and Cancel push buttons in the plug-in's dialog window,
// and the other ways a user answers the host there: the close box and
// Escape while no edit field has the keyboard (both Cancel). They take no
// keyboard focus, so Tab, Return and Escape in a field stay the field's.
//
// A press is noted and the main loop told to quit; the session carries it
// out once the loop has returned, never from inside the window's handlers.
#pragma once

#include "platform/Carbon.h"

namespace epihost::cli {

inline constexpr OSType kHostControlSignature = FOUR_CHAR_CODE("EPIH");
inline constexpr SInt32 kHostOKButtonID = 1;
inline constexpr SInt32 kHostCancelButtonID = 2;
inline constexpr UInt32 kHostOKCommand = FOUR_CHAR_CODE("EHok");
inline constexpr UInt32 kHostCancelCommand = FOUR_CHAR_CODE("EHcn");

enum class HostAnswer { None, Ok, Cancel };

class HostButtons {
public:
    // Adds the buttons at the bottom right of the window's content.
    explicit HostButtons(WindowRef window);
    // Call while the window lives; its buttons go with the window.
    ~HostButtons();
    HostButtons(const HostButtons&) = delete;
    HostButtons& operator=(const HostButtons&) = delete;

    ControlRef Button(HostAnswer which) const { return which == HostAnswer::Ok ? m_ok : m_cancel; }
    // What the user answered since the last call, or None.
    HostAnswer Take();

private:
    static OSStatus Handle(EventHandlerCallRef call, EventRef event, void* self);
    void Answer(HostAnswer answer);

    WindowRef m_window;
    ControlRef m_ok = nullptr;
    ControlRef m_cancel = nullptr;
    EventHandlerRef m_handler = nullptr;
    HostAnswer m_answer = HostAnswer::None;
};

}  // namespace epihost::cli

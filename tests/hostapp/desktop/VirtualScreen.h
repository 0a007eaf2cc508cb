// A virtual X server of the test's own (Xvfb on the display number it picks
// itself), and the X tools that act on it as a user would: xdotool for the
// mouse and keyboard, ImageMagick's import for screenshots.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

// The full path of a program on PATH, or empty.
std::string FindTool(const std::string& name);
// The names among Xvfb, xdotool, import and timeout that are not on PATH.
std::vector<std::string> MissingXTools();

class VirtualScreen {
public:
    // DISPLAY names it from here on (in this process and what it starts)
    // and WAYLAND_DISPLAY is unset; both come back in the destructor. The
    // server's messages go to `log`.
    VirtualScreen(int width, int height, int dpi, const std::filesystem::path& log);
    ~VirtualScreen();
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;

    bool Running() const { return m_pid > 0 && !m_display.empty(); }
    const std::string& Display() const { return m_display; }

    // xdotool with these arguments (and its stdout); false when it failed.
    bool XDoTool(const std::vector<std::string>& args, std::string* out = nullptr) const;
    // The id of the visible window with exactly this title, waiting up to 20 s.
    std::string WaitForWindow(const std::string& title) const;
    // The window's content as a PNG (8-bit RGB).
    bool Screenshot(const std::string& window, const std::filesystem::path& png) const;

private:
    pid_t m_pid = -1;
    std::string m_display;
    std::string m_oldDisplay, m_oldWayland;
    bool m_hadDisplay = false, m_hadWayland = false;
};

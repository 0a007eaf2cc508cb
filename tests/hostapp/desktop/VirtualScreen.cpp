/*
 * Runs a private Xvfb server as a child process and drives it with command line tools. The
 * constructor starts the server, reads its display number from a pipe and puts it in DISPLAY,
 * which is how the tools and the program under test find the screen. The tool methods therefore
 * need a constructor that succeeded, which Running() tells. The environment is shared by the whole
 * process, so the destructor puts the old values back after ending the server.
 */
#include "VirtualScreen.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "RunProgram.h"

// POSIX leaves it to the program to declare this; posix_spawn needs it to pass the environment on.
extern char** environ;

std::string FindTool(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty PATH entry means the current directory, so "/usr/bin::/bin" also looks in "."
        // between the two.
        const std::filesystem::path candidate = std::filesystem::path(dir.empty() ? "." : dir) / name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return {};
}

std::vector<std::string> MissingXTools()
{
    std::vector<std::string> missing;
    for (const char* tool : {"Xvfb", "xdotool", "import", "timeout"})
        if (FindTool(tool).empty())
            missing.emplace_back(tool);
    return missing;
}

VirtualScreen::VirtualScreen(int width, int height, int dpi, const std::filesystem::path& log)
{
    // The flags keep a variable that was unset apart from one that was set but empty.
    if (const char* d = std::getenv("DISPLAY"))
        m_hadDisplay = true, m_oldDisplay = d;
    if (const char* w = std::getenv("WAYLAND_DISPLAY"))
        m_hadWayland = true, m_oldWayland = w;
    int fds[2];
    if (pipe(fds) != 0)
        return;
    // The server picks a free display number and writes it to the pipe.
    std::vector<std::string> args = {FindTool("Xvfb"), "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                     std::to_string(width) + "x" + std::to_string(height) + "x24", "-dpi",
                                     std::to_string(dpi), "-nolisten", "tcp", "-noreset"};
    // These pointers lead into the strings of args, which must stay unchanged until the spawn is
    // done.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, a server that dies early gives end of file at once
    // instead of a 10 s wait.
    close(fds[1]);
    std::string number;
    pollfd p = {fds[0], POLLIN, 0};
    // Waits up to 10 s for each byte; "99" and a newline give display ":99".
    while (m_pid > 0 && poll(&p, 1, 10000) == 1) {
        char c = 0;
        if (read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    // The environment is still untouched here, but the destructor ends the server if one was
    // started.
    if (number.empty())
        return;
    m_display = ":" + number;
    setenv("DISPLAY", m_display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
}

VirtualScreen::~VirtualScreen()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    if (m_hadDisplay)
        setenv("DISPLAY", m_oldDisplay.c_str(), 1);
    else
        unsetenv("DISPLAY");
    // No else is needed, since the constructor never sets this variable.
    if (m_hadWayland)
        setenv("WAYLAND_DISPLAY", m_oldWayland.c_str(), 1);
}

bool VirtualScreen::XDoTool(const std::vector<std::string>& args, std::string* out) const
{
    // timeout exits with a nonzero status when it has to stop the tool, so a hang comes back as
    // false.
    std::vector<std::string> full = {FindTool("timeout"), "20", FindTool("xdotool")};
    full.insert(full.end(), args.begin(), args.end());
    const ProgramResult r = RunProgram(full);
    if (out)
        *out = r.out;
    return r.status == 0;
}

std::string VirtualScreen::WaitForWindow(const std::string& title) const
{
    std::string out;
    if (!XDoTool({"search", "--sync", "--onlyvisible", "--name", "^" + title + "$"}, &out))
        return {};
    // xdotool prints one id per line; the first match is taken.
    return out.substr(0, out.find('\n'));
}

bool VirtualScreen::Screenshot(const std::string& window, const std::filesystem::path& png) const
{
    return RunProgram({FindTool("timeout"), "20", FindTool("import"), "-window", window, "PNG24:" + png.string()})
               .status == 0;
}

// epihost edit in a real window on a virtual X server, driven by xdotool as
// a person drives it: the mouse moves and clicks, the keyboard types. Where
// the controls are comes from the same dialog opened headless.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "ParamLine.h"
#include "PngFile.h"
#include "RunProgram.h"
#include "VirtualScreen.h"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;
using epihost::cli::PngImage;
using epihost::cli::ReadPng;

constexpr const char* kTitle = "Fractal Noise";
constexpr int kContrastField = 104;
constexpr int kContrastArrows = 105;

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    int H() const { return (left + right) / 2; }
    int V() const { return (top + bottom) / 2; }
};

Box BoxOf(const json& control)
{
    const json& b = control.at("bounds");
    return {b[0].get<int>(), b[1].get<int>(), b[2].get<int>(), b[3].get<int>()};
}

double ContrastIn(const std::filesystem::path& settings)
{
    const std::string value = ParamValue(ReadFile(settings), "contrast");
    return value.empty() ? -1 : std::stod(value);
}

class DesktopEdit : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::vector<std::string> missing = MissingXTools();
        if (!missing.empty()) {
            std::string names;
            for (const std::string& m : missing)
                names += " " + m;
            GTEST_SKIP() << "a real window needs a virtual X server and X tools (Debian packages xvfb, xdotool, "
                            "imagemagick, coreutils); not on PATH:"
                         << names;
        }
    }

    void StartScreen(int dpi, int width = 1280, int height = 1024)
    {
        m_screen = std::make_unique<VirtualScreen>(width, height, dpi, m_dir / "xvfb.log");
        ASSERT_TRUE(m_screen->Running()) << "Xvfb did not start: " << ReadFile(m_dir / "xvfb.log");
    }

    // The dialog opened headless with a script; the steps are the script's
    // lines.
    ProgramResult Headless(const std::string& name, const std::string& steps, std::vector<std::string> extra = {})
    {
        const std::filesystem::path script = m_dir / (name + ".txt");
        WriteFile(script, steps);
        std::vector<std::string> args = {"edit", "--script", script.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunEpihost(args);
    }

    // Where the controls are: the window's state as the headless dialog
    // shows it when it opens.
    json Layout()
    {
        const ProgramResult r = Headless("layout", "state layout.json\ncancel\n");
        EXPECT_EQ(r.status, 0) << r.err;
        return json::parse(ReadFile(m_dir / "layout.json"));
    }

    static Box Control(const json& state, int id)
    {
        for (const json& c : state.at("controls"))
            if (c.at("id") == id)
                return BoxOf(c);
        ADD_FAILURE() << "no control " << id;
        return {};
    }

    static Box HostButton(const json& state, const std::string& title)
    {
        for (const json& c : state.at("controls"))
            if (c.at("kind") == "push" && c.at("title") == title)
                return BoxOf(c);
        ADD_FAILURE() << "no host button " << title;
        return {};
    }

    // epihost edit in a window; the window's id once it is on the screen.
    std::unique_ptr<RunningProgram> OpenWindow(const std::vector<std::string>& args, std::string* window)
    {
        std::vector<std::string> full = {EPIHOST_EXE, "edit"};
        full.insert(full.end(), args.begin(), args.end());
        auto program = std::make_unique<RunningProgram>(full);
        *window = m_screen->WaitForWindow(kTitle);
        return program;
    }

    void Click(const std::string& window, int h, int v, int scale = 1)
    {
        ASSERT_TRUE(m_screen->XDoTool({"mousemove", "--sync", "--window", window, std::to_string(h * scale),
                                       std::to_string(v * scale), "click", "1"}));
    }

    void Keys(const std::vector<std::string>& args) { ASSERT_TRUE(m_screen->XDoTool(args)); }

    // Clicks into the contrast field, selects all, types and presses Return.
    void TypeContrast(const std::string& window, const json& layout, const std::string& text, int scale = 1)
    {
        const Box field = Control(layout, kContrastField);
        Click(window, field.H(), field.V(), scale);
        // Clicks a second apart stay single clicks.
        std::this_thread::sleep_for(600ms);
        Keys({"key", "ctrl+a"});
        Keys({"type", "--delay", "40", text});
        Keys({"key", "Return"});
    }

    static void Finished(RunningProgram& program)
    {
        int status = -1;
        ASSERT_TRUE(program.Wait(20s, &status)) << "epihost did not end: " << program.Stderr();
        EXPECT_EQ(status, 0) << program.Stderr();
    }

    ScratchDir m_dir;
    std::unique_ptr<VirtualScreen> m_screen;
};

TEST_F(DesktopEdit, OkWritesWhatWasTypedAndCancelLeavesTheFileAlone)
{
    StartScreen(96);
    const json layout = Layout();
    const std::filesystem::path out = m_dir / "out.txt";

    std::string window;
    auto first = OpenWindow({"--out", out.string()}, &window);
    ASSERT_FALSE(window.empty()) << "no window titled " << kTitle << ": " << first->Stderr();
    TypeContrast(window, layout, "250");
    const Box ok = HostButton(layout, "OK");
    Click(window, ok.H(), ok.V());
    Finished(*first);
    EXPECT_EQ(ContrastIn(out), 250);

    // Typed, confirmed in the field, then cancelled: the file stays as it was.
    const std::string before = ReadFile(out);
    auto second = OpenWindow({"--settings", out.string(), "--out", out.string()}, &window);
    ASSERT_FALSE(window.empty()) << second->Stderr();
    TypeContrast(window, layout, "7");
    const Box cancel = HostButton(layout, "Cancel");
    Click(window, cancel.H(), cancel.V());
    Finished(*second);
    EXPECT_EQ(ReadFile(out), before);
}

TEST_F(DesktopEdit, EscapeWithNoFieldFocusedCancels)
{
    StartScreen(96);
    const std::filesystem::path out = m_dir / "out.txt";
    std::string window;
    auto program = OpenWindow({"--out", out.string()}, &window);
    ASSERT_FALSE(window.empty()) << program->Stderr();
    // The pointer over the window, so that it has the keyboard.
    ASSERT_TRUE(m_screen->XDoTool({"mousemove", "--sync", "--window", window, "700", "540"}));
    Keys({"key", "Escape"});
    Finished(*program);
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(DesktopEdit, TextCopiedFromOneFieldPastesIntoAnother)
{
    StartScreen(96);
    const json layout = Layout();
    const std::filesystem::path out = m_dir / "out.txt";
    std::string window;
    auto program = OpenWindow({"--param", "contrast=87", "--out", out.string()}, &window);
    ASSERT_FALSE(window.empty()) << program->Stderr();
    // Through the desktop's clipboard: Ctrl+C in contrast, Ctrl+V in brightness.
    const Box contrast = Control(layout, kContrastField), brightness = Control(layout, 106);
    Click(window, contrast.H(), contrast.V());
    Keys({"key", "ctrl+a", "ctrl+c"});
    std::this_thread::sleep_for(600ms);
    Click(window, brightness.H(), brightness.V());
    Keys({"key", "ctrl+a", "ctrl+v", "Return"});
    const Box ok = HostButton(layout, "OK");
    Click(window, ok.H(), ok.V());
    Finished(*program);
    EXPECT_EQ(ParamValue(ReadFile(out), "brightness"), "87") << ReadFile(out);
}

TEST_F(DesktopEdit, AScriptCanPlayInARealWindow)
{
    StartScreen(96);
    const std::filesystem::path script = m_dir / "show.txt", out = m_dir / "out.txt";
    WriteFile(script, "click 104\nkey a ctrl\ntype 250\nkey Return\nwait 1.5\nok\n");
    std::string window;
    auto program = OpenWindow({"--backend", "desktop", "--script", script.string(), "--out", out.string()}, &window);
    EXPECT_FALSE(window.empty()) << "the scripted dialog was not on the screen: " << program->Stderr();
    const auto start = std::chrono::steady_clock::now();
    Finished(*program);
    // The script's wait takes its time on the wall clock there.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 500ms);
    EXPECT_EQ(ContrastIn(out), 250);
}

// The window on the screen against the headless window after the same
// steps; at scale 2 every port pixel is a 2x2 block of screen pixels. The
// focused field (caret and selection) is left out. A virtual X server
// reports no physical size, so scale 2 is asked for by FN_DISPLAY_SCALE.
struct ScreenCase {
    int scale;
};

class DesktopScreenshot : public DesktopEdit, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(DesktopScreenshot, TheWindowShowsTheHeadlessPixels)
{
    const ScreenCase c = GetParam();
    StartScreen(96, 2400, 1400);
    const json layout = Layout();
    const ProgramResult headless =
        Headless("steps", "click 104\nkey a ctrl\ntype 250\nkey Return\nwait 0.5\nsave-window headless.png\n"
                          "state after.json\ncancel\n");
    ASSERT_EQ(headless.status, 0) << headless.err;
    const PngImage expected = ReadPng(m_dir / "headless.png");
    const json after = json::parse(ReadFile(m_dir / "after.json"));
    ASSERT_TRUE(after.at("focus").is_number()) << "a field keeps the focus after Return";
    Box caret = Control(after, after.at("focus").get<int>());
    caret = {caret.left - 4, caret.top - 4, caret.right + 4, caret.bottom + 4};

    std::string window;
    setenv("FN_DISPLAY_SCALE", std::to_string(c.scale).c_str(), 1);
    auto program = OpenWindow({}, &window);
    unsetenv("FN_DISPLAY_SCALE");
    ASSERT_FALSE(window.empty()) << program->Stderr();
    TypeContrast(window, layout, "250", c.scale);

    // The preview renders after Return; look until the window has settled.
    std::string differences;
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::this_thread::sleep_for(250ms);
        const std::filesystem::path shot = m_dir / "shot.png";
        ASSERT_TRUE(m_screen->Screenshot(window, shot));
        const PngImage seen = ReadPng(shot);
        if (seen.width != expected.width * c.scale || seen.height != expected.height * c.scale) {
            differences = "size " + std::to_string(seen.width) + "x" + std::to_string(seen.height);
            continue;
        }
        long wrong = 0;
        std::string first;
        for (int y = 0; y < seen.height; ++y)
            for (int x = 0; x < seen.width; ++x) {
                const int px = x / c.scale, py = y / c.scale;
                if (px >= caret.left && px < caret.right && py >= caret.top && py < caret.bottom)
                    continue;
                for (int k = 0; k < 3; ++k) {
                    const uint16_t a = seen.rgba[(size_t(y) * seen.width + x) * 4 + k];
                    const uint16_t b = expected.rgba[(size_t(py) * expected.width + px) * 4 + k];
                    if (a != b) {
                        if (!wrong)
                            first = "first at screen " + std::to_string(x) + "," + std::to_string(y);
                        ++wrong;
                        break;
                    }
                }
            }
        differences = wrong ? std::to_string(wrong) + " pixels differ, " + first : "";
        if (!wrong)
            break;
    }
    EXPECT_EQ(differences, "");
    const Box cancel = HostButton(layout, "Cancel");
    Click(window, cancel.H(), cancel.V(), c.scale);
    Finished(*program);
}

INSTANTIATE_TEST_SUITE_P(Scales, DesktopScreenshot, ::testing::Values(ScreenCase{1}, ScreenCase{2}),
                         [](const auto& info) { return "Scale" + std::to_string(info.param.scale); });

TEST_F(DesktopEdit, HoldingAnArrowRepeatsAtWallClockSpeed)
{
    StartScreen(96);
    const json layout = Layout();
    // One step of the contrast arrows, from a single headless click.
    // The preview off: the repeat's own timing, not a render's, is looked at
    // (a sanitizer build renders slowly enough to stretch it).
    const ProgramResult one =
        Headless("one", "click 105 up\nok\n", {"--preview", "off", "--out", (m_dir / "one.txt").string()});
    ASSERT_EQ(one.status, 0) << one.err;
    const double step = ContrastIn(m_dir / "one.txt") - 100;
    ASSERT_GT(step, 0);

    const std::filesystem::path out = m_dir / "out.txt";
    std::string window;
    auto program = OpenWindow({"--preview", "off", "--out", out.string()}, &window);
    ASSERT_FALSE(window.empty()) << program->Stderr();
    const Box arrows = Control(layout, kContrastArrows);
    const int upV = arrows.top + (arrows.bottom - arrows.top) / 4;
    // Held for 1.2 s of wall-clock time by one xdotool run.
    Keys({"mousemove", "--sync", "--window", window, std::to_string(arrows.H()), std::to_string(upV), "mousedown",
          "1", "sleep", "1.2", "mouseup", "1"});
    const Box ok = HostButton(layout, "OK");
    Click(window, ok.H(), ok.V());
    Finished(*program);
    const double steps = (ContrastIn(out) - 100) / step;
    RecordProperty("steps", std::to_string(steps));
    EXPECT_GE(steps, 4) << "contrast " << ContrastIn(out);
    EXPECT_LE(steps, 7) << "contrast " << ContrastIn(out);
}

TEST(DesktopBackendChoice, ADesktopWithoutADisplayIsRefused)
{
    // No display for the program, whatever this process was started with.
    std::map<std::string, std::string> saved;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(name)) {
            saved[name] = value;
            unsetenv(name);
        }
    const ProgramResult r = RunEpihost({"edit", "--backend", "desktop"});
    for (const auto& [name, value] : saved)
        setenv(name.c_str(), value.c_str(), 1);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--backend desktop: cannot open a window"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("DISPLAY"), std::string::npos) << r.err;
}

}  // namespace

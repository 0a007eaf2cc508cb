// What the desktop backend makes of the desktop's events: typed text in the
// platform's character set, keys, shortcuts, the wheel and the mouse, each
// for the window it happened in.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "RunProgram.h"
#include "VirtualScreen.h"
#include "platform/Carbon.h"
#include "platform/Desktop.h"

namespace {

// One input the backend should deliver. The window is not listed, because the test compares it
// with its own window for each input.
struct Expected {
    RawInput::Kind kind;
    UInt8 charCode;
    UInt32 keyCode;
    UInt32 modifiers;
};

struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table capture nothing. The window's id is
    // passed in when the case runs.
    SDL_Event (*event)(Uint32 window);
    std::vector<Expected> inputs;
};

// Builds the event SDL sends for typed text, which carries UTF-8 and no key.
SDL_Event Text(Uint32 window, const char* utf8)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = window;
    // The event was zeroed, and at most size - 1 bytes are copied, so the text stays terminated
    // even when it is cut short.
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    return e;
}

// Builds a key press with no text event beside it, so a case shows what the key gives on its own.
SDL_Event Key(Uint32 window, SDL_Keycode sym, Uint16 mod)
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = window;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
}

// The backend stays on the display it first opened for the life of the
// process, so the suite shares one server.
class DesktopBackendTest : public ::testing::Test {
protected:
    // Starts the server only when the X tools are installed. Otherwise s_screen stays null, and
    // SetUp skips each test instead of failing it.
    static void SetUpTestSuite()
    {
        if (MissingXTools().empty())
            s_screen = new VirtualScreen(800, 600, 96, s_dir.Path() / "xvfb.log");
    }
    static void TearDownTestSuite()
    {
        delete s_screen;
        s_screen = nullptr;
    }

    // Leaves a shown window and an empty input queue. gtest runs TearDown even after a skip or a
    // failed assertion here, so m_window may still be null by then.
    void SetUp() override
    {
        if (!s_screen)
            GTEST_SKIP() << "needs Xvfb, xdotool and import (Debian packages xvfb, xdotool, imagemagick)";
        ASSERT_TRUE(s_screen->Running()) << ReadFile(s_dir.Path() / "xvfb.log");
        std::string why;
        m_backend = desktop::Backend(&why);
        ASSERT_NE(m_backend, nullptr) << why;
        SetPlatformBackend(m_backend);
        // A Rect is top, left, bottom, right: this one is 200 wide and 100 high, with its corner
        // at (30, 40).
        const Rect bounds = {40, 30, 140, 230};
        ASSERT_EQ(noErr, CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &bounds, &m_window));
        SetWindowTitleWithCFString(m_window, CFSTR("Input"));
        ShowWindow(m_window);
        RawInput ignored;
        // Whatever the server says about the new window first.
        while (m_backend->WaitForInput(m_backend->Now() + 0.2, &ignored)) {
        }
        // Kept as a flag and not asserted here, so the tests that need no visible window, such as
        // the cursor and waiting ones, can run without it.
        m_onScreen = !s_screen->WaitForWindow("Input").empty();
    }

    void TearDown() override
    {
        if (m_window)
            DisposeWindow(m_window);
        SetPlatformBackend(nullptr);
    }

    // Finds the lowest SDL id with a live window behind it, which the tests take as the id of
    // m_window. SDL uses 0 for no window, so 0 means none was found.
    Uint32 SdlWindowId()
    {
        for (Uint32 id = 1; id < 64; ++id)
            if (SDL_GetWindowFromID(id))
                return id;
        return 0;
    }

    static inline ScratchDir s_dir;
    static inline VirtualScreen* s_screen = nullptr;
    // Fetched again for each test but not deleted by the fixture. TearDown only unhooks it from
    // the platform.
    PlatformBackend* m_backend = nullptr;
    WindowRef m_window = nullptr;
    bool m_onScreen = false;
};

TEST_F(DesktopBackendTest, EventsBecomeThePlatformsInput)
{
    ASSERT_TRUE(m_onScreen) << "the window is not on the screen";
    const Uint32 id = SdlWindowId();
    ASSERT_NE(id, 0u);
    // Typed text arrives as Mac Roman with key code 0: e acute is U+00E9 in the UTF-8 given and
    // 0x8E in the set. One text event can give several inputs, as "two letters" does, or none when
    // the set lacks the character. A plain letter key gives nothing, or the letter would come
    // twice, once from the key and once from its text.
    const std::vector<Case> cases = {
        {"e acute", [](Uint32 w) { return Text(w, "\xC3\xA9"); }, {{RawInput::Kind::KeyDown, 0x8E, 0, 0}}},
        {"two letters", [](Uint32 w) { return Text(w, "a\xC3\x9F"); },
         {{RawInput::Kind::KeyDown, 'a', 0, 0}, {RawInput::Kind::KeyDown, 0xA7, 0, 0}}},
        {"a character the set lacks", [](Uint32 w) { return Text(w, "\xE6\x97\xA5"); }, {}},
        {"Return", [](Uint32 w) { return Key(w, SDLK_RETURN, KMOD_NONE); }, {{RawInput::Kind::KeyDown, 0x0D, 36, 0}}},
        {"shift Left", [](Uint32 w) { return Key(w, SDLK_LEFT, KMOD_LSHIFT); },
         {{RawInput::Kind::KeyDown, 0x1C, 123, shiftKey}}},
        {"Ctrl+C", [](Uint32 w) { return Key(w, SDLK_c, KMOD_LCTRL); },
         {{RawInput::Kind::KeyDown, 'c', 0, cmdKey | controlKey}}},
        {"a letter key alone types through text", [](Uint32 w) { return Key(w, SDLK_c, KMOD_NONE); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SDL_Event e = c.event(id);
        // SDL copies the event into its queue and returns 1 when it was added, so the local
        // variable may go afterwards.
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        // A marker after it shows where its input ends.
        SDL_Event marker = Key(id, SDLK_ESCAPE, KMOD_NONE);
        SDL_PushEvent(&marker);
        std::vector<RawInput> got;
        RawInput in;
        // Stops at the marker or after two seconds without input. The marker lets a case that
        // expects nothing end at once instead of waiting out the time.
        while (m_backend->WaitForInput(m_backend->Now() + 2, &in) && !(in.charCode == 0x1B))
            got.push_back(in);
        EXPECT_EQ(in.charCode, 0x1B) << "the marker did not come";
        // Fatal on purpose: the loop below indexes both lists by the same i.
        ASSERT_EQ(got.size(), c.inputs.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].kind, c.inputs[i].kind);
            EXPECT_EQ(got[i].charCode, c.inputs[i].charCode);
            EXPECT_EQ(got[i].keyCode, c.inputs[i].keyCode);
            EXPECT_EQ(got[i].modifiers, c.inputs[i].modifiers);
            EXPECT_EQ(got[i].window, m_window);
        }
    }
}

// SDL's x and y must come out as h and v. The values differ, 17 and 9, so a swap of the two would
// show.
TEST_F(DesktopBackendTest, TheMouseAndTheWheelArriveInWindowCoordinates)
{
    ASSERT_TRUE(m_onScreen) << "the window is not on the screen";
    const Uint32 id = SdlWindowId();
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.windowID = id;
    down.button.button = SDL_BUTTON_LEFT;
    down.button.x = 17;
    down.button.y = 9;
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = id;
    // The wheel's count must pass through with its sign and without scaling: -3 in, -3 out.
    wheel.wheel.y = -3;
    ASSERT_EQ(SDL_PushEvent(&down), 1);
    ASSERT_EQ(SDL_PushEvent(&wheel), 1);
    RawInput in;
    ASSERT_TRUE(m_backend->WaitForInput(m_backend->Now() + 2, &in));
    EXPECT_EQ(in.kind, RawInput::Kind::MouseDown);
    EXPECT_EQ(in.window, m_window);
    EXPECT_EQ(in.where.h, 17);
    EXPECT_EQ(in.where.v, 9);
    // The second wait relies on the queue's order: the press was pushed first, so the wheel is
    // next.
    ASSERT_TRUE(m_backend->WaitForInput(m_backend->Now() + 2, &in));
    EXPECT_EQ(in.kind, RawInput::Kind::MouseWheel);
    EXPECT_EQ(in.wheelDelta, -3);
}

TEST_F(DesktopBackendTest, TheCloseBoxAsksTheWindowToClose)
{
    ASSERT_TRUE(m_onScreen) << "the window is not on the screen";
    int asked = 0;
    const EventTypeSpec close = {kEventClassWindow, kEventWindowClose};
    EventHandlerRef handler = nullptr;
    // Answered, so the standard handler does not dispose of the window.
    auto answer = [](EventHandlerCallRef, EventRef, void* count) -> OSStatus {
        // The user data is the address of the test's counter, given when the handler is installed.
        ++*static_cast<int*>(count);
        return noErr;
    };
    ASSERT_EQ(noErr, InstallEventHandler(GetWindowEventTarget(m_window), answer, 1, &close, &asked, &handler));
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SdlWindowId();
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    RawInput in;
    // Keeps the backend running until 0.3 seconds pass with no input. The close is seen through
    // the handler's count, so the inputs themselves are ignored.
    while (m_backend->WaitForInput(m_backend->Now() + 0.3, &in)) {
    }
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(IsValidWindowPtr(m_window));
    // The handler points at a local variable, so it has to go before the test returns and TearDown
    // disposes of the window.
    RemoveEventHandler(handler);
}

// Compares SDL cursor pointers: a different pointer means another desktop cursor was set, the same
// pointer means one was used again.
TEST_F(DesktopBackendTest, EachCursorShowsAsADesktopCursorOfItsOwn)
{
    SDL_Cursor* before = SDL_GetCursor();
    ASSERT_EQ(noErr, SetThemeCursor(kThemeIBeamCursor));
    SDL_Cursor* iBeam = SDL_GetCursor();
    EXPECT_NE(iBeam, before);
    // A pixmap cursor of our own, 16x16 with its hot spot in the middle.
    GWorldPtr world = nullptr;
    const Rect bounds = {0, 0, 16, 16};
    ASSERT_EQ(noErr, NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0));
    CGrafPtr saved = nullptr;
    GDHandle device = nullptr;
    // The current port is saved and put back around the drawing, so the world is no longer the
    // current port when it is disposed of.
    GetGWorld(&saved, &device);
    SetGWorld(world, nullptr);
    const RGBColor red = {0xFFFF, 0, 0};
    RGBForeColor(&red);
    PaintRect(&bounds);
    SetGWorld(saved, device);
    ASSERT_EQ(noErr, QDRegisterNamedPixMapCursor(GetGWorldPixMap(world), nullptr, Point{7, 7}, "DesktopTestDot"));
    // Disposed of before the cursor is first set, so this also checks that a registered cursor
    // does not need the caller's pixels any more.
    DisposeGWorld(world);
    ASSERT_EQ(noErr, QDSetNamedPixMapCursor("DesktopTestDot"));
    SDL_Cursor* dot = SDL_GetCursor();
    EXPECT_NE(dot, iBeam);
    EXPECT_NE(dot, before);
    // Back to a theme cursor: the same desktop cursor as the first time.
    ASSERT_EQ(noErr, SetThemeCursor(kThemeIBeamCursor));
    // Equal pointers show that the theme cursor was kept and not built anew on each change.
    EXPECT_EQ(SDL_GetCursor(), iBeam);
    QDUnregisterNamedPixMapCursor("DesktopTestDot");
}

TEST_F(DesktopBackendTest, WaitingForNothingTakesTheTimeOnTheWallClock)
{
    const EventTime start = m_backend->Now();
    RawInput in;
    // The deadline is fixed from start, so input that arrives meanwhile does not extend the wait.
    // A deadline taken from Now() in each round would begin again after each input.
    while (m_backend->WaitForInput(start + 0.3, &in)) {
    }
    EXPECT_GE(m_backend->Now() - start, 0.3);
    // The upper bound is loose, to allow for a slow machine while still catching a wait that runs
    // on far past its deadline.
    EXPECT_LT(m_backend->Now() - start, 2.0);
}

}  // namespace

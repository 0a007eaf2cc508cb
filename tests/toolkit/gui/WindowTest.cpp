// The window framework on nib windows of bundles made per test: creation and
// its failures, attaching and initialising, keyboard focus by window class,
// the control list's check, the update cycle, the cursor from the control
// under the mouse, and the two ways a window ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "HeadlessFixture.h"
#include "TestBundle.h"
#include "tqmResource.h"
#include "tqxEditText.h"
#include "tqxUserPane.h"
#include "tqxWindow.h"

namespace {

constexpr UInt32 kBackground = 0xFFECECEC;  // the window's content colour

// One window "Main" of the given class: a field (1), a second field (2), a
// check box (3), a pane (4) and a push button (5); menu "Menu"; and a
// window "Broken" with an unknown control kind.
std::string NibText(const std::string& windowClass, bool focusOnSecond)
{
    // The fragment carries its own trailing comma, so leaving it out still yields valid JSON.
    const std::string focus = focusOnSecond ? R"("focus": {"signature": "NOVA", "id": 2},)" : "";
    return R"({"windows": [
      {"name": "Main", "class": ")" + windowClass + R"(", "attributes": ["standardHandler"], )" + focus + R"(
       "bounds": {"left": 100, "top": 100, "width": 300, "height": 200}, "title": "Test",
       "controls": [
         {"kind": "editText", "id": {"signature": "NOVA", "id": 1}, "bounds": {"left": 10, "top": 10, "width": 80, "height": 22}},
         {"kind": "editText", "id": {"signature": "NOVA", "id": 2}, "bounds": {"left": 10, "top": 40, "width": 80, "height": 22}},
         {"kind": "checkBox", "id": {"signature": "NOVA", "id": 3}, "title": "Check", "bounds": {"left": 10, "top": 70, "width": 80, "height": 18}},
         {"kind": "userPane", "id": {"signature": "NOVA", "id": 4}, "bounds": {"left": 150, "top": 10, "width": 100, "height": 100}},
         {"kind": "push", "id": {"signature": "NOVA", "id": 5}, "title": "Go", "bounds": {"left": 10, "top": 150, "width": 60, "height": 24}}
       ]},
      {"name": "Broken", "bounds": {"left": 0, "top": 0, "width": 10, "height": 10},
       "controls": [{"kind": "slider", "bounds": {"left": 0, "top": 0, "width": 5, "height": 5}}]}
    ],
    "menus": [{"name": "Menu", "id": 5, "items": ["One"]}]})";
}

// A pane that shows a named cursor of its own while the mouse is over it,
// answering set-cursor itself.
class CursorPane : public TQXUserPane {
public:
    CursorPane() : TQXUserPane(nullptr) {}
    std::string cursorName;

protected:
    OSStatus InstallSelf(EventTargetRef target) override
    {
        const EventTypeSpec eventType = {kEventClassControl, kEventControlSetCursor};
        return InstallCarbonEventHandler(target, 1, &eventType);
    }
    OSStatus HandleEventCurrentSelf(EventHandlerCallRef, EventRef event) override
    {
        // Without a name the pane leaves the event to others, so a test that sets none sees the
        // framework's choice.
        if (GetEventKind(event) != kEventControlSetCursor || cursorName.empty())
            return eventNotHandledErr;
        CFStringRef name = CFStringCreateWithCString(nullptr, cursorName.c_str(), kCFStringEncodingUTF8);
        tqmSetNamedCursor(name);
        CFRelease(name);
        return noErr;
    }
};

// Answers CheckControlValue as told and counts the questions.
class CheckedControl : public TQXControlImpl {
public:
    explicit CheckedControl(Boolean answer) : TQXControlImpl(nullptr), m_answer(answer) {}
    Boolean CheckControlValue() override
    {
        ++asked;
        return m_answer;
    }
    // Lets a test see that a control after a failing one was never asked.
    int asked = 0;

private:
    Boolean m_answer;
};

// A window that logs its creation hooks in the order the framework calls them and can be told to
// fail at either. The fields and the pane are members, attached to the nib's controls in
// _AttachControls.
class TestWindow : public TQXWindowImplT<TQXWindowBase> {
public:
    std::vector<std::string> log;
    // Makes _AttachControls throw paramErr before it attaches a control.
    bool throwOnAttach = false;
    Boolean initResult = true;
    TQXEditText first{nullptr};
    TQXEditText second{nullptr};
    CursorPane pane;

    using TQXWindowImplT::CheckControlValue;
    // The list holds plain pointers, so what a test puts in must outlive its place there.
    std::vector<TQXControlImpl*>& Controls() { return m_vectorControls; }
    bool Installed() const { return m_refHandler != nullptr; }

    // Logged before the throw, so a failed attach still shows. The pushes come after the attaches,
    // so on that throw nothing is added. The list's order is the order in which CheckControlValue
    // asks.
    void _AttachControls() override
    {
        log.push_back("attach");
        if (throwOnAttach)
            tqxThrowError(paramErr, __FILE__, __LINE__);
        first.Attach(GetControlByID(1));
        second.Attach(GetControlByID(2));
        pane.Attach(GetControlByID(4));
        m_vectorControls.push_back(&first);
        m_vectorControls.push_back(&second);
        m_vectorControls.push_back(&pane);
    }

protected:
    Boolean HandleInitWindow() override
    {
        log.push_back("init");
        return initResult;
    }
    // Logs the toolkit's own window events by kind number and passes every event on, so the
    // framework's handling is not disturbed. In the tests kind 1 comes first and kind 2 after a
    // failure.
    OSStatus HandleEventCurrentSelf(EventHandlerCallRef, EventRef event) override
    {
        if (GetEventClass(event) == kEventClassTQXWindow)
            log.push_back("event " + std::to_string(GetEventKind(event)));
        return eventNotHandledErr;
    }
};

class WindowTest : public HeadlessTest {
protected:
    void SetUp() override
    {
        HeadlessTest::SetUp();
        // The default nib; a test that needs another class or a focus calls UseNib again before
        // Create, which overwrites Test.nib.
        UseNib("document", false);
    }
    void UseNib(const std::string& windowClass, bool focusOnSecond)
    {
        bundle.Write("Test.nib", NibText(windowClass, focusOnSecond));
    }
    // Builds the window through the framework's nib path. The two strings are owned here and
    // released after the call, whatever its status.
    OSStatus Create(TestWindow& window, const char* name = "Main", const char* nib = "Test")
    {
        CFStringRef windowName = CFStringCreateWithCString(nullptr, name, kCFStringEncodingUTF8);
        CFStringRef nibName = CFStringCreateWithCString(nullptr, nib, kCFStringEncodingUTF8);
        const OSStatus status = window.CreateNibWindow(windowName, nibName, bundle.Bundle());
        CFRelease(nibName);
        CFRelease(windowName);
        return status;
    }
    // 0 stands for no focus, which is unambiguous because the nib numbers its controls from 1.
    static SInt32 FocusedID(WindowRef window)
    {
        ControlRef focus = nullptr;
        if (GetKeyboardFocus(window, &focus) != noErr || !focus)
            return 0;
        ControlID id{};
        GetControlID(focus, &id);
        return id.id;
    }
    // A window on screen with its first update drawn.
    void Show(TestWindow& window)
    {
        ShowWindow(window.m_hwnd);
        RunCurrentEventLoop(0);
    }

    TestBundle bundle;
};

TEST_F(WindowTest, CreationFailuresLeaveNoWindowAndNoHandler)
{
    bundle.Write("Bad.nib", "{ not json");
    struct Case {
        const char* window;
        const char* nib;
        OSStatus status;
    };
    // The five failures lie at different depths: no nib file, no object of that name, an object
    // that is a menu rather than a window, a control of unknown kind, and text that is not JSON.
    const Case cases[] = {
        {"Main", "Absent", kIBCarbonRuntimeCantFindNibFile},
        {"Absent", "Test", kIBCarbonRuntimeCantFindObject},
        {"Menu", "Test", kIBCarbonRuntimeObjectNotOfRequestedType},
        {"Broken", "Test", kNibFormatErr},
        {"Main", "Bad", kNibFormatErr},
    };
    for (const Case& c : cases) {
        TestWindow window;
        EXPECT_EQ(Create(window, c.window, c.nib), c.status) << c.window << " in " << c.nib;
        EXPECT_EQ(window.m_hwnd, nullptr);
        EXPECT_FALSE(window.Installed());
        EXPECT_TRUE(window.log.empty()) << c.window;
    }
    // Without a bundle the application's main bundle is asked, which has no
    // such nib.
    TestWindow window;
    EXPECT_EQ(window.CreateNibWindow(CFSTR("Main"), CFSTR("NoSuchNib"), nullptr), kIBCarbonRuntimeCantFindNibFile);
    EXPECT_EQ(window.m_hwnd, nullptr);
}

TEST_F(WindowTest, CreationTagsAttachesAndInitialisesOnce)
{
    TestWindow window;
    ASSERT_EQ(Create(window), noErr);
    ASSERT_NE(window.m_hwnd, nullptr);
    // Detaching hands back the window reference, which goes to m_windows so that TearDown disposes
    // the window if an assertion ends the test early. The log checked below shows that attaching
    // the same reference again repeats neither hook.
    m_windows.push_back(window.Detach());
    window.Attach(m_windows.back());
    EXPECT_FALSE(IsWindowVisible(window.m_hwnd));
    EXPECT_EQ(window.log, (std::vector<std::string>{"event 1", "attach", "init"}));
    EXPECT_EQ(TQXWindowT<TQXWindowBase>::GetObj(window.m_hwnd), static_cast<TQXWindowBase*>(&window));
    EXPECT_EQ(window.first.GetControlRef(), window.GetControlByID(1));
    EXPECT_NE(window.first.GetControlRef(), nullptr);
    EXPECT_EQ(window.GetControlByID(99), nullptr);
    // Attaching gave the commandless controls their IDs as commands.
    EXPECT_EQ(window.second.GetCommandID(), 2u);
    // Disposed here while the object lives, so the entry is then taken out of m_windows, or
    // TearDown would dispose the same window again.
    window.Dispose();
    m_windows.pop_back();
}

TEST_F(WindowTest, FailedInitialisationSendsTheFailureEventAndKeepsTheWindow)
{
    struct Case {
        bool throwOnAttach;
        Boolean initResult;
        std::vector<std::string> log;
    };
    // A throw while attaching skips the init hook, while a false result comes from the init hook
    // itself; both end in event 2 and paramErr.
    const Case cases[] = {
        {true, true, {"event 1", "attach", "event 2"}},
        {false, false, {"event 1", "attach", "init", "event 2"}},
    };
    for (const Case& c : cases) {
        TestWindow window;
        window.throwOnAttach = c.throwOnAttach;
        window.initResult = c.initResult;
        EXPECT_EQ(Create(window), paramErr);
        EXPECT_EQ(window.log, c.log);
        // The owner disposes it.
        EXPECT_TRUE(IsValidWindowPtr(window.m_hwnd));
        window.Dispose();
        EXPECT_EQ(window.m_hwnd, nullptr);
    }
}

TEST_F(WindowTest, OnlyModalWindowsGetTheFirstFocusAtInitialisation)
{
    struct Case {
        const char* windowClass;
        bool nibFocus;
        SInt32 focused;
    };
    // A modal window takes the nib's focus if it names one, otherwise the first field:
    // movableModal gives 2 with a nib focus and 1 without. The document and floating windows get
    // just what the nib asks for, so without a focus there they end with 0.
    const Case cases[] = {
        {"modal", false, 1}, {"movableModal", false, 1}, {"movableModal", true, 2},
        {"document", false, 0}, {"document", true, 2}, {"floating", false, 0},
    };
    for (const Case& c : cases) {
        UseNib(c.windowClass, c.nibFocus);
        TestWindow window;
        ASSERT_EQ(Create(window), noErr);
        EXPECT_EQ(FocusedID(window.m_hwnd), c.focused) << c.windowClass << (c.nibFocus ? " with focus" : "");
        window.Dispose();
    }
}

TEST_F(WindowTest, CheckingControlsStopsAtTheFirstThatFails)
{
    TestWindow window;
    EXPECT_TRUE(window.CheckControlValue());
    CheckedControl pass(true), fail(false), never(true);
    // Asked in list order: pass, then fail, which ends the check, so never keeps a count of 0.
    window.Controls() = {&pass, &fail, &never};
    EXPECT_FALSE(window.CheckControlValue());
    EXPECT_EQ(pass.asked, 1);
    EXPECT_EQ(fail.asked, 1);
    EXPECT_EQ(never.asked, 0);
    window.Controls() = {&pass, &never};
    EXPECT_TRUE(window.CheckControlValue());
    // The list points at locals that are destroyed before the window, which was declared first and
    // so goes last.
    window.Controls().clear();
}

TEST_F(WindowTest, UpdatesRedrawOnlyTheInvalidArea)
{
    TestWindow window;
    ASSERT_EQ(Create(window), noErr);
    Show(window);
    // Scribble on two places of the port behind the window's back; only the
    // one made invalid is drawn again.
    UInt32* pixels = GetPortPixels(GetWindowPort(window.m_hwnd));
    // Row bytes divided by 4 gives the stride in 32-bit pixels, so row 120, column 20 is at 120 *
    // stride + 20. Both spots lie on empty content, where a redraw brings back kBackground.
    const long stride = GetPortRowBytes(GetWindowPort(window.m_hwnd)) / 4;
    pixels[120 * stride + 20] = 0xFF00FF00;
    pixels[120 * stride + 200] = 0xFF00FF00;
    // Rect order is top, left, bottom, right: rows 110 to 130 and columns 10 to 40, which takes in
    // (20, 120) and leaves out (200, 120).
    const Rect invalid = {110, 10, 130, 40};
    InvalWindowRect(window.m_hwnd, &invalid);
    RunCurrentEventLoop(0);
    EXPECT_EQ(headless::PixelAt(window.m_hwnd, 20, 120), kBackground);
    EXPECT_EQ(headless::PixelAt(window.m_hwnd, 200, 120), 0xFF00FF00u);

    window.Invalidate();
    RunCurrentEventLoop(0);
    EXPECT_EQ(headless::PixelAt(window.m_hwnd, 200, 120), kBackground);
    window.Dispose();
}

TEST_F(WindowTest, CursorComesFromTheControlUnderTheMouse)
{
    const std::string paneCursor = "WindowTestPaneCursor";
    bundle.WritePicture(paneCursor + ".pct", 16, 16, std::vector<UInt32>(256, 0xFF000000));
    CFStringRef name = CFStringCreateWithCString(nullptr, paneCursor.c_str(), kCFStringEncodingUTF8);
    ASSERT_TRUE(tqmRegisterNamedCursorFromBundle(bundle.Bundle(), name, nullptr));
    CFRelease(name);

    TestWindow window;
    ASSERT_EQ(Create(window), noErr);
    window.pane.cursorName = paneCursor;
    Show(window);
    struct Case {
        // Point holds v before h: {50, 200} is 50 down and 200 across, inside the pane, which
        // spans 150 to 250 across and 10 to 110 down.
        Point where;
        const char* cursor;
    };
    // In order: a field's I-beam, the check box (sets none: arrow), the pane's
    // own cursor (kept although the mouse-moved event came first), empty
    // content (arrow), the pane again, then outside the content, where the
    // framework leaves the cursor alone.
    const Case cases[] = {
        {{20, 30}, "iBeam"},     {{78, 30}, "arrow"},       {{50, 200}, paneCursor.c_str()},
        {{180, 200}, "arrow"},   {{60, 160}, paneCursor.c_str()}, {{-5, -5}, paneCursor.c_str()},
    };
    for (const Case& c : cases) {
        headless::MouseMove(window.m_hwnd, c.where);
        RunCurrentEventLoop(0);
        EXPECT_EQ(headless::CursorName(), c.cursor) << c.where.h << "," << c.where.v;
    }
    window.Dispose();
}

// Installs a plain handler that takes every cursor change before the
// framework's own handler goes on the window, so it lies further down the
// chain.
class HandledBelowWindow : public TestWindow {
public:
    // The handler has no captures, so it reaches the counter through its user data, the address of
    // calls; the object therefore has to outlive the window. No handler reference is kept, as the
    // handler goes with the window's target.
    OSStatus Install(EventTargetRef target) override
    {
        const EventTypeSpec eventType = {kEventClassWindow, kEventWindowCursorChange};
        InstallEventHandler(target, [](EventHandlerCallRef, EventRef, void* calls) -> OSStatus {
            ++*static_cast<int*>(calls);
            return noErr;
        }, 1, &eventType, &calls, nullptr);
        return TestWindow::Install(target);
    }
    int calls = 0;
};

TEST_F(WindowTest, ACursorChangeHandledFurtherDownIsLeftAlone)
{
    HandledBelowWindow window;
    ASSERT_EQ(Create(window), noErr);
    Show(window);
    // A cursor other than the arrow, set before the history is cleared, so that a change made
    // during the move cannot go unseen.
    SetThemeCursor(kThemeWatchCursor);
    headless::ClearCursorHistory();
    headless::MouseMove(window.m_hwnd, Point{100, 200});
    RunCurrentEventLoop(0);
    // The framework's handler lets the rest of the chain go first and, finding the change handled,
    // sets nothing.
    EXPECT_EQ(window.calls, 1);
    EXPECT_EQ(headless::CursorName(), "watch");
    EXPECT_TRUE(headless::CursorHistory().empty());
    window.Dispose();
}

TEST_F(WindowTest, APlatformCloseIsNotDisposedTwice)
{
    auto* window = new TestWindow;
    ASSERT_EQ(Create(*window), noErr);
    // Kept apart because closing clears m_hwnd, and the reference is still needed to ask whether
    // the window is valid.
    WindowRef ref = window->m_hwnd;
    EventRef close = nullptr;
    ASSERT_EQ(CreateEvent(nullptr, kEventClassWindow, kEventWindowClose, GetCurrentEventTime(), 0, &close), noErr);
    SetEventParameter(close, kEventParamDirectObject, typeWindowRef, sizeof(ref), &ref);
    SendEventToEventTarget(close, GetWindowEventTarget(ref));
    ReleaseEvent(close);
    EXPECT_FALSE(IsValidWindowPtr(ref));
    EXPECT_EQ(window->m_hwnd, nullptr);
    EXPECT_FALSE(window->Installed());
    // The object outlives its window; with m_hwnd null this Dispose must not touch the old
    // reference again.
    window->Dispose();
    delete window;
}

TEST_F(WindowTest, DestroyEndsFullScreenModeFirst)
{
    // A second window, there to show that full-screen mode hides a floating window and brings it
    // back when it ends.
    WindowRef floating = nullptr;
    const Rect bounds = {10, 10, 50, 50};
    ASSERT_EQ(CreateNewWindow(kFloatingWindowClass, 0, &bounds, &floating), noErr);
    m_windows.push_back(floating);
    ShowWindow(floating);

    TestWindow window;
    RGBColor black = {0, 0, 0};
    ASSERT_EQ(window.CreateFullScreenWindow(nullptr, 0, &black, nullptr, nullptr), noErr);
    EXPECT_TRUE(window.IsFullScreenWindow());
    EXPECT_TRUE(IsValidWindowPtr(window.m_hwnd));
    EXPECT_FALSE(IsWindowVisible(floating));
    WindowRef screen = window.m_hwnd;
    // Called while full-screen mode is still on: besides the window, it has to undo the mode, or
    // the floating window would stay hidden.
    window.Destroy();
    EXPECT_FALSE(window.IsFullScreenWindow());
    EXPECT_EQ(window.m_hwnd, nullptr);
    EXPECT_FALSE(IsValidWindowPtr(screen));
    EXPECT_TRUE(IsWindowVisible(floating));
}

// Names a framework bundle of the application; null names none.
class FrameworkWindow : public TQXWindowImplT<TQXWindowBase> {
public:
    // The name is stored without a retain, which suits the CFSTR constants passed here, as these
    // live as long as the program.
    explicit FrameworkWindow(CFStringRef name) : m_name(name) {}
    using TQXWindowImplT::GetBundle;

protected:
    CFStringRef GetBundleName() override { return m_name; }

private:
    CFStringRef m_name;
};

TEST_F(WindowTest, TheFrameworkBundleIsLookedUpOnce)
{
    CFURLRef frameworks = CFBundleCopyPrivateFrameworksURL(CFBundleGetMainBundle());
    ASSERT_NE(frameworks, nullptr);
    char path[1024];
    ASSERT_TRUE(CFURLGetFileSystemRepresentation(frameworks, true, reinterpret_cast<UInt8*>(path), sizeof(path)));
    CFRelease(frameworks);
    const std::filesystem::path dir = std::filesystem::path(path) / "WindowTestCommon.plugin";
    std::filesystem::create_directories(dir / "Contents");
    // Folder, Contents and an Info.json with an identifier are enough for the bundle to be found.
    std::ofstream(dir / "Contents" / "Info.json") << "{ \"CFBundleIdentifier\": \"org.fractalnoise.test.window\" }";

    FrameworkWindow none(nullptr);
    EXPECT_EQ(none.GetBundle(), nullptr);
    FrameworkWindow named(CFSTR("WindowTestCommon.plugin"));
    CFBundleRef bundle = named.GetBundle();
    EXPECT_NE(bundle, nullptr);
    // Found once: the bundle stays the window's even when the folder goes.
    std::error_code ec;
    // The error_code forms report failures without throwing, so a failed clean-up does not end the
    // test.
    std::filesystem::remove_all(dir, ec);
    // Removes the frameworks folder only when nothing else is in it.
    if (std::filesystem::is_empty(path, ec))
        std::filesystem::remove(path, ec);
    EXPECT_EQ(named.GetBundle(), bundle);
    FrameworkWindow gone(CFSTR("WindowTestAbsent.plugin"));
    EXPECT_EQ(gone.GetBundle(), nullptr);
}

}  // namespace

// The scripted headless front end. The platform asks its backend for input
// whenever a loop waits: the dialog's main loop here, a control's mouse
// tracking or the colour picker's modal loop inside it. This backend answers
// from the script, one action at a time and only when the input queued
// before is used up, so that an action always sees the dialog as the earlier
// ones left it (an open menu, a modal picker, a focused field).
//
// The host's own actions (ok, cancel, host update) run in the main loop
// only: the runner tells the loop to quit and carries them out when it has.
// Met while a nested loop waits, they end its input as well, which ends a
// mouse drag or cancels the picker, as a user turning to the host would.
// `ok` and `cancel` click the host's buttons in the dialog's window.
//
// Given a screen (the desktop backend), the windows are shown there as the
// script acts, and the script's waits take their time on the wall clock.
#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>

#include "EditFrontEnd.h"
#include "ExitCodes.h"
#include "WindowState.h"
#include "platform/Backend.h"
#include "platform/Carbon.h"
#include "platform/ColorPicker.h"
#include "platform/Desktop.h"
#include "platform/Headless.h"

namespace epihost::cli {

namespace {

constexpr OSType kToolkitSignature = FOUR_CHAR_CODE("NOVA");

bool IsHostAction(ScriptVerb v)
{
    return v == ScriptVerb::Ok || v == ScriptVerb::Cancel || v == ScriptVerb::HostUpdate;
}

class ScriptRunner;

// Clock and input for the platform while the script runs.
class ScriptBackend : public PlatformBackend {
public:
    ScriptBackend(ScriptRunner& runner, PlatformBackend* screen) : m_runner(runner), m_screen(screen) {}

    EventTime Now() override { return m_now; }
    bool WaitForInput(EventTime deadline, RawInput* out) override;
    bool InputExhausted() override;
    void Present(WindowRef window, const Rect& area) override
    {
        if (m_screen)
            m_screen->Present(window, area);
    }
    void Beep() override;
    void WindowCreated(WindowRef window) override
    {
        if (m_screen)
            m_screen->WindowCreated(window);
    }
    void WindowVisibilityChanged(WindowRef window) override
    {
        if (m_screen)
            m_screen->WindowVisibilityChanged(window);
    }
    void ShowCursor(const PlatformCursorImage& cursor) override
    {
        if (m_screen)
            m_screen->ShowCursor(cursor);
    }
    void WindowDisposed(WindowRef window) override
    {
        m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(),
                                     [&](const RawInput& in) { return in.window == window; }),
                      m_queue.end());
        if (m_screen)
            m_screen->WindowDisposed(window);
    }

    void Queue(RawInput in)
    {
        in.time = m_now;
        m_queue.push_back(in);
    }
    void WaitFor(double seconds) { m_waitUntil = m_now + seconds; }
    bool Waiting() const { return m_waitUntil > m_now; }
    bool HasInput() const { return !m_queue.empty(); }

private:
    // The virtual clock moves on; on a screen, as slowly as the wall clock.
    void AdvanceTo(EventTime t)
    {
        if (t <= m_now)
            return;
        if (m_screen)
            desktop::Idle(t - m_now);
        m_now = t;
    }

    ScriptRunner& m_runner;
    PlatformBackend* m_screen;
    EventTime m_now = 0;
    EventTime m_waitUntil = 0;
    std::deque<RawInput> m_queue;
};

class ScriptRunner : public EditFrontEnd {
public:
    ScriptRunner(const Script& script, const CompositeImages& images, EditLog* log, PlatformBackend* screen)
        : m_script(script), m_images(images), m_log(log), m_backend(*this, screen)
    {
        SetPlatformBackend(&m_backend);
    }
    ~ScriptRunner() override { SetPlatformBackend(nullptr); }

    void Run(EditSession& session) override;

    enum class Supply { Queued, HostTurn };
    // Carries out actions until one gives the platform input or time, or the
    // host's turn or the end of the script comes.
    Supply Next();
    // True when the platform gets no more input before the host's turn.
    bool NothingMore() const
    {
        if (m_failure)
            return true;
        if (m_choosing || (m_colorAnswer && GetColorPickerWindow()))
            return false;
        return m_next >= m_script.actions.size() || IsHostAction(Peek().verb);
    }
    void Beeped()
    {
        if (m_log)
            m_log->Event(m_backend.Now(), "beep");
    }

private:
    const ScriptAction& Peek() const { return m_script.actions[m_next]; }
    WindowRef Dialog() const { return static_cast<WindowRef>(m_session->Window()); }

    void Carry(const ScriptAction& a);
    void RunHostAction(const ScriptAction& a);
    void AnswerPicker();
    void FinishChoose();

    ControlRef Control(const ScriptAction& a) const;
    Point Where(const ScriptAction& a, ControlRef control) const;
    void Mouse(RawInput::Kind kind, WindowRef window, Point where);
    void Key(WindowRef window, const ScriptKey& key);
    void ClickAt(WindowRef window, Point where);
    void TypeText(WindowRef window, const std::string& text);
    [[noreturn]] void Fail(const ScriptAction& a, const std::string& why) const;
    std::string At(const ScriptAction& a) const { return m_script.source + ":" + std::to_string(a.line) + ": "; }

    const Script& m_script;
    const CompositeImages& m_images;
    EditLog* m_log;
    ScriptBackend m_backend;
    EditSession* m_session = nullptr;
    size_t m_next = 0;

    WindowRef m_pointerWindow = nullptr;
    Point m_pointer = {0, 0};

    // A choose waiting for its menu to open, and the popup pressed for it.
    std::optional<ScriptAction> m_choosing;
    Point m_choosePress = {0, 0};
    // How the colour picker is answered when it opens next.
    std::optional<ScriptAction> m_colorAnswer;

    // A failure met inside the platform's loops waits for the runner there.
    std::optional<CliError> m_failure;
};

bool ScriptBackend::WaitForInput(EventTime deadline, RawInput* out)
{
    for (;;) {
        if (!m_queue.empty()) {
            if (deadline >= 0 && m_queue.front().time > deadline) {
                AdvanceTo(deadline);
                return false;
            }
            *out = m_queue.front();
            m_queue.pop_front();
            AdvanceTo(out->time);
            return true;
        }
        if (m_waitUntil > m_now) {
            if (deadline >= 0 && deadline < m_waitUntil) {
                AdvanceTo(deadline);
                return false;
            }
            AdvanceTo(m_waitUntil);
        }
        // Whatever falls due now (a timer, a composite delivery) goes before
        // the script's next action.
        if (deadline >= 0 && deadline <= m_now)
            return false;
        switch (m_runner.Next()) {
        case ScriptRunner::Supply::Queued: continue;
        case ScriptRunner::Supply::HostTurn:
            QuitEventLoop(GetMainEventLoop());
            return false;
        }
    }
}

bool ScriptBackend::InputExhausted()
{
    return m_queue.empty() && !Waiting() && m_runner.NothingMore();
}

void ScriptBackend::Beep()
{
    m_runner.Beeped();
}

void ScriptRunner::Run(EditSession& session)
{
    m_session = &session;
    while (session.IsOpen()) {
        if (m_failure)
            break;
        if (session.TakeHostAnswer())
            continue;
        if (m_next < m_script.actions.size() && IsHostAction(Peek().verb) && !m_backend.Waiting() &&
            !m_backend.HasInput()) {
            RunHostAction(m_script.actions[m_next++]);
            continue;
        }
        if (m_backend.InputExhausted())
            break;
        RunCurrentEventLoop(kEventDurationForever);
    }
    if (session.IsOpen())
        session.Cancel();
    if (m_failure)
        throw *m_failure;
    m_session = nullptr;
}

ScriptRunner::Supply ScriptRunner::Next()
{
    if (m_failure)
        return Supply::HostTurn;
    try {
        // Steps that wait for the dialog: a menu to open, the picker to appear.
        if (m_choosing) {
            FinishChoose();
            return Supply::Queued;
        }
        if (m_colorAnswer && GetColorPickerWindow()) {
            AnswerPicker();
            return Supply::Queued;
        }
        while (m_next < m_script.actions.size() && !IsHostAction(Peek().verb)) {
            const ScriptAction& a = m_script.actions[m_next++];
            try {
                Carry(a);
            } catch (const ScriptError& e) {
                throw CliError(kExitUsage, e.what());
            } catch (const CliError&) {
                throw;
            } catch (const std::exception& e) {
                throw CliError(kExitFailure, At(a) + e.what());
            }
            if (m_backend.HasInput() || m_backend.Waiting())
                return Supply::Queued;
        }
    } catch (const CliError& e) {
        m_failure = e;
    }
    return Supply::HostTurn;
}

void ScriptRunner::RunHostAction(const ScriptAction& a)
{
    switch (a.verb) {
    case ScriptVerb::Ok:
    case ScriptVerb::Cancel: {
        // Pressed as a user presses them; the session answers once the loop
        // has taken the click.
        ControlRef button = m_session->HostButton(a.verb == ScriptVerb::Ok ? HostAnswer::Ok : HostAnswer::Cancel);
        Rect r{};
        GetControlBounds(button, &r);
        ClickAt(Dialog(), Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)});
        break;
    }
    case ScriptVerb::HostUpdate: m_session->HostUpdate(a.updates); break;
    default: break;
    }
}

[[noreturn]] void ScriptRunner::Fail(const ScriptAction& a, const std::string& why) const
{
    throw CliError(kExitUsage, At(a) + why);
}

ControlRef ScriptRunner::Control(const ScriptAction& a) const
{
    const ControlID id = {kToolkitSignature, a.control};
    ControlRef control = nullptr;
    if (GetControlByID(Dialog(), &id, &control) != noErr || !control)
        Fail(a, "the dialog has no control with ID " + std::to_string(a.control));
    return control;
}

Point ScriptRunner::Where(const ScriptAction& a, ControlRef control) const
{
    Rect r{};
    GetControlBounds(control, &r);
    const SInt16 h = SInt16((r.left + r.right) / 2);
    // The arrows of a little-arrows control are its upper and lower halves.
    switch (a.part) {
    case ControlPart::UpArrow: return {SInt16(r.top + (r.bottom - r.top) / 4), h};
    case ControlPart::DownArrow: return {SInt16(r.bottom - 1 - (r.bottom - r.top) / 4), h};
    case ControlPart::Centre: break;
    }
    return {SInt16((r.top + r.bottom) / 2), h};
}

void ScriptRunner::Mouse(RawInput::Kind kind, WindowRef window, Point where)
{
    RawInput in;
    in.kind = kind;
    in.window = window;
    in.where = where;
    m_backend.Queue(in);
    m_pointerWindow = window;
    m_pointer = where;
}

void ScriptRunner::Key(WindowRef window, const ScriptKey& key)
{
    RawInput in;
    in.kind = RawInput::Kind::KeyDown;
    // Keys go to the window that has the keyboard: the picker while it is
    // open, otherwise the dialog.
    WindowRef focus = GetUserFocusWindow();
    in.window = focus && IsValidWindowPtr(focus) ? focus : window;
    in.charCode = key.charCode;
    in.keyCode = key.keyCode;
    in.modifiers = key.modifiers;
    m_backend.Queue(in);
}

void ScriptRunner::ClickAt(WindowRef window, Point where)
{
    Mouse(RawInput::Kind::MouseDown, window, where);
    Mouse(RawInput::Kind::MouseUp, window, where);
}

void ScriptRunner::TypeText(WindowRef window, const std::string& text)
{
    for (char c : text)
        Key(window, {UInt8(c), 0, 0});
}

void ScriptRunner::Carry(const ScriptAction& a)
{
    WindowRef dialog = Dialog();
    switch (a.verb) {
    case ScriptVerb::Wait: m_backend.WaitFor(a.seconds); return;
    case ScriptVerb::Click: {
        ControlRef c = Control(a);
        ClickAt(dialog, Where(a, c));
        return;
    }
    case ScriptVerb::Press: Mouse(RawInput::Kind::MouseDown, dialog, Where(a, Control(a))); return;
    case ScriptVerb::Move:
        Mouse(RawInput::Kind::MouseMove, dialog, a.toPoint ? Point{a.y, a.x} : Where(a, Control(a)));
        return;
    case ScriptVerb::Release:
        Mouse(RawInput::Kind::MouseUp, m_pointerWindow ? m_pointerWindow : dialog, m_pointer);
        return;
    case ScriptVerb::Drag: {
        const Point start = Where(a, Control(a));
        Mouse(RawInput::Kind::MouseDown, dialog, start);
        for (int i = 1; i <= a.steps; ++i) {
            const SInt16 h = SInt16(start.h + std::lround(double(a.x) * i / a.steps));
            const SInt16 v = SInt16(start.v + std::lround(double(a.y) * i / a.steps));
            Mouse(RawInput::Kind::MouseMove, dialog, Point{v, h});
        }
        Mouse(RawInput::Kind::MouseUp, dialog, m_pointer);
        return;
    }
    case ScriptVerb::Type:
    case ScriptVerb::Key:
        for (const ScriptKey& k : a.keys)
            Key(dialog, k);
        return;
    case ScriptVerb::Choose:
        m_choosePress = Where(a, Control(a));
        Mouse(RawInput::Kind::MouseDown, dialog, m_choosePress);
        m_choosing = a;
        return;
    case ScriptVerb::Color: m_colorAnswer = a; return;
    case ScriptVerb::Clipboard: m_backend.SetClipboardText(a.text); return;
    case ScriptVerb::HostComposite:
        if (a.path.empty()) {
            m_session->SetComposite(nullptr);
        } else {
            const auto it = m_images.find(a.path);
            if (it == m_images.end())
                Fail(a, a.path.string() + " was not loaded");
            m_session->SetComposite(it->second);
        }
        return;
    case ScriptVerb::HostRefuse: m_session->RefuseRequests(a.count); return;
    case ScriptVerb::SaveWindow:
        if (!headless::WritePNG(dialog, a.path.string()))
            throw CliError(kExitFailure, At(a) + "cannot write " + a.path.string());
        return;
    case ScriptVerb::State:
        try {
            WriteWindowState(dialog, a.path);
        } catch (const std::exception& e) {
            throw CliError(kExitFailure, At(a) + e.what());
        }
        return;
    case ScriptVerb::Ok:
    case ScriptVerb::Cancel:
    case ScriptVerb::HostUpdate: return;
    }
}

void ScriptRunner::FinishChoose()
{
    const ScriptAction a = *m_choosing;
    m_choosing.reset();
    WindowRef menuWindow = nullptr;
    Point where{};
    if (headless::MenuItemLocation(MenuItemIndex(a.item), &menuWindow, &where)) {
        Mouse(RawInput::Kind::MouseMove, menuWindow, where);
        Mouse(RawInput::Kind::MouseUp, menuWindow, where);
        return;
    }
    // Let go where the button went down: that chooses nothing. A popup that
    // opened no menu (a disabled one) took an ordinary click; an open menu
    // without the item is the script's mistake.
    Mouse(RawInput::Kind::MouseUp, Dialog(), m_choosePress);
    if (headless::MenuItemLocation(1, &menuWindow, &where))
        m_failure = CliError(kExitUsage, At(a) + "the menu of control " + std::to_string(a.control) + " has no item " +
                                             std::to_string(a.item));
}

void ScriptRunner::AnswerPicker()
{
    const ScriptAction a = *m_colorAnswer;
    m_colorAnswer.reset();
    WindowRef picker = GetColorPickerWindow();
    auto at = [&](SInt32 id) {
        const ControlID cid = {kColorPickerSignature, id};
        ControlRef c = nullptr;
        if (GetControlByID(picker, &cid, &c) != noErr || !c)
            Fail(a, "the colour picker has no control " + std::to_string(id));
        Rect r{};
        GetControlBounds(c, &r);
        return Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)};
    };
    if (!a.cancel) {
        const UInt8 bytes[3] = {a.red, a.green, a.blue};
        const SInt32 fields[3] = {kColorPickerRedFieldID, kColorPickerGreenFieldID, kColorPickerBlueFieldID};
        for (int i = 0; i < 3; ++i) {
            ClickAt(picker, at(fields[i]));
            Key(picker, {'a', 0, controlKey});
            TypeText(picker, std::to_string(int(bytes[i])));
        }
    }
    ClickAt(picker, at(a.cancel ? kColorPickerCancelButtonID : kColorPickerOKButtonID));
}

}  // namespace

std::unique_ptr<EditFrontEnd> MakeScriptFrontEnd(const Script& script, const CompositeImages& images, EditLog* log,
                                                 PlatformBackend* screen)
{
    return std::make_unique<ScriptRunner>(script, images, log, screen);
}

}  // namespace epihost::cli

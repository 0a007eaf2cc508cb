/*
 * Simulates input, time and output without a real screen or user. The functions in namespace
 * headless put RawInput records into the queue of one shared HeadlessBackend, and WaitForInput
 * hands them out in time order while moving a simulated clock. Windows, beeps and cursors leave
 * only records that can be read back. When the queue runs dry, InputExhausted gives a hook the
 * chance to queue more. Reset puts the clock, queue, records and hook back to a known start.
 */
#include "backend/Headless.h"

#include <algorithm>

#include "drawing/Port.h"
#include "platform/Cursors.h"
#include "platform/Windows.h"

HeadlessBackend& TheHeadlessBackend()
{
    // Allocated once and not deleted, so it stays usable while other static objects are destroyed
    // at exit.
    static auto* backend = new HeadlessBackend;
    return *backend;
}

bool HeadlessBackend::WaitForInput(EventTime deadline, RawInput* out)
{
    // A negative deadline sets no limit. With deadline 1.0 and the front input at 1.5, the input
    // stays queued, the clock goes to 1.0 and the result is false. An empty queue with no deadline
    // returns false and leaves the clock alone.
    if (!m_input.empty() && (deadline < 0 || m_input.front().time <= deadline)) {
        *out = m_input.front();
        m_input.pop_front();
        m_now = std::max(m_now, out->time);
        return true;
    }
    // Waiting is instant: the clock jumps to the deadline.
    if (deadline >= 0)
        m_now = std::max(m_now, deadline);
    return false;
}

void HeadlessBackend::WindowDisposed(WindowRef window)
{
    // Input aimed at a window that is gone would otherwise reach nobody.
    m_input.erase(std::remove_if(m_input.begin(), m_input.end(),
                                 [&](const RawInput& in) { return in.window == window; }),
                  m_input.end());
}

bool HeadlessBackend::InputExhausted()
{
    // The hook may run the loop itself (a modal window it opens); it is not
    // asked again from inside.
    if (m_input.empty() && m_exhaustedHook && !m_inExhaustedHook) {
        m_inExhaustedHook = true;
        // The hook may replace or clear m_exhaustedHook while it runs, for instance through Reset;
        // the copy keeps the running function alive.
        std::function<void()> hook = m_exhaustedHook;
        hook();
        m_inExhaustedHook = false;
    }
    // Looked at again because the hook may have queued input.
    return m_input.empty();
}

void HeadlessBackend::ShowCursor(const PlatformCursorImage& cursor)
{
    m_cursors.emplace_back(cursor.name);
}

void HeadlessBackend::Reset(EventTime start)
{
    m_now = start;
    m_lastQueued = start;
    m_input.clear();
    m_flushes.clear();
    m_beeps = 0;
    m_cursors.clear();
    m_exhaustedHook = nullptr;
}

void HeadlessBackend::Queue(RawInput input)
{
    if (input.time < 0)
        input.time = m_now;
    // Keeps the queue in time order, which WaitForInput relies on as it looks only at the front.
    // With the clock at 2.0 and the last input at 3.0, one asked for at 2.5 is moved to 3.0.
    input.time = std::max({input.time, m_lastQueued, m_now});
    m_lastQueued = input.time;
    m_input.push_back(input);
}

namespace headless {

namespace {

void QueueMouse(RawInput::Kind kind, WindowRef window, Point where, UInt32 modifiers, EventTime at)
{
    RawInput in;
    in.kind = kind;
    in.time = at;
    in.window = window;
    in.where = where;
    in.modifiers = modifiers;
    TheHeadlessBackend().Queue(in);
}

}  // namespace

void Reset(EventTime start)
{
    TheHeadlessBackend().Reset(start);
    // The object's own Reset does not touch the clipboard text, so it is emptied separately.
    TheHeadlessBackend().SetClipboardText(std::string());
}

EventTime Now()
{
    return TheHeadlessBackend().Now();
}

void MouseDown(WindowRef window, Point where, UInt32 modifiers, EventTime at)
{
    QueueMouse(RawInput::Kind::MouseDown, window, where, modifiers, at);
}

void MouseUp(WindowRef window, Point where, UInt32 modifiers, EventTime at)
{
    QueueMouse(RawInput::Kind::MouseUp, window, where, modifiers, at);
}

void MouseMove(WindowRef window, Point where, UInt32 modifiers, EventTime at)
{
    QueueMouse(RawInput::Kind::MouseMove, window, where, modifiers, at);
}

void Click(WindowRef window, Point where, UInt32 modifiers, EventTime at)
{
    // Both get the same time, and equal times keep their queue order, so the press comes before
    // the release.
    MouseDown(window, where, modifiers, at);
    MouseUp(window, where, modifiers, at);
}

void KeyDown(WindowRef window, UInt8 charCode, UInt32 modifiers, UInt32 keyCode, EventTime at)
{
    RawInput in;
    in.kind = RawInput::Kind::KeyDown;
    in.time = at;
    in.window = window;
    in.modifiers = modifiers;
    in.charCode = charCode;
    in.keyCode = keyCode;
    TheHeadlessBackend().Queue(in);
}

void OnInputExhausted(std::function<void()> hook)
{
    TheHeadlessBackend().SetInputExhaustedHook(std::move(hook));
}

size_t PendingInput()
{
    return TheHeadlessBackend().Pending();
}

const std::vector<Flush>& Flushes()
{
    return TheHeadlessBackend().Flushes();
}

void ClearFlushes()
{
    TheHeadlessBackend().ClearFlushes();
}

int Beeps()
{
    return TheHeadlessBackend().Beeps();
}

void SetClipboardText(const std::string& utf8)
{
    TheHeadlessBackend().SetClipboardText(utf8);
}

std::string ClipboardText()
{
    return TheHeadlessBackend().ClipboardText();
}

std::string CursorName()
{
    return GetCurrentCursorImage().name;
}

const std::vector<std::string>& CursorHistory()
{
    return TheHeadlessBackend().CursorHistory();
}

void ClearCursorHistory()
{
    TheHeadlessBackend().ClearCursorHistory();
}

UInt32 PixelAt(WindowRef window, SInt16 h, SInt16 v)
{
    CGrafPtr port = GetWindowPort(window);
    // Points outside the port read as 0. Inside, rows follow each other without padding: in a port
    // 100 wide, h 5, v 2 is word 205.
    if (!port || h < 0 || v < 0 || h >= port->width || v >= port->height)
        return 0;
    return port->pixels[size_t(v) * port->width + h];
}

}  // namespace headless

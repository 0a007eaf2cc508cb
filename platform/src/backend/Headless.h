// The headless backend's object, for the platform's own files.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/Headless.h"

// Holds the simulated clock, the pending input and the records of what was shown. Input enters
// through Queue and leaves through WaitForInput, or is dropped by WindowDisposed or Reset.
class HeadlessBackend : public PlatformBackend {
public:
    EventTime Now() override { return m_now; }
    bool WaitForInput(EventTime deadline, RawInput* out) override;
    bool InputExhausted() override;
    // Draws nothing; it notes which area of which window was presented, and the list grows until
    // ClearFlushes or Reset.
    void Present(WindowRef window, const Rect& area) override { m_flushes.push_back({window, area}); }
    void WindowDisposed(WindowRef window) override;
    void Beep() override { ++m_beeps; }
    void ShowCursor(const PlatformCursorImage& cursor) override;

    void Reset(EventTime start);
    void Queue(RawInput input);
    size_t Pending() const { return m_input.size(); }
    const std::vector<headless::Flush>& Flushes() const { return m_flushes; }
    void ClearFlushes() { m_flushes.clear(); }
    int Beeps() const { return m_beeps; }
    const std::vector<std::string>& CursorHistory() const { return m_cursors; }
    void ClearCursorHistory() { m_cursors.clear(); }
    void SetInputExhaustedHook(std::function<void()> hook) { m_exhaustedHook = std::move(hook); }

private:
    // Moves forward in WaitForInput; only Reset can set it back.
    EventTime m_now = 0;
    // Time given to the latest queued input, the lower limit for the next one even after that
    // input was taken.
    EventTime m_lastQueued = 0;
    std::deque<RawInput> m_input;
    std::vector<headless::Flush> m_flushes;
    int m_beeps = 0;
    std::vector<std::string> m_cursors;
    std::function<void()> m_exhaustedHook;
    bool m_inExhaustedHook = false;
};

HeadlessBackend& TheHeadlessBackend();

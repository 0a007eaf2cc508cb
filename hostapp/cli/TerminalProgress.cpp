/*
 * Keeps one terminal line redrawn in place: a carriage return and an erase-to-end escape, then the
 * text from Line. The session's hooks and Show both end in Draw, which remembers the counts and
 * the text, so that Message can put the bar back and Show can skip an unchanged line. An empty
 * m_shown means that no bar is on the terminal.
 */
#include "TerminalProgress.h"

#include <algorithm>

namespace epihost::cli {

void TerminalProgress::Attach(HostSession& session)
{
    // The hooks capture this, so the display must stay alive as long as the session can call them.
    ProgressHooks hooks;
    hooks.begin = [this](SInt32 steps, const char* text) -> SInt32 {
        if (!m_enabled)
            return 0;
        m_steps = steps;
        m_done = 0;
        m_text = text ? text : "";
        Draw(m_done, m_steps);
        return 1;
    };
    hooks.step = [this] {
        ++m_done;
        Draw(m_done, m_steps);
    };
    hooks.end = [this] { Clear(); };
    session.SetProgressHooks(std::move(hooks));
}

std::string TerminalProgress::Line(int64_t done, int64_t total) const
{
    constexpr int kWidth = 30;
    const int64_t d = std::clamp<int64_t>(done, 0, total);
    // Both divisions round down, so the bar is full only when done reaches total: 2 of 3 gives 20
    // marks and 66%.
    const int filled = total > 0 ? int(kWidth * d / total) : 0;
    const int percent = total > 0 ? int(100 * d / total) : 0;
    std::string bar(size_t(filled), '#');
    bar.resize(kWidth, '.');
    char pct[8];
    std::snprintf(pct, sizeof pct, "%3d%%", percent);
    return m_label + (m_label.empty() ? "" : " ") + "[" + bar + "] " + pct + " " + m_text;
}

void TerminalProgress::Draw(int64_t done, int64_t total)
{
    m_lastDone = done;
    m_lastTotal = total;
    m_shown = Line(done, total);
    std::fprintf(m_out, "\r\033[K%s", m_shown.c_str());
    std::fflush(m_out);
}

void TerminalProgress::Show(int64_t done, int64_t total)
{
    if (!m_enabled || (!m_shown.empty() && Line(done, total) == m_shown))
        return;
    Draw(done, total);
}

void TerminalProgress::Clear()
{
    // Also when nothing was drawn: later messages then always start clean.
    if (m_enabled || !m_shown.empty())
        std::fprintf(m_out, "\r\033[K");
    std::fflush(m_out);
    m_shown.clear();
}

void TerminalProgress::Message(const std::string& line)
{
    const bool redraw = !m_shown.empty();
    if (redraw)
        std::fprintf(m_out, "\r\033[K");
    std::fprintf(m_out, "%s\n", line.c_str());
    if (redraw)
        Draw(m_lastDone, m_lastTotal);
    std::fflush(m_out);
}

}  // namespace epihost::cli

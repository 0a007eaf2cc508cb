#include "TerminalProgress.h"

#include <algorithm>

namespace epihost::cli {

void TerminalProgress::Attach(HostSession& session)
{
    ProgressHooks hooks;
    hooks.begin = [this](SInt32 steps, const char* text) -> SInt32 {
        if (!m_enabled)
            return 0;
        m_steps = steps;
        m_done = 0;
        m_text = text ? text : "";
        Draw();
        return 1;
    };
    hooks.step = [this] {
        ++m_done;
        Draw();
    };
    hooks.end = [this] {
        // Clear the line so that later messages start clean.
        std::fprintf(m_out, "\r\033[K");
        std::fflush(m_out);
    };
    session.SetProgressHooks(std::move(hooks));
}

void TerminalProgress::Draw()
{
    constexpr int kWidth = 30;
    const int filled = m_steps > 0 ? int(int64_t(kWidth) * std::min(m_done, m_steps) / m_steps) : 0;
    const int percent = m_steps > 0 ? int(int64_t(100) * std::min(m_done, m_steps) / m_steps) : 0;
    std::string bar(size_t(filled), '#');
    bar.resize(kWidth, '.');
    std::fprintf(m_out, "\r\033[K%s%s[%s] %3d%% %s", m_label.c_str(), m_label.empty() ? "" : " ", bar.c_str(), percent,
                 m_text.c_str());
    std::fflush(m_out);
}

}  // namespace epihost::cli

// The progress display as one redrawn line on stderr. In one process the
// plug-in's own progress calls drive it; with workers, the parent feeds it
// their summed progress.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "HostSession.h"

namespace epihost::cli {

class TerminalProgress {
public:
    // When disabled, Begin tells the plug-in there is no display.
    TerminalProgress(FILE* out, bool enabled) : m_out(out), m_enabled(enabled) {}

    bool Enabled() const { return m_enabled; }
    void Attach(HostSession& session);
    // Shown before the plug-in's text, e.g. "frame 3 (2/10)".
    void SetLabel(std::string label) { m_label = std::move(label); }
    void SetText(std::string text) { m_text = std::move(text); }

    // Draws done out of total; the line is written only when what it shows
    // changes.
    void Show(int64_t done, int64_t total);
    // Removes the bar from the terminal.
    void Clear();
    // A line of its own on the same stream, printed above the bar.
    void Message(const std::string& line);

private:
    std::string Line(int64_t done, int64_t total) const;
    void Draw(int64_t done, int64_t total);

    FILE* m_out;
    bool m_enabled;
    std::string m_label, m_text, m_shown;
    SInt32 m_steps = 0, m_done = 0;
    int64_t m_lastDone = 0, m_lastTotal = 0;
};

}  // namespace epihost::cli

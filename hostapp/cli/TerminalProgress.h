// The plug-in's progress display as one redrawn line on stderr.
#pragma once

#include <cstdio>
#include <string>

#include "HostSession.h"

namespace epihost::cli {

class TerminalProgress {
public:
    // When disabled, Begin tells the plug-in there is no display.
    TerminalProgress(FILE* out, bool enabled) : m_out(out), m_enabled(enabled) {}

    void Attach(HostSession& session);
    // Shown before the plug-in's text, e.g. "frame 3 (2/10)".
    void SetLabel(std::string label) { m_label = std::move(label); }

private:
    void Draw();

    FILE* m_out;
    bool m_enabled;
    std::string m_label, m_text;
    SInt32 m_steps = 0, m_done = 0;
};

}  // namespace epihost::cli

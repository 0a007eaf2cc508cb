// One opening of the plug-in's settings dialog by epihost: the host's values
// before it, the composite image, the host's OK and Cancel, host updates, and
// what is left when it closes (the --out file, the log's last line).
//
// OK and Cancel are the host's own buttons, whoever presses them: a script
// line today, push buttons in a desktop window later.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "DialogHost.h"
#include "EditLog.h"
#include "EditScript.h"
#include "HostButtons.h"
#include "PluginHost.h"

namespace epihost::cli {

enum class EditOutcome { Open, Ok, Cancel };

class EditSession {
public:
    // The host's values as they are now are what Cancel goes back to. The
    // log may be null; so may out (nothing is written on OK then).
    EditSession(PluginHost& host, Offscreen* composite, EditLog* log, std::optional<std::filesystem::path> out);
    ~EditSession();

    // Selector 5 with the dialog flags, then the window shown and brought to
    // the front; false when the plug-in made no window (its dialog object is
    // destroyed again then).
    bool Open(UInt32 flags);
    void* Window() const { return m_dialog.Window(); }
    bool IsOpen() const { return m_dialog.IsOpen(); }
    EditOutcome Outcome() const { return m_outcome; }

    // The host's OK: notification code 1. In deferred mode a result of 0
    // keeps the dialog open; otherwise it closes and --out is written.
    // Returns whether it closed.
    bool Confirm();
    // The host's Cancel: the dialog closes and the host's values go back to
    // what they were before it opened; nothing is written.
    void Cancel();
    // Carries out what the user answered with the host's buttons, the close
    // box or Escape since the last call; false when there was nothing.
    bool TakeHostAnswer();
    // The host's OK or Cancel button in the window; null while closed.
    ControlRef HostButton(HostAnswer which) const { return m_buttons ? m_buttons->Button(which) : nullptr; }

    // The host changes settings or animatable values and tells the dialog
    // (notification code 2).
    void HostUpdate(const std::vector<HostAssignment>& changes);
    void SetComposite(Offscreen* image) { m_dialog.SetCompositeImage(image); }
    void RefuseRequests(int n) { m_dialog.RefuseRequests(n); }

    // The host has seen the settings change (SettingsChanged): what it keeps.
    const std::vector<uint8_t>& HostSettings() const { return m_hostSettings; }

private:
    void Close(EditOutcome outcome);
    std::vector<uint8_t> HandleBytes();
    void SetHandleBytes(const std::vector<uint8_t>& bytes);

    PluginHost& m_host;
    EditLog* m_log;
    std::optional<std::filesystem::path> m_out;
    DialogHost m_dialog;
    std::unique_ptr<HostButtons> m_buttons;
    UInt32 m_flags = 0;
    EditOutcome m_outcome = EditOutcome::Open;
    std::vector<uint8_t> m_settingsBefore, m_hostSettings;
    double m_paramsBefore[kParamValueCount] = {};
};

}  // namespace epihost::cli

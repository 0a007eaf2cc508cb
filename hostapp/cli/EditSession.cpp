/*
 * Runs one opening of the plug-in's settings dialog for the host and decides which values survive
 * it. The constructor takes a snapshot of settings bytes and parameters, and a second settings
 * snapshot follows each change the session reports. Confirm and Cancel, called directly or through
 * TakeHostAnswer, end in Close, which writes one snapshot back to the session before logging and
 * saving.
 */
#include "EditSession.h"

#include <algorithm>
#include <cstdio>

#include "ExitCodes.h"
#include "PngFile.h"
#include "SettingsSupport.h"
#include "platform/Controls.h"
#include "platform/Events.h"
#include "platform/Windows.h"

namespace epihost::cli {

EditSession::EditSession(PluginHost& host, Offscreen* composite, EditLog* log, std::optional<std::filesystem::path> out)
    : m_host(host), m_log(log), m_out(std::move(out)), m_dialog(host.Session(), host.Bundle())
{
    HostSession& s = host.Session();
    // Both snapshots start equal, so an OK with no reported change puts back the settings the
    // dialog opened with.
    m_settingsBefore = m_hostSettings = HandleBytes();
    std::copy(s.ParamValues(), s.ParamValues() + kParamValueCount, m_paramsBefore);
    m_dialog.SetCompositeImage(composite);
    s.SetSettingsChangedHandler([this](EPIOBJ) { m_hostSettings = HandleBytes(); });
    if (m_log) {
        s.SetDialogCallObserver([this](const DialogCall& call) { m_log->Call(call); });
        m_dialog.SetObserver([this](const DialogEvent& e) {
            if (e.kind == DialogEvent::Kind::Composite)
                m_log->Event(GetCurrentEventTime(), "composite");
            else
                m_log->Notify(GetCurrentEventTime(), e.code, e.result);
        });
    }
}

EditSession::~EditSession()
{
    // The session belongs to the host and can outlive this object; its callbacks capture this and
    // must be dropped here.
    HostSession& s = m_host.Session();
    s.SetSettingsChangedHandler(nullptr);
    s.SetDialogCallObserver(nullptr);
}

std::vector<uint8_t> EditSession::HandleBytes()
{
    HostHandle& h = m_host.Session().Settings();
    return std::vector<uint8_t>(h.Data(), h.Data() + h.Size());
}

void EditSession::SetHandleBytes(const std::vector<uint8_t>& bytes)
{
    HostHandle& h = m_host.Session().Settings();
    // Copies into the handle's existing storage without resizing it, so bytes must not be longer
    // than the handle.
    std::copy(bytes.begin(), bytes.end(), h.Data());
}

bool EditSession::Open(UInt32 flags)
{
    m_flags = flags;
    WindowRef window = static_cast<WindowRef>(m_dialog.Open(flags));
    if (!window) {
        m_dialog.Close();
        return false;
    }
    // Presenting the dialog is the host's part: its own buttons added, shown
    // and in front.
    m_buttons = std::make_unique<HostButtons>(window);
    ShowWindow(window);
    SelectWindow(window);
    return true;
}

bool EditSession::Confirm()
{
    // Live, a field being edited is committed first, as its focus leaves
    // it: what was typed or stepped there reaches the host before OK does.
    // Deferred, OK reads every field itself and may refuse a bad one.
    WindowRef window = static_cast<WindowRef>(Window());
    if (!(m_flags & EPIDIALOG_APPLY_ON_OK) && window && IsValidWindowPtr(window)) {
        ClearKeyboardFocus(window);
        // One pass without waiting handles events already queued by the focus change before OK is
        // sent.
        RunCurrentEventLoop(kEventDurationNoWait);
    }
    // Handling those events may itself have closed the dialog; then there is nothing left to
    // confirm.
    if (!IsOpen())
        return true;
    const SInt32 result = m_dialog.Notify(EPINOTIFY_OK);
    if ((m_flags & EPIDIALOG_APPLY_ON_OK) && result == 0)
        return false;
    Close(EditOutcome::Ok);
    return true;
}

void EditSession::Cancel()
{
    Close(EditOutcome::Cancel);
}

bool EditSession::TakeHostAnswer()
{
    const HostAnswer answer = m_buttons ? m_buttons->Take() : HostAnswer::None;
    if (answer == HostAnswer::Ok)
        Confirm();
    else if (answer == HostAnswer::Cancel)
        Cancel();
    return answer != HostAnswer::None;
}

void EditSession::Close(EditOutcome outcome)
{
    // The buttons were made in the dialog's window, so they go before it does.
    m_buttons.reset();
    m_dialog.Close();
    m_outcome = outcome;
    HostSession& s = m_host.Session();
    if (outcome == EditOutcome::Cancel) {
        SetHandleBytes(m_settingsBefore);
        std::copy(m_paramsBefore, m_paramsBefore + kParamValueCount, s.ParamValues());
    } else {
        // What the plug-in stored without telling the host is not the host's.
        SetHandleBytes(m_hostSettings);
    }
    // Read after the write-back above, so the log and the output file show the values the host
    // kept.
    const std::vector<ArchiveValue> settings = m_host.SaveSettings();
    if (m_log)
        m_log->End(GetCurrentEventTime(), outcome == EditOutcome::Ok, settings, s.ParamValues());
    if (outcome == EditOutcome::Ok && m_out) {
        try {
            WriteTextFile(*m_out, FormatSettings(settings, ParamLines(s.ParamValues())));
        } catch (const std::exception& e) {
            throw CliError(kExitFailure, e.what());
        }
    }
}

void EditSession::HostUpdate(const std::vector<HostAssignment>& changes)
{
    HostSession& s = m_host.Session();
    std::vector<ArchiveValue> values;
    for (const HostAssignment& c : changes) {
        if (c.animatable) {
            s.SetParamValue(c.index, c.number);
            continue;
        }
        // The host's settings are what it last saw: load those with the change.
        if (values.empty()) {
            SetHandleBytes(m_hostSettings);
            values = m_host.SaveSettings();
        }
        // The cast turns a negative index into a huge one, so this single test rejects both ends.
        if (size_t(c.index) < values.size())
            values[size_t(c.index)] = c.setting;
    }
    if (!values.empty()) {
        m_host.LoadSettings(values);
        // The host's snapshot must follow its own change, or a later OK would write the older
        // bytes back.
        m_hostSettings = HandleBytes();
    }
    // Sent once after the whole batch, so the dialog does not see it half applied.
    m_dialog.Notify(EPINOTIFY_UPDATE);
}

}  // namespace epihost::cli

// How an `epihost edit` session meets its user. This is the one seam between
// the command and a platform backend: a script (virtual clock, raw input from
// the script's lines), shown nowhere or on the desktop, or a person at a
// desktop window. A front end is made before the dialog opens, since the
// dialog's window is created on the backend it installs.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "EditScript.h"
#include "EditSession.h"
#include "platform/Backend.h"

namespace epihost::cli {

class EditFrontEnd {
public:
    virtual ~EditFrontEnd() = default;
    // Runs the open dialog until the session has closed it.
    virtual void Run(EditSession& session) = 0;
};

// The images a script's `host composite` lines name, loaded before the
// dialog opens, by path.
using CompositeImages = std::map<std::filesystem::path, Offscreen*>;

// A headless session that takes the user's actions from the script. Run
// throws CliError with FILE:LINE for a line that cannot be carried out in the
// dialog as it is (kExitUsage: no control with the ID, no such menu item) or
// a file that cannot be written (kExitFailure); the dialog is cancelled first.
// With a screen (the desktop backend) the windows show there while the
// script acts, at the wall clock's pace.
std::unique_ptr<EditFrontEnd> MakeScriptFrontEnd(const Script& script, const CompositeImages& images, EditLog* log,
                                                 PlatformBackend* screen = nullptr);

// A person at the desktop: the dialog's window on the screen of `desktop`
// (the desktop backend), until they press OK or Cancel.
std::unique_ptr<EditFrontEnd> MakeDesktopFrontEnd(PlatformBackend* desktop);

}  // namespace epihost::cli

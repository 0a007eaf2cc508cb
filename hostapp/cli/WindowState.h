// A window's controls as a script's `state` line writes them:
//
//   {"focus": 104 or null,
//    "controls": [{"id", "kind", "title", "text", "value", "minimum", "maximum",
//                  "enabled", "visible", "highlighted", "bounds": [l, t, r, b]}, ...]}
//
// Every control but the root, depth first in embedding order. "id" is the
// control ID when its signature is the toolkit's ('NOVA'), else null; "kind"
// the four-character kind; "text" the text of an edit field or a static
// text, else null; bounds are window-local.
#pragma once

#include <filesystem>
#include <string>

#include "platform/Windows.h"

namespace epihost::cli {

std::string WindowStateJson(WindowRef window);
// Throws std::runtime_error when the file cannot be written.
void WriteWindowState(WindowRef window, const std::filesystem::path& path);

}  // namespace epihost::cli

// The user's side of an `epihost edit --script` session: one action per line,
// read and checked whole before the dialog opens, so that a mistake on line 40
// does not show only after 39 lines of clicking.
//
//     # comment
//     wait 0.5
//     click 104
//     type 250
//     key Return
//
// Blank lines and lines whose first non-blank character is # are skipped.
// Words are separated by spaces or tabs; `type` and `clipboard` take the rest
// of the line after one separator as it is. Paths are relative to the
// script's directory.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Archive.h"
#include "platform/MacTypes.h"

namespace epihost::cli {

enum class ScriptVerb {
    Wait, Click, Press, Move, Release, Drag, Type, Key, Choose, Color, Clipboard,
    HostUpdate, HostComposite, HostRefuse, SaveWindow, State, Ok, Cancel
};

// Where on a control the pointer goes: its centre, or one arrow of a
// little-arrows control.
enum class ControlPart { Centre, UpArrow, DownArrow };

// A key as the platform's keyboard events carry it.
struct ScriptKey {
    UInt8 charCode = 0;
    UInt32 keyCode = 0;
    UInt32 modifiers = 0;
};

// One `host update` assignment, already checked against the names the host
// knows: a setting (index into FractalNoiseSettings) or an animatable value.
struct HostAssignment {
    bool animatable = false;
    int index = 0;
    double number = 0;     // animatable value
    ArchiveValue setting;  // the setting as archived
    std::string text;      // NAME=VALUE as written, for messages
};

struct ScriptAction {
    ScriptVerb verb = ScriptVerb::Wait;
    int line = 0;

    double seconds = 0;  // wait

    SInt32 control = 0;  // click, press, move, drag, choose
    ControlPart part = ControlPart::Centre;
    bool toPoint = false;  // move X,Y
    SInt16 x = 0, y = 0;   // move X,Y: window point; drag: DX,DY

    int steps = 10;  // drag
    int item = 0;    // choose: 1-based

    std::vector<ScriptKey> keys;  // type: one per character; key: one

    bool cancel = false;  // color cancel
    UInt8 red = 0, green = 0, blue = 0;

    std::string text;                    // clipboard text (UTF-8)
    std::filesystem::path path;          // host composite (empty: none), save-window, state
    std::vector<HostAssignment> updates; // host update
    int count = 0;                       // host refuse
};

struct Script {
    std::string source;  // the name messages use
    std::vector<ScriptAction> actions;
};

// What is wrong with a script, as "FILE:LINE: why".
class ScriptError : public std::runtime_error {
public:
    ScriptError(const std::string& message, int line) : std::runtime_error(message), m_line(line) {}
    int Line() const { return m_line; }

private:
    int m_line;
};

// Reads a whole script; relative paths are taken from baseDir. Throws
// ScriptError at the first malformed line.
Script ParseScript(std::string_view text, const std::string& sourceName, const std::filesystem::path& baseDir);
// Scripts are written by hand or by a tool: a larger file is a mistake.
constexpr size_t kMaxScriptBytes = size_t(1) << 20;

// Reads the file. Throws ScriptError (line 0 when the file cannot be read or
// is larger than kMaxScriptBytes).
Script ReadScriptFile(const std::filesystem::path& path);

// The key named in a `key` line (Return, Enter, Escape, Tab, Backspace,
// Delete, Left, Right, Up, Down, Home, End, or one character); false when
// the name is none of them.
bool LookupKey(std::string_view name, ScriptKey& out);

}  // namespace epihost::cli

// The edit script reader on any text: it gives actions or throws
// ScriptError naming a line of the text; every action it gives names the line
// it came from, in order.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "EditScript.h"

using namespace epihost::cli;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 16 * 1024)
        return -1;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const int lines = int(std::count(text.begin(), text.end(), '\n')) + 1;
    Script script;
    try {
        script = ParseScript(text, "fuzz", "/base");
    } catch (const ScriptError& e) {
        if (e.Line() < 1 || e.Line() > lines)
            std::abort();
        return 0;
    }
    int last = 0;
    for (const ScriptAction& a : script.actions) {
        if (a.line <= last || a.line > lines)
            std::abort();
        if ((a.verb == ScriptVerb::Type || a.verb == ScriptVerb::Key) && a.keys.empty())
            std::abort();
        last = a.line;
    }
    return 0;
}

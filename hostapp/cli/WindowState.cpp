/*
 * Turns a window's control tree into JSON text and writes it to a file. Collect walks down from
 * the root control, and Describe makes one object for each control it meets. The result is a flat
 * list in which a parent comes just before its descendants; the nesting itself is not recorded.
 */
#include "WindowState.h"

#include <cstring>
#include <nlohmann/json.hpp>

#include "PngFile.h"
#include "platform/CFString.h"
#include "platform/Controls.h"
#include "platform/TextControls.h"

namespace epihost::cli {

namespace {

using json = nlohmann::ordered_json;

constexpr OSType kToolkitSignature = FOUR_CHAR_CODE("NOVA");

// A null string gives an empty one. The buffer is sized for the longest possible encoding plus the
// terminator, then cut to the length really used.
std::string Utf8(CFStringRef text)
{
    if (!text)
        return {};
    std::string out(size_t(CFStringGetMaximumSizeForEncoding(CFStringGetLength(text), kCFStringEncodingUTF8)) + 1, '\0');
    if (!CFStringGetCString(text, out.data(), CFIndex(out.size()), kCFStringEncodingUTF8))
        return {};
    out.resize(std::strlen(out.c_str()));
    return out;
}

// Takes the highest byte first, so 0x4E4F5641 gives NOVA.
std::string FourChars(OSType code)
{
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8)
        s += char((code >> shift) & 0xFF);
    return s;
}

// The signature test keeps equal numbers from other signatures from being taken for toolkit IDs.
json Id(ControlRef control)
{
    ControlID id{};
    if (GetControlID(control, &id) == noErr && id.signature == kToolkitSignature)
        return id.id;
    return nullptr;
}

json Describe(ControlRef c)
{
    ControlKind kind{};
    GetControlKind(c, &kind);
    // The title is a copy that this function owns; it must be released, but only after the object
    // below has taken its text.
    CFStringRef title = nullptr;
    CopyControlTitleAsCFString(c, &title);
    json text = nullptr;
    if (kind.kind == kControlKindEditUnicodeText || kind.kind == kControlKindStaticText) {
        CFStringRef value = nullptr;
        // Both kinds hand out a copy of their text under the same tag.
        if (GetControlData(c, kControlEntireControl, kControlEditTextCFStringTag, sizeof value, &value, nullptr) ==
                noErr &&
            value) {
            text = Utf8(value);
            CFRelease(value);
        }
    }
    Rect r{};
    GetControlBounds(c, &r);
    // Only codes between no part and kControlDisabledPart count as highlighted, so a control drawn
    // disabled does not.
    const ControlPartCode hilite = GetControlHilite(c);
    json j = {{"id", Id(c)},
              {"kind", FourChars(kind.kind)},
              {"title", Utf8(title)},
              {"text", text},
              {"value", GetControl32BitValue(c)},
              {"minimum", GetControl32BitMinimum(c)},
              {"maximum", GetControl32BitMaximum(c)},
              {"enabled", bool(IsControlEnabled(c))},
              {"visible", bool(IsControlVisible(c))},
              {"highlighted", hilite != kControlNoPart && hilite < kControlDisabledPart},
              {"bounds", {r.left, r.top, r.right, r.bottom}}};
    if (title)
        CFRelease(title);
    return j;
}

// Sub-control indices start at 1. A child that cannot be fetched is left out together with
// everything below it.
void Collect(ControlRef parent, json& out)
{
    UInt16 count = 0;
    CountSubControls(parent, &count);
    for (UInt16 i = 1; i <= count; ++i) {
        ControlRef child = nullptr;
        if (GetIndexedSubControl(parent, i, &child) != noErr || !child)
            continue;
        out.push_back(Describe(child));
        Collect(child, out);
    }
}

}  // namespace

std::string WindowStateJson(WindowRef window)
{
    json controls = json::array();
    ControlRef root = nullptr;
    // Without a root control the list stays empty and the JSON is still valid.
    if (GetRootControl(window, &root) == noErr && root)
        Collect(root, controls);
    ControlRef focus = nullptr;
    GetKeyboardFocus(window, &focus);
    // The focus is null both when no control has it and when the one that has it carries no
    // toolkit ID.
    const json state = {{"focus", focus ? Id(focus) : json(nullptr)}, {"controls", controls}};
    return state.dump(1) + "\n";
}

void WriteWindowState(WindowRef window, const std::filesystem::path& path)
{
    WriteTextFile(path, WindowStateJson(window));
}

}  // namespace epihost::cli

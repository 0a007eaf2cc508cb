// A nib's window and menu descriptions as plain records, read from the JSON
// and checked completely before anything is created, so a description that
// breaks the format creates nothing.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/Menus.h"
#include "platform/Text.h"
#include "platform/Windows.h"

namespace nib {

struct FontDescription {
    std::optional<SInt16> size;
    std::optional<Style> style;
    std::optional<SInt16> just;
};

struct ControlDescription {
    std::string kind;
    Rect bounds{};  // window-local, the parents' offsets added
    std::optional<ControlID> id;
    std::optional<UInt32> command;
    std::string title;  // the title, or the text of edit and static text
    std::optional<SInt32> value, minimum, maximum;
    std::optional<bool> autoToggle;
    bool getsFocusOnClick = false;
    bool supportsFocus = false;
    bool enabled = true;
    bool visible = true;
    bool primary = true;    // group box
    bool password = false;  // edit text
    SInt32 increment = 1;   // little arrows
    SInt16 menuID = 0;      // popup
    SInt16 titleWidth = 0;  // popup
    std::vector<std::string> items;  // popup
    std::optional<FontDescription> font;
    std::vector<ControlDescription> children;
};

struct WindowDescription {
    WindowClass windowClass = kDocumentWindowClass;
    WindowAttributes attributes = 0;
    Rect bounds{};  // content, screen coordinates
    std::string title;
    std::optional<ControlID> focus;
    std::vector<ControlDescription> controls;
};

struct MenuDescription {
    MenuID id = 0;
    std::vector<std::string> items;
};

enum class Lookup { Found, Missing, OtherType, Malformed };

// The window or menu of that name in the nib's JSON.
Lookup ReadWindow(const nlohmann::json& nib, const std::string& name, WindowDescription* out);
Lookup ReadMenu(const nlohmann::json& nib, const std::string& name, MenuDescription* out);

}  // namespace nib

#include "nib/NibDescription.h"

#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "platform/Appearance.h"
#include "platform/Text.h"

namespace nib {

namespace {

using nlohmann::json;

// Keys every control may carry; each kind adds its own.
const std::set<std::string> kCommonControlKeys = {
    "kind", "id", "bounds", "command", "value", "minimum", "maximum", "enabled", "visible", "font",
    "getsFocusOnClick", "comment",
};

struct KindInfo {
    std::set<std::string> keys;
    bool embeds;
};

const std::map<std::string, KindInfo>& Kinds()
{
    static const auto* kinds = new std::map<std::string, KindInfo>{
        {"push", {{"title"}, false}},
        {"checkBox", {{"title", "autoToggle"}, false}},
        {"bevel", {{"title", "autoToggle"}, false}},
        {"popup", {{"title", "titleWidth", "menuID", "items"}, false}},
        {"userPane", {{"supportsFocus", "children"}, true}},
        {"editText", {{"text", "password"}, false}},
        {"littleArrows", {{"increment"}, false}},
        {"staticText", {{"text"}, false}},
        {"groupBox", {{"title", "primary", "children"}, true}},
    };
    return *kinds;
}

const std::map<std::string, WindowClass>& WindowClasses()
{
    static const auto* classes = new std::map<std::string, WindowClass>{
        {"alert", kAlertWindowClass},       {"movableAlert", kMovableAlertWindowClass},
        {"modal", kModalWindowClass},       {"movableModal", kMovableModalWindowClass},
        {"floating", kFloatingWindowClass}, {"document", kDocumentWindowClass},
        {"plain", kPlainWindowClass},
    };
    return *classes;
}

const std::map<std::string, WindowAttributes>& WindowAttributeNames()
{
    static const auto* names = new std::map<std::string, WindowAttributes>{
        {"closeBox", kWindowCloseBoxAttribute},
        {"standardHandler", kWindowStandardHandlerAttribute},
        {"compositing", kWindowCompositingAttribute},
    };
    return *names;
}

const std::map<std::string, Style>& StyleNames()
{
    static const auto* names = new std::map<std::string, Style>{
        {"bold", bold},       {"italic", italic}, {"underline", underline}, {"outline", outline},
        {"shadow", shadow},   {"condense", condense}, {"extend", extend},
    };
    return *names;
}

// Reads one description; the first fault makes it malformed and the rest is
// not looked at.
class Reader {
public:
    bool ok = true;

    bool Fail()
    {
        ok = false;
        return false;
    }

    bool Keys(const json& object, const std::set<std::string>& allowed)
    {
        if (!object.is_object())
            return Fail();
        for (auto it = object.begin(); it != object.end(); ++it)
            if (!allowed.count(it.key()))
                return Fail();
        return true;
    }

    template <class T>
    std::optional<T> Integer(const json& object, const char* key, std::int64_t low, std::int64_t high)
    {
        auto it = object.find(key);
        if (it == object.end())
            return std::nullopt;
        if (!it->is_number_integer()) {
            Fail();
            return std::nullopt;
        }
        const std::int64_t v = it->get<std::int64_t>();
        if (v < low || v > high) {
            Fail();
            return std::nullopt;
        }
        return T(v);
    }

    template <class T>
    std::optional<T> Integer(const json& object, const char* key)
    {
        return Integer<T>(object, key, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
    }

    std::optional<bool> Flag(const json& object, const char* key)
    {
        auto it = object.find(key);
        if (it == object.end())
            return std::nullopt;
        if (!it->is_boolean()) {
            Fail();
            return std::nullopt;
        }
        return it->get<bool>();
    }

    std::string Text(const json& object, const char* key)
    {
        auto it = object.find(key);
        if (it == object.end())
            return "";
        if (!it->is_string()) {
            Fail();
            return "";
        }
        return it->get<std::string>();
    }

    std::optional<OSType> FourChars(const json& value)
    {
        if (!value.is_string() || value.get<std::string>().size() != 4) {
            Fail();
            return std::nullopt;
        }
        const std::string s = value.get<std::string>();
        OSType code = 0;
        for (char c : s) {
            if (UInt8(c) < 0x20 || UInt8(c) > 0x7E) {
                Fail();
                return std::nullopt;
            }
            code = (code << 8) | UInt8(c);
        }
        return code;
    }

    // {"left", "top", "width", "height"}, offset by the origin given.
    bool Bounds(const json& object, Point origin, Rect* out)
    {
        auto it = object.find("bounds");
        if (it == object.end() || !Keys(*it, {"left", "top", "width", "height"}))
            return Fail();
        const auto left = Integer<SInt32>(*it, "left", -32768, 32767);
        const auto top = Integer<SInt32>(*it, "top", -32768, 32767);
        const auto width = Integer<SInt32>(*it, "width", 0, 32767);
        const auto height = Integer<SInt32>(*it, "height", 0, 32767);
        if (!left || !top || !width || !height)
            return Fail();
        const SInt32 l = origin.h + *left, t = origin.v + *top;
        const SInt32 r = l + *width, b = t + *height;
        if (l < -32768 || t < -32768 || r > 32767 || b > 32767)
            return Fail();
        *out = Rect{SInt16(t), SInt16(l), SInt16(b), SInt16(r)};
        return true;
    }

    std::optional<ControlID> Id(const json& value)
    {
        if (!Keys(value, {"signature", "id"}) || !value.contains("signature") || !value.contains("id"))
            return Fail(), std::nullopt;
        const auto signature = FourChars(value["signature"]);
        const auto id = Integer<SInt32>(value, "id");
        if (!signature || !id)
            return std::nullopt;
        return ControlID{*signature, *id};
    }

    std::optional<UInt32> Command(const json& value)
    {
        if (value.is_string())
            return FourChars(value);
        if (value.is_number_integer() && value.get<std::int64_t>() >= 0 &&
            value.get<std::int64_t>() <= std::int64_t(UINT32_MAX))
            return UInt32(value.get<std::int64_t>());
        Fail();
        return std::nullopt;
    }

    std::optional<FontDescription> Font(const json& value)
    {
        if (!Keys(value, {"size", "style", "just"}))
            return std::nullopt;
        FontDescription font;
        font.size = Integer<SInt16>(value, "size", 1, 127);
        if (auto it = value.find("style"); it != value.end()) {
            if (!it->is_array())
                return Fail(), std::nullopt;
            Style style = normal;
            for (const json& name : *it) {
                auto found = name.is_string() ? StyleNames().find(name.get<std::string>()) : StyleNames().end();
                if (found == StyleNames().end())
                    return Fail(), std::nullopt;
                style = Style(style | found->second);
            }
            font.style = style;
        }
        if (auto it = value.find("just"); it != value.end()) {
            const std::string just = it->is_string() ? it->get<std::string>() : "";
            if (just == "left")
                font.just = teFlushLeft;
            else if (just == "center")
                font.just = teCenter;
            else if (just == "right")
                font.just = teFlushRight;
            else
                return Fail(), std::nullopt;
        }
        return font;
    }

    std::vector<std::string> Items(const json& object)
    {
        std::vector<std::string> items;
        auto it = object.find("items");
        if (it == object.end())
            return items;
        if (!it->is_array())
            return Fail(), items;
        for (const json& item : *it) {
            if (!item.is_string())
                return Fail(), items;
            items.push_back(item.get<std::string>());
        }
        return items;
    }

    bool Control(const json& object, Point origin, ControlDescription* out)
    {
        if (!object.is_object() || !object.contains("kind") || !object["kind"].is_string())
            return Fail();
        out->kind = object["kind"].get<std::string>();
        auto kind = Kinds().find(out->kind);
        if (kind == Kinds().end())
            return Fail();
        std::set<std::string> allowed = kCommonControlKeys;
        allowed.insert(kind->second.keys.begin(), kind->second.keys.end());
        if (!Keys(object, allowed) || !Bounds(object, origin, &out->bounds))
            return Fail();
        if (object.contains("id"))
            out->id = Id(object["id"]);
        if (object.contains("command"))
            out->command = Command(object["command"]);
        out->title = Text(object, object.contains("text") ? "text" : "title");
        out->value = Integer<SInt32>(object, "value");
        out->minimum = Integer<SInt32>(object, "minimum");
        out->maximum = Integer<SInt32>(object, "maximum");
        out->autoToggle = Flag(object, "autoToggle");
        out->getsFocusOnClick = Flag(object, "getsFocusOnClick").value_or(false);
        out->supportsFocus = Flag(object, "supportsFocus").value_or(false);
        out->enabled = Flag(object, "enabled").value_or(true);
        out->visible = Flag(object, "visible").value_or(true);
        out->primary = Flag(object, "primary").value_or(true);
        out->password = Flag(object, "password").value_or(false);
        out->increment = Integer<SInt32>(object, "increment").value_or(1);
        out->menuID = Integer<SInt16>(object, "menuID").value_or(0);
        out->titleWidth = Integer<SInt16>(object, "titleWidth", 0, 32767).value_or(0);
        out->items = Items(object);
        if (object.contains("font"))
            out->font = Font(object["font"]);
        if (auto it = object.find("children"); it != object.end()) {
            if (!it->is_array() || !kind->second.embeds)
                return Fail();
            const Point inner = {out->bounds.top, out->bounds.left};
            for (const json& child : *it) {
                out->children.emplace_back();
                if (!Control(child, inner, &out->children.back()))
                    return Fail();
            }
        }
        return ok;
    }
};

void CollectIds(const ControlDescription& c, std::vector<ControlID>& ids)
{
    if (c.id && (c.id->signature != 0 || c.id->id != 0))
        ids.push_back(*c.id);
    for (const ControlDescription& child : c.children)
        CollectIds(child, ids);
}

bool ReadWindowDescription(const json& object, WindowDescription* out)
{
    Reader r;
    if (!r.Keys(object, {"name", "class", "attributes", "bounds", "title", "focus", "controls", "comment"}))
        return false;
    if (auto it = object.find("class"); it != object.end()) {
        auto found = it->is_string() ? WindowClasses().find(it->get<std::string>()) : WindowClasses().end();
        if (found == WindowClasses().end())
            return false;
        out->windowClass = found->second;
    }
    if (auto it = object.find("attributes"); it != object.end()) {
        if (!it->is_array())
            return false;
        for (const json& name : *it) {
            auto found = name.is_string() ? WindowAttributeNames().find(name.get<std::string>())
                                          : WindowAttributeNames().end();
            if (found == WindowAttributeNames().end())
                return false;
            out->attributes |= found->second;
        }
    }
    if (!r.Bounds(object, Point{0, 0}, &out->bounds))
        return false;
    out->title = r.Text(object, "title");
    if (object.contains("focus"))
        out->focus = r.Id(object["focus"]);
    if (auto it = object.find("controls"); it != object.end()) {
        if (!it->is_array())
            return false;
        for (const json& control : *it) {
            out->controls.emplace_back();
            if (!r.Control(control, Point{0, 0}, &out->controls.back()))
                return false;
        }
    }
    if (!r.ok)
        return false;
    // Lookups by ID find one control only: a second one with the same ID
    // could never be reached.
    std::vector<ControlID> ids;
    for (const ControlDescription& c : out->controls)
        CollectIds(c, ids);
    std::set<std::pair<OSType, SInt32>> seen;
    for (const ControlID& id : ids)
        if (!seen.insert({id.signature, id.id}).second)
            return false;
    if (out->focus && !seen.count({out->focus->signature, out->focus->id}))
        return false;
    return true;
}

// The entry of that name in the section, or null; false when the section is
// not a list of named objects.
bool FindNamed(const json& nib, const char* section, const std::string& name, const json** out)
{
    *out = nullptr;
    auto it = nib.find(section);
    if (it == nib.end())
        return true;
    if (!it->is_array())
        return false;
    for (const json& entry : *it) {
        if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string())
            return false;
        if (!*out && entry["name"].get<std::string>() == name)
            *out = &entry;
    }
    return true;
}

// Finds the object of the name among the windows and the menus.
Lookup Find(const json& nib, const std::string& name, const char* section, const json** out)
{
    if (!nib.is_object())
        return Lookup::Malformed;
    for (auto it = nib.begin(); it != nib.end(); ++it)
        if (it.key() != "windows" && it.key() != "menus" && it.key() != "comment")
            return Lookup::Malformed;
    const json* window = nullptr;
    const json* menu = nullptr;
    if (!FindNamed(nib, "windows", name, &window) || !FindNamed(nib, "menus", name, &menu))
        return Lookup::Malformed;
    const bool wantWindow = std::string(section) == "windows";
    *out = wantWindow ? window : menu;
    if (*out)
        return Lookup::Found;
    return (wantWindow ? menu : window) ? Lookup::OtherType : Lookup::Missing;
}

}  // namespace

Lookup ReadWindow(const nlohmann::json& nib, const std::string& name, WindowDescription* out)
{
    const json* object = nullptr;
    const Lookup found = Find(nib, name, "windows", &object);
    if (found != Lookup::Found)
        return found;
    return ReadWindowDescription(*object, out) ? Lookup::Found : Lookup::Malformed;
}

Lookup ReadMenu(const nlohmann::json& nib, const std::string& name, MenuDescription* out)
{
    const json* object = nullptr;
    const Lookup found = Find(nib, name, "menus", &object);
    if (found != Lookup::Found)
        return found;
    Reader r;
    if (!r.Keys(*object, {"name", "id", "items", "comment"}))
        return Lookup::Malformed;
    out->id = r.Integer<MenuID>(*object, "id").value_or(0);
    out->items = r.Items(*object);
    return r.ok ? Lookup::Found : Lookup::Malformed;
}

}  // namespace nib

// Opening nibs and building their windows. A nib reference holds the parsed
// JSON and its bundle; windows are built from a checked description, and a
// control that cannot be made takes the half-built window with it.
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "controls/Control.h"
#include "nib/NibDescription.h"
#include "platform/Buttons.h"
#include "platform/Nib.h"
#include "platform/TextControls.h"

struct OpaqueIBNibRef {
    CFBundleRef bundle = nullptr;  // one reference held
    nlohmann::json description;
};

namespace {

std::set<IBNibRef>& LiveNibs()
{
    static auto* live = new std::set<IBNibRef>;
    return *live;
}

bool IsLiveNib(IBNibRef nib)
{
    return nib && LiveNibs().count(nib);
}

std::string Utf8(CFStringRef s)
{
    if (!s)
        return "";
    const CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(s), kCFStringEncodingUTF8) + 1;
    std::string buffer(size_t(size), '\0');
    if (!CFStringGetCString(s, buffer.data(), size, kCFStringEncodingUTF8))
        return "";
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

bool ReadFile(CFURLRef url, std::string* out)
{
    UInt8 path[4096];
    if (!CFURLGetFileSystemRepresentation(url, true, path, sizeof(path)))
        return false;
    std::ifstream file(reinterpret_cast<const char*>(path), std::ios::binary);
    if (!file)
        return false;
    out->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

// Owns one string reference for the length of a scope.
class Text {
public:
    explicit Text(const std::string& utf8)
        : m_ref(CFStringCreateWithCString(nullptr, utf8.c_str(), kCFStringEncodingUTF8))
    {
    }
    ~Text()
    {
        if (m_ref)
            CFRelease(m_ref);
    }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    CFStringRef get() const { return m_ref; }

private:
    CFStringRef m_ref;
};

OSStatus AppendItems(MenuRef menu, const std::vector<std::string>& items)
{
    for (const std::string& item : items) {
        Text text(item);
        // Items in a nib are plain text, never menu metacharacters.
        if (OSStatus status = AppendMenuItemTextWithCFString(menu, text.get(), kMenuItemAttrIgnoreMeta, 0, nullptr))
            return status;
    }
    return noErr;
}

OSStatus MakeControl(WindowRef window, const nib::ControlDescription& description, ControlRef* out)
{
    Text title(description.title);
    const Rect* r = &description.bounds;
    const std::string& kind = description.kind;
    if (kind == "push")
        return CreatePushButtonControl(window, r, title.get(), out);
    if (kind == "checkBox")
        return CreateCheckBoxControl(window, r, title.get(), description.value.value_or(0), description.autoToggle.value_or(true),
                                     out);
    if (kind == "bevel")
        return CreateBevelButtonControl(window, r, title.get(), 0, description.autoToggle.value_or(false) ? 0x0100 : 0,
                                        nullptr, 0, 0, 0, out);
    if (kind == "popup") {
        OSStatus status = CreatePopupButtonControl(window, r, title.get(), description.menuID, false, description.titleWidth, 0,
                                                   0, out);
        if (status == noErr && (status = AppendItems(GetControlPopupMenuHandle(*out), description.items)) == noErr) {
            SetControl32BitMaximum(*out, SInt32(description.items.size()));
            SetControl32BitValue(*out, description.items.empty() ? 0 : 1);
        }
        return status;
    }
    if (kind == "userPane") {
        ControlFeatures features = 0;
        if (description.supportsFocus)
            features |= kControlSupportsFocus;
        if (!description.children.empty())
            features |= kControlSupportsEmbedding;
        return CreateUserPaneControl(window, r, features, out);
    }
    if (kind == "editText")
        return CreateEditUnicodeTextControl(window, r, title.get(), description.password, nullptr, out);
    if (kind == "littleArrows")
        return CreateLittleArrowsControl(window, r, description.value.value_or(0), description.minimum.value_or(0),
                                         description.maximum.value_or(100), description.increment, out);
    if (kind == "staticText")
        return CreateStaticTextControl(window, r, title.get(), nullptr, out);
    if (kind == "groupBox")
        return CreateGroupBoxControl(window, r, title.get(), description.primary, out);
    return kNibFormatErr;
}

void ApplyFont(ControlRef control, const nib::FontDescription& font)
{
    ControlFontStyleRec style{};
    if (font.size) {
        style.flags |= kControlUseSizeMask;
        style.size = *font.size;
    }
    if (font.style) {
        style.flags |= kControlUseFaceMask;
        style.style = *font.style;
    }
    if (font.just) {
        style.flags |= kControlUseJustMask;
        style.just = *font.just;
    }
    SetControlFontStyle(control, &style);
}

OSStatus Build(WindowRef window, const nib::ControlDescription& description, ControlRef parent)
{
    ControlRef control = nullptr;
    OSStatus status = MakeControl(window, description, &control);
    if (status != noErr)
        return status;
    if (parent && (status = EmbedControl(control, parent)) != noErr)
        return status;
    if (description.id)
        SetControlID(control, &*description.id);
    if (description.command)
        SetControlCommandID(control, *description.command);
    // Minimum before maximum before value, each kept in range by the ones
    // before it, so any order of the three in the file gives the same control.
    if (description.minimum)
        SetControl32BitMinimum(control, *description.minimum);
    if (description.maximum)
        SetControl32BitMaximum(control, *description.maximum);
    if (description.value)
        SetControl32BitValue(control, *description.value);
    if (description.getsFocusOnClick)
        control->features |= kControlGetsFocusOnClick;
    if (description.font)
        ApplyFont(control, *description.font);
    if (!description.enabled)
        DisableControl(control);
    if (!description.visible)
        SetControlVisibility(control, false, false);
    for (const nib::ControlDescription& child : description.children)
        if ((status = Build(window, child, control)) != noErr)
            return status;
    return noErr;
}

OSStatus StatusOf(nib::Lookup lookup)
{
    switch (lookup) {
    case nib::Lookup::Found:
        return noErr;
    case nib::Lookup::Missing:
        return kIBCarbonRuntimeCantFindObject;
    case nib::Lookup::OtherType:
        return kIBCarbonRuntimeObjectNotOfRequestedType;
    case nib::Lookup::Malformed:
        break;
    }
    return kNibFormatErr;
}

}  // namespace

OSStatus CreateNibReference(CFStringRef inNibName, IBNibRef* outNibRef)
{
    return CreateNibReferenceWithCFBundle(CFBundleGetMainBundle(), inNibName, outNibRef);
}

OSStatus CreateNibReferenceWithCFBundle(CFBundleRef inBundle, CFStringRef inNibName, IBNibRef* outNibRef)
{
    if (!outNibRef)
        return paramErr;
    *outNibRef = nullptr;
    if (!inNibName)
        return paramErr;
    if (!inBundle)
        return kIBCarbonRuntimeCantFindNibFile;
    CFURLRef url = CFBundleCopyResourceURL(inBundle, inNibName, CFSTR("nib"), nullptr);
    if (!url)
        return kIBCarbonRuntimeCantFindNibFile;
    std::string bytes;
    const bool read = ReadFile(url, &bytes);
    CFRelease(url);
    if (!read)
        return kIBCarbonRuntimeCantFindNibFile;
    nlohmann::json description = nlohmann::json::parse(bytes, nullptr, false);
    if (description.is_discarded() || !description.is_object())
        return kNibFormatErr;
    auto* nib = new OpaqueIBNibRef;
    nib->bundle = static_cast<CFBundleRef>(const_cast<void*>(CFRetain(inBundle)));
    nib->description = std::move(description);
    LiveNibs().insert(nib);
    *outNibRef = nib;
    return noErr;
}

OSStatus CreateWindowFromNib(IBNibRef inNibRef, CFStringRef inName, WindowRef* outWindow)
{
    if (!outWindow)
        return paramErr;
    *outWindow = nullptr;
    if (!IsLiveNib(inNibRef) || !inName)
        return paramErr;
    nib::WindowDescription description;
    if (OSStatus status = StatusOf(nib::ReadWindow(inNibRef->description, Utf8(inName), &description)))
        return status;

    WindowRef window = nullptr;
    OSStatus status = CreateNewWindow(description.windowClass, description.attributes, &description.bounds, &window);
    if (status != noErr)
        return status;
    if (!description.title.empty()) {
        Text title(description.title);
        SetWindowTitleWithCFString(window, title.get());
    }
    for (const nib::ControlDescription& control : description.controls)
        if ((status = Build(window, control, nullptr)) != noErr) {
            DisposeWindow(window);
            return status;
        }
    if (description.focus) {
        ControlRef focus = nullptr;
        if (GetControlByID(window, &*description.focus, &focus) == noErr)
            SetKeyboardFocus(window, focus, kControlFocusNextPart);
    }
    *outWindow = window;
    return noErr;
}

OSStatus CreateMenuFromNib(IBNibRef inNibRef, CFStringRef inName, MenuRef* outMenuRef)
{
    if (!outMenuRef)
        return paramErr;
    *outMenuRef = nullptr;
    if (!IsLiveNib(inNibRef) || !inName)
        return paramErr;
    nib::MenuDescription description;
    if (OSStatus status = StatusOf(nib::ReadMenu(inNibRef->description, Utf8(inName), &description)))
        return status;
    MenuRef menu = nullptr;
    OSStatus status = CreateNewMenu(description.id, 0, &menu);
    if (status == noErr && (status = AppendItems(menu, description.items)) != noErr) {
        DisposeMenu(menu);
        return status;
    }
    *outMenuRef = menu;
    return status;
}

void DisposeNibReference(IBNibRef inNibRef)
{
    if (!IsLiveNib(inNibRef))
        return;
    LiveNibs().erase(inNibRef);
    CFRelease(inNibRef->bundle);
    delete inNibRef;
}

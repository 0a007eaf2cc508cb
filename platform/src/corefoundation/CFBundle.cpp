/*
 * Finds bundles on disk and answers questions about their identifier, info strings, paths,
 * resources and localized texts. Bundles live in one process-wide registry, so asking for the same
 * directory again gives the same object. A lookup by identifier searches the registered bundles
 * first, then registers those around the loaded images and searches again. Info strings and string
 * tables are made on demand under the bundle's own lock, while the registry's lock guards the list
 * of bundles. Get functions return references the caller does not own; Create and Copy functions
 * return ones it must release.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <link.h>
#include <map>
#include <optional>
#include <mutex>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "corefoundation/CFStringImpl.h"
#include "corefoundation/CFURLImpl.h"
#include "corefoundation/StringsTable.h"

namespace fs = std::filesystem;

// The const members are read without a lock, and m_lock guards the two caches. m_executable is
// written by CFBundleGetMainBundle under the registry's lock.
struct OpaqueCFBundle final : CFRuntimeObject {
    OpaqueCFBundle(std::string path, std::string contents, std::string resources, nlohmann::json info)
        : CFRuntimeObject(kCFAllocatorDefault), m_path(std::move(path)), m_contents(std::move(contents)),
          m_resources(std::move(resources)), m_info(std::move(info))
    {
        // Has to stay in the body: InfoString uses m_lock and m_infoStrings, which are declared
        // after m_identifier and would not exist yet in its initializer. Null when the info has no
        // such string.
        m_identifier = InfoString("CFBundleIdentifier");
    }
    ~OpaqueCFBundle() override
    {
        for (auto& [name, table] : m_tables)
            for (auto& [key, text] : table)
                CFRelease(text);
        // This also frees m_identifier, which is one of these strings and has no reference of its
        // own.
        for (auto& [key, text] : m_infoStrings)
            CFRelease(text);
    }

    CFTypeID TypeID() const override { return kCFRuntimeBundleTypeID; }
    std::string Describe() const override
    {
        std::string text = "CFBundle " + m_path;
        if (m_identifier)
            text += " (" + cfstring::ToUTF8(cfstring::Units(m_identifier)) + ")";
        return text;
    }

    // Info strings are made once and live as long as the bundle, since the
    // Get functions hand them out without a reference.
    CFStringRef InfoString(const std::string& key)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto cached = m_infoStrings.find(key);
        if (cached != m_infoStrings.end())
            return cached->second;
        // A missing or malformed Info.json leaves a null value here, so every key is simply not
        // found.
        if (!m_info.is_object())
            return nullptr;
        auto it = m_info.find(key);
        // Values that are not strings are not converted: a number gives null, just like a missing
        // key. Such misses are not cached.
        if (it == m_info.end() || !it->is_string())
            return nullptr;
        CFStringRef text = CFStringCreateWithCString(kCFAllocatorDefault, it->get_ref<const std::string&>().c_str(),
                                                     kCFStringEncodingUTF8);
        if (text)
            m_infoStrings.emplace(key, text);
        return text;
    }

    // A table is read from disk the first time it is asked for, also when
    // the file is missing, and kept.
    const std::map<std::u16string, CFStringRef>& Table(const std::string& name)
    {
        // The lock covers the file reading too, so two threads asking for the same table read it
        // once.
        std::lock_guard<std::mutex> guard(m_lock);
        auto cached = m_tables.find(name);
        if (cached != m_tables.end())
            return cached->second;
        std::map<std::u16string, CFStringRef> table;
        // Without resources, or without the file, an empty table is stored. A strings file added
        // later is therefore not noticed.
        if (!m_resources.empty()) {
            std::ifstream file(fs::path(m_resources) / (name + ".strings"), std::ios::binary);
            if (file) {
                std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
                for (auto& [key, value] : cfstrings::ParseTable(bytes))
                    table.emplace(key, cfstring::Make(kCFAllocatorDefault, value));
            }
        }
        // The caller uses this reference after the lock is gone. That works because a std::map
        // does not move its entries when others are added, and tables are neither changed nor
        // removed while the bundle lives.
        return m_tables.emplace(name, std::move(table)).first->second;
    }

    const std::string m_path;      // the bundle directory
    const std::string m_contents;  // where Info.json, the executable path and Resources start
    const std::string m_resources; // empty when the bundle has no resources
    const nlohmann::json m_info;
    CFStringRef m_identifier = nullptr;
    std::string m_executable; // set only for the main bundle

private:
    std::mutex m_lock;
    std::map<std::string, std::map<std::u16string, CFStringRef>> m_tables;
    std::map<std::string, CFStringRef> m_infoStrings;
};

namespace {

// Null for a null reference or an object of another type. The type is asked of the object itself,
// so the reference must still be alive.
const OpaqueCFBundle* FromRef(CFBundleRef bundle)
{
    if (!bundle || CFRuntimeFromRef(bundle)->TypeID() != kCFRuntimeBundleTypeID)
        return nullptr;
    return static_cast<const OpaqueCFBundle*>(CFRuntimeFromRef(bundle));
}

// For callers that fill the caches. Casting const away is valid because the bundles are created as
// non-const objects.
OpaqueCFBundle* MutableFromRef(CFBundleRef bundle)
{
    return const_cast<OpaqueCFBundle*>(FromRef(bundle));
}

bool IsDirectory(const fs::path& path)
{
    // With an error code the call does not throw; a path that cannot be examined counts as no
    // directory.
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool Exists(const fs::path& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

nlohmann::json ReadInfo(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return nlohmann::json();
    // Exceptions are turned off, so malformed JSON comes back as a discarded value, which is
    // replaced by null as for a missing file.
    nlohmann::json info = nlohmann::json::parse(in, nullptr, false);
    return info.is_discarded() ? nlohmann::json() : info;
}

// Every bundle ever made stays registered with one reference of the
// registry's own, so lookups by identifier can hand out references the
// caller does not own. The registry is never destroyed: static destructors
// of other libraries may still look bundles up.
struct Registry {
    // Recursive because RegisterBundlesOfLoadedImages holds it while calling BundleAtPath, which
    // locks it again.
    std::recursive_mutex lock;
    std::vector<OpaqueCFBundle*> bundles;
    // Canonical paths of the images already looked at, including those outside any bundle.
    std::set<std::string> scannedImages;
    OpaqueCFBundle* mainBundle = nullptr;
};

Registry& TheRegistry()
{
    static Registry* s_registry = new Registry;
    return *s_registry;
}

// Call with the registry locked. The paths are compared as text, so the one passed must be
// canonical, or a second bundle would be made for the same directory.
OpaqueCFBundle* FindByPath(Registry& registry, const std::string& path)
{
    for (OpaqueCFBundle* bundle : registry.bundles)
        if (bundle->m_path == path)
            return bundle;
    return nullptr;
}

// The bundle at a canonical directory path: the registered one, or a new
// one that gets registered. Not retained for the caller.
OpaqueCFBundle* BundleAtPath(Registry& registry, const fs::path& directory)
{
    std::lock_guard<std::recursive_mutex> guard(registry.lock);
    if (OpaqueCFBundle* known = FindByPath(registry, directory.string()))
        return known;
    // With a Contents folder, /opt/A.app keeps its info in /opt/A.app/Contents and its resources
    // in /opt/A.app/Contents/Resources. Otherwise both are looked for in the directory itself.
    fs::path contents = IsDirectory(directory / "Contents") ? directory / "Contents" : directory;
    fs::path resources = contents / "Resources";
    auto* bundle = new OpaqueCFBundle(directory.string(), contents.string(),
                                      IsDirectory(resources) ? resources.string() : std::string(),
                                      ReadInfo(contents / "Info.json"));
    registry.bundles.push_back(bundle);
    return bundle;
}

// Call with the registry locked. If two bundles share an identifier, the one registered first is
// found.
OpaqueCFBundle* FindByIdentifier(Registry& registry, CFStringRef identifier)
{
    for (OpaqueCFBundle* bundle : registry.bundles)
        if (bundle->m_identifier && CFEqual(bundle->m_identifier, identifier))
            return bundle;
    return nullptr;
}

// The bundle directory an image lies in: the parent of the nearest enclosing
// "Contents" folder that holds an Info.json.
std::optional<fs::path> EnclosingBundle(const fs::path& image)
{
    for (fs::path dir = image.parent_path(); dir.has_relative_path(); dir = dir.parent_path()) {
        if (dir.filename() == "Contents" && Exists(dir / "Info.json"))
            return dir.parent_path();
        if (dir == dir.parent_path())
            break;
    }
    return std::nullopt;
}

int CollectImage(dl_phdr_info* info, size_t, void* data)
{
    // The main program is reported with an empty name; it is added through /proc/self/exe instead.
    if (info->dlpi_name && info->dlpi_name[0])
        static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name);
    // Any other result would end the iteration early.
    return 0;
}

// Registers the bundles that contain the loaded shared objects (and the
// executable); each image is looked at once. The image list is taken before
// the registry is locked, so a library initialiser that looks up a bundle
// while the loader holds its own lock cannot deadlock against us.
void RegisterBundlesOfLoadedImages(Registry& registry)
{
    std::vector<std::string> images;
    dl_iterate_phdr(CollectImage, &images);
    images.emplace_back("/proc/self/exe");
    std::lock_guard<std::recursive_mutex> guard(registry.lock);
    for (const std::string& image : images) {
        std::error_code ec;
        fs::path resolved = fs::canonical(image, ec);
        // Skips images that have no file behind them, such as the kernel's vDSO, and those seen in
        // an earlier scan.
        if (ec || !registry.scannedImages.insert(resolved.string()).second)
            continue;
        if (auto bundleDir = EnclosingBundle(resolved))
            BundleAtPath(registry, fs::canonical(*bundleDir, ec));
    }
}

CFURLRef MakeURL(const fs::path& path, bool directory)
{
    return cfurl::Make(path.string(), directory);
}

std::string UTF8(CFStringRef str)
{
    return cfstring::ToUTF8(cfstring::Units(str));
}

} // namespace

CFTypeID CFBundleGetTypeID()
{
    return kCFRuntimeBundleTypeID;
}

CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef bundleURL)
{
    const OpaqueCFURL* url = cfurl::FromRef(bundleURL);
    if (!url)
        return nullptr;
    std::error_code ec;
    // Symbolic links are resolved, so different routes to one directory lead to the same
    // registered bundle. The directory must exist, but it need not hold an Info.json.
    fs::path directory = fs::canonical(url->m_path, ec);
    if (ec || !IsDirectory(directory))
        return nullptr;
    OpaqueCFBundle* bundle = BundleAtPath(TheRegistry(), directory);
    // The caller's reference, separate from the one the registry keeps.
    CFRetain(bundle);
    return bundle;
}

CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef bundleID)
{
    if (!cfstring::FromRef(bundleID))
        return nullptr;
    Registry& registry = TheRegistry();
    {
        // Released before the images are scanned: the scan takes the loader's lock, and holding
        // both in this order could deadlock with a library initialiser that looks up a bundle.
        std::lock_guard<std::recursive_mutex> guard(registry.lock);
        if (OpaqueCFBundle* bundle = FindByIdentifier(registry, bundleID))
            return bundle;
    }
    RegisterBundlesOfLoadedImages(registry);
    std::lock_guard<std::recursive_mutex> guard(registry.lock);
    return FindByIdentifier(registry, bundleID);
}

CFBundleRef CFBundleGetMainBundle()
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::recursive_mutex> guard(registry.lock);
    if (registry.mainBundle)
        return registry.mainBundle;
    std::error_code ec;
    fs::path executable = fs::canonical("/proc/self/exe", ec);
    if (ec)
        return nullptr;
    fs::path root = executable.parent_path();
    fs::path resources;
    // Resources may lie beside the executable or one level up. For /opt/App/bin/app with
    // /opt/App/Resources, the root becomes /opt/App. If neither place has them, the root stays the
    // executable's folder and the bundle has no resources.
    if (IsDirectory(root / "Resources")) {
        resources = root / "Resources";
    } else if (IsDirectory(root.parent_path() / "Resources")) {
        root = root.parent_path();
        resources = root / "Resources";
    }
    // A root of /opt/A/Contents makes /opt/A the bundle's path, the same one EnclosingBundle
    // finds, so an image scan and this function agree on one object.
    fs::path path = root.filename() == "Contents" ? root.parent_path() : root;
    OpaqueCFBundle* bundle = FindByPath(registry, path.string());
    if (!bundle) {
        // Built here and not by BundleAtPath, because the root and resources were found from the
        // executable. A bundle that is already registered keeps the ones it has.
        bundle = new OpaqueCFBundle(path.string(), root.string(), resources.string(), ReadInfo(root / "Info.json"));
        registry.bundles.push_back(bundle);
    }
    bundle->m_executable = executable.string();
    registry.mainBundle = bundle;
    return bundle;
}

CFStringRef CFBundleGetIdentifier(CFBundleRef bundle)
{
    const OpaqueCFBundle* b = FromRef(bundle);
    return b ? b->m_identifier : nullptr;
}

CFStringRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key)
{
    OpaqueCFBundle* b = MutableFromRef(bundle);
    if (!b || !cfstring::FromRef(key))
        return nullptr;
    return b->InfoString(UTF8(key));
}

CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle)
{
    const OpaqueCFBundle* b = FromRef(bundle);
    return b ? MakeURL(b->m_path, true) : nullptr;
}

CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle)
{
    OpaqueCFBundle* b = MutableFromRef(bundle);
    if (!b)
        return nullptr;
    // For the main bundle the file really running counts, not the name in the info.
    if (!b->m_executable.empty())
        return MakeURL(b->m_executable, false);
    // The name is appended to the contents directory as it stands, so it has to include any
    // subfolder. Whether the file exists is not checked.
    CFStringRef relative = b->InfoString("CFBundleExecutable");
    return relative ? MakeURL(fs::path(b->m_contents) / UTF8(relative), false) : nullptr;
}

CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle)
{
    const OpaqueCFBundle* b = FromRef(bundle);
    return b && !b->m_resources.empty() ? MakeURL(b->m_resources, true) : nullptr;
}

CFURLRef CFBundleCopyPrivateFrameworksURL(CFBundleRef bundle)
{
    const OpaqueCFBundle* b = FromRef(bundle);
    // Returned whether or not the folder exists, unlike the resources URL.
    return b ? MakeURL(fs::path(b->m_contents) / "Frameworks", true) : nullptr;
}

CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName, CFStringRef resourceType,
                                 CFStringRef subDirName)
{
    const OpaqueCFBundle* b = FromRef(bundle);
    if (!b || b->m_resources.empty() || !cfstring::FromRef(resourceName) || CFStringGetLength(resourceName) == 0)
        return nullptr;
    fs::path path = b->m_resources;
    if (CFStringGetLength(subDirName) > 0)
        path /= UTF8(subDirName);
    std::string file = UTF8(resourceName);
    if (CFStringGetLength(resourceType) > 0) {
        std::string type = UTF8(resourceType);
        // The type may come with or without its dot: "png" and ".png" both turn "icon" into
        // "icon.png".
        file += type.starts_with('.') ? type : "." + type;
    }
    path /= file;
    if (!Exists(path))
        return nullptr;
    // A resource can itself be a folder, and the URL has to say so.
    return MakeURL(path, IsDirectory(path));
}

CFStringRef CFBundleCopyLocalizedString(CFBundleRef bundle, CFStringRef key, CFStringRef value, CFStringRef tableName)
{
    if (OpaqueCFBundle* b = MutableFromRef(bundle); b && cfstring::FromRef(key)) {
        // Without a table name the texts come from Localizable.strings.
        std::string table = CFStringGetLength(tableName) > 0 ? UTF8(tableName) : std::string("Localizable");
        const auto& entries = b->Table(table);
        auto it = entries.find(std::u16string(cfstring::Units(key)));
        // Retained, as are both fallbacks below, so the caller releases the result in the same way
        // wherever it came from.
        if (it != entries.end())
            return static_cast<CFStringRef>(CFRetain(it->second));
    }
    // A key without an entry gives the caller's value, and if that is empty, the key itself:
    // "Open" with no entry and no value stays "Open".
    if (CFStringGetLength(value) > 0)
        return static_cast<CFStringRef>(CFRetain(value));
    return static_cast<CFStringRef>(CFRetain(key));
}

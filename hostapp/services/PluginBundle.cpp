/*
 * Loads a plug-in from a bundle directory: it reads the executable's name from Info.json, opens
 * that library and looks up the entry point. Each failed step throws BundleError, so a constructed
 * bundle has both a library and an entry point.
 */
#include "PluginBundle.h"

#include <dlfcn.h>

#include <fstream>
#include <nlohmann/json.hpp>

namespace epihost {

namespace fs = std::filesystem;

PluginBundle::PluginBundle(const fs::path& directory) : m_directory(directory)
{
    std::error_code ec;
    // The error_code overload does not throw, so a path that cannot be examined is reported as a
    // BundleError too.
    if (!fs::is_directory(directory, ec))
        throw BundleError("bundle " + directory.string() + " does not exist or is not a directory");
    const fs::path info = directory / "Contents" / "Info.json";
    std::ifstream in(info);
    if (!in)
        throw BundleError("bundle " + directory.string() + " has no Contents/Info.json");

    nlohmann::json json;
    try {
        json = nlohmann::json::parse(in);
    } catch (const nlohmann::json::exception& e) {
        throw BundleError(info.string() + " is not valid JSON: " + e.what());
    }
    if (!json.is_object() || !json.contains("CFBundleExecutable") || !json["CFBundleExecutable"].is_string())
        throw BundleError(info.string() + " names no CFBundleExecutable");
    if (json.contains("CFBundleIdentifier") && json["CFBundleIdentifier"].is_string())
        m_identifier = json["CFBundleIdentifier"].get<std::string>();

    m_executable = directory / "Contents" / json["CFBundleExecutable"].get<std::string>();
    if (!fs::exists(m_executable, ec))
        throw BundleError("bundle executable " + m_executable.string() + " does not exist");

    // Clears any earlier error, so the text read below belongs to this dlopen. RTLD_NOW makes
    // unresolved symbols fail here instead of during a plug-in call.
    dlerror();
    m_library = dlopen(m_executable.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_library) {
        const char* why = dlerror();
        throw BundleError("cannot load " + m_executable.string() + ": " + (why ? why : "unknown error"));
    }
    m_entryPoint = reinterpret_cast<EPIENTRYPOINT>(dlsym(m_library, EPI_ENTRY_POINT_NAME));
    if (!m_entryPoint) {
        // The destructor does not run when the constructor throws, so the library must be closed
        // here.
        dlclose(m_library);
        throw BundleError(m_executable.string() + " does not export " EPI_ENTRY_POINT_NAME);
    }
}

PluginBundle::~PluginBundle()
{
    dlclose(m_library);
}

}  // namespace epihost

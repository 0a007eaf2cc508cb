// A plug-in bundle loaded from its directory: Contents/Info.json names the
// shared object (CFBundleExecutable, relative to Contents), which is opened
// with dlopen and must export EntryPoint.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include "epi/EPI.h"

namespace epihost {

class BundleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PluginBundle {
public:
    // Throws BundleError with a message naming the path and what is wrong.
    explicit PluginBundle(const std::filesystem::path& directory);
    ~PluginBundle();
    PluginBundle(const PluginBundle&) = delete;
    PluginBundle& operator=(const PluginBundle&) = delete;

    SInt32 Call(UInt32 selector, EPIRECORD* record) const { return m_entryPoint(selector, record); }

    const std::filesystem::path& Directory() const { return m_directory; }
    const std::filesystem::path& ExecutablePath() const { return m_executable; }
    const std::string& Identifier() const { return m_identifier; }
    EPIENTRYPOINT EntryPoint() const { return m_entryPoint; }

private:
    std::filesystem::path m_directory;
    std::filesystem::path m_executable;
    std::string m_identifier;
    void* m_library = nullptr;
    EPIENTRYPOINT m_entryPoint = nullptr;
};

}  // namespace epihost

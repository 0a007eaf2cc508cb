// A loaded Fractal Noise plug-in in one host session: what every epihost
// command starts from. Everything goes through EntryPoint.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "HostSession.h"
#include "PluginBundle.h"

namespace epihost::cli {

struct ParamDescription {
    bool described = false;  // false when ParamInfo left the record empty
    SInt32 kind = 0;         // 1 real, 2 integer
    std::string name;
    double defaultValue = 0, max = 0, min = 0;
};

class PluginHost {
public:
    // Loads the bundle, calls Init and checks the signature; then creates the
    // settings with InitFixedParam. Throws CliError(kExitBundle) on failure.
    PluginHost(const std::filesystem::path& bundleDir, const SessionOptions& options = {});
    ~PluginHost();

    HostSession& Session() { return *m_session; }
    const PluginBundle& Bundle() const { return *m_bundle; }

    UInt32 Signature() const { return m_signature; }
    std::string Category() const { return m_category; }
    std::string FilterName() const { return m_filterName; }
    SInt32 ParamCount() const { return m_paramCount; }
    const std::vector<ParamDescription>& Params() const { return m_params; }

    // The settings as the plug-in archives them (a writing Serialize).
    std::vector<ArchiveValue> SaveSettings();
    // Hands a complete value sequence to a reading Serialize. Throws
    // CliError(kExitFailure) when the plug-in read other than all of them.
    void LoadSettings(const std::vector<ArchiveValue>& values);

    // One DoFilter into the image; returns the plug-in's result code.
    SInt32 Render(Offscreen& image, const tagRECT& rect, double scale, SInt32 originX, SInt32 originY);

    // Misuses of the host interface the plug-in committed, then forgotten.
    std::vector<std::string> TakeHostErrors();
    // Prints them on stderr as warnings; they never end a command.
    void WarnHostErrors();

private:
    std::unique_ptr<HostSession> m_session;
    std::unique_ptr<PluginBundle> m_bundle;
    UInt32 m_signature = 0;
    std::string m_category, m_filterName;
    SInt32 m_paramCount = 0;
    std::vector<ParamDescription> m_params;
};

// Where the plug-in bundle is when --bundle is not given: $EPIHOST_BUNDLE,
// then FractalNoise.plugin beside or above the executable (the build tree
// and an installed copy), then the build's own bundle directory.
std::filesystem::path DefaultBundlePath();

}  // namespace epihost::cli

/*
 * Loads the plug-in bundle and talks to it by filling in the session's shared record and calling a
 * selector. The constructor runs Init, queries the parameters and sends the fixed-parameter call;
 * the destructor sends Term. Settings and rendering calls in between lend a handle through the
 * same record and clear it afterwards, so calls must not overlap.
 */
#include "PluginHost.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ArchiveText.h"
#include "ExitCodes.h"
#include "FractalNoiseSchema.h"

#ifndef EPIHOST_BUILD_BUNDLE_DIR
#define EPIHOST_BUILD_BUNDLE_DIR ""
#endif

namespace epihost::cli {

namespace fs = std::filesystem;

namespace {

// The plug-in promises NUL-terminated names; a host cannot rely on that.
std::string FixedString(const char* text, size_t size)
{
    // strnlen stops at the field's size, so a name that fills the field without a NUL is taken
    // whole.
    return std::string(text, strnlen(text, size));
}

}  // namespace

PluginHost::PluginHost(const fs::path& bundleDir, const SessionOptions& options)
    : m_session(std::make_unique<HostSession>(options))
{
    try {
        m_bundle = std::make_unique<PluginBundle>(bundleDir);
    } catch (const BundleError& e) {
        throw CliError(kExitBundle, e.what());
    }
    HostSession& s = *m_session;
    EPIFILTERINFO& info = s.FilterInfo();
    // Clearing first means that fields the plug-in leaves alone read as zero or as empty names.
    info = {};
    const SInt32 init = s.Call(*m_bundle, EPISEL_INIT);
    if (init != 0)
        throw CliError(kExitBundle, bundleDir.string() + ": Init failed with result " + std::to_string(init));
    m_signature = info.uSignature;
    if (m_signature != kFractalNoiseSignature)
        throw CliError(kExitBundle, bundleDir.string() + ": signature " + SignatureText(m_signature) +
                                        " is not Fractal Noise (FRNS)");
    m_category = FixedString(info.szCategory, sizeof info.szCategory);
    m_filterName = FixedString(info.szFilterName, sizeof info.szFilterName);
    m_paramCount = info.nParamCount;

    // The declared count is the plug-in's word, so the loop is also bounded by the number of
    // values the host has room for.
    for (SInt32 i = 0; i < m_paramCount && i < kParamValueCount; ++i) {
        EPIPARAMINFO& pi = s.ParamInfo();
        // The same structure is used for each query. Without clearing it, a parameter the plug-in
        // does not describe would appear with the kind and name of the one before.
        pi = {};
        s.Record().nParamIndex = UInt32(i);
        s.Call(*m_bundle, EPISEL_PARAM_INFO);
        ParamDescription d;
        d.described = pi.nKind != 0;
        d.kind = pi.nKind;
        d.name = FixedString(pi.szName, sizeof pi.szName);
        d.defaultValue = pi.dDefault;
        d.max = pi.dMax;
        d.min = pi.dMin;
        m_params.push_back(d);
        // The host starts every animatable value at its default.
        if (d.described)
            s.SetParamValue(i, d.defaultValue);
    }
    // Sent after the loop, when the described parameters already have their default values.
    s.Call(*m_bundle, EPISEL_INIT_FIXED_PARAM);
}

PluginHost::~PluginHost()
{
    // Term has to be called while the bundle is still loaded; the bundle is then released ahead of
    // the session.
    if (m_bundle)
        m_session->Call(*m_bundle, EPISEL_TERM);
    m_bundle.reset();
}

// Saving and loading use the same selector; the archive's mode tells the plug-in which way the
// values go.
std::vector<ArchiveValue> PluginHost::SaveSettings()
{
    HostSession& s = *m_session;
    Archive& archive = s.CreateArchive(Archive::Mode::Writing);
    s.Record().hArchive = archive.Obj();
    s.Call(*m_bundle, EPISEL_SERIALIZE);
    // The record outlives the archive, so it must not keep the handle of an object about to be
    // destroyed.
    s.Record().hArchive = nullptr;
    std::vector<ArchiveValue> values = archive.Values();
    s.Destroy(archive);
    return values;
}

void PluginHost::LoadSettings(const std::vector<ArchiveValue>& values)
{
    HostSession& s = *m_session;
    Archive& archive = s.CreateArchive(Archive::Mode::Loading, values);
    s.Record().hArchive = archive.Obj();
    s.Call(*m_bundle, EPISEL_SERIALIZE);
    s.Record().hArchive = nullptr;
    // The outcome is collected before Destroy, because the archive cannot be asked afterwards.
    const bool failed = archive.Failed();
    const std::string why = archive.FirstError();
    const size_t left = archive.Remaining();
    s.Destroy(archive);
    if (failed)
        throw CliError(kExitFailure, "the plug-in could not read its settings: " + why);
    // Leftover values mean the list does not match what the plug-in reads, so this is an error
    // even though each read succeeded.
    if (left != 0)
        throw CliError(kExitFailure, "the plug-in left " + std::to_string(left) + " settings values unread");
}

// Renders one rectangle into the given image and returns the plug-in's result unchanged; judging
// it is up to the caller.
SInt32 PluginHost::Render(Offscreen& image, const tagRECT& rect, double scale, SInt32 originX, SInt32 originY)
{
    EPIRECORD& r = m_session->Record();
    r.hDstOffscreen = image.Obj();
    r.rcRender = rect;
    r.dScale = scale;
    r.nOriginX = originX;
    r.nOriginY = originY;
    const SInt32 result = m_session->Call(*m_bundle, EPISEL_DO_FILTER);
    r.hDstOffscreen = nullptr;
    return result;
}

std::vector<std::string> PluginHost::TakeHostErrors()
{
    // The list is copied before it is cleared, so each error is handed out once.
    std::vector<std::string> errors = m_session->Errors();
    m_session->ClearErrors();
    return errors;
}

void PluginHost::WarnHostErrors()
{
    for (const std::string& e : TakeHostErrors())
        std::fprintf(stderr, "epihost: warning: the plug-in misused the host: %s\n", e.c_str());
}

fs::path DefaultBundlePath()
{
    // The environment variable wins over the search, and its path is returned without checking
    // that it exists. An empty value counts as unset.
    if (const char* env = std::getenv("EPIHOST_BUNDLE"); env && *env)
        return env;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // For an executable in /opt/x/bin the places tried are /opt/x/bin, /opt/x and
        // /opt/x/lib/fractalnoise, in that order.
        const fs::path dir = exe.parent_path();
        for (const fs::path& candidate : {dir / "FractalNoise.plugin", dir.parent_path() / "FractalNoise.plugin",
                                          dir.parent_path() / "lib" / "fractalnoise" / "FractalNoise.plugin"}) {
            // Looking for Info.json rather than the directory alone skips a folder that merely has
            // the right name.
            if (fs::exists(candidate / "Contents" / "Info.json", ec))
                return candidate;
        }
    }
    return EPIHOST_BUILD_BUNDLE_DIR;
}

}  // namespace epihost::cli

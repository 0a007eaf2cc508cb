/*
 * Carries out the settings subcommands. Defaults and write construct a plug-in host, take the
 * values it saves and pass them as text to one shared output step; show and check only read a file
 * and print to stdout, with no plug-in involved. Success returns 0, while bad input or a failed
 * write leaves as a CliError exception.
 */
#include <cstdio>

#include "Commands.h"
#include "ExitCodes.h"
#include "FractalNoiseSchema.h"
#include "PngFile.h"
#include "SettingsSupport.h"

namespace epihost::cli {

namespace {

std::filesystem::path BundleOf(const SettingsWriteOptions& o)
{
    return o.bundle.empty() ? DefaultBundlePath() : std::filesystem::path(o.bundle);
}

// Host errors are reported before any output. An `out` of "-" means stdout; any other value is a
// path, and a failed write there becomes a CliError with kExitFailure.
void Emit(PluginHost& host, const std::string& out, const std::string& text)
{
    host.WarnHostErrors();
    if (out == "-") {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return;
    }
    try {
        WriteTextFile(out, text);
    } catch (const std::exception& e) {
        throw CliError(kExitFailure, e.what());
    }
}

}  // namespace

int RunSettingsDefaults(const SettingsWriteOptions& options)
{
    // Nothing is loaded into the new host, so what it saves is the plug-in's own starting state.
    PluginHost host(BundleOf(options));
    Emit(host, options.out, FormatSettings(host.SaveSettings()));
    return 0;
}

int RunSettingsWrite(const SettingsWriteOptions& options)
{
    // Overrides and file are parsed before the host is constructed, so a mistake in either ends
    // the command without starting the plug-in.
    const std::vector<SettingOverride> overrides = ParseOverrides(options.sets);
    ArchiveDocument file;
    if (!options.settingsFile.empty())
        file = ReadSettingsFile(options.settingsFile);
    PluginHost host(BundleOf(options));
    // Without a settings file `file` stays empty, and the null pointer keeps its empty value list
    // from being loaded.
    ApplySettings(host, options.settingsFile.empty() ? nullptr : &file, overrides);
    // Called only for its exception: an out-of-range param must stop the command before Emit
    // writes anything. It needs the host, which describes the ranges.
    CheckedFileParams(host, file, options.settingsFile);
    // The animatable values are the host's, not the plug-in's: they pass through.
    Emit(host, options.out, FormatSettings(host.SaveSettings(), file.params));
    return 0;
}

int RunSettingsShow(const std::string& path)
{
    const ArchiveDocument doc = ReadSettingsFile(path);
    const auto& infos = FractalNoiseSettings();
    std::printf("%s: Fractal Noise settings (signature FRNS)\n", path.c_str());
    // Values and table entries are paired by position, so both must be in archive order.
    for (size_t i = 0; i < doc.values.size(); ++i) {
        const ArchiveValue& v = doc.values[i];
        std::printf("  %-14s %-7s %-12s %s\n", infos[i].name, ValueTypeName(v.type), ValueText(v).c_str(),
                    DescribeSetting(infos[i], v).c_str());
    }
    for (const ArchiveParam& p : doc.params)
        std::printf("  %-14s %-7s %s\n", p.name.c_str(), "param", NumberText(p.value).c_str());
    return 0;
}

int RunSettingsCheck(const std::string& path)
{
    // Reading is the whole check, since it throws at the first problem. Param ranges are not
    // covered: they come from the plug-in, which is not started here.
    const ArchiveDocument doc = ReadSettingsFile(path);
    if (doc.params.empty())
        std::printf("%s: valid Fractal Noise settings (%zu values)\n", path.c_str(), doc.values.size());
    else
        std::printf("%s: valid Fractal Noise settings (%zu values, %zu params)\n", path.c_str(), doc.values.size(),
                    doc.params.size());
    return 0;
}

}  // namespace epihost::cli

// Settings files and --set overrides, shared by render and settings.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ArchiveText.h"
#include "PluginHost.h"

namespace epihost::cli {

// Larger files are refused unread: eighteen values and five params fit in a
// few hundred bytes.
constexpr size_t kMaxSettingsFileBytes = 1 << 20;

// Reads and checks a whole settings file for Fractal Noise. Throws
// CliError(kExitInput) with the file, line and value at the first problem.
ArchiveDocument ReadSettingsFile(const std::string& path);

using SettingOverride = std::pair<int, ArchiveValue>;  // index into FractalNoiseSettings
// Parses NAME=VALUE arguments. Throws CliError(kExitUsage).
std::vector<SettingOverride> ParseOverrides(const std::vector<std::string>& args);

// Loads the file's values (if any) and then the overrides into the plug-in.
void ApplySettings(PluginHost& host, const ArchiveDocument* file, const std::vector<SettingOverride>& overrides);

// The plug-in's current settings as a settings file text, with param lines
// for the given animatable values after them.
std::string FormatSettings(const std::vector<ArchiveValue>& values, const std::vector<ArchiveParam>& params = {});

// An animatable value from a settings file's param line.
struct FileParam {
    int index;  // 0..4, as AnimatableName
    double value;
    int line;
};
// The file's param lines by parameter index; the names were checked when the
// file was read. Throws CliError(kExitInput) with FILE:LINE for a value
// outside the range the plug-in describes.
std::vector<FileParam> CheckedFileParams(const PluginHost& host, const ArchiveDocument& file, const std::string& path);
// The host's five animatable values as param lines, by index.
std::vector<ArchiveParam> ParamLines(const double* values);

}  // namespace epihost::cli

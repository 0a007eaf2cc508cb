// Settings files and --set overrides, shared by render and settings.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ArchiveText.h"
#include "PluginHost.h"

namespace epihost::cli {

// Reads and checks a whole settings file for Fractal Noise. Throws
// CliError(kExitInput) with the file, line and value at the first problem.
ArchiveDocument ReadSettingsFile(const std::string& path);

using SettingOverride = std::pair<int, ArchiveValue>;  // index into FractalNoiseSettings
// Parses NAME=VALUE arguments. Throws CliError(kExitUsage).
std::vector<SettingOverride> ParseOverrides(const std::vector<std::string>& args);

// Loads the file's values (if any) and then the overrides into the plug-in.
void ApplySettings(PluginHost& host, const ArchiveDocument* file, const std::vector<SettingOverride>& overrides);

// The plug-in's current settings as a settings file text.
std::string FormatSettings(const std::vector<ArchiveValue>& values);

}  // namespace epihost::cli

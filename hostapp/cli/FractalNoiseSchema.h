// What the host knows of the Fractal Noise plug-in ('FRNS'): the names,
// types and ranges of the eighteen archived settings in archive order, their
// readable spellings, and the names of the five animatable parameters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Archive.h"
#include "ArchiveText.h"
#include "epi/FractalNoise.h"

namespace epihost::cli {

enum class SettingKind { Integer, Real, Boolean, Choice, Colour };

struct SettingInfo {
    const char* name;
    ValueType type;
    SettingKind kind;
    double min, max;                  // unused for colours
    std::vector<const char*> choices; // names of 1, 2, ... for choices
};

const std::vector<SettingInfo>& FractalNoiseSettings();
const ArchiveSchema& FractalNoiseSchema();
// The schema for a signature this host knows, else null.
const ArchiveSchema* LookupSchema(UInt32 signature);

// Index into FractalNoiseSettings, or -1.
int FindSetting(std::string_view name);
// Reads a readable value (fractal-type=turbulence, color=#ff8000, invert=on,
// ...). Returns the problem, empty on success.
std::string ParseSetting(const SettingInfo& setting, std::string_view text, ArchiveValue& out);
// The readable form of a stored value ("turbulence", "on", "#FF8000", ...).
std::string DescribeSetting(const SettingInfo& setting, const ArchiveValue& value);

constexpr int kAnimatableCount = 5;
// time, contrast, brightness, offset-x, offset-y by parameter index.
const char* AnimatableName(int index);
int FindAnimatable(std::string_view name);
// "time, contrast, brightness, offset-x, offset-y"
std::string AnimatableNames();

}  // namespace epihost::cli

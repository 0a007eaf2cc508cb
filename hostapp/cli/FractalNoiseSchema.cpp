/*
 * Keeps one table of settings and derives the rest from it: the archive schema, the lookup by
 * name, the reading of typed values and the readable form of stored ones. FindSetting turns a name
 * into a table index, and the SettingInfo found there steers ParseSetting and DescribeSetting,
 * which both branch on its kind. Table and schema are built on first use and only read afterwards.
 * Bad text is reported through a returned message, so an empty string means that the value was
 * stored.
 */
#include "FractalNoiseSchema.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "MessageText.h"

namespace epihost::cli {

namespace {

// Fills min and max of the colour, whose case in ParseSetting never compares them.
constexpr double kUnranged = 0;

}  // namespace

// FractalNoiseSchema copies the entries in this order, so moving one changes the archive layout.
// For a choice, max must equal the number of names: a name is stored as its position counted from
// 1, so "ring" is 3, while a typed number is checked against max alone.
const std::vector<SettingInfo>& FractalNoiseSettings()
{
    // Archive order; the ranges are those the plug-in's own dialog enforces.
    static const std::vector<SettingInfo> settings = {
        {"fractal-type", ValueType::Long, SettingKind::Choice, 1, 4, {"cloud", "turbulence", "ring", "annual-ring"}},
        {"invert", ValueType::Long, SettingKind::Boolean, 0, 1, {}},
        {"complexity", ValueType::Double, SettingKind::Real, 1, 10, {}},
        {"mesh-width", ValueType::Double, SettingKind::Real, 1, 10000, {}},
        {"mesh-height", ValueType::Double, SettingKind::Real, 1, 10000, {}},
        {"repeat-x", ValueType::Long, SettingKind::Integer, 1, 100, {}},
        {"repeat-y", ValueType::Long, SettingKind::Integer, 1, 100, {}},
        {"repeat-time", ValueType::Long, SettingKind::Integer, 1, 100, {}},
        {"rotate", ValueType::Double, SettingKind::Real, -360, 360, {}},
        {"seed", ValueType::Long, SettingKind::Integer, 0, 9999, {}},
        {"color", ValueType::ULong, SettingKind::Colour, kUnranged, kUnranged, {}},
        {"composite", ValueType::Long, SettingKind::Choice, 1, 12,
         {"src-copy", "overwrite", "alpha", "brightness", "saturation", "add-pin", "add-max", "add-min", "sub-pin",
          "absolute-value", "multiplication", "screen"}},
        {"opacity", ValueType::Long, SettingKind::Integer, 0, 100, {}},
        {"perspective", ValueType::Long, SettingKind::Boolean, 0, 1, {}},
        {"pers-angle", ValueType::Long, SettingKind::Integer, 5, 175, {}},
        {"pers-center-x", ValueType::Double, SettingKind::Real, -50000, 50000, {}},
        {"pers-center-y", ValueType::Double, SettingKind::Real, -50000, 50000, {}},
        {"pers-rotate", ValueType::Double, SettingKind::Real, -360, 360, {}},
    };
    return settings;
}

const ArchiveSchema& FractalNoiseSchema()
{
    // The lambda runs once, on the first call; later calls return the same object, so references
    // to it stay valid.
    static const ArchiveSchema schema = [] {
        ArchiveSchema s;
        s.signature = kFractalNoiseSignature;
        for (const SettingInfo& setting : FractalNoiseSettings())
            // The colour's top byte is kept as stored (the plug-in's colour
            // picker sets it), so every 32-bit value is a valid colour.
            s.fields.push_back({setting.name, setting.type, setting.kind != SettingKind::Colour, setting.min, setting.max});
        // Pushed in index order, so that position i in params belongs to AnimatableName(i).
        for (int i = 0; i < kAnimatableCount; ++i)
            s.params.push_back(AnimatableName(i));
        return s;
    }();
    return schema;
}

// Callers must be ready for null, the answer for every signature but one.
const ArchiveSchema* LookupSchema(UInt32 signature)
{
    return signature == kFractalNoiseSignature ? &FractalNoiseSchema() : nullptr;
}

// The match is exact and case-sensitive. A result other than -1 can index the table directly.
int FindSetting(std::string_view name)
{
    const auto& settings = FractalNoiseSettings();
    for (size_t i = 0; i < settings.size(); ++i)
        if (name == settings[i].name)
            return int(i);
    return -1;
}

namespace {

// The whole text must be the number: "12x", " 12" and "+12" fail, "-5" passes. A number too large
// for long long fails through ec.
bool ParseInt(std::string_view text, long long& out)
{
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return !text.empty() && ec == std::errc() && ptr == end;
}

// from_chars also reads "inf" and "nan", hence the isfinite test. A NaN would otherwise pass the
// range check in ParseSetting, since both of its comparisons would be false.
bool ParseReal(std::string_view text, double& out)
{
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return !text.empty() && ec == std::errc() && ptr == end && std::isfinite(out);
}

// Expects bare digits, so callers cut off "#" or "0x" first. A minus sign is refused because the
// target is unsigned.
bool ParseHex(std::string_view text, unsigned long long& out)
{
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out, 16);
    return !text.empty() && ec == std::errc() && ptr == end;
}

std::string RangeText(const SettingInfo& setting)
{
    return NumberText(setting.min) + ".." + NumberText(setting.max);
}

std::string Quote(std::string_view text)
{
    return QuotedText(text);
}

}  // namespace

// Writes out only on success; after a returned message it still holds what the caller put there.
std::string ParseSetting(const SettingInfo& setting, std::string_view text, ArchiveValue& out)
{
    const std::string prefix = std::string(setting.name) + ": ";
    switch (setting.kind) {
    case SettingKind::Boolean:
        if (text == "1" || text == "on")
            out = ArchiveValue::Long(1);
        else if (text == "0" || text == "off")
            out = ArchiveValue::Long(0);
        else
            return prefix + Quote(text) + " is not 0, 1, on or off";
        return {};
    case SettingKind::Choice:
        // Names are tried first, then the text falls through to the integer case, so "turbulence"
        // and "2" both store 2.
        for (size_t i = 0; i < setting.choices.size(); ++i) {
            if (text == setting.choices[i]) {
                out = ArchiveValue::Long(SInt32(i + 1));
                return {};
            }
        }
        [[fallthrough]];
    case SettingKind::Integer: {
        long long v = 0;
        if (!ParseInt(text, v)) {
            std::string expected = "an integer";
            if (setting.kind == SettingKind::Choice) {
                expected = "1.." + std::to_string(setting.choices.size()) + " or one of";
                for (const char* c : setting.choices)
                    expected += std::string(" ") + c;
            }
            return prefix + Quote(text) + " is not " + expected;
        }
        // The check is made on the long long, before the cast to SInt32. Cast first, 4294967297
        // would become 1 and pass.
        if (v < setting.min || v > setting.max)
            return prefix + "value " + Quote(text) + " is out of range " + RangeText(setting);
        out = ArchiveValue::Long(SInt32(v));
        return {};
    }
    case SettingKind::Real: {
        double v = 0;
        if (!ParseReal(text, v))
            return prefix + Quote(text) + " is not a number";
        if (v < setting.min || v > setting.max)
            return prefix + "value " + Quote(text) + " is out of range " + RangeText(setting);
        out = ArchiveValue::Double(v);
        return {};
    }
    case SettingKind::Colour: {
        unsigned long long v = 0;
        // Seven characters leave exactly six digits. Red moves to the low byte for storage:
        // #ff8000 parses to 0xFF8000 and is stored as 0x000080FF, with a top byte of 0.
        if (text.size() == 7 && text[0] == '#' && ParseHex(text.substr(1), v)) {
            const UInt32 r = UInt32(v >> 16) & 0xFF, g = UInt32(v >> 8) & 0xFF, b = UInt32(v) & 0xFF;
            out = ArchiveValue::ULong(b << 16 | g << 8 | r);
            return {};
        }
        // The stored form is taken unchanged, top byte included. The upper limit rejects values
        // that would lose bits in the cast to UInt32.
        if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && ParseHex(text.substr(2), v) &&
            v <= 0xFFFFFFFFull) {
            out = ArchiveValue::ULong(UInt32(v));
            return {};
        }
        return prefix + Quote(text) + " is not #RRGGBB or the stored form 0x00BBGGRR";
    }
    }
    return prefix + "unknown setting kind";
}

// Reads the member of value that belongs to the setting's kind, so the value must have been stored
// with that setting's type.
std::string DescribeSetting(const SettingInfo& setting, const ArchiveValue& value)
{
    switch (setting.kind) {
    case SettingKind::Boolean: return value.l ? "on" : "off";
    case SettingKind::Choice:
        // A stored number need not have a name. Without the lower bound, 0 would index far outside
        // choices; here it gives "0 (unknown)".
        if (value.l >= 1 && size_t(value.l) <= setting.choices.size())
            return setting.choices[size_t(value.l - 1)];
        return std::to_string(value.l) + " (unknown)";
    case SettingKind::Integer: return std::to_string(value.l);
    case SettingKind::Real: return NumberText(value.d);
    // Takes red from the low byte, undoing the swap in ParseSetting: 0x000080FF prints as #FF8000.
    // The top byte is not shown, so it cannot be recovered from this text.
    case SettingKind::Colour: {
        char buf[32];
        std::snprintf(buf, sizeof buf, "#%02X%02X%02X", unsigned(value.u & 0xFF), unsigned((value.u >> 8) & 0xFF),
                      unsigned((value.u >> 16) & 0xFF));
        return buf;
    }
    }
    return "?";
}

const char* AnimatableName(int index)
{
    // Each slot needs a name: a missing one would be a null pointer, which FindAnimatable would
    // compare as a string.
    static const char* const names[kAnimatableCount] = {"time", "contrast", "brightness", "offset-x", "offset-y"};
    return index >= 0 && index < kAnimatableCount ? names[index] : "?";
}

// Goes through valid indexes only, so the "?" that AnimatableName gives for others never matches.
int FindAnimatable(std::string_view name)
{
    for (int i = 0; i < kAnimatableCount; ++i)
        if (name == AnimatableName(i))
            return i;
    return -1;
}

std::string AnimatableNames()
{
    std::string names;
    // The separator goes before each name except the first, which leaves no trailing comma.
    for (int i = 0; i < kAnimatableCount; ++i)
        names += std::string(i ? ", " : "") + AnimatableName(i);
    return names;
}

}  // namespace epihost::cli

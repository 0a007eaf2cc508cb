/*
 * Converts Fractal Noise settings between file text, NAME=VALUE arguments and the value list the
 * plug-in loads and saves. Input is parsed into typed values first and applied to the host
 * afterwards, so parse errors surface before the plug-in's state changes. Animatable params travel
 * beside the values and are never loaded into the plug-in here. Failures are CliErrors whose exit
 * code separates a bad file, a bad argument and an unexpected answer from the plug-in.
 */
#include "SettingsSupport.h"

#include <fstream>
#include <sstream>

#include "ExitCodes.h"
#include "FractalNoiseSchema.h"
#include "MessageText.h"

namespace epihost::cli {

ArchiveDocument ReadSettingsFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw CliError(kExitInput, "cannot open settings file " + path);
    // Read no more than the limit and one byte: a device or a pipe may never end.
    std::string text(kMaxSettingsFileBytes + 1, '\0');
    // A file shorter than the buffer sets the stream's fail and end bits, which is the normal
    // case, so only bad() counts as a read error.
    in.read(text.data(), std::streamsize(text.size()));
    if (in.bad())
        throw CliError(kExitInput, "cannot read settings file " + path);
    // Trims the buffer to what was read: a 300-byte file leaves 300 characters. A file of exactly
    // 1048576 bytes passes the next test; one byte more fills the buffer and is refused.
    text.resize(size_t(in.gcount()));
    if (text.size() > kMaxSettingsFileBytes)
        throw CliError(kExitInput, "settings file " + path + " is larger than " +
                                       std::to_string(kMaxSettingsFileBytes / 1024) + " KiB: not a settings file");
    ArchiveDocument doc;
    try {
        doc = ParseArchiveText(text, path, LookupSchema);
    } catch (const ArchiveTextError& e) {
        throw CliError(kExitInput, e.what());
    }
    // The signature comes from the file's own text, so it is compared here before callers use the
    // values by Fractal Noise index.
    if (doc.signature != kFractalNoiseSignature)
        throw CliError(kExitInput, path + ": settings for signature " + SignatureText(doc.signature) +
                                       ", not for Fractal Noise (FRNS)");
    return doc;
}

std::vector<SettingOverride> ParseOverrides(const std::vector<std::string>& args)
{
    std::vector<SettingOverride> result;
    const auto& settings = FractalNoiseSettings();
    for (const std::string& arg : args) {
        // Splits at the first '=', so a value may itself contain one: "a=b=c" gives name "a" and
        // value "b=c".
        const size_t eq = arg.find('=');
        if (eq == std::string::npos)
            throw CliError(kExitUsage, "--set " + QuotedText(arg) + ": expected NAME=VALUE");
        const std::string name = arg.substr(0, eq);
        const int index = FindSetting(name);
        if (index < 0) {
            std::string known;
            for (const SettingInfo& s : settings)
                known += std::string(known.empty() ? "" : ", ") + s.name;
            throw CliError(kExitUsage, "--set: unknown setting " + QuotedText(name) + " (known: " + known + ")");
        }
        ArchiveValue value;
        // ParseSetting returns the reason for a refusal, or an empty string once `value` is
        // filled.
        if (std::string why = ParseSetting(settings[size_t(index)], std::string_view(arg).substr(eq + 1), value);
            !why.empty())
            throw CliError(kExitUsage, "--set " + why);
        // Repeated names are kept in argument order; ApplySettings assigns them in turn, so the
        // last one wins.
        result.emplace_back(index, value);
    }
    return result;
}

void ApplySettings(PluginHost& host, const ArchiveDocument* file, const std::vector<SettingOverride>& overrides)
{
    if (file)
        host.LoadSettings(file->values);
    if (overrides.empty())
        return;
    // The plug-in is loaded with a complete list, so the overrides are laid over what it holds
    // after the file was loaded. Settings not named keep the file's values or, without a file, the
    // plug-in's current ones.
    std::vector<ArchiveValue> values = host.SaveSettings();
    const ArchiveSchema& schema = FractalNoiseSchema();
    // Overrides are written by index, which is only sound if the plug-in's list matches the schema
    // in length and types. Otherwise a value could land on another setting or past the end.
    if (values.size() != schema.fields.size())
        throw CliError(kExitFailure, "the plug-in archived " + std::to_string(values.size()) + " settings values, not " +
                                         std::to_string(schema.fields.size()));
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i].type != schema.fields[i].type)
            throw CliError(kExitFailure, "the plug-in archived " + schema.fields[i].name + " as a " +
                                             ValueTypeName(values[i].type));
    for (const auto& [index, value] : overrides)
        values[size_t(index)] = value;
    host.LoadSettings(values);
}

std::string FormatSettings(const std::vector<ArchiveValue>& values, const std::vector<ArchiveParam>& params)
{
    ArchiveDocument doc{kFractalNoiseSignature, values, params};
    std::vector<std::string> comments = {"Fractal Noise settings, written by epihost.",
                                         "One value per line, in archive order: TYPE NAME VALUE. color is 0x00BBGGRR."};
    // The heading for params is added only when param lines follow.
    if (!params.empty())
        comments.push_back("Then the animatable values: param NAME VALUE.");
    return FormatArchiveText(doc, &FractalNoiseSchema(), comments);
}

std::vector<FileParam> CheckedFileParams(const PluginHost& host, const ArchiveDocument& file, const std::string& path)
{
    std::vector<FileParam> result;
    for (const ArchiveParam& p : file.params) {
        const int index = FindAnimatable(p.name);
        if (index < 0)
            throw CliError(kExitInput, path + ":" + std::to_string(p.line) + ": unknown param '" + p.name + "'");
        // The range test, with both bounds allowed, applies only to a param the host lists and has
        // a description for; others pass through unchecked. A repeated param yields one entry per
        // line, in file order.
        if (size_t(index) < host.Params().size()) {
            const ParamDescription& d = host.Params()[size_t(index)];
            if (d.described && (p.value < d.min || p.value > d.max))
                throw CliError(kExitInput, path + ":" + std::to_string(p.line) + ": param " + p.name + ": value " +
                                               NumberText(p.value) + " is out of range " + NumberText(d.min) + ".." +
                                               NumberText(d.max));
        }
        result.push_back({index, p.value, p.line});
    }
    return result;
}

// `values` must point to at least kAnimatableCount doubles. The lines get number 0 because they
// come from no file.
std::vector<ArchiveParam> ParamLines(const double* values)
{
    std::vector<ArchiveParam> lines;
    for (int i = 0; i < kAnimatableCount; ++i)
        lines.push_back({AnimatableName(i), values[i], 0});
    return lines;
}

}  // namespace epihost::cli

/*
 * Writes the session log as one JSON object per line. Call, Event, Notify and End each build an
 * ordered object, so keys appear in the order they are added, and pass its dump to Line, which
 * writes to the one FILE opened by the constructor. The object owns that FILE until it is
 * destroyed, which is why copying is disabled.
 */
#include "EditLog.h"

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "ExitCodes.h"
#include "FractalNoiseSchema.h"

namespace epihost::cli {

using json = nlohmann::ordered_json;

EditLog::EditLog(const std::filesystem::path& path) : m_path(path)
{
    // Mode "w" empties an existing file, so a log holds one session only.
    m_file = std::fopen(path.c_str(), "w");
    if (!m_file)
        throw CliError(kExitFailure, "--log " + path.string() + ": " + std::strerror(errno));
}

EditLog::~EditLog()
{
    if (m_file)
        std::fclose(m_file);
}

void EditLog::Line(const std::string& text)
{
    std::fputs(text.c_str(), m_file);
    std::fputc('\n', m_file);
    // A session that ends badly still leaves what happened before it.
    std::fflush(m_file);
}

void EditLog::Call(const DialogCall& c)
{
    json j = {{"t", c.time}, {"call", ProcName(c.proc)}};
    // A call without a case here is logged with its time and name alone.
    switch (c.proc) {
    case Proc::SetValue:
    case Proc::GetValue:
        j["index"] = c.index;
        j["value"] = c.value;
        break;
    case Proc::RequestComposite:
        j["flag"] = c.flag;
        j["result"] = c.result;
        break;
    case Proc::DrawToPort:
        j["dst"] = {c.dst[0], c.dst[1], c.dst[2], c.dst[3]};
        j["src"] = {c.src[0], c.src[1], c.src[2], c.src[3]};
        break;
    default: break;
    }
    Line(j.dump());
}

void EditLog::Event(double time, const char* name)
{
    Line(json{{"t", time}, {"event", name}}.dump());
}

void EditLog::Notify(double time, SInt32 code, SInt32 result)
{
    Line(json{{"t", time}, {"event", "DialogNotify"}, {"code", code}, {"result", result}}.dump());
}

void EditLog::End(double time, bool ok, const std::vector<ArchiveValue>& settings, const double* params)
{
    json s = json::object(), p = json::object();
    const auto& infos = FractalNoiseSettings();
    // Values and names are paired by position, so settings must be in FractalNoiseSettings order;
    // the loop stops at the shorter of the two.
    for (size_t i = 0; i < settings.size() && i < infos.size(); ++i) {
        const ArchiveValue& v = settings[i];
        if (v.type == ValueType::Double)
            s[infos[i].name] = v.d;
        else if (v.type == ValueType::ULong)
            s[infos[i].name] = v.u;
        else
            s[infos[i].name] = v.l;
    }
    // params is read without a check and must hold kAnimatableCount doubles.
    for (int i = 0; i < kAnimatableCount; ++i)
        p[AnimatableName(i)] = params[i];
    Line(json{{"t", time}, {"event", "end"}, {"outcome", ok ? "ok" : "cancel"}, {"settings", s}, {"params", p}}.dump());
}

}  // namespace epihost::cli

#include "Archive.h"

#include <cstring>

namespace epihost {

const char* ValueTypeName(ValueType type)
{
    switch (type) {
    case ValueType::Long: return "long";
    case ValueType::ULong: return "ulong";
    case ValueType::Double: return "double";
    }
    return "?";
}

bool ArchiveValue::operator==(const ArchiveValue& other) const
{
    if (type != other.type)
        return false;
    switch (type) {
    case ValueType::Long: return l == other.l;
    case ValueType::ULong: return u == other.u;
    case ValueType::Double: return std::memcmp(&d, &other.d, sizeof d) == 0;
    }
    return false;
}

Archive::Archive(Mode mode, std::vector<ArchiveValue> values)
    : HostObject(Kind::Archive), m_mode(mode), m_values(std::move(values))
{
}

void Archive::StartLoading()
{
    m_mode = Mode::Loading;
    m_pos = 0;
    m_closed = false;
}

bool Archive::Fail(std::string why, std::string* error)
{
    if (m_firstError.empty())
        m_firstError = why;
    if (error)
        *error = std::move(why);
    return false;
}

bool Archive::Read(ValueType type, ArchiveValue* out, std::string* error)
{
    if (m_closed)
        return Fail("read from a closed archive", error);
    if (m_mode != Mode::Loading)
        return Fail("read from an archive that is being written", error);
    if (m_pos >= m_values.size())
        return Fail("read past the end of the archive (value " + std::to_string(m_pos + 1) + ", archive holds " +
                        std::to_string(m_values.size()) + ")",
                    error);
    const ArchiveValue& v = m_values[m_pos++];
    if (v.type != type)
        return Fail(std::string("value ") + std::to_string(m_pos) + " is a " + ValueTypeName(v.type) + ", read as " +
                        ValueTypeName(type),
                    error);
    *out = v;
    return true;
}

bool Archive::Write(const ArchiveValue& value, std::string* error)
{
    if (m_closed)
        return Fail("write to a closed archive", error);
    if (m_mode != Mode::Writing)
        return Fail("write to an archive that is being read", error);
    m_values.push_back(value);
    return true;
}

}  // namespace epihost

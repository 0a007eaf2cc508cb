// The host's archive stream: a sequence of typed values, written once and
// read back in the same order.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "HostObject.h"

namespace epihost {

enum class ValueType { Long, ULong, Double };

const char* ValueTypeName(ValueType type);  // "long", "ulong", "double"

struct ArchiveValue {
    ValueType type = ValueType::Long;
    SInt32 l = 0;
    UInt32 u = 0;
    double d = 0;

    static ArchiveValue Long(SInt32 v) { return {ValueType::Long, v, 0, 0}; }
    static ArchiveValue ULong(UInt32 v) { return {ValueType::ULong, 0, v, 0}; }
    static ArchiveValue Double(double v) { return {ValueType::Double, 0, 0, v}; }

    // Bitwise for doubles, so that -0.0 and NaN payloads count as written.
    bool operator==(const ArchiveValue& other) const;
};

class Archive : public HostObject {
public:
    enum class Mode { Writing, Loading };

    explicit Archive(Mode mode, std::vector<ArchiveValue> values = {});

    Mode GetMode() const { return m_mode; }
    bool IsLoading() const { return m_mode == Mode::Loading; }
    // Turns a written archive into one that reads its values from the start.
    void StartLoading();

    const std::vector<ArchiveValue>& Values() const { return m_values; }
    size_t Position() const { return m_pos; }
    size_t Remaining() const { return m_values.size() - m_pos; }

    // A read that cannot be satisfied (not loading, closed, past the end, or a
    // value of another type) leaves *out alone and returns false with the
    // reason; a type mismatch still consumes the value so that the rest of
    // the sequence stays in step.
    bool Read(ValueType type, ArchiveValue* out, std::string* error);
    bool Write(const ArchiveValue& value, std::string* error);

    void Close() { m_closed = true; }
    bool IsClosed() const { return m_closed; }

    // The first failed operation, if any.
    bool Failed() const { return !m_firstError.empty(); }
    const std::string& FirstError() const { return m_firstError; }

private:
    bool Fail(std::string why, std::string* error);

    Mode m_mode;
    std::vector<ArchiveValue> m_values;
    size_t m_pos = 0;
    bool m_closed = false;
    std::string m_firstError;
};

}  // namespace epihost

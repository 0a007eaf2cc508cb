// The archive on disk: a human-readable text holding an archive's typed value
// sequence, one value per line.
//
//     # comment (a line whose first non-blank character is #)
//     signature FRNS
//     long   fractal-type  1
//     double complexity    3
//     ulong  color         0x00FFFFFF
//
// The first line that is neither blank nor a comment names the plug-in
// signature (four characters, or 0xHHHHHHHH). Each further line is TYPE NAME
// VALUE: TYPE is long (signed 32-bit decimal), ulong (unsigned 32-bit, decimal
// or 0x hexadecimal) or double (decimal, finite). For a signature the host has
// a schema for, the names, types, count and ranges must match the schema in
// order; for any other signature NAME may be left out and is not checked.
// After the values, optional `param NAME VALUE` lines give values the host
// keeps beside the archive (the animatable values of one frame), each name
// once; a schema with parameter names accepts only those.
// Reading is strict and all-or-nothing: the first problem throws with the
// source name, the line number and the offending text.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Archive.h"

namespace epihost {

struct ArchiveField {
    std::string name;
    ValueType type;
    bool ranged = false;
    double min = 0, max = 0;
};

struct ArchiveSchema {
    UInt32 signature = 0;
    std::vector<ArchiveField> fields;
    std::vector<std::string> params = {};  // names a param line may have; empty: any
};

using SchemaLookup = std::function<const ArchiveSchema*(UInt32 signature)>;

struct ArchiveParam {
    std::string name;
    double value = 0;
    int line = 0;  // where it was read, 0 when it was not
};

struct ArchiveDocument {
    UInt32 signature = 0;
    std::vector<ArchiveValue> values;
    std::vector<ArchiveParam> params = {};  // in file order
};

class ArchiveTextError : public std::runtime_error {
public:
    ArchiveTextError(const std::string& message, int line) : std::runtime_error(message), m_line(line) {}
    int Line() const { return m_line; }  // 0 when the problem is not on one line

private:
    int m_line;
};

// The longest line a settings text may have; no valid one comes near it.
constexpr size_t kMaxArchiveLineLength = 1024;
// The text is printable ASCII and tabs in lines of at most
// kMaxArchiveLineLength; what is quoted from it in a message is escaped and
// shortened.
ArchiveDocument ParseArchiveText(std::string_view text, const std::string& sourceName, const SchemaLookup& lookup);

// Writes a document that ParseArchiveText reads back to the same values; the
// comment lines, if any, go first. Writing, reading and writing again gives
// the same text.
std::string FormatArchiveText(const ArchiveDocument& document, const ArchiveSchema* schema,
                              const std::vector<std::string>& comments = {});

// "FRNS" when all four bytes are printable, else 0xHHHHHHHH.
std::string SignatureText(UInt32 signature);
// The value as the file spells it: shortest round-trip form for doubles,
// 0xHHHHHHHH for unsigned longs.
std::string ValueText(const ArchiveValue& value);
std::string NumberText(double value);

// Checks one value against its field: type and range. Returns the problem,
// empty when it fits.
std::string CheckArchiveValue(const ArchiveField& field, const ArchiveValue& value);

}  // namespace epihost

#include "ArchiveText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "MessageText.h"
#include "TextLines.h"

namespace epihost {

namespace {

std::optional<ValueType> ParseType(std::string_view token)
{
    if (token == "long")
        return ValueType::Long;
    if (token == "ulong")
        return ValueType::ULong;
    if (token == "double")
        return ValueType::Double;
    return std::nullopt;
}

template <class T>
bool ParseWhole(std::string_view token, T& out, int base = 10)
{
    const char* end = token.data() + token.size();
    const auto [ptr, ec] = std::from_chars(token.data(), end, out, base);
    return ec == std::errc() && ptr == end;
}

bool ParseWhole(std::string_view token, double& out)
{
    const char* end = token.data() + token.size();
    const auto [ptr, ec] = std::from_chars(token.data(), end, out);
    return ec == std::errc() && ptr == end;
}

// Empty string on success, else why the text is not a value of the type.
std::string ParseValue(ValueType type, std::string_view token, ArchiveValue& out)
{
    const std::string quoted = QuotedText(token);
    switch (type) {
    case ValueType::Long: {
        int64_t v = 0;
        if (!ParseWhole(token, v))
            return "cannot read " + quoted + " as a long (a decimal integer)";
        if (v < std::numeric_limits<SInt32>::min() || v > std::numeric_limits<SInt32>::max())
            return "value " + quoted + " does not fit a 32-bit long";
        out = ArchiveValue::Long(SInt32(v));
        return {};
    }
    case ValueType::ULong: {
        uint64_t v = 0;
        const bool hex = token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X');
        if (!(hex ? ParseWhole(token.substr(2), v, 16) : ParseWhole(token, v)))
            return "cannot read " + quoted + " as a ulong (decimal or 0x hexadecimal)";
        if (v > std::numeric_limits<UInt32>::max())
            return "value " + quoted + " does not fit a 32-bit ulong";
        out = ArchiveValue::ULong(UInt32(v));
        return {};
    }
    case ValueType::Double: {
        double v = 0;
        if (!ParseWhole(token, v) || !std::isfinite(v))
            return "cannot read " + quoted + " as a double (a finite decimal number)";
        out = ArchiveValue::Double(v);
        return {};
    }
    }
    return "unknown type";
}

std::optional<UInt32> ParseSignature(std::string_view token)
{
    if (token.size() == 4) {
        UInt32 code = 0;
        for (char c : token) {
            if (c < 0x21 || c > 0x7E)
                return std::nullopt;
            code = code << 8 | UInt32(static_cast<unsigned char>(c));
        }
        return code;
    }
    // Exactly eight digits, as the format says and as it is written.
    uint64_t v = 0;
    if (token.size() == 10 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X') &&
        ParseWhole(token.substr(2), v, 16))
        return UInt32(v);
    return std::nullopt;
}

double AsDouble(const ArchiveValue& v)
{
    switch (v.type) {
    case ValueType::Long: return v.l;
    case ValueType::ULong: return v.u;
    case ValueType::Double: return v.d;
    }
    return 0;
}

}  // namespace

std::string NumberText(double value)
{
    char buf[64];
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc() ? std::string(buf, ptr) : std::string("?");
}

std::string SignatureText(UInt32 signature)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((signature >> shift) & 0xFF);
        if (c < 0x21 || c > 0x7E) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "0x%08X", unsigned(signature));
            return buf;
        }
        text += c;
    }
    return text;
}

std::string ValueText(const ArchiveValue& value)
{
    switch (value.type) {
    case ValueType::Long: return std::to_string(value.l);
    case ValueType::ULong: {
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%08X", unsigned(value.u));
        return buf;
    }
    case ValueType::Double: return NumberText(value.d);
    }
    return "?";
}

std::string CheckArchiveValue(const ArchiveField& field, const ArchiveValue& value)
{
    if (value.type != field.type)
        return field.name + " is a " + ValueTypeName(field.type) + ", not a " + ValueTypeName(value.type);
    const double v = AsDouble(value);
    if (field.ranged && !(v >= field.min && v <= field.max))
        return field.name + ": value " + ValueText(value) + " is out of range " + NumberText(field.min) + ".." +
               NumberText(field.max);
    return {};
}

namespace {

// One settings text line by line: the signature line first, then the values
// in archive order, then the param lines. Every fault throws with the line.
class ArchiveTextParser {
public:
    ArchiveTextParser(const std::string& sourceName, const SchemaLookup& lookup)
        : m_sourceName(sourceName), m_lookup(lookup)
    {
    }

    void Line(int lineNo, std::string_view line, const std::vector<std::string_view>& tokens)
    {
        m_lineNo = lineNo;
        if (!m_haveSignature)
            return Signature(line, tokens);
        if (tokens[0] == "signature")
            throw Fail("a second signature line");
        if (tokens[0] == "param")
            return Param(line, tokens);
        if (!m_doc.params.empty())
            throw Fail("a value after the param lines: they come last");
        Value(line, tokens);
    }

    ArchiveDocument Finish(int lines)
    {
        m_lineNo = lines;
        if (!m_haveSignature)
            throw ArchiveTextError(m_sourceName + ": no 'signature' line: not a settings file", 0);
        if (m_schema && m_doc.values.size() != m_schema->fields.size())
            throw Fail("the file ends after " + std::to_string(m_doc.values.size()) + " values; signature " +
                       SignatureText(m_doc.signature) + " has " + std::to_string(m_schema->fields.size()));
        return std::move(m_doc);
    }

private:
    ArchiveTextError Fail(const std::string& why) const
    {
        return ArchiveTextError(m_sourceName + ":" + std::to_string(m_lineNo) + ": " + why, m_lineNo);
    }

    void Signature(std::string_view line, const std::vector<std::string_view>& tokens)
    {
        if (tokens[0] != "signature")
            throw Fail("expected 'signature XXXX' before the first value, found " + QuotedText(line));
        if (tokens.size() != 2)
            throw Fail("the signature line is 'signature' and one four-character code");
        const std::optional<UInt32> sig = ParseSignature(tokens[1]);
        if (!sig)
            throw Fail(QuotedText(tokens[1]) + " is not a four-character code or 0xHHHHHHHH");
        m_doc.signature = *sig;
        m_schema = m_lookup ? m_lookup(*sig) : nullptr;
        m_haveSignature = true;
    }

    void Param(std::string_view line, const std::vector<std::string_view>& tokens)
    {
        if (m_schema && m_doc.values.size() != m_schema->fields.size())
            throw Fail("a param line after " + std::to_string(m_doc.values.size()) +
                       " values: param lines come after the " + std::to_string(m_schema->fields.size()) +
                       " values of signature " + SignatureText(m_doc.signature));
        if (tokens.size() != 3)
            throw Fail("expected 'param NAME VALUE', found " + QuotedText(line));
        const std::string name(tokens[1]);
        if (m_schema && !m_schema->params.empty() &&
            std::find(m_schema->params.begin(), m_schema->params.end(), name) == m_schema->params.end()) {
            std::string known;
            for (const std::string& p : m_schema->params)
                known += (known.empty() ? "" : ", ") + p;
            throw Fail("unknown param " + QuotedText(name) + " (" + known + ")");
        }
        for (const ArchiveParam& p : m_doc.params)
            if (p.name == name)
                throw Fail("param " + name + " given twice (first on line " + std::to_string(p.line) + ")");
        ArchiveValue value;
        if (std::string why = ParseValue(ValueType::Double, tokens[2], value); !why.empty())
            throw Fail("param " + name + ": " + why);
        m_doc.params.push_back({name, value.d, m_lineNo});
    }

    void Value(std::string_view line, const std::vector<std::string_view>& tokens)
    {
        const size_t index = m_doc.values.size();
        const std::optional<ValueType> type = ParseType(tokens[0]);
        if (!type)
            throw Fail("unknown type " + QuotedText(tokens[0]) + " (long, ulong or double)");
        const ArchiveField* field = m_schema ? &SchemaField(index, line, tokens, *type) : nullptr;
        if (!field && tokens.size() != 2 && tokens.size() != 3)
            throw Fail("expected 'TYPE [NAME] VALUE', found " + QuotedText(line));

        ArchiveValue value;
        if (std::string why = ParseValue(*type, field ? tokens[2] : tokens.back(), value); !why.empty())
            throw Fail((field ? field->name + ": " : std::string()) + why);
        if (field) {
            if (std::string why = CheckArchiveValue(*field, value); !why.empty())
                throw Fail(why);
        }
        m_doc.values.push_back(value);
    }

    // The schema's field for value number index, checked against its line.
    const ArchiveField& SchemaField(size_t index, std::string_view line, const std::vector<std::string_view>& tokens,
                                    ValueType type) const
    {
        if (index >= m_schema->fields.size())
            throw Fail("value " + std::to_string(index + 1) + " is one too many: signature " +
                       SignatureText(m_doc.signature) + " has " + std::to_string(m_schema->fields.size()) + " values");
        if (tokens.size() != 3)
            throw Fail("expected 'TYPE NAME VALUE', found " + QuotedText(line));
        const ArchiveField& field = m_schema->fields[index];
        if (tokens[1] != field.name)
            throw Fail("value " + std::to_string(index + 1) + " must be " + field.name + ", found " +
                       QuotedText(tokens[1]));
        if (type != field.type)
            throw Fail(field.name + " is a " + ValueTypeName(field.type) + ", found type " + std::string(tokens[0]));
        return field;
    }

    const std::string& m_sourceName;
    const SchemaLookup& m_lookup;
    ArchiveDocument m_doc;
    const ArchiveSchema* m_schema = nullptr;
    bool m_haveSignature = false;
    int m_lineNo = 0;
};

}  // namespace

namespace {

// The text is printable ASCII and tabs, comments too, in lines of at most
// kMaxArchiveLineLength characters.
void CheckCharacters(std::string_view text, const std::string& sourceName)
{
    int lineNo = 1;
    size_t lineStart = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++lineNo;
            lineStart = i + 1;
            continue;
        }
        auto fail = [&](const std::string& why) {
            return ArchiveTextError(sourceName + ":" + std::to_string(lineNo) + ": " + why, lineNo);
        };
        if (i - lineStart >= kMaxArchiveLineLength)
            throw fail("the line is longer than " + std::to_string(kMaxArchiveLineLength) + " characters");
        const bool lineEnd = c == '\r' && (i + 1 == text.size() || text[i + 1] == '\n');
        if (!(c == '\t' || lineEnd || (c >= 0x20 && c < 0x7F))) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", unsigned(c));
            throw fail(std::string("byte ") + code + " in column " + std::to_string(i - lineStart + 1) +
                       ": a settings file is printable ASCII");
        }
    }
}

}  // namespace

ArchiveDocument ParseArchiveText(std::string_view text, const std::string& sourceName, const SchemaLookup& lookup)
{
    CheckCharacters(text, sourceName);
    ArchiveTextParser parser(sourceName, lookup);
    const int lines = ForEachContentLine(
        text, [&](int n, std::string_view line, const std::vector<std::string_view>& tokens) {
            parser.Line(n, line, tokens);
        });
    return parser.Finish(lines);
}

std::string FormatArchiveText(const ArchiveDocument& document, const ArchiveSchema* schema,
                              const std::vector<std::string>& comments)
{
    std::string out;
    for (const std::string& c : comments)
        out += "# " + c + "\n";
    out += "signature " + SignatureText(document.signature) + "\n";

    size_t nameWidth = 0;
    if (schema)
        for (const ArchiveField& f : schema->fields)
            nameWidth = std::max(nameWidth, f.name.size());
    for (size_t i = 0; i < document.values.size(); ++i) {
        const ArchiveValue& v = document.values[i];
        std::string type = ValueTypeName(v.type);
        type.resize(7, ' ');
        out += type;
        if (schema && i < schema->fields.size()) {
            std::string name = schema->fields[i].name;
            name.resize(nameWidth + 1, ' ');
            out += name;
        }
        out += ValueText(v) + "\n";
    }
    size_t paramWidth = 0;
    for (const ArchiveParam& p : document.params)
        paramWidth = std::max(paramWidth, std::max(p.name.size(), nameWidth));
    for (const ArchiveParam& p : document.params) {
        std::string name = p.name;
        name.resize(paramWidth + 1, ' ');
        out += "param  " + name + NumberText(p.value) + "\n";
    }
    return out;
}

}  // namespace epihost

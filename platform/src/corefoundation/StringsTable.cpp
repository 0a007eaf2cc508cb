/*
 * Turns the bytes of a strings file into a map from key to value. ParseTable first decodes the
 * whole file to UTF-16, and bytes that can't be decoded end there with an empty table. A Parser
 * then walks the text with a single position, m_pos, which its helpers move forward as they match.
 * An entry is stored only once its closing semicolon has been read; on a mismatch Run goes back to
 * where the entry began and skips one line.
 */
#include "corefoundation/StringsTable.h"

#include <optional>

#include "corefoundation/CFStringImpl.h"

namespace cfstrings {
namespace {

std::optional<std::u16string> DecodeFile(std::string_view bytes)
{
    // The mark is cut off because the parser would not take it for white space, and the first
    // entry would be lost.
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return cfstring::Decode(bytes.substr(3), kCFStringEncodingUTF8);
    const bool bigEndian = bytes.starts_with("\xFE\xFF");
    if (bigEndian || bytes.starts_with("\xFF\xFE")) {
        // An odd byte count can't be made up of whole 16-bit units.
        if (bytes.size() % 2 != 0)
            return std::nullopt;
        std::u16string units;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            // The mark decides which byte of a pair is the high one: 00 41 in big-endian order and
            // 41 00 in little-endian order both give U+0041.
            auto hi = static_cast<unsigned char>(bytes[bigEndian ? i : i + 1]);
            auto lo = static_cast<unsigned char>(bytes[bigEndian ? i + 1 : i]);
            units.push_back(char16_t(hi << 8 | lo));
        }
        return units;
    }
    return cfstring::Decode(bytes, kCFStringEncodingUTF8);
}

class Parser {
public:
    explicit Parser(std::u16string_view text) : m_text(text) {}

    Table Run()
    {
        Table table;
        for (;;) {
            SkipSpaceAndComments();
            if (AtEnd())
                break;
            // Remembered because a failed read may have run far ahead: an unclosed quote takes in
            // everything up to the next quote or the end of the text.
            const size_t entryStart = m_pos;
            std::u16string key, value;
            if (!ReadQuoted(key) || !Expect(u'=') || !ReadQuotedAfterSpace(value) || !Expect(u';')) {
                // Start again on the line after the one the entry began on.
                m_pos = entryStart;
                // This moves on by at least one unit, since the text had not ended at entryStart,
                // so a broken entry can't loop forever.
                SkipLine();
                continue;
            }
            // A repeated key keeps the value that comes last in the file.
            table[key] = value;
        }
        return table;
    }

private:
    bool AtEnd() const { return m_pos >= m_text.size(); }
    // Past the end this gives NUL, which matches no quote, punctuation or hex digit the parser
    // asks for, so callers need no bounds check of their own.
    char16_t Peek(size_t ahead = 0) const
    {
        return m_pos + ahead < m_text.size() ? m_text[m_pos + ahead] : u'\0';
    }

    void SkipSpaceAndComments()
    {
        while (!AtEnd()) {
            char16_t c = Peek();
            if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v') {
                ++m_pos;
            } else if (c == u'/' && Peek(1) == u'/') {
                SkipLine();
            } else if (c == u'/' && Peek(1) == u'*') {
                size_t end = m_text.find(u"*/", m_pos + 2);
                m_pos = end == std::u16string_view::npos ? m_text.size() : end + 2;
            } else {
                break;
            }
        }
    }

    void SkipLine()
    {
        size_t end = m_text.find(u'\n', m_pos);
        m_pos = end == std::u16string_view::npos ? m_text.size() : end + 1;
    }

    bool Expect(char16_t c)
    {
        // Space and comments may therefore stand before the '=' and the ';'.
        SkipSpaceAndComments();
        if (Peek() != c)
            return false;
        ++m_pos;
        return true;
    }

    bool ReadQuotedAfterSpace(std::u16string& out)
    {
        SkipSpaceAndComments();
        return ReadQuoted(out);
    }

    static int HexValue(char16_t c)
    {
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (c >= u'a' && c <= u'f')
            return c - u'a' + 10;
        if (c >= u'A' && c <= u'F')
            return c - u'A' + 10;
        return -1;
    }

    // Expects the position to be on the opening quote. On failure out may hold part of the text
    // and m_pos may lie anywhere in the string; Run discards both. Line breaks inside the quotes
    // are kept as text.
    bool ReadQuoted(std::u16string& out)
    {
        if (Peek() != u'"')
            return false;
        ++m_pos;
        while (!AtEnd()) {
            char16_t c = m_text[m_pos++];
            if (c == u'"')
                return true;
            if (c != u'\\') {
                out.push_back(c);
                continue;
            }
            if (AtEnd())
                return false;
            char16_t e = m_text[m_pos++];
            switch (e) {
            case u'n': out.push_back(u'\n'); break;
            case u't': out.push_back(u'\t'); break;
            case u'r': out.push_back(u'\r'); break;
            case u'U':
            case u'u': {
                unsigned value = 0;
                // Exactly four hex digits are needed, or the whole entry fails. For \U00e9 the
                // value goes 0, 0, 0xE, 0xE9. A character beyond U+FFFF takes two escapes, one for
                // each surrogate.
                for (int i = 0; i < 4; ++i) {
                    int digit = HexValue(Peek());
                    if (digit < 0)
                        return false;
                    value = value << 4 | unsigned(digit);
                    ++m_pos;
                }
                out.push_back(char16_t(value));
                break;
            }
            default:
                // \" \\ \' and anything else stand for the character itself.
                out.push_back(e);
                break;
            }
        }
        return false;
    }

    std::u16string_view m_text;
    size_t m_pos = 0;
};

} // namespace

Table ParseTable(std::string_view fileBytes)
{
    auto text = DecodeFile(fileBytes);
    if (!text)
        return Table();
    // The parser only views text, which stays alive until Run has returned its table.
    return Parser(*text).Run();
}

} // namespace cfstrings

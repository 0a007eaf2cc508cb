/*
 * Turns arbitrary bytes into printable ASCII for messages, either as a quoted value or as a whole
 * line. Both functions share the same test for plain characters and the same hex escape.
 */
#include "MessageText.h"

#include <cstdio>

namespace epihost {

namespace {

void AppendEscaped(std::string& out, unsigned char c)
{
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(c));
    out += hex;
}

bool Plain(unsigned char c)
{
    return c >= 0x20 && c < 0x7F;
}

}  // namespace

std::string QuotedText(std::string_view text, size_t maxChars)
{
    std::string out = "'";
    const size_t shown = text.size() > maxChars ? maxChars : text.size();
    for (size_t i = 0; i < shown; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\'' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (Plain(c)) {
            out += char(c);
        } else {
            AppendEscaped(out, c);
        }
    }
    out += '\'';
    // The dots go before the closing quote and the full size after it: 100 bytes with a limit of
    // 64 end in ...' (100 bytes).
    if (shown < text.size())
        out.insert(out.size() - 1, "...").append(" (" + std::to_string(text.size()) + " bytes)");
    return out;
}

std::string PrintableText(std::string_view text, size_t maxBytes)
{
    std::string out;
    size_t i = 0;
    // The limit is tested before each byte, so a four-character escape may overrun it: with
    // maxBytes 10, 9 characters can become 13.
    for (; i < text.size() && out.size() < maxBytes; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (Plain(c) || c == '\t')
            out += char(c);
        else
            AppendEscaped(out, c);
    }
    if (i < text.size())
        out += "... (" + std::to_string(text.size() - i) + " more bytes)";
    return out;
}

}  // namespace epihost

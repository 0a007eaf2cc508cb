// Text from outside (a file's line, a command-line value) as it may appear
// in a message: never a terminal control sequence, never longer than a line
// of the terminal needs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace epihost {

// 'text' in single quotes, with quotes, backslashes, control characters and
// bytes outside ASCII written as \' \\ \xHH, and text beyond maxChars left
// out: 'abc...' (10485760 bytes).
std::string QuotedText(std::string_view text, size_t maxChars = 64);

// A whole message made safe to print: control characters and bytes outside
// ASCII as \xHH (a line break too, so it stays one line), and at most
// maxBytes of it, then "... (N more bytes)".
std::string PrintableText(std::string_view text, size_t maxBytes = 2000);

}  // namespace epihost

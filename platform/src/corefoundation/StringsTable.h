// Reading a strings table: lines of  "KEY" = "value";  with /* */ and //
// comments and backslash escapes (\" \\ \n \t \r \Uxxxx), in UTF-8 (or in
// UTF-16 when the file starts with a byte order mark).
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace cfstrings {

using Table = std::map<std::u16string, std::u16string>;

// An entry that does not parse is skipped up to the end of its line, so one
// broken line costs only its own text. A file that is not valid text gives
// an empty table.
Table ParseTable(std::string_view fileBytes);

} // namespace cfstrings

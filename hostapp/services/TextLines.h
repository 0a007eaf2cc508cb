// Line-oriented text files (settings files, edit scripts): a line ends in \n
// or \r\n, words are separated by spaces or tabs, and blank lines and lines
// whose first word starts with # carry nothing.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

namespace epihost {

std::vector<std::string_view> SplitWords(std::string_view line);

// Calls use(lineNumber, line, words) for every line that carries something,
// in order, numbering from 1; returns the number of lines. An exception from
// use ends the walk.
int ForEachContentLine(std::string_view text,
                       const std::function<void(int, std::string_view, const std::vector<std::string_view>&)>& use);

}  // namespace epihost

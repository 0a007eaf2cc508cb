/*
 * Cuts text into lines and words without copying: the pieces are views into the caller's text,
 * which must outlive them.
 */
#include "TextLines.h"

namespace epihost {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

}  // namespace

std::vector<std::string_view> SplitWords(std::string_view line)
{
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        const size_t start = i;
        while (i < line.size() && !IsBlank(line[i]))
            ++i;
        // Trailing blanks leave i at the end with no word begun, so no empty word is stored.
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
}

int ForEachContentLine(std::string_view text,
                       const std::function<void(int, std::string_view, const std::vector<std::string_view>&)>& use)
{
    int lineNo = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos)
            eol = text.size();
        std::string_view line = text.substr(pos, eol - pos);
        // Steps past the newline; a final newline therefore adds no extra line, and "a\nb" counts
        // two.
        pos = eol + 1;
        ++lineNo;
        // IsBlank does not cover \r, so a bare \r\n line would otherwise yield a word.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::vector<std::string_view> words = SplitWords(line);
        if (words.empty() || words[0].front() == '#')
            continue;
        use(lineNo, line, words);
    }
    return lineNo;
}

}  // namespace epihost

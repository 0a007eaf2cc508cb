// The value of a settings file's `param NAME VALUE` line, as written.
#pragma once

#include <sstream>
#include <string>

inline std::string ParamValue(const std::string& settingsText, const std::string& name)
{
    std::istringstream lines(settingsText);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string kind, key, value;
        if (words >> kind >> key >> value && kind == "param" && key == name)
            return value;
    }
    return {};
}

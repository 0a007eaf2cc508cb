// An output path that may hold one frame-number conversion: %d, %Nd or %0Nd
// (as in noise_%04d.png); %% is a literal percent sign.
#pragma once

#include <string>

namespace epihost::cli {

class OutputPattern {
public:
    // Throws std::invalid_argument for any other % sequence or a second
    // conversion.
    explicit OutputPattern(std::string pattern);

    bool HasFrameNumber() const { return m_hasConversion; }
    std::string PathFor(int frame) const;

private:
    std::string m_prefix, m_suffix;
    bool m_hasConversion = false;
    bool m_zeroPad = false;
    int m_width = 0;
};

}  // namespace epihost::cli

#include "OptionChecks.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace epihost::cli {

namespace {

std::string DecimalCheck(std::string& text)
{
    const bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits && (text.size() == 1 || text[0] != '0'))
        return {};
    return "must be a decimal integer (no sign, blanks or leading zeros)";
}

// from_chars reads no hexadecimal, no leading blanks and no sign the way stod
// would.
std::string PositiveNumberCheck(std::string& text)
{
    double v = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec == std::errc() && ptr == text.data() + text.size() && v > 0 && std::isfinite(v))
        return {};
    return "must be a decimal number greater than 0";
}

}  // namespace

const CLI::Validator kDecimal(DecimalCheck, "");
const CLI::Validator kPositiveNumber(PositiveNumberCheck, "S > 0");

}  // namespace epihost::cli

/*
 * Checks number text from the command line strictly. The two validators follow CLI11's convention,
 * where an empty result accepts the text and anything else is the error message, while
 * ParseFrameRange throws the usage error itself.
 */
#include "OptionChecks.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "ExitCodes.h"

namespace epihost::cli {

namespace {

std::string DecimalCheck(std::string& text)
{
    const bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    // A lone "0" passes, but "00" and "010" do not. The size of the number is not limited here.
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

FrameRange ParseFrameRange(const std::string& text)
{
    auto number = [](std::string_view s) -> std::optional<int> {
        int v = 0;
        const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        // from_chars accepts a minus sign, so the test for v < 0 is needed: in "5--3" the second
        // part is "-3". Values beyond int come back as an error in ec.
        if (s.empty() || ec != std::errc() || ptr != s.data() + s.size() || v < 0)
            return std::nullopt;
        return v;
    };
    const size_t dash = text.find('-');
    // Without a dash the whole text is one number used for both ends, so "7" gives 7 to 7. A
    // leading dash leaves the first part empty, which is refused.
    const std::optional<int> a = number(std::string_view(text).substr(0, dash));
    const std::optional<int> b = dash == std::string::npos ? a : number(std::string_view(text).substr(dash + 1));
    if (!a || !b)
        throw CliError(kExitUsage, "--frames " + text + ": expected N or A-B with frame numbers 0 to 2147483647");
    if (*b < *a)
        throw CliError(kExitUsage, "--frames " + text + ": the last frame comes before the first");
    return {*a, *b};
}

}  // namespace epihost::cli

// Validators for numbers on the command line, stricter than CLI11's own
// conversions, so that every command reads numbers as documented.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace epihost::cli {

// Plain decimal digits: CLI11 alone would also read 0x10 as 16, 010 as 8 and
// " 5" as 5.
extern const CLI::Validator kDecimal;

// A decimal number greater than 0 (no hexadecimal, blanks or infinity).
extern const CLI::Validator kPositiveNumber;

// --frames: "N" or "A-B", frame numbers 0 to 2147483647, A <= B. Throws
// CliError(kExitUsage).
struct FrameRange {
    int first = 0, last = 0;
};
FrameRange ParseFrameRange(const std::string& text);

}  // namespace epihost::cli

// epihost's exit statuses; scripts rely on them, so they never change meaning.
#pragma once

#include <stdexcept>

namespace epihost::cli {

enum ExitCode : int {
    kExitOk = 0,
    kExitFailure = 1,      // the render failed or an output could not be written
    kExitUsage = 2,        // bad command line: unknown option, malformed or out-of-range value
    kExitBundle = 3,       // the plug-in bundle is missing, unloadable, or not Fractal Noise
    kExitInput = 4,        // an input file (settings file, background PNG) is missing or invalid
    kExitInterrupted = 130 // stopped by SIGINT or SIGTERM; no partial output left
};

// A failure that ends the program with its exit status and message.
class CliError : public std::runtime_error {
public:
    CliError(ExitCode code, const std::string& message) : std::runtime_error(message), m_code(code) {}
    ExitCode Code() const { return m_code; }

private:
    ExitCode m_code;
};

}  // namespace epihost::cli

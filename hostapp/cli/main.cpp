// epihost: the reference host for the Fractal Noise plug-in.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "CoreCommands.h"
#include "EditCommand.h"
#include "ExitCodes.h"
#include "FarmCommand.h"
#include "MessageText.h"

using namespace epihost::cli;

namespace {

// The exit status CLI11 asks for, or -1 when the command line parsed.
int Parse(CLI::App& app, int argc, char** argv)
{
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // CLI11 quotes the offending value as it came: each line goes out
        // escaped and shortened.
        std::ostringstream err;
        app.exit(e, std::cout, err);
        std::istringstream lines(err.str());
        for (std::string line; std::getline(lines, line);)
            std::fprintf(stderr, "%s\n", epihost::PrintableText(line).c_str());
        return kExitUsage;
    }
    return -1;
}

// The command's status; its failure as one line on stderr.
template <class Command>
int RunReporting(Command&& command)
{
    try {
        return command();
    } catch (const CliError& e) {
        std::fprintf(stderr, "epihost: %s\n", epihost::PrintableText(e.what()).c_str());
        return e.Code();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "epihost: %s\n", epihost::PrintableText(e.what()).c_str());
        return kExitFailure;
    }
}

// What the command printed must have reached standard output: a full disk
// or a closed pipe behind it is a failure, not a success.
int CheckedStdout(int status)
{
    const bool flushed = std::fflush(stdout) == 0;
    const int err = errno;
    if (flushed && !std::ferror(stdout))
        return status;
    std::fprintf(stderr, "epihost: cannot write to standard output%s%s\n", flushed ? "" : ": ",
                 flushed ? "" : std::strerror(err));
    return status == 0 ? int(kExitFailure) : status;
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app("epihost: load an effect plug-in bundle and render with it", "epihost");
    app.set_version_flag("--version", "epihost 1.0");
    app.require_subcommand(1);
    app.footer(kExitCodesHelp);

    InfoCommand info(app);
    RenderCommand render(app);
    SettingsCommand settings(app);
    FarmCommand farm(app);
    EditCommand edit(app);

    if (const int status = Parse(app, argc, argv); status >= 0)
        return CheckedStdout(status);
    return CheckedStdout(RunReporting([&] {
        if (info.Chosen())
            return info.Run();
        if (render.Chosen())
            return render.Run();
        if (settings.Chosen())
            return settings.Run();
        if (farm.Chosen())
            return farm.Run(render.App());
        if (edit.Chosen())
            return edit.Run();
        return int(kExitUsage);
    }));
}

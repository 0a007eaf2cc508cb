// The render command line on any argument vector (one argument per line of
// the input), parsed by the real render subcommand and checked as a render
// would be, up to the point where the plug-in is loaded: it is refused with
// a usage, input or output error, or it gives a job whose every value is in
// the range the documentation gives. Nothing is written: the files it reads
// (settings, backgrounds) are whatever the paths name.
#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "CoreCommands.h"
#include "ExitCodes.h"

using namespace epihost::cli;

namespace {

void CheckJob(const RenderJob& job)
{
    const bool ok = job.width >= 1 && job.width <= 32768 && job.height >= 1 && job.height <= 32768 &&
                    (job.depth == 8 || job.depth == 16) && job.bitsPerPixel == (job.depth == 16 ? 64 : 32) &&
                    job.firstFrame >= 0 && job.firstFrame <= job.lastFrame &&
                    (job.FrameCount() == 1 || job.pattern.HasFrameNumber()) && job.area.right > job.area.left &&
                    job.area.bottom > job.area.top && std::isfinite(job.scale) && job.scale >= 0 &&
                    (job.fill.has_value() != (job.background != nullptr));
    if (!ok)
        std::abort();
    for (const AnimatedParam& p : job.animated)
        for (const Keyframes::Key& k : p.keys.Keys())
            if (!std::isfinite(k.value))
                std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return -1;
    std::vector<std::string> args = {"epihost", "render"};
    std::string arg;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            args.push_back(arg);
            arg.clear();
        } else {
            arg += char(data[i]);
        }
    }
    args.push_back(arg);
    if (args.size() > 40)
        return -1;
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());

    CLI::App app("epihost", "epihost");
    app.require_subcommand(1);
    RenderCommand render(app);
    try {
        app.parse(int(argv.size()), argv.data());
    } catch (const CLI::ParseError&) {
        return 0;  // CLI11's own usage errors and help
    }
    try {
        CheckJob(render.Check());
    } catch (const CliError& e) {
        if (e.Code() != kExitUsage && e.Code() != kExitInput && e.Code() != kExitFailure)
            std::abort();
    }
    return 0;
}

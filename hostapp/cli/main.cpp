// epihost: the reference host for the Fractal Noise plug-in.
#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>

#include "Commands.h"
#include "EditCommand.h"
#include "FarmCommand.h"
#include "ExitCodes.h"
#include "PluginHost.h"

using namespace epihost::cli;

namespace {

constexpr const char* kExitCodes =
    "Exit status:\n"
    "  0    success\n"
    "  1    the render failed or an output file could not be written\n"
    "  2    bad command line (unknown option, malformed or out-of-range value)\n"
    "  3    the plug-in bundle is missing, cannot be loaded, or is not Fractal Noise\n"
    "  4    a settings file or background PNG is missing or invalid\n"
    "  130  interrupted (Ctrl-C or SIGTERM); the frames being rendered are not written\n";

void AddBundleOption(CLI::App* app, std::string& bundle)
{
    app->add_option("--bundle", bundle,
                    "Plug-in bundle directory (default: $EPIHOST_BUNDLE, else FractalNoise.plugin beside or above "
                    "this program, else the build's bundle)")
        ->type_name("DIR");
}

void AddSetOption(CLI::App* app, std::vector<std::string>& sets)
{
    app->add_option("--set", sets,
                    "Override one setting, repeatable: fractal-type (1-4, cloud, turbulence, ring, annual-ring), "
                    "invert, complexity, mesh-width, mesh-height, repeat-x, repeat-y, repeat-time, rotate, seed, "
                    "color (#RRGGBB or 0x00BBGGRR), composite (1-12, src-copy, overwrite, alpha, brightness, "
                    "saturation, add-pin, add-max, add-min, sub-pin, absolute-value, multiplication, screen), "
                    "opacity, perspective, pers-angle, pers-center-x, pers-center-y, pers-rotate; booleans take "
                    "0/1/on/off")
        ->type_name("NAME=VALUE")
        ->take_all()
        ->allow_extra_args(false);
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app("epihost: load an effect plug-in bundle and render with it", "epihost");
    app.set_version_flag("--version", "epihost 1.0");
    app.require_subcommand(1);
    app.footer(kExitCodes);

    InfoOptions info;
    CLI::App* infoCmd = app.add_subcommand("info", "Print the plug-in's filter information and parameter table");
    AddBundleOption(infoCmd, info.bundle);

    RenderOptions render;
    CLI::App* renderCmd = app.add_subcommand("render", "Render one frame or a frame range to PNG");
    AddBundleOption(renderCmd, render.bundle);
    renderCmd->add_option("--width", render.width, "Image width in pixels")
        ->check(CLI::Range(1, 32768))
        ->capture_default_str();
    renderCmd->add_option("--height", render.height, "Image height in pixels")
        ->check(CLI::Range(1, 32768))
        ->capture_default_str();
    renderCmd->add_option("--depth", render.depth, "Bits per channel: 8 (32-bit image) or 16 (64-bit image)")
        ->check(CLI::IsMember({8, 16}))
        ->capture_default_str();
    renderCmd->add_option("--out", render.out, "Output PNG; %04d (or %d, %Nd) in the path takes the frame number")
        ->type_name("PATH")
        ->required();
    renderCmd->add_option("--frames", render.frames, "Frame N, or frames A to B inclusive (default: frame 0)")
        ->type_name("A-B");
    renderCmd->add_option("--rect", render.rect, "Area to render, right and bottom exclusive (default: all)")
        ->type_name("L,T,R,B");
    CLI::Option* scale = renderCmd->add_option("--scale", render.scale, "Reduced-size factor handed to the plug-in")
                             ->check(CLI::Validator(
                                 [](std::string& text) -> std::string {
                                     try {
                                         size_t used = 0;
                                         const double v = std::stod(text, &used);
                                         if (used == text.size() && v > 0 && std::isfinite(v))
                                             return {};
                                     } catch (const std::exception&) {
                                     }
                                     return "must be a number greater than 0";
                                 },
                                 "S > 0"))
                             ->type_name("S");
    renderCmd->add_option("--origin", render.origin, "Origin subtracted after scaling (needs --scale)")
        ->type_name("X,Y")
        ->needs(scale);
    renderCmd->add_option("--background", render.background,
                          "black, white, transparent, #RRGGBB, #RRGGBBAA or a PNG file of the image's size (which "
                          "also sets the size when --width/--height are not given)")
        ->type_name("SPEC")
        ->capture_default_str();
    renderCmd->add_option("--settings", render.settingsFile, "Settings file to load (see 'settings')")
        ->type_name("FILE");
    AddSetOption(renderCmd, render.sets);
    renderCmd->add_option("--param", render.params,
                          "Animatable value, repeatable: time, contrast, brightness, offset-x, offset-y as a constant "
                          "(time=250) or keys VALUE@FRAME, linear between them (time=0@0,1000@99)")
        ->type_name("NAME=VALUE|KEYS")
        ->take_all()
        ->allow_extra_args(false);
    renderCmd->add_option("--progress", render.progress, "Progress bar on stderr: auto (when stderr is a terminal), always, never")
        ->check(CLI::IsMember({"auto", "always", "never"}))
        ->capture_default_str();
    renderCmd->add_option("--channel-order", render.channelOrder,
                          "Host image layout: the channels a, r, g, b in memory order")
        ->type_name("ORDER")
        ->capture_default_str();
    renderCmd->add_option("--host-version", render.hostVersion,
                          "Image interface version the host reports; 183 and below offer no GetChannelIndex or "
                          "StretchArea")
        ->capture_default_str();
    renderCmd->add_option("--jobs", render.jobs,
                          "Worker processes rendering the frames, and the row bands of each frame, at once "
                          "(default: one per processor this program may run on; 1 renders in this process)")
        ->check(CLI::Range(1, 4096))
        ->type_name("N");
    renderCmd->add_flag("--stats", render.stats,
                        "Print a line per frame on stderr: frame, size, render-ms (the plug-in's DoFilter) and "
                        "encode-ms (converting, compressing and writing the PNG)");
    renderCmd->footer(kExitCodes);

    CLI::App* settingsCmd = app.add_subcommand("settings", "Write, show or check settings files");
    settingsCmd->require_subcommand(1);
    settingsCmd->footer(
        "A settings file is the plug-in's archive as text: a 'signature FRNS' line, then one 'TYPE NAME VALUE' line "
        "per setting in archive order; lines starting with # are comments.");
    SettingsWriteOptions defaults;
    CLI::App* defaultsCmd = settingsCmd->add_subcommand("defaults", "Write the plug-in's default settings");
    AddBundleOption(defaultsCmd, defaults.bundle);
    defaultsCmd->add_option("--out", defaults.out, "Settings file to write, - for standard output")
        ->type_name("FILE")
        ->required();
    SettingsWriteOptions write;
    CLI::App* writeCmd = settingsCmd->add_subcommand(
        "write", "Load a settings file and overrides into the plug-in and write what it archives");
    AddBundleOption(writeCmd, write.bundle);
    writeCmd->add_option("--settings", write.settingsFile, "Settings file to start from (default: the defaults)")
        ->type_name("FILE");
    AddSetOption(writeCmd, write.sets);
    writeCmd->add_option("--out", write.out, "Settings file to write, - for standard output")
        ->type_name("FILE")
        ->required();
    std::string showFile, checkFile;
    CLI::App* showCmd = settingsCmd->add_subcommand("show", "Print a settings file with readable values");
    showCmd->add_option("FILE", showFile, "Settings file")->required();
    CLI::App* checkCmd = settingsCmd->add_subcommand("check", "Check a settings file strictly");
    checkCmd->add_option("FILE", checkFile, "Settings file")->required();

    FarmCommand farm(app);
    EditCommand edit(app);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return kExitUsage;
    }

    try {
        render.widthGiven = renderCmd->count("--width") > 0;
        render.heightGiven = renderCmd->count("--height") > 0;
        if (*infoCmd)
            return RunInfo(info);
        if (*renderCmd)
            return RunRender(render);
        if (*defaultsCmd)
            return RunSettingsDefaults(defaults);
        if (*writeCmd)
            return RunSettingsWrite(write);
        if (*showCmd)
            return RunSettingsShow(showFile);
        if (*checkCmd)
            return RunSettingsCheck(checkFile);
        if (farm.Chosen())
            return farm.Run(renderCmd);
        if (edit.Chosen())
            return edit.Run();
    } catch (const CliError& e) {
        std::fprintf(stderr, "epihost: %s\n", e.what());
        return e.Code();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "epihost: %s\n", e.what());
        return kExitFailure;
    }
    return kExitUsage;
}

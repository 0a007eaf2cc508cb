/*
 * Declares the info, render and settings subcommands to CLI11 and passes what was parsed to the
 * Run* functions. Each constructor binds its options by reference to members of the command
 * object, so that object must stay in place until parsing and running are over. After parsing, the
 * caller asks Chosen and then calls Run on the command that was picked. Range and membership
 * checks run during parsing; the render texts with a syntax of their own, such as frames and rect,
 * are stored as typed and go on to RunRender or CheckRender. Help texts for settings and
 * animatable values are built from the schema.
 */
#include "CoreCommands.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "FractalNoiseSchema.h"
#include "OptionChecks.h"

namespace epihost::cli {

// The header's extern declaration gives this constant external linkage; without including it, a
// const at namespace scope would be private to this source and the program's help could not link
// to it.
const char* const kExitCodesHelp =
    "Exit status:\n"
    "  0    success\n"
    "  1    the render failed or an output file could not be written\n"
    "  2    bad command line (unknown option, malformed or out-of-range value)\n"
    "  3    the plug-in bundle is missing, cannot be loaded, or is not Fractal Noise\n"
    "  4    a settings file or background PNG is missing or invalid\n"
    "  130  interrupted (Ctrl-C or SIGTERM); the frames being rendered are not written\n";

namespace {

// Shared by info, render, settings defaults and settings write. The string stays empty when the
// option is absent, and that emptiness is what tells the command to look for the default bundle.
void AddBundleOption(CLI::App* app, std::string& bundle)
{
    app->add_option("--bundle", bundle,
                    "Plug-in bundle directory (default: $EPIHOST_BUNDLE, else FractalNoise.plugin beside or above "
                    "this program, else the build's bundle)")
        ->type_name("DIR");
}

// "fractal-type (1-4, cloud, ...), invert, ..., color (#RRGGBB or
// 0x00BBGGRR), ...": the settings in archive order with the spellings that
// are not plain numbers.
std::string SettingNames()
{
    std::string names;
    // A choice setting with range 1 to 4 and a first choice "cloud" comes out as "name (1-4,
    // cloud, ...)": the range opens the bracket, so each choice can put its comma first. Kinds
    // other than Choice and Colour add just their name.
    for (const SettingInfo& s : FractalNoiseSettings()) {
        if (!names.empty())
            names += ", ";
        names += s.name;
        if (s.kind == SettingKind::Choice) {
            names += " (" + NumberText(s.min) + "-" + NumberText(s.max);
            for (const char* choice : s.choices)
                names += std::string(", ") + choice;
            names += ")";
        } else if (s.kind == SettingKind::Colour) {
            names += " (#RRGGBB or 0x00BBGGRR)";
        }
    }
    return names;
}

void AddSetOption(CLI::App* app, std::vector<std::string>& sets)
{
    // take_all keeps the value of every repeat in command-line order. allow_extra_args(false)
    // holds each --set to one value; a vector option would otherwise go on swallowing the words
    // after it, so "--set a=1 b=2" would be taken as two settings.
    app->add_option("--set", sets, "Override one setting, repeatable: " + SettingNames() + "; booleans take 0/1/on/off")
        ->type_name("NAME=VALUE")
        ->take_all()
        ->allow_extra_args(false);
}

}  // namespace

InfoCommand::InfoCommand(CLI::App& app)
{
    m_command = app.add_subcommand("info", "Print the plug-in's filter information and parameter table");
    AddBundleOption(m_command, m_options.bundle);
}

RenderCommand::RenderCommand(CLI::App& app)
{
    // Both names are shorthands: o is the member the parser writes into, and c is the same
    // subcommand that Chosen and Options later query through m_command.
    RenderOptions& o = m_options;
    CLI::App* c = m_command = app.add_subcommand("render", "Render one frame or a frame range to PNG, OpenEXR or TIFF files");
    AddBundleOption(c, o.bundle);
    // Range includes both ends, so 1 and 32768 pass while 0 and 32769 end as command-line errors
    // before any rendering code runs. capture_default_str copies the member's present value into
    // the help, which works because the member initialisers have run before this constructor body.
    c->add_option("--width", o.width, "Image width in pixels")
        ->check(kDecimal)
        ->check(CLI::Range(1, 32768))
        ->capture_default_str();
    c->add_option("--height", o.height, "Image height in pixels")
        ->check(kDecimal)
        ->check(CLI::Range(1, 32768))
        ->capture_default_str();
    c->add_option("--depth", o.depth, "Bits per channel: 8 (32-bit image) or 16 (64-bit image)")
        ->check(kDecimal)
        ->check(CLI::IsMember({8, 16}))
        ->capture_default_str();
    c->add_option("--png-level", o.pngLevel,
                  "PNG compression: fast (for sequences written faster than a disk takes them), default, or small "
                  "(slower, for keeping)")
        ->check(CLI::IsMember({"fast", "default", "small"}))
        ->capture_default_str();
    c->add_option("--out", o.out,
                  "Output file, its type by extension (.png, .exr, .tif, .tiff); %04d (or %d, %Nd) in the path "
                  "takes the frame number")
        ->type_name("PATH")
        ->required();
    // Frames and rect are kept as text, with the empty string meaning that the option was not
    // given: frame 0 and the whole image.
    c->add_option("--frames", o.frames, "Frame N, or frames A to B inclusive (default: frame 0)")->type_name("A-B");
    c->add_option("--rect", o.rect, "Area to render, right and bottom exclusive (default: all)")->type_name("L,T,R,B");
    // The option pointer is kept so that --origin can name it as a requirement. The default of 0
    // means full size and would itself fail the positive-number check, but CLI11 checks what the
    // user types, not the initial value, and the help shows no default.
    CLI::Option* scale = c->add_option("--scale", o.scale, "Reduced-size factor handed to the plug-in")
                             ->check(kPositiveNumber)
                             ->type_name("S");
    // needs makes the parser refuse --origin without --scale, so later code does not meet an
    // origin that has no scaling to follow.
    c->add_option("--origin", o.origin, "Origin subtracted after scaling (needs --scale)")
        ->type_name("X,Y")
        ->needs(scale);
    c->add_option("--background", o.background,
                  "black, white, transparent, #RRGGBB, #RRGGBBAA or an image file (.png, .exr, .tif, .tiff) of the "
                  "image's size (which also sets the size when --width/--height are not given)")
        ->type_name("BACKGROUND")
        ->capture_default_str();
    c->add_option("--settings", o.settingsFile, "Settings file to load (see 'settings')")->type_name("FILE");
    AddSetOption(c, o.sets);
    // Follows the same one-value-per-option rule as --set. A key list such as time=0@0,1000@99 is
    // one argument, because no delimiter is set and the commas stay in the string.
    c->add_option("--param", o.params,
                  "Animatable value, repeatable: " + AnimatableNames() +
                      " as a constant (time=250) or keys VALUE@FRAME, linear between them (time=0@0,1000@99)")
        ->type_name("NAME=VALUE|KEYS")
        ->take_all()
        ->allow_extra_args(false);
    c->add_option("--progress", o.progress, "Progress bar on stderr: auto (when stderr is a terminal), always, never")
        ->check(CLI::IsMember({"auto", "always", "never"}))
        ->capture_default_str();
    c->add_option("--channel-order", o.channelOrder, "Host image layout: the channels a, r, g, b in memory order")
        ->type_name("ORDER")
        ->capture_default_str();
    c->add_option("--host-version", o.hostVersion,
                  "Image interface version the host reports; 183 and below offer no GetChannelIndex or StretchArea")
        ->check(kDecimal)
        ->capture_default_str();
    // The default is not captured for the help because it is 0, which stands for one worker per
    // available processor and lies outside the 1 to 4096 a user may type.
    c->add_option("--jobs", o.jobs,
                  "Worker processes rendering the frames, and the row bands of each frame, at once (default: one "
                  "per processor this program may run on; 1 renders in this process)")
        ->check(kDecimal)
        ->check(CLI::Range(1, 4096))
        ->type_name("N");
    c->add_option("--exr-type", o.exrType, "Channel type of .exr output: half or float")
        ->check(CLI::IsMember({"half", "float"}))
        ->capture_default_str();
    c->add_option("--exr-compression", o.exrCompression, "Compression of .exr output: none, zip, piz or dwaa")
        ->check(CLI::IsMember({"none", "zip", "piz", "dwaa"}))
        ->capture_default_str();
    c->add_flag("--stats", o.stats,
                "Print a line per frame on stderr: frame, size, render-ms (the plug-in's DoFilter) and encode-ms "
                "(converting, compressing and writing the PNG)");
    c->footer(kExitCodesHelp);
}

// Goes through Options rather than m_options directly, so that the given flags are filled in
// first.
int RenderCommand::Run()
{
    return RunRender(Options());
}

// Takes its options from the same place as Run, so both judge the same command line.
RenderJob RenderCommand::Check()
{
    return CheckRender(Options());
}

const RenderOptions& RenderCommand::Options()
{
    // The values alone cannot tell "--width 640" from the default of 640, yet a background picture
    // may set the size just when none was asked for. The parser's counts settle it, and they hold
    // nothing useful until parsing is done.
    m_options.widthGiven = m_command->count("--width") > 0;
    m_options.heightGiven = m_command->count("--height") > 0;
    return m_options;
}

SettingsCommand::SettingsCommand(CLI::App& app)
{
    CLI::App* settings = app.add_subcommand("settings", "Write, show or check settings files");
    // Exactly one of the four subcommands must follow, so a bare "settings" is a usage error. Run
    // relies on this when it treats the last case as given.
    settings->require_subcommand(1);
    settings->footer(
        "A settings file is the plug-in's archive as text: a 'signature FRNS' line, then one 'TYPE NAME VALUE' line "
        "per setting in archive order; lines starting with # are comments.");
    // defaults and write each bind to an options struct of their own, since both have --bundle and
    // --out and would otherwise share the same strings.
    m_defaults = settings->add_subcommand("defaults", "Write the plug-in's default settings");
    AddBundleOption(m_defaults, m_defaultsOptions.bundle);
    m_defaults->add_option("--out", m_defaultsOptions.out, "Settings file to write, - for standard output")
        ->type_name("FILE")
        ->required();
    m_write = settings->add_subcommand(
        "write", "Load a settings file and overrides into the plug-in and write what it archives");
    AddBundleOption(m_write, m_writeOptions.bundle);
    m_write->add_option("--settings", m_writeOptions.settingsFile, "Settings file to start from (default: the defaults)")
        ->type_name("FILE");
    AddSetOption(m_write, m_writeOptions.sets);
    m_write->add_option("--out", m_writeOptions.out, "Settings file to write, - for standard output")
        ->type_name("FILE")
        ->required();
    m_show = settings->add_subcommand("show", "Print a settings file with readable values");
    // A name without dashes makes this a positional argument: the file is written straight after
    // "show".
    m_show->add_option("FILE", m_showFile, "Settings file")->required();
    m_check = settings->add_subcommand("check", "Check a settings file strictly");
    m_check->add_option("FILE", m_checkFile, "Settings file")->required();
}

bool SettingsCommand::Chosen() const
{
    // Asks the four leaf commands, the ones whose pointers are kept; the parent's is not needed,
    // as it cannot be parsed without one of them.
    return m_defaults->parsed() || m_write->parsed() || m_show->parsed() || m_check->parsed();
}

int SettingsCommand::Run()
{
    // Call this after Chosen has returned true. Whatever is not defaults, write or show falls
    // through to check, so a fifth subcommand needs its own test above that last line.
    if (m_defaults->parsed())
        return RunSettingsDefaults(m_defaultsOptions);
    if (m_write->parsed())
        return RunSettingsWrite(m_writeOptions);
    if (m_show->parsed())
        return RunSettingsShow(m_showFile);
    return RunSettingsCheck(m_checkFile);
}

}  // namespace epihost::cli

/*
 * Opens the plug-in's settings dialog on a composite image, lets a script or a person drive it,
 * and reports whether it was confirmed. RunEdit first checks the command line, script, background
 * and settings file, then loads the plug-in and checks values against the ranges it describes.
 * Starting values go in as settings, file parameters, then --param, so later ones override earlier
 * ones. An EditSession then holds the open dialog while the front end runs it. Failures before
 * that point leave as CliError with an exit status; EditCommand binds the options and calls
 * RunEdit.
 */
#include "EditCommand.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "Background.h"
#include "EditFrontEnd.h"
#include "EditLog.h"
#include "EditScript.h"
#include "EditSession.h"
#include "ExitCodes.h"
#include "FractalNoiseSchema.h"
#include "ImageFormat.h"
#include "OptionChecks.h"
#include "PngFile.h"
#include "SettingsSupport.h"
#include "TempFile.h"
#include "platform/Desktop.h"

namespace epihost::cli {

namespace fs = std::filesystem;

namespace {

// The composite image when none is given: a grey checkerboard, so that both
// what the noise covers and what it leaves show.
void FillCheckerboard(Offscreen& image)
{
    // The square at the top left is light, and the one starting at x = 16 is dark, as 1 + 0 is
    // odd.
    constexpr int kSquare = 16;
    const Pixel dark{0x80, 0x80, 0x80, 0xFF}, light{0xC0, 0xC0, 0xC0, 0xFF};
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            image.Set(x, y, ((x / kSquare + y / kSquare) % 2) ? dark : light);
}

// index counts as FindAnimatable and PluginHost::Params do. value is finite but not yet held
// against the plug-in's range.
struct ParamAssignment {
    int index;
    double value;
};

// Checks form and names alone, since ranges are known just after the plug-in is loaded. Order and
// duplicates are kept, so when a name is repeated its last value is the last one set.
std::vector<ParamAssignment> ParseParamOptions(const std::vector<std::string>& args)
{
    std::vector<ParamAssignment> result;
    for (const std::string& arg : args) {
        const size_t eq = arg.find('=');
        const int index = eq == std::string::npos ? -1 : FindAnimatable(std::string_view(arg).substr(0, eq));
        if (eq == std::string::npos)
            throw CliError(kExitUsage, "--param " + arg + ": expected NAME=VALUE");
        if (index < 0)
            throw CliError(kExitUsage, "--param " + arg + ": unknown parameter '" + arg.substr(0, eq) +
                                           "' (time, contrast, brightness, offset-x, offset-y)");
        double v = 0;
        const char* b = arg.data() + eq + 1;
        const char* e = arg.data() + arg.size();
        const auto [ptr, ec] = std::from_chars(b, e, v);
        // The whole text must be one number. Keys such as time=0@0,1000@99 stop the conversion at
        // the @ and are refused, and the finite test is needed because from_chars accepts "inf"
        // and "nan".
        if (b == e || ec != std::errc() || ptr != e || !std::isfinite(v))
            throw CliError(kExitUsage, "--param " + arg + ": the value is not a number (the dialog edits one frame)");
        result.push_back({index, v});
    }
    return result;
}

// Both limits are allowed values. An index the plug-in has no parameter for, or a parameter it did
// not describe, passes unchecked because there is no range to compare with. where begins the
// message and says which option or script line the value came from.
void CheckParamRange(const PluginHost& host, int index, double value, const std::string& where)
{
    if (size_t(index) >= host.Params().size())
        return;
    const ParamDescription& d = host.Params()[size_t(index)];
    if (d.described && (value < d.min || value > d.max))
        throw CliError(kExitUsage, where + AnimatableName(index) + ": value " + NumberText(value) +
                                       " is out of range " + NumberText(d.min) + ".." + NumberText(d.max));
}

// A script runs headless unless the desktop is asked for; a person needs the
// desktop. Null: headless.
PlatformBackend* ChooseBackend(const EditOptions& o)
{
    PlatformBackend* desktop = nullptr;
    std::string noDesktop;
    // An explicit request for the desktop must succeed, with or without a script. Without a script
    // the desktop is tried unless headless was named, and having none is an error. With a script
    // and no such request, nothing is opened and null is returned.
    if (o.backend == "desktop") {
        desktop = desktop::Backend(&noDesktop);
        if (!desktop)
            throw CliError(kExitUsage, "--backend desktop: cannot open a window (" + noDesktop + ")");
    } else if (o.script.empty()) {
        if (o.backend.empty())
            desktop = desktop::Backend(&noDesktop);
        else
            noDesktop = "--backend headless";
        if (!desktop)
            throw CliError(kExitUsage, "edit needs a display or --script FILE (" + noDesktop +
                                           "); --script runs the dialog headless, taking the user's actions from "
                                           "the file");
    }
    return desktop;
}

// Checks the script's host updates against the plug-in's ranges and loads
// the pictures it hands over as composite images, each once.
CompositeImages ScriptImages(PluginHost& host, const Script& script)
{
    // The map holds plain pointers to images created through the host's session, so it is of use
    // just as long as the host exists.
    CompositeImages images;
    for (const ScriptAction& a : script.actions) {
        // Gives messages the form "file:12: ", pointing at the script line and not at the command
        // line.
        const std::string at = script.source + ":" + std::to_string(a.line) + ": ";
        if (a.verb == ScriptVerb::HostUpdate)
            for (const HostAssignment& h : a.updates)
                if (h.animatable)
                    CheckParamRange(host, h.index, h.number, at + "host update ");
        // A path used by several actions is decoded once. An action without a path has nothing to
        // load and leaves no entry here.
        if (a.verb == ScriptVerb::HostComposite && !a.path.empty() && !images.count(a.path)) {
            PngImage png;
            try {
                png = ReadImageFile(a.path);
            } catch (const std::exception& e) {
                // The reader's own error is turned into an input error that also names the script
                // line.
                throw CliError(kExitInput, at + e.what());
            }
            Offscreen& image = host.Session().CreateOffscreen(png.width, png.height, 32);
            LoadIntoOffscreen(png, image);
            images[a.path] = &image;
        }
    }
    return images;
}

// The composite image: the checkerboard without --background, else its
// picture or colour.
void FillComposite(Offscreen& composite, const std::optional<Background>& background)
{
    // A picture needs an image of its own size; RunEdit ensures that by creating the composite
    // with the width and height ReadBackground returned. Without a picture the fill must be set,
    // as it is read unchecked.
    if (!background)
        FillCheckerboard(composite);
    else if (background->picture)
        LoadIntoOffscreen(*background->picture, composite);
    else
        composite.Fill(*background->fill);
}

}  // namespace

// Returns 0 for Cancel as well as OK; the printed word tells them apart. Everything that goes
// wrong is thrown.
int RunEdit(const EditOptions& o)
{
    // Everything that can be checked is checked before the plug-in loads.
    PlatformBackend* desktop = ChooseBackend(o);
    std::optional<Script> script;
    if (!o.script.empty()) {
        try {
            script = ReadScriptFile(o.script);
        } catch (const ScriptError& e) {
            throw CliError(e.Line() ? kExitUsage : kExitInput, e.what());
        }
    }
    const std::vector<ParamAssignment> params = ParseParamOptions(o.params);

    // Copies, because ReadBackground may replace them: a 1920x1080 picture without --width and
    // --height makes a 1920x1080 composite, while --width 640 with that picture is refused. The
    // scale of 255 matches the 32-bit composite.
    int width = o.width, height = o.height;
    std::optional<Background> background;
    if (!o.background.empty())
        background = ReadBackground(o.background, 255, width, o.widthGiven, height, o.heightGiven, "the image");
    // Tested now so that a mistyped directory is reported before the user has spent time in the
    // dialog.
    if (fs::path parent; !o.out.empty() && !ParentDirectoryExists(o.out, &parent))
        throw CliError(kExitFailure, "--out " + o.out + ": the directory " + parent.string() + " does not exist");
    // Stays empty without --settings. ApplySettings is then given null instead, while
    // CheckedFileParams is handed the empty document.
    ArchiveDocument file;
    if (!o.settingsFile.empty())
        file = ReadSettingsFile(o.settingsFile);

    SessionOptions sessionOptions;
    sessionOptions.offscreenVersion = o.hostVersion;
    PluginHost host(o.bundle.empty() ? DefaultBundlePath() : fs::path(o.bundle), sessionOptions);
    HostSession& s = host.Session();
    // The empty last argument means no overrides, as edit has no --set option.
    ApplySettings(host, o.settingsFile.empty() ? nullptr : &file, {});
    for (const FileParam& p : CheckedFileParams(host, file, o.settingsFile))
        s.SetParamValue(p.index, p.value);
    // Must follow the file's parameters, since --param is documented to override them. The range
    // check has to wait until here because it needs the loaded plug-in's descriptions.
    for (const ParamAssignment& p : params) {
        CheckParamRange(host, p.index, p.value, "--param ");
        s.SetParamValue(p.index, p.value);
    }
    s.ShowPreview() = o.preview == "off" ? 0 : 1;

    // The script's values and pictures, still before the dialog opens.
    const CompositeImages images = script ? ScriptImages(host, *script) : CompositeImages{};
    // Made after the script's images, so a bad script value or picture ends the run before this
    // image is allocated.
    Offscreen& composite = s.CreateOffscreen(width, height, 32);
    FillComposite(composite, background);

    // Declared before the front end and the session, which both keep using it by plain pointer.
    // Locals are destroyed in reverse order, so the session goes first, then the front end, then
    // the log. Null means no log was asked for.
    std::unique_ptr<EditLog> log;
    if (!o.log.empty())
        log = std::make_unique<EditLog>(o.log);
    // The front end installs its backend before the dialog's window exists.
    std::unique_ptr<EditFrontEnd> frontEnd =
        script ? MakeScriptFrontEnd(*script, images, log.get(), desktop) : MakeDesktopFrontEnd(desktop);
    // No value, rather than an empty path, tells the session that nothing is to be saved.
    std::optional<fs::path> out;
    if (!o.out.empty())
        out = o.out;
    EditSession session(host, &composite, log.get(), out);
    // The two flags are separate bits, so deferred editing and read-only parameters can be
    // combined.
    UInt32 flags = 0;
    if (o.deferred)
        flags |= EPIDIALOG_APPLY_ON_OK;
    if (o.readonlyParams)
        flags |= EPIDIALOG_PARAMS_READ_ONLY;
    // Has to come before the front end runs: its loop lasts while the session is open and would
    // end at once on an unopened one.
    if (!session.Open(flags))
        throw CliError(kExitFailure, "the plug-in could not create its settings dialog");
    frontEnd->Run(session);
    host.WarnHostErrors();
    // Read after Run has returned, when the dialog is closed and the outcome settled. Any outcome
    // other than Ok is printed as cancel.
    const bool ok = session.Outcome() == EditOutcome::Ok;
    std::printf("%s\n", ok ? "ok" : "cancel");
    // The path goes on a line of its own after "ok", so a calling program can read it; on Cancel
    // it is left out.
    if (ok && out)
        std::printf("%s\n", out->c_str());
    return 0;
}

// The options are bound to m_options by reference, so this object must not move between here and
// Run.
EditCommand::EditCommand(CLI::App& app)
{
    EditOptions& o = m_options;
    m_command = app.add_subcommand("edit", "Open the plug-in's settings dialog and keep what is confirmed");
    CLI::App* c = m_command;
    c->add_option("--bundle", o.bundle, "Plug-in bundle directory (as for render)")->type_name("DIR");
    c->add_option("--settings", o.settingsFile, "Settings file to start from, param lines included")
        ->type_name("FILE");
    c->add_option("--param", o.params,
                  "Animatable value to start from, repeatable: time, contrast, brightness, offset-x, offset-y "
                  "(overrides the settings file's param line)")
        ->type_name("NAME=VALUE")
        ->take_all()
        ->allow_extra_args(false);
    // Shows no captured default: an empty string means the checkerboard, which has no spelling of
    // its own on the command line.
    c->add_option("--background", o.background,
                  "The composite image behind the preview: black, white, transparent, #RRGGBB, #RRGGBBAA or an "
                  "image file (.png, .exr, .tif) (default: a grey checkerboard)")
        ->type_name("BACKGROUND");
    c->add_option("--width", o.width, "Width of the composite image")
        ->check(kDecimal)
        ->check(CLI::Range(1, 32768))
        ->capture_default_str();
    c->add_option("--height", o.height, "Height of the composite image")
        ->check(kDecimal)
        ->check(CLI::Range(1, 32768))
        ->capture_default_str();
    c->add_option("--out", o.out,
                  "Settings file written on OK, with a param line per animatable value (nothing on Cancel)")
        ->type_name("FILE");
    c->add_flag("--deferred", o.deferred, "Edits apply only on OK, and OK may refuse a bad field (dialog flag 1)");
    c->add_flag("--readonly-params", o.readonlyParams, "The animatable values are read-only in the dialog (flag 2)");
    c->add_option("--preview", o.preview, "The host's preview state when the dialog opens")
        ->check(CLI::IsMember({"on", "off"}))
        ->capture_default_str();
    // Accepts just these two versions, where render takes any decimal number.
    c->add_option("--host-version", o.hostVersion, "Image interface version the host reports")
        ->check(kDecimal)
        ->check(CLI::IsMember({183, 184}))
        ->capture_default_str();
    c->add_option("--script", o.script,
                  "Run the dialog headless, taking the user's actions from FILE (see docs/epihost.md)")
        ->type_name("FILE");
    // Left empty when not given, since the default depends on --script and ChooseBackend must tell
    // "not given" from an explicit "headless".
    c->add_option("--backend", o.backend,
                  "Where the dialog shows: desktop (a window; the default for a person when DISPLAY or "
                  "WAYLAND_DISPLAY is set) or headless (the default with --script)")
        ->check(CLI::IsMember({"headless", "desktop"}));
    c->add_option("--log", o.log, "Write every host call and dialog event as a JSON line to FILE")->type_name("FILE");
    c->footer("OK is the host's notification code 1; Cancel restores the host's values. Prints ok or cancel, then the "
              "--out file when one was written.");
}

bool EditCommand::Chosen() const
{
    // The pointer is tested first, so a command object without a subcommand counts as not chosen.
    return m_command && m_command->parsed();
}

int EditCommand::Run()
{
    // Valid after parsing only. The counts show whether a size was typed, which decides if a
    // background picture may set it or must match it.
    m_options.widthGiven = m_command->count("--width") > 0;
    m_options.heightGiven = m_command->count("--height") > 0;
    return RunEdit(m_options);
}

}  // namespace epihost::cli

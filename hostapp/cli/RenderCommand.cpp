/*
 * Turns the options of a render command into a RenderJob and carries it out. CheckRenderOptions
 * does all the work that needs no plug-in and throws a CliError at the first bad option. RunRender
 * then creates the PluginHost, applies the settings, completes the job from what the plug-in
 * reports and plans the work. With one worker the frames are rendered by RenderHere in this
 * process, otherwise by RenderInWorkers. Failures travel as CliError, which carries the exit code
 * and the message.
 */
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "Background.h"
#include "Commands.h"
#include "ExitCodes.h"
#include "FractalNoiseSchema.h"
#include "FrameReport.h"
#include "Interrupts.h"
#include "Keyframes.h"
#include "OptionChecks.h"
#include "OutputPattern.h"
#include "ParallelRender.h"
#include "PngFile.h"
#include "RenderJob.h"
#include "SettingsSupport.h"
#include "TempFile.h"
#include "TerminalProgress.h"

namespace epihost::cli {

namespace fs = std::filesystem;

namespace {

// Takes the text apart at the commas and insists on exactly count whole numbers. The end of the
// text stands in for a last comma, so the final piece goes through the same checks as the others:
// "0,0,640,480" gives four values, while "1,2," fails on the empty piece after its last comma.
std::vector<int> ParseInts(const std::string& text, size_t count, const char* option, const char* form)
{
    std::vector<int> values;
    size_t pos = 0;
    for (;;) {
        size_t comma = text.find(',', pos);
        if (comma == std::string::npos)
            comma = text.size();
        int v = 0;
        const char* b = text.data() + pos;
        const char* e = text.data() + comma;
        const auto [ptr, ec] = std::from_chars(b, e, v);
        // from_chars stops at the first character it cannot use, so ptr != e is what rejects
        // "12x"; ec catches a number too large for int.
        if (b == e || ec != std::errc() || ptr != e)
            throw CliError(kExitUsage, std::string(option) + " " + text + ": expected " + form);
        values.push_back(v);
        if (comma == text.size())
            break;
        pos = comma + 1;
    }
    if (values.size() != count)
        throw CliError(kExitUsage, std::string(option) + " " + text + ": expected " + form);
    return values;
}

// Gives each channel the position of its letter: "bgra" makes b 0, g 1, r 2 and a 3. A field still
// at -1 has not been seen yet.
ChannelOrder ParseChannelOrder(const std::string& text)
{
    ChannelOrder order{-1, -1, -1, -1};
    int* slots[128] = {};
    slots['a'] = &order.a;
    slots['r'] = &order.r;
    slots['g'] = &order.g;
    slots['b'] = &order.b;
    bool ok = text.size() == 4;
    for (size_t i = 0; ok && i < 4; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The cast to unsigned char and the limit of 128 keep bytes outside ASCII from indexing
        // beyond the table.
        int* slot = c < 128 ? slots[c] : nullptr;
        // A letter met twice finds its field already at 0 or more and fails. Four letters out of
        // four without a repeat also means that none is missing.
        ok = slot && *slot < 0;
        if (ok)
            *slot = int(i);
    }
    if (!ok)
        throw CliError(kExitUsage, "--channel-order " + text + ": expected the letters a, r, g, b once each, in memory order");
    return order;
}

// Splits each argument at its first '=' and looks the name up before the keys are parsed. A name
// given twice stays in the list twice; SetFrameParams goes through the list in order.
std::vector<AnimatedParam> ParseParams(const std::vector<std::string>& args)
{
    std::vector<AnimatedParam> result;
    for (const std::string& arg : args) {
        const size_t eq = arg.find('=');
        const int index = eq == std::string::npos ? -1 : FindAnimatable(arg.substr(0, eq));
        if (eq == std::string::npos)
            throw CliError(kExitUsage, "--param " + arg + ": expected NAME=VALUE or NAME=VALUE@FRAME,...");
        if (index < 0)
            throw CliError(kExitUsage, "--param " + arg + ": unknown parameter '" + arg.substr(0, eq) +
                                           "' (" + AnimatableNames() + ")");
        try {
            result.push_back({index, Keyframes::Parse(std::string_view(arg).substr(eq + 1))});
        } catch (const std::invalid_argument& e) {
            throw CliError(kExitUsage, "--param " + arg + ": " + e.what());
        }
    }
    return result;
}

// Frame after frame in this process, into one image refilled for each.
int RenderHere(PluginHost& host, const RenderJob& job, TerminalProgress& progress, FrameReporter& reporter)
{
    progress.Attach(host.Session());
    Offscreen& image = host.Session().CreateOffscreen(job.width, job.height, job.bitsPerPixel);
    // 64 bits, so that the loop ends after frame 2147483647.
    for (int64_t next = job.firstFrame; next <= job.lastFrame; ++next) {
        // The narrowing loses nothing, since next is no greater than lastFrame, itself an int.
        const int frame = int(next);
        if (InterruptGuard::Interrupted())
            throw CliError(kExitInterrupted, "interrupted before frame " + std::to_string(frame));
        SetFrameParams(host, job, frame);
        // The one image still holds the previous frame's result, so all its rows are filled again
        // before each render.
        FillBackground(job, image, 0, job.height);

        reporter.LabelFrame(frame);
        const double renderStart = NowMs(), renderCpuStart = CpuMs();
        const SInt32 result = host.Render(image, job.area, job.scale, job.originX, job.originY);
        const double renderEnd = NowMs(), renderCpuEnd = CpuMs();
        host.WarnHostErrors();
        const std::string path = job.pattern.PathFor(frame);
        // Tested before the general failure below, so that a render aborted by an interrupt ends
        // with the interrupted exit code and not as a plug-in error.
        if (UInt32(result) == EPIERR_ABORTED || InterruptGuard::Interrupted())
            throw CliError(kExitInterrupted, "interrupted: " + reporter.NotWritten(frame));
        if (result != 0)
            throw CliError(kExitFailure,
                           FrameReporter::RenderFailure(frame, result) + "; " + reporter.NotWritten(frame));
        bool written = false;
        ImageWriteControl control;
        control.level = job.pngLevel;
        // Lets the writer give up part way; a false result from WriteImageFile is then reported as
        // an interrupt, whereas real write errors arrive as exceptions.
        control.keepGoing = [] { return !InterruptGuard::Interrupted(); };
        double writeMs = 0;
        control.writeMs = &writeMs;
        const double encodeStart = NowMs(), encodeCpuStart = CpuMs();
        try {
            written = WriteImageFile(path, image, job.depth, job.exr, control);
        } catch (const std::exception& e) {
            throw CliError(kExitFailure, e.what());
        }
        if (!written)
            throw CliError(kExitInterrupted, "interrupted: " + reporter.NotWritten(frame));
        FrameStats stats;
        stats.frame = frame;
        stats.width = job.width;
        stats.height = job.height;
        stats.renderMs = renderEnd - renderStart;
        // The writer reports its file time through control.writeMs, and the rest of the elapsed
        // time counts as encoding: 41.3 ms in all with 1.2 ms of writing gives 40.1. The processor
        // time below is not split this way.
        stats.encodeMs = NowMs() - encodeStart - writeMs;
        stats.writeMs = writeMs;
        stats.renderCpuMs = renderCpuEnd - renderCpuStart;
        stats.encodeCpuMs = CpuMs() - encodeCpuStart;
        reporter.Written(stats);
    }
    return 0;
}

}  // namespace

namespace {

// A render command with everything on its command line checked, in the order
// the options are reported, before the plug-in is loaded.
struct CheckedRender {
    RenderJob job;
    std::vector<SettingOverride> overrides;
    SessionOptions session;
    ArchiveDocument file;
};

// The order of the checks decides which error a user with several mistakes sees first. Nothing
// here touches the plug-in, so what depends on it (parameter ranges, octaves) is left to
// RunRender.
CheckedRender CheckRenderOptions(const RenderOptions& o)
{
    CheckedRender r;
    RenderJob& job = r.job;
    try {
        job.pattern = OutputPattern(o.out);
    } catch (const std::invalid_argument& e) {
        throw CliError(kExitUsage, std::string("--out ") + e.what());
    }
    job.format = ImageFormatOf(o.out, "--out");
    job.exr = {ParseExrType(o.exrType), ParseExrCompression(o.exrCompression)};
    const FrameRange frames = o.frames.empty() ? FrameRange{} : ParseFrameRange(o.frames);
    job.firstFrame = frames.first;
    job.lastFrame = frames.last;
    // Without a number in the pattern, all frames would go to the same path.
    if (frames.last > frames.first && !job.pattern.HasFrameNumber())
        throw CliError(kExitUsage, "--out " + o.out + ": several frames need a frame number in the path, e.g. noise_%04d.png");
    std::optional<tagRECT> rect;
    if (!o.rect.empty()) {
        const std::vector<int> v = ParseInts(o.rect, 4, "--rect", "L,T,R,B");
        rect = tagRECT{v[0], v[1], v[2], v[3]};
        // Right and bottom are exclusive, so 10,10,10,20 has no columns and is refused. A
        // rectangle reaching outside the image is accepted; RenderTop and RenderBottom clip its
        // rows.
        if (rect->right <= rect->left || rect->bottom <= rect->top)
            throw CliError(kExitUsage, "--rect " + o.rect + ": the rectangle is empty (right and bottom are exclusive)");
    }
    if (!o.origin.empty()) {
        const std::vector<int> v = ParseInts(o.origin, 2, "--origin", "X,Y");
        job.originX = v[0];
        job.originY = v[1];
    }
    r.overrides = ParseOverrides(o.sets);
    job.animated = ParseParams(o.params);
    r.session.offscreenFormat.order = ParseChannelOrder(o.channelOrder);
    r.session.offscreenVersion = o.hostVersion;
    job.depth = o.depth;
    if (!ParsePngLevel(o.pngLevel, &job.pngLevel))
        throw CliError(kExitUsage, "--png-level " + o.pngLevel + ": expected fast, default or small");
    // Four channels of 16 bits make 64 bits per pixel, four of 8 make 32.
    job.bitsPerPixel = o.depth == 16 ? 64 : 32;
    job.scale = o.scale;
    job.stats = o.stats;

    job.width = o.width;
    job.height = o.height;
    Background background = ReadBackground(o.background, o.depth == 16 ? 65535 : 255, job.width, o.widthGiven,
                                           job.height, o.heightGiven, "the render");
    job.fill = background.fill;
    job.background = std::move(background.picture);
    // Without --rect the area is the whole image, in the size the job holds once the background
    // has been read.
    job.area = rect.value_or(tagRECT{0, 0, job.width, job.height});

    // A missing output directory would otherwise show only after the render.
    if (fs::path parent; !ParentDirectoryExists(job.pattern.PathFor(frames.first), &parent))
        throw CliError(kExitFailure, "--out " + o.out + ": the directory " + parent.string() + " does not exist");
    if (!o.settingsFile.empty())
        r.file = ReadSettingsFile(o.settingsFile);
    return r;
}

// The settings file's param lines hold their values in every frame unless
// --param animates them; every value must lie in the range the plug-in gives.
void CompleteParams(PluginHost& host, const ArchiveDocument& file, const std::string& settingsFile,
                    std::vector<AnimatedParam>& animated)
{
    // Parameters given with --param are already in the list and win; a value from the file is
    // added only for an index not found there, as a constant.
    for (const FileParam& p : CheckedFileParams(host, file, settingsFile))
        if (std::none_of(animated.begin(), animated.end(), [&](const AnimatedParam& a) { return a.index == p.index; }))
            animated.push_back({p.index, Keyframes::Constant(p.value)});

    for (const AnimatedParam& p : animated) {
        const ParamDescription& d = host.Params()[size_t(p.index)];
        // A parameter the plug-in has not described has no range to test against.
        if (!d.described)
            continue;
        for (const Keyframes::Key& k : p.keys.Keys())
            if (k.value < d.min || k.value > d.max)
                throw CliError(kExitUsage, std::string("--param ") + AnimatableName(p.index) + ": value " +
                                               NumberText(k.value) + " is out of range " + NumberText(d.min) + ".." +
                                               NumberText(d.max));
    }
}

// The octaves of the settings the plug-in holds: its complexity rounded up.
int OctavesOf(PluginHost& host)
{
    const std::vector<ArchiveValue> values = host.SaveSettings();
    const int index = FindSetting("complexity");
    if (index < 0 || size_t(index) >= values.size())
        return 0;
    const double complexity = values[size_t(index)].d;
    // Clamped first, then rounded up: 3.2 gives 4, 0.5 gives 1 and 12 gives 10. NaN and infinity
    // are sorted out beforehand and give 0, which stands for not known.
    return std::isfinite(complexity) ? int(std::ceil(std::clamp(complexity, 1.0, 10.0))) : 0;
}

}  // namespace

// Runs the same checks as RunRender but keeps only the job. Its animated list holds just the
// --param entries and its octaves stay 0, because both are completed with the plug-in loaded.
RenderJob CheckRender(const RenderOptions& o)
{
    return CheckRenderOptions(o).job;
}

int RunRender(const RenderOptions& o)
{
    const double start = NowMs();
    CheckedRender checked = CheckRenderOptions(o);
    RenderJob& job = checked.job;

    InterruptGuard interrupts;
    PluginHost host(o.bundle.empty() ? DefaultBundlePath() : fs::path(o.bundle), checked.session);
    // The order matters: the settings go in first, the file's parameters then join the animated
    // list, and OctavesOf reads back the settings the plug-in holds after that.
    ApplySettings(host, o.settingsFile.empty() ? nullptr : &checked.file, checked.overrides);
    CompleteParams(host, checked.file, o.settingsFile, job.animated);
    job.octaves = OctavesOf(host);

    // "auto" draws progress only when stderr is a terminal, so that a redirected log stays free of
    // it.
    const bool showProgress = o.progress == "always" || (o.progress == "auto" && isatty(STDERR_FILENO));
    TerminalProgress progress(stderr, showProgress);
    // A job count of 0 or less means as many as AvailableCpus reports.
    const WorkPlan plan = PlanWork(job, o.jobs > 0 ? o.jobs : AvailableCpus());
    if (job.stats)
        std::fprintf(stderr, "%s\n", PlanLine(plan).c_str());
    FrameReporter reporter(job, progress);
    const int status = plan.workers > 1 ? RenderInWorkers(host, job, plan, progress, reporter)
                                        : RenderHere(host, job, progress, reporter);
    // Reached only when the frames went through; a CliError from either way of rendering passes
    // over the summary.
    reporter.Summary(NowMs() - start);
    return status;
}

}  // namespace epihost::cli

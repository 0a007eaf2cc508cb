// Nanoseconds per pixel-octave of gradient fBm over one 1920x1080 frame on
// one thread: stb_perlin's fbm, libnoise's Perlin, the renderer's one-point
// sum, each path of our kernel, and whole renders through EntryPoint of the
// built bundle (the DoFilter call alone): each fractal type, unrotated and
// rotated by 30 degrees, cloud in perspective, all into a 32-bit host image
// in copy mode; then every composite mode into 32- and 64-bit images, each
// against 8-bit copy mode. Each figure is the median frame of --reps runs
// (the fastest in brackets).
//
//   fn_peer_bench [--reps N] [--width W] [--height H] [--only TEXT]
//
// --only runs just the lines whose label contains TEXT (for profiling).
#include <libnoise/noise.h>
#include <stb/stb_perlin.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "FractalEvaluator.h"
#include "FractalSettings.h"
#include "HostSession.h"
#include "PluginBundle.h"
#include "FractalSumKernel.h"
#include "NoiseKernel.h"
#include "PlaneMapping.h"

namespace {

using Clock = std::chrono::steady_clock;

struct OPTIONS {
    int reps = 5;
    int width = 1920;
    int height = 1080;
    std::string only;
};

struct RESULT {
    double medianNs;
    double fastestNs;
};

// Runs a frame reps times; the frame returns the nanoseconds it wants
// counted (the work it times itself, without its set-up).
RESULT Measure(int reps, const std::function<double()>& frame)
{
    std::vector<double> ns;
    for (int i = 0; i < reps; ++i) {
        ns.push_back(frame());
    }
    std::sort(ns.begin(), ns.end());
    return {ns[ns.size() / 2], ns.front()};
}

double Since(Clock::time_point start)
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
}

// Keeps the optimiser from dropping a frame nobody reads.
volatile float g_sink;

void Consume(const std::vector<float>& values)
{
    float s = 0.0f;
    for (size_t i = 0; i < values.size(); i += 97) {
        s += values[i];
    }
    g_sink = s;
}

// Peers sample the same cell size as our default render: 100 pixels.
constexpr double kFrequency = 0.01;

double StbFrame(const OPTIONS& o, int octaves)
{
    std::vector<float> row(size_t(o.width));
    double ns = 0.0;
    for (int y = 0; y < o.height; ++y) {
        const Clock::time_point start = Clock::now();
        for (int x = 0; x < o.width; ++x) {
            row[size_t(x)] = stb_perlin_fbm_noise3(float(x * kFrequency), float(y * kFrequency), 0.37f, 2.0f, 0.5f,
                                                   octaves);
        }
        ns += Since(start);
        Consume(row);
    }
    return ns;
}

double LibnoiseFrame(const OPTIONS& o, int octaves)
{
    noise::module::Perlin perlin;
    perlin.SetOctaveCount(octaves);
    perlin.SetFrequency(1.0);
    perlin.SetPersistence(0.5);
    std::vector<float> row(size_t(o.width));
    double ns = 0.0;
    for (int y = 0; y < o.height; ++y) {
        const Clock::time_point start = Clock::now();
        for (int x = 0; x < o.width; ++x) {
            row[size_t(x)] = float(perlin.GetValue(x * kFrequency, y * kFrequency, 0.37));
        }
        ns += Since(start);
        Consume(row);
    }
    return ns;
}

enum class EShape { kPlain, kRotated, kPerspective };

const char* ShapeName(EShape shape)
{
    switch (shape) {
    case EShape::kRotated:
        return "rotated 30";
    case EShape::kPerspective:
        return "perspective";
    default:
        return "unrotated";
    }
}

// The default render (seed 1, cells of 100 pixels, repeats 10) at a time
// between two lattice slices, so that both slices count; in perspective the
// horizon just above the frame, as in RenderFrame.
FRACTAL_PARAM Param(const OPTIONS& o, int octaves, EShape shape)
{
    FRACTAL_PARAM p{};
    p.dTime = 37.0;
    p.nContrast = 100;
    p.nFractalType = FRACTALTYPE_CLOUD;
    p.dComplexity = double(octaves);
    p.dMeshWidth = 100.0;
    p.dMeshHeight = 100.0;
    p.nRepeatX = 10;
    p.nRepeatY = 10;
    p.nRepeatTime = 10;
    p.dRotate = shape == EShape::kRotated ? 30.0 : 0.0;
    p.nRandomSeed = 1;
    p.uColor = 0x00FFFFFF;
    p.nComposite = COMPOSITE_SRC_COPY;
    p.nOpacity = 100;
    p.nPerspective = shape == EShape::kPerspective;
    p.nPersAngle = 45;
    p.dPersCenterX = o.width / 2;
    p.dPersCenterY = -40;
    return p;
}

struct ROW {
    std::vector<SInt32> pixels, slot;
    std::vector<double> x, y;
    std::vector<float> fade;
    size_t n = 0;  // points on the plane
};

// The row's points as the renderer maps them: the whole row through the
// block mapping on the default vector path.
void MapRow(const CPlaneMapping& mapping, int width, int y, ROW& row)
{
    if (row.pixels.size() != size_t(width)) {
        row.pixels.resize(size_t(width));
        for (int x = 0; x < width; ++x) {
            row.pixels[size_t(x)] = x;
        }
        row.slot.resize(size_t(width));
        row.x.resize(size_t(width));
        row.y.resize(size_t(width));
        row.fade.resize(size_t(width));
    }
    row.n = mapping.MapRow(y, row.pixels.data(), size_t(width), row.x.data(), row.y.data(), row.fade.data(),
                           row.slot.data(), CNoiseKernel::DefaultPath());
}

// The renderer's one-point sum, pixel after pixel; the plane mapping is done
// before the clock starts.
double ReferenceFrame(const OPTIONS& o, const FRACTAL_PARAM& param)
{
    const CFractalEvaluator e(param);
    const FractalSumInputs sum = e.SumInputs();
    const CPlaneMapping mapping(param);
    ROW row;
    std::vector<float> out(size_t(o.width));
    double ns = 0.0;
    for (int y = 0; y < o.height; ++y) {
        MapRow(mapping, o.width, y, row);
        const Clock::time_point start = Clock::now();
        for (size_t i = 0; i < row.n; ++i) {
            out[i] = CalcNoise(row.x[i], row.y[i], sum);
        }
        ns += Since(start);
        Consume(out);
    }
    return ns;
}

// Our kernel over each row; withMapping also counts the plane mapping that
// produces the row's points, which the render has to do as well.
double KernelFrame(const OPTIONS& o, const FRACTAL_PARAM& param, CNoiseKernel::EPath path, bool withMapping)
{
    const CFractalEvaluator e(param);
    const CPlaneMapping mapping(param);
    const CNoiseKernel kernel = FractalSumKernel(e.SumInputs(), path);
    ROW row;
    std::vector<float> out(size_t(o.width));
    double ns = 0.0;
    for (int y = 0; y < o.height; ++y) {
        Clock::time_point start = Clock::now();
        MapRow(mapping, o.width, y, row);
        if (!withMapping) {
            start = Clock::now();
        }
        kernel.CalcRun(row.x.data(), row.y.data(), out.data(), row.n);
        ns += Since(start);
        Consume(out);
    }
    return ns;
}

const epihost::PluginBundle& Bundle()
{
    static const epihost::PluginBundle bundle(FN_BUNDLE_DIR);
    return bundle;
}

// What a whole-frame render changes from the defaults.
struct RENDER {
    std::string name;
    SInt32 type = FRACTALTYPE_CLOUD;
    bool perspective = false;
    double rotate = 0;
    int bitsPerPixel = 32;
    SInt32 composite = COMPOSITE_SRC_COPY;
};

// One whole frame as a host renders it: default settings but for the type,
// the complexity, rotation, perspective (horizon just above the frame), the
// composite mode and the image depth, at a time between two lattice slices.
double RenderFrame(const OPTIONS& o, int octaves, const RENDER& r)
{
    epihost::HostSession session;
    session.Call(Bundle(), EPISEL_INIT_FIXED_PARAM);
    auto* settings = reinterpret_cast<FRACTAL_SETTINGS*>(session.Settings().Data());
    settings->dComplexity = double(octaves);
    settings->nFractalType = r.type;
    settings->nPerspective = r.perspective;
    settings->dRotate = r.rotate;
    settings->nComposite = r.composite;
    settings->dPersCenterX = o.width / 2;
    settings->dPersCenterY = -40;
    const double values[] = {37.0, 100, 0, 0, 0};
    for (int i = 0; i < 5; ++i) {
        session.SetParamValue(i, values[i]);
    }
    epihost::Offscreen& image = session.CreateOffscreen(o.width, o.height, r.bitsPerPixel);
    // A mid-grey, opaque background, so that every mode has work on every
    // pixel.
    const uint16_t grey = r.bitsPerPixel == 64 ? 0x7777 : 0x77, full = r.bitsPerPixel == 64 ? 0xFFFF : 0xFF;
    image.Fill({grey, grey, grey, full});
    EPIRECORD& record = session.Record();
    record.hDstOffscreen = image.Obj();
    record.rcRender = {0, 0, o.width, o.height};
    const Clock::time_point start = Clock::now();
    const SInt32 result = session.Call(Bundle(), EPISEL_DO_FILTER);
    const double ns = Since(start);
    if (result != 0) {
        std::fprintf(stderr, "render failed: %d\n", int(result));
        std::exit(1);
    }
    g_sink = float(image.Data()[size_t(o.width) * 2 + 1]);
    return ns;
}

OPTIONS ParseOptions(int argc, char** argv)
{
    OPTIONS o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const int value = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--only") == 0) {
            o.only = argv[i + 1];
        } else if (std::strcmp(argv[i], "--reps") == 0) {
            o.reps = std::max(1, value);
        } else if (std::strcmp(argv[i], "--width") == 0) {
            o.width = std::max(1, value);
        } else if (std::strcmp(argv[i], "--height") == 0) {
            o.height = std::max(1, value);
        } else {
            std::fprintf(stderr, "usage: %s [--reps N] [--width W] [--height H] [--only TEXT]\n", argv[0]);
            std::exit(2);
        }
    }
    return o;
}

}  // namespace

int main(int argc, char** argv)
{
    const OPTIONS o = ParseOptions(argc, argv);
    const double pixels = double(o.width) * double(o.height);
    std::printf("%dx%d, one thread, median of %d frames (fastest in brackets)\n", o.width, o.height, o.reps);
    std::printf("%-8s %-44s %12s %24s\n", "octaves", "what", "ms/frame", "ns/pixel-octave");
    for (int octaves : {3, 10}) {
        const double pixelOctaves = pixels * octaves;
        // The median ns per pixel-octave, or 0 when --only leaves the line out.
        auto report = [&](const std::string& what, const std::function<double()>& frame) {
            const std::string label = std::to_string(octaves) + " " + what;
            if (label.find(o.only) == std::string::npos) {
                return 0.0;
            }
            const RESULT r = Measure(o.reps, frame);
            std::printf("%-8d %-44s %12.1f %12.2f (%6.2f)\n", octaves, what.c_str(), r.medianNs * 1e-6,
                        r.medianNs / pixelOctaves, r.fastestNs / pixelOctaves);
            std::fflush(stdout);
            return r.medianNs / pixelOctaves;
        };
        const double stb = report("stb_perlin_fbm_noise3", [&] { return StbFrame(o, octaves); });
        const double libnoise = report("libnoise Perlin", [&] { return LibnoiseFrame(o, octaves); });
        const double peer = stb > 0.0 && libnoise > 0.0 ? std::min(stb, libnoise) : std::max(stb, libnoise);
        std::vector<RENDER> renders;
        const struct {
            const char* name;
            SInt32 type;
        } types[] = {{"cloud", FRACTALTYPE_CLOUD},
                     {"turbulence", FRACTALTYPE_TURBULENCE},
                     {"ring", FRACTALTYPE_RING},
                     {"annual ring", FRACTALTYPE_ANNUAL_RING}};
        for (const auto& t : types) {
            renders.push_back({std::string("render ") + t.name, t.type});
            renders.push_back({std::string("render ") + t.name + ", rotated 30", t.type, false, 30.0});
        }
        renders.push_back({"render cloud, perspective", FRACTALTYPE_CLOUD, true});
        for (const RENDER& r : renders) {
            const double ours = report(r.name + " (EntryPoint)", [&] { return RenderFrame(o, octaves, r); });
            if (peer > 0.0 && ours > 0.0) {
                std::printf("%-8d %-44s %12s %12.2fx\n", octaves, ("fastest peer / " + r.name).c_str(), "", peer / ours);
            }
        }
        // The pixel output: every composite mode at both depths against 8-bit
        // copy mode (the cloud render again, on its own line).
        const double copy8 = report("output copy 8-bit", [&] { return RenderFrame(o, octaves, RENDER{"copy"}); });
        static const char* const kModes[] = {"copy",    "overwrite", "alpha",   "brightness",     "saturation", "add pin",
                                             "add max", "add min",   "sub pin", "absolute value", "multiply",   "screen"};
        for (int bits : {32, 64}) {
            for (SInt32 mode = COMPOSITE_SRC_COPY; mode <= COMPOSITE_SCREEN; ++mode) {
                if (bits == 32 && mode == COMPOSITE_SRC_COPY) {
                    continue;
                }
                RENDER r;
                r.bitsPerPixel = bits;
                r.composite = mode;
                const std::string name = std::string("output ") + kModes[mode - 1] + (bits == 64 ? " 16-bit" : " 8-bit");
                const double ns = report(name, [&] { return RenderFrame(o, octaves, r); });
                if (copy8 > 0.0 && ns > 0.0) {
                    std::printf("%-8d %-44s %12s %12.2fx\n", octaves, (name + " / copy 8-bit").c_str(), "", ns / copy8);
                }
            }
        }
        // The cloud render of each shape, to set the kernel alone against.
        const size_t cloudRender[] = {0, 1, renders.size() - 1};
        for (EShape shape : {EShape::kPlain, EShape::kRotated, EShape::kPerspective}) {
            const FRACTAL_PARAM param = Param(o, octaves, shape);
            const std::string name = ShapeName(shape);
            report("CalcNoise one point at a time, " + name, [&] { return ReferenceFrame(o, param); });
            for (CNoiseKernel::EPath path :
                 {CNoiseKernel::kPathScalar, CNoiseKernel::kPathSse2, CNoiseKernel::kPathAvx2}) {
                if (!CNoiseKernel::IsSupported(path)) {
                    continue;
                }
                const std::string kernel = std::string("kernel ") + CNoiseKernel::PathName(path);
                const double ours = report(kernel + ", " + name, [&] { return KernelFrame(o, param, path, false); });
                if (path != CNoiseKernel::DefaultPath()) {
                    continue;
                }
                report(kernel + " + plane mapping, " + name, [&] { return KernelFrame(o, param, path, true); });
                if (peer > 0.0 && ours > 0.0) {
                    std::printf("%-8d %-44s %12s %12.2fx\n", octaves,
                                ("fastest peer / kernel " + std::string(CNoiseKernel::PathName(path))).c_str(), "",
                                peer / ours);
                }
                // What the render spends outside the kernel: the whole cloud
                // render of this shape less the kernel on the same points,
                // frame by frame in turn, so that a change in the machine's
                // speed falls on both.
                const RENDER& cloud = renders[cloudRender[int(shape)]];
                report("render cloud - " + kernel + ", " + name, [&] {
                    const double whole = RenderFrame(o, octaves, cloud);
                    return whole - KernelFrame(o, param, path, false);
                });
            }
        }
    }
    return 0;
}

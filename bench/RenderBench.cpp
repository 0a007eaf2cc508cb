// One 1920x1080 frame into a 32-bit host image, by complexity, fractal type
// and perspective. The Mpixel counter (per second) is the figure to compare.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "FractalParam.h"
#include "FractalSettings.h"
#include "HostSession.h"
#include "PluginBundle.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

const epihost::PluginBundle& Bundle()
{
    // Constructed by the first call, in the set-up before the timing loop, and shared by every
    // later run, so loading stays out of the figures.
    static const epihost::PluginBundle bundle(FN_BUNDLE_DIR);
    return bundle;
}

void BM_RenderFrame(benchmark::State& state)
{
    const double complexity = double(state.range(0));
    const SInt32 type = SInt32(state.range(1));
    const SInt32 perspective = SInt32(state.range(2));

    epihost::HostSession session;
    session.Call(Bundle(), EPISEL_INIT_FIXED_PARAM);
    // A view straight into the session's settings block: the writes below replace what the init
    // call left there, so they must follow it and precede the first filter call.
    auto* settings = reinterpret_cast<FRACTAL_SETTINGS*>(session.Settings().Data());
    settings->dComplexity = complexity;
    settings->nFractalType = type;
    settings->nPerspective = perspective;
    settings->dPersCenterX = kWidth / 2;
    settings->dPersCenterY = -40;  // the horizon just above the frame: a floor into the distance
    const double values[] = {137.0, 100, 0, 0, 0};
    for (int i = 0; i < 5; ++i)
        session.SetParamValue(i, values[i]);

    epihost::Offscreen& image = session.CreateOffscreen(kWidth, kHeight, 32);
    image.Fill({0, 0, 0, 255});
    EPIRECORD& record = session.Record();
    record.hDstOffscreen = image.Obj();
    record.rcRender = {0, 0, kWidth, kHeight};

    for (auto _ : state) {
        const SInt32 result = session.Call(Bundle(), EPISEL_DO_FILTER);
        if (result != 0)
            state.SkipWithError("render failed");
        benchmark::DoNotOptimize(image.Data());
    }
    const double pixels = double(kWidth) * kHeight;
    // The value is per frame; the flag multiplies it by the iterations and divides by the elapsed
    // time. 1920 x 1080 gives 2.0736, so 20 ms a frame reports 103.68.
    state.counters["Mpixel"] =
        benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    // Unlike the counter, this takes a total, hence the multiplication by the iterations.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pixels));
}

// The argument order must match range(0) to range(2) above; 2 x 2 x 2 values give eight runs.
BENCHMARK(BM_RenderFrame)
    ->ArgNames({"complexity", "type", "perspective"})
    ->ArgsProduct({{3, 10}, {FRACTALTYPE_CLOUD, FRACTALTYPE_RING}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// Encoding one 1920x1080 noise frame (complexity 10, rendered once through
// EntryPoint of the built bundle) as epihost's segmented PNG: every segment
// filtered and compressed on one thread, 8- and 16-bit, at each --png-level
// (0 fast, 1 default, 2 small). Counters: raw MB/s of filtered rows, and the
// compressed size in bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "FractalSettings.h"
#include "HostSession.h"
#include "PluginBundle.h"
#include "PngSegments.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

const epihost::PluginBundle& Bundle()
{
    static const epihost::PluginBundle bundle(FN_BUNDLE_DIR);
    return bundle;
}

// One session and frame for every run: rendering is not what is timed.
epihost::Offscreen& Frame(int bitsPerPixel)
{
    static epihost::HostSession session;
    static bool ready = false;
    if (!ready) {
        session.Call(Bundle(), EPISEL_INIT_FIXED_PARAM);
        auto* settings = reinterpret_cast<FRACTAL_SETTINGS*>(session.Settings().Data());
        settings->dComplexity = 10;
        const double values[] = {137.0, 100, 0, 0, 0};
        for (int i = 0; i < 5; ++i)
            session.SetParamValue(i, values[i]);
        ready = true;
    }
    static epihost::Offscreen* frames[2] = {};
    epihost::Offscreen*& image = frames[bitsPerPixel == 64];
    if (!image) {
        image = &session.CreateOffscreen(kWidth, kHeight, bitsPerPixel);
        image->Fill({0, 0, 0, uint16_t(bitsPerPixel == 64 ? 65535 : 255)});
        EPIRECORD& record = session.Record();
        record.hDstOffscreen = image->Obj();
        record.rcRender = {0, 0, kWidth, kHeight};
        session.Call(Bundle(), EPISEL_DO_FILTER);
    }
    return *image;
}

void BM_EncodeFrame(benchmark::State& state)
{
    const int depth = int(state.range(0));
    const epihost::Offscreen& image = Frame(depth == 16 ? 64 : 32);
    const auto level = epihost::cli::PngLevel(state.range(1));
    const epihost::cli::PngLayout layout(kWidth, kHeight, depth, level);
    epihost::cli::SegmentCompressor compressor;
    std::vector<uint8_t> out(layout.SegmentBound());
    uint64_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (int s = 0; s < layout.SegmentCount(); ++s)
            bytes += compressor.Compress(image, layout, s, out.data(), out.size()).size;
        benchmark::DoNotOptimize(out.data());
    }
    double raw = 0;
    for (int s = 0; s < layout.SegmentCount(); ++s)
        raw += double(layout.RawBytes(s));
    state.counters["MB/s"] = benchmark::Counter(raw / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes"] = double(bytes);
}

BENCHMARK(BM_EncodeFrame)
    ->ArgNames({"depth", "level"})
    ->ArgsProduct({{8, 16}, {int(epihost::cli::PngLevel::Fast), int(epihost::cli::PngLevel::Default),
                             int(epihost::cli::PngLevel::Small)}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

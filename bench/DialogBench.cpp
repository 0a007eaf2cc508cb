// One preview update of the settings dialog as its user waits for it: a digit
// typed into the contrast field until the window has flushed the pane, on the
// nib's pane filled by the host's image, by complexity. The dialog is the
// built bundle's, opened through EntryPoint on the headless backend.
//
// The renderer runs on the calling thread; pin it to one core to compare:
//   taskset -c 2 build/bench/fractalnoise_dialog_bench
#include <benchmark/benchmark.h>

#include <cstring>

#include "DialogHost.h"
#include "FractalSettings.h"
#include "HostSession.h"
#include "PluginBundle.h"
#include "platform/Carbon.h"
#include "platform/Headless.h"

namespace {

constexpr SInt32 kContrastField = 104;
constexpr SInt32 kPane = 91;

const epihost::PluginBundle& Bundle()
{
    static const epihost::PluginBundle bundle(FN_BUNDLE_DIR);
    return bundle;
}

Rect ControlBounds(WindowRef window, SInt32 id)
{
    const ControlID cid = {FOUR_CHAR_CODE("NOVA"), id};
    ControlRef control = nullptr;
    GetControlByID(window, &cid, &control);
    Rect r = {0, 0, 0, 0};
    GetControlBounds(control, &r);
    return r;
}

// Turns the loop until the window has shown a flush since the last clear;
// false when that never happens.
bool RunUntilFlushed(WindowRef window)
{
    for (int turn = 0; turn < 100; ++turn) {
        RunCurrentEventLoop(0);
        for (const headless::Flush& flush : headless::Flushes())
            if (flush.window == window)
                return true;
    }
    return false;
}

void BM_PreviewUpdate(benchmark::State& state)
{
    headless::Reset();
    epihost::HostSession session;
    epihost::DialogHost host(session, Bundle());
    session.Call(Bundle(), EPISEL_INIT_FIXED_PARAM);
    auto* settings = reinterpret_cast<FRACTAL_SETTINGS*>(session.Settings().Data());
    settings->dComplexity = double(state.range(0));
    // Contrast 10: the digit typed makes it 105, still in range, so every
    // update renders (an out-of-range field renders nothing).
    const double values[] = {137.0, 10, 0, 0, 0};
    for (int i = 0; i < 5; ++i)
        session.SetParamValue(i, values[i]);

    // 720 x 540 is shown at 66.6 %, 480 x 360: the whole pane is image.
    epihost::Offscreen& image = session.CreateOffscreen(720, 540, 32);
    image.Fill({90, 120, 150, 255});
    host.SetCompositeImage(&image);
    auto* window = static_cast<WindowRef>(host.Open(0));
    if (!window) {
        state.SkipWithError("the dialog did not open");
        return;
    }
    ShowWindow(window);
    RunCurrentEventLoop(0.05);

    const Rect field = ControlBounds(window, kContrastField);
    headless::Click(window, {SInt16((field.top + field.bottom) / 2), SInt16(field.right - 3)});
    RunCurrentEventLoop(0.05);

    // The noise must change with the digit, or the figure times no render.
    const Rect pane = ControlBounds(window, kPane);
    const Point centre = {SInt16((pane.top + pane.bottom) / 2), SInt16((pane.left + pane.right) / 2)};
    const UInt32 before = headless::PixelAt(window, centre.h, centre.v);
    headless::KeyDown(window, '5');
    RunUntilFlushed(window);
    const UInt32 after = headless::PixelAt(window, centre.h, centre.v);
    headless::KeyDown(window, 8);
    RunCurrentEventLoop(0.05);
    if (before == after) {
        state.SkipWithError("typing did not change the preview");
        return;
    }

    for (auto _ : state) {
        headless::ClearFlushes();
        headless::KeyDown(window, '5');
        if (!RunUntilFlushed(window)) {
            state.SkipWithError("the window was never flushed");
            break;
        }
        state.PauseTiming();
        headless::KeyDown(window, 8);  // back to "10" for the next round
        RunCurrentEventLoop(0);
        RunCurrentEventLoop(0);
        state.ResumeTiming();
    }
    host.Close();
}

BENCHMARK(BM_PreviewUpdate)->ArgName("complexity")->Arg(3)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

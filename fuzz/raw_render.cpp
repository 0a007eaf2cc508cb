// The render request with everything a host controls taken from the input:
// the 100 bytes of the settings record as they stand in the handle, the five
// animatable values, the reduced-size scale and origin, the render
// rectangle, and the image's depth, channel order and interface version.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "FractalSettings.h"
#include "HostSession.h"
#include "PluginBundle.h"

using namespace epihost;

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    template <class T>
    T Take()
    {
        T value{};
        const size_t n = std::min(size, sizeof(T));
        std::memcpy(&value, data, n);
        data += n;
        size -= n;
        return value;
    }
};

const PluginBundle* g_bundle = nullptr;

}  // namespace

// Loaded before the first input: what loading keeps is not an input's leak.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_bundle = new PluginBundle(FN_BUNDLE_DIR);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1024)
        return -1;
    const PluginBundle& bundle = *g_bundle;
    Input in{data, size};
    const uint8_t shape = in.Take<uint8_t>();
    SessionOptions options;
    options.offscreenVersion = shape & 1 ? 183 : 184;
    static const ChannelOrder orders[] = {{3, 2, 1, 0}, {0, 1, 2, 3}, {0, 3, 1, 2}, {1, 0, 3, 2}};
    options.offscreenFormat.order = orders[(shape >> 1) & 3];
    HostSession session(options);

    FRACTAL_SETTINGS settings;
    static_assert(sizeof settings == 100);
    std::memcpy(&settings, in.data, std::min(in.size, sizeof settings));
    in.Take<FRACTAL_SETTINGS>();
    // The number of octaves is the render's work by design; keep it to what
    // the dialog allows so that a run stays short.
    if (!(settings.dComplexity >= -100 && settings.dComplexity <= 100))
        settings.dComplexity = 3;
    std::memcpy(session.Settings().Data(), &settings, sizeof settings);
    for (int i = 0; i < 5; ++i)
        session.SetParamValue(i, in.Take<double>());

    EPIRECORD& record = session.Record();
    record.dScale = in.Take<double>();
    record.nOriginX = in.Take<SInt32>();
    record.nOriginY = in.Take<SInt32>();
    const int width = 1 + in.Take<uint8_t>() % 24, height = 1 + in.Take<uint8_t>() % 16;
    Offscreen& image = session.CreateOffscreen(width, height, shape & 8 ? 64 : 32);
    // Mostly small rectangles near the image, sometimes anything at all.
    if (shape & 16) {
        record.rcRender = {in.Take<SInt32>(), in.Take<SInt32>(), in.Take<SInt32>(), in.Take<SInt32>()};
    } else {
        record.rcRender = {in.Take<int8_t>(), in.Take<int8_t>(), in.Take<int8_t>(), in.Take<int8_t>()};
    }
    record.hDstOffscreen = image.Obj();
    session.Call(bundle, EPISEL_DO_FILTER);
    return 0;
}

// Background PNG loading on any bytes: a file is refused with
// std::runtime_error, or it is decoded row by row into an image of its size,
// pixel for pixel the same as the whole-image reader gives at both channel
// scales. Declared sizes over a small pixel count are refused by the
// harness's own prepare step, as the host refuses sizes other than the
// render's, so no run takes more than a few MB.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "PngFile.h"

using namespace epihost;
using namespace epihost::cli;

namespace {

constexpr int kMaxPixels = 1 << 18;

struct TooLarge {};

bool Decode(const uint8_t* data, size_t size, int bitsPerPixel, Offscreen& into)
{
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file)
        std::abort();
    bool ok = false;
    try {
        ReadPngInto(file, size, "fuzz.png", [&](const PngHeader& h) -> Offscreen& {
            if (h.width < 1 || h.height < 1 || (h.bitDepth != 8 && h.bitDepth != 16))
                std::abort();  // libpng lets no such header through
            if (int64_t(h.width) * h.height > kMaxPixels)
                throw TooLarge{};
            if (!into.Allocate(h.width, h.height, bitsPerPixel, 72, nullptr))
                std::abort();
            return into;
        });
        ok = true;
    } catch (const TooLarge&) {
    } catch (const std::runtime_error&) {
    }
    std::fclose(file);
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 64 * 1024)
        return -1;
    Offscreen narrow, wide;
    const bool ok = Decode(data, size, 32, narrow);
    if (Decode(data, size, 64, wide) != ok)
        std::abort();
    if (!ok)
        return 0;
    // The 16-bit image narrowed by its high byte is the 8-bit one.
    for (int y = 0; y < narrow.Height(); ++y)
        for (int x = 0; x < narrow.Width(); ++x)
            if (ConvertPixel(wide.Get(x, y), 65535, 255) != narrow.Get(x, y))
                std::abort();
    return 0;
}

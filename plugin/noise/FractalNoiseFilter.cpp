/*
 * Renders fractal noise straight into the pixels of a host image. DoFractalNoise checks the image,
 * clips the rectangle, starts the progress display and holds the lock while FractalNoiseMain walks
 * the rows. Each row is taken in blocks: the pixels to paint are collected, mapped to the noise
 * plane, summed by the kernel, shaped by the evaluator and composited in place. The reference path
 * does the same work pixel by pixel.
 */
#include "FractalNoiseFilter.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "FractalEvaluator.h"
#include "fast/NoiseKernel.h"
#include "PlaneMapping.h"
#include "PluginStrings.h"

namespace {

// Used both for the step count given to Begin and for the calls of Step, which must agree.
constexpr SInt32 kRowsPerStep = 20;

// Pixels of a row taken through the kernel at once: enough for it to batch
// neighbours sharing lattice cells, few enough to stay in the L1 cache.
constexpr SInt32 kBlockPixels = 512;

// Working arrays for one block, about 20 KB. x and v are indexed by painted pixel; nx, ny, fade,
// slot, noise and shaped by plane point, of which there may be fewer.
struct BLOCK {
    SInt32 x[kBlockPixels];  // the pixels painted, in row order
    double nx[kBlockPixels], ny[kBlockPixels];
    float fade[kBlockPixels];
    SInt32 slot[kBlockPixels];  // which painted pixel each plane point is
    float noise[kBlockPixels];
    float shaped[kBlockPixels];
    float v[kBlockPixels];
};

// FN_RENDER_PATH=reference renders one pixel at a time through the one-point
// sum. Read for every render, so that a test can compare both in one process.
bool IsReferencePath()
{
    const char* path = std::getenv("FN_RENDER_PATH");
    return path && std::strcmp(path, "reference") == 0;
}

// Shared by the early return and the output colour, so both see the same opacity: -5 counts as 0
// and paints nothing.
SInt32 HeldOpacity(const FRACTAL_PARAM& param)
{
    return HoldToRange(param.nOpacity, cnFractalOpacityMin, cnFractalOpacityMax);
}

// The image stays locked from here until the render has returned, also when
// the pixel loop throws.
class CImageLockScope {
public:
    explicit CImageLockScope(PIOffscreen& image) : m_image(image) { m_image.Lock(1); }
    ~CImageLockScope() { m_image.Unlock(); }
    // A copy would unlock the image a second time.
    CImageLockScope(const CImageLockScope&) = delete;
    CImageLockScope& operator=(const CImageLockScope&) = delete;

private:
    PIOffscreen& m_image;
};

}  // namespace

SInt32 CFractalNoiseFilter::DoFractalNoise(EPIRECORD*, PIOffscreen* image, FRACTAL_PARAM& param, tagRECT* rect,
                                           PIProgressBar* progress, PIAbort* abort)
{
    // At opacity 0 the call succeeds before the image is examined, so even an unsupported depth is
    // not reported.
    if (HeldOpacity(param) == 0)
        return 0;
    EPIOFFSCREENPROCS* procs = image->pProcs;
    if (procs->GetImageCount(image->hObject) > 1)
        return SInt32(EPIERR_FAILED);
    // Four channels of 8 or 16 bits; the pixel loop knows no other layout.
    const SInt32 depth = image->GetDepth();
    if (depth != 32 && depth != 64)
        return SInt32(EPIERR_FAILED);

    const SInt32 width = image->GetWidth();
    const SInt32 height = image->GetHeight();
    // Clipping here is what lets the pixel loop go without bounds checks. A rectangle wholly
    // outside the image ends up empty or inverted, and the loops then run zero times.
    tagRECT clipped = {0, 0, width, height};
    if (rect) {
        clipped.left = rect->left > 0 ? rect->left : 0;
        clipped.top = rect->top > 0 ? rect->top : 0;
        clipped.right = rect->right < width ? rect->right : width;
        clipped.bottom = rect->bottom < height ? rect->bottom : height;
    }

    // 64-bit so that an inverted rectangle cannot overflow the difference.
    const int64_t steps = (int64_t(clipped.bottom) - int64_t(clipped.top)) / kRowsPerStep;
    // Only full groups of rows count: 90 rows give 4 steps. Below 20 rows there are none, so the
    // display is not begun, and the row loop makes no Step call either.
    if (steps > 0 && progress) {
        char text[256] = {};
        LoadPluginString("IDS_PROGRESS", text, sizeof text);
        // Ends the text even if loading filled the whole buffer.
        text[sizeof text - 1] = '\0';
        progress->Begin(SInt32(steps), text);
    }
    // Asked before the lock, so a render cancelled this early leaves the pixels alone.
    if (IsAbortRequested(abort))
        return SInt32(EPIERR_ABORTED);

    CImageLockScope lock(*image);
    procs->SetPos(image->hObject, 0, 0);
    // Turns an exception from the render into an error code for the caller. The lock is declared
    // outside the try block, so it is still held in the handler and released on return.
    try {
        return FractalNoiseMain(image, param, clipped, progress, abort) ? 0 : SInt32(EPIERR_ABORTED);
    } catch (...) {
        return SInt32(EPIERR_FAILED);
    }
}

// Expects the image to be locked already, since it fetches the pixel address first. Rows are
// painted in place, so those finished before an abort stay painted.
SInt32 CFractalNoiseFilter::FractalNoiseMain(PIOffscreen* image, FRACTAL_PARAM& param, tagRECT& rect,
                                             PIProgressBar* progress, PIAbort* abort)
{
    EPIOFFSCREENPROCS* procs = image->pProcs;
    unsigned char* const base = static_cast<unsigned char*>(procs->GetBaseAddr(image->hObject));
    const ptrdiff_t rowBytes = procs->GetRowBytes(image->hObject);
    const SInt32 depth = image->GetDepth();
    const ptrdiff_t bytesPerPixel = depth / 8;
    const bool wide = depth == 64;
    // Starting at -1 makes an index that is never filled in fail the check below.
    SInt32 ia = -1, ir = -1, ig = -1, ib = -1;
    image->GetChannelIndex(&ia, &ir, &ig, &ib);
    // A channel index outside the pixel would write outside the image.
    for (SInt32 index : {ia, ir, ig, ib})
        if (index < 0 || index > 3)
            throw std::runtime_error("channel index outside the pixel");
    if (!base)
        throw std::runtime_error("image without pixels");

    const CFractalEvaluator evaluator(param);
    const CPlaneMapping mapping(param);
    SInt32 R = SInt32(param.uColor & 0xFF);
    SInt32 G = SInt32((param.uColor >> 8) & 0xFF);
    SInt32 B = SInt32((param.uColor >> 16) & 0xFF);
    // Repeats the byte in both halves so that full scale stays full scale: 0xFF becomes 0xFFFF and
    // 0x80 becomes 0x8080.
    if (wide) {
        R = R + (R << 8);
        G = G + (G << 8);
        B = B + (B << 8);
    }
    const OUTPUT_COLOUR colour = {R, G, B, double(HeldOpacity(param)) * 0.01, ia, ir, ig, ib};
    const SInt32 composite = param.nComposite;
    // Overwrite is the one mode that paints pixels with zero alpha; the others skip them.
    const bool paintTransparent = composite == COMPOSITE_OVERWRITE;
    const ptrdiff_t alphaOffset = ptrdiff_t(ia) * (wide ? 2 : 1);
    auto painted = [&](const unsigned char* pixel) {
        if (paintTransparent)
            return true;
        uint16_t alpha = pixel[alphaOffset];
        // A wide alpha must be read as a whole word: 0x0100 is not transparent although one of its
        // bytes is zero.
        if (wide)
            std::memcpy(&alpha, pixel + alphaOffset, sizeof alpha);
        return alpha != 0;
    };

    // Rows in order, progress and the abort query every kRowsPerStep rows.
    auto eachRow = [&](auto&& renderRow) -> SInt32 {
        SInt32 rows = 0;
        for (SInt32 y = rect.top; y < rect.bottom; ++y) {
            // The offset is computed in ptrdiff_t because row times row bytes can exceed 32 bits
            // in a large image.
            renderRow(y, base + ptrdiff_t(y) * rowBytes);
            if (++rows == kRowsPerStep) {
                if (progress)
                    progress->Step();
                if (IsAbortRequested(abort))
                    return 0;
                rows = 0;
            }
        }
        return 1;
    };

    if (IsReferencePath()) {
        // One pixel at a time through the one-point sum: what the fast path
        // must match, kept for tests and for debugging.
        const auto output = wide ? &CFractalNoiseFilter::OutputPixel64 : &CFractalNoiseFilter::OutputPixel32;
        return eachRow([&](SInt32 y, unsigned char* row) {
            unsigned char* pixel = row + ptrdiff_t(rect.left) * bytesPerPixel;
            for (SInt32 x = rect.left; x < rect.right; ++x, pixel += bytesPerPixel) {
                if (!painted(pixel))
                    continue;
                double nx, ny;
                float fade;
                // When Map returns false the pixel has no plane point, and the horizon value
                // stands in for the sum.
                const float v = mapping.Map(double(x), double(y), nx, ny, fade) ? evaluator.Value(nx, ny, fade)
                                                                                  : evaluator.HorizonValue();
                output(composite, pixel, v, colour.o, R, G, B, ia, ir, ig, ib);
            }
        });
    }

    const CLatticeNoise& lattice = evaluator.m_lattice;
    const CNoiseKernel kernel(CLatticeNoise::s_abPerm, &lattice.Gradient(0).x, evaluator.m_nRepeatX,
                              evaluator.m_nRepeatY, evaluator.m_nOctaves, evaluator.m_flGain, evaluator.m_time.t0,
                              evaluator.m_time.ft, evaluator.m_time.t1, evaluator.m_time.ft1,
                              CNoiseKernel::EnvironmentPath());
    const OutputRunFunc outputRun = OutputRun(composite, wide);
    const float horizon = evaluator.HorizonValue();
    // Allocated once and reused for every block, which keeps the large arrays off the stack of the
    // calling thread.
    std::unique_ptr<BLOCK> block(new BLOCK);
    BLOCK& b = *block;
    return eachRow([&](SInt32 y, unsigned char* row) {
        for (SInt32 x0 = rect.left; x0 < rect.right; x0 += kBlockPixels) {
            // Comparing the remaining width avoids adding past the right edge. A row of 1000
            // pixels is split into 512 and 488.
            const SInt32 x1 = rect.right - x0 > kBlockPixels ? x0 + kBlockPixels : rect.right;
            size_t n = 0;
            const unsigned char* pixel = row + ptrdiff_t(x0) * bytesPerPixel;
            for (SInt32 x = x0; x < x1; ++x, pixel += bytesPerPixel)
                if (painted(pixel))
                    b.x[n++] = x;
            // k is the number of pixels that have a plane point, and slot[j] tells which painted
            // pixel point j belongs to.
            const size_t k = mapping.MapRow(y, b.x, n, b.nx, b.ny, b.fade, b.slot);
            kernel.CalcRun(b.nx, b.ny, b.noise, k);
            // With no pixel on the horizon, point i is painted pixel i and the values go straight
            // to v. This relies on MapRow keeping the points in row order.
            if (k == n) {
                evaluator.ValuesOf(b.noise, b.fade, b.v, n);
            } else {
                evaluator.ValuesOf(b.noise, b.fade, b.shaped, k);
                // Fill first, then scatter: with n = 4 and slots 0, 1, 3, v[2] keeps the horizon
                // value.
                for (size_t i = 0; i < n; ++i)
                    b.v[i] = horizon;
                for (size_t j = 0; j < k; ++j)
                    b.v[b.slot[j]] = b.shaped[j];
            }
            // Touches only the n pixels listed in x, so skipped transparent pixels keep their
            // bytes.
            outputRun(row, b.x, b.v, n, colour);
        }
    });
}

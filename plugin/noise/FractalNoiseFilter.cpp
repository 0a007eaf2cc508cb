#include "FractalNoiseFilter.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "FractalEvaluator.h"
#include "PlaneMapping.h"
#include "PluginStrings.h"

namespace {

constexpr SInt32 kRowsPerStep = 20;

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
    CImageLockScope(const CImageLockScope&) = delete;
    CImageLockScope& operator=(const CImageLockScope&) = delete;

private:
    PIOffscreen& m_image;
};

}  // namespace

SInt32 CFractalNoiseFilter::DoFractalNoise(EPIRECORD*, PIOffscreen* image, FRACTAL_PARAM& param, tagRECT* rect,
                                           PIProgressBar* progress, PIAbort* abort)
{
    if (HeldOpacity(param) == 0)
        return 0;
    EPIOFFSCREENPROCS* procs = image->pProcs;
    if (procs->GetImageCount(image->hObject) > 1)
        return SInt32(EPIERR_FAILED);
    const SInt32 depth = image->GetDepth();
    if (depth != 32 && depth != 64)
        return SInt32(EPIERR_FAILED);

    const SInt32 width = image->GetWidth();
    const SInt32 height = image->GetHeight();
    tagRECT clipped = {0, 0, width, height};
    if (rect) {
        clipped.left = rect->left > 0 ? rect->left : 0;
        clipped.top = rect->top > 0 ? rect->top : 0;
        clipped.right = rect->right < width ? rect->right : width;
        clipped.bottom = rect->bottom < height ? rect->bottom : height;
    }

    // 64-bit so that an inverted rectangle cannot overflow the difference.
    const int64_t steps = (int64_t(clipped.bottom) - int64_t(clipped.top)) / kRowsPerStep;
    if (steps > 0 && progress) {
        char text[256] = {};
        LoadPluginString("IDS_PROGRESS", text, sizeof text);
        text[sizeof text - 1] = '\0';
        progress->Begin(SInt32(steps), text);
    }
    if (IsAbortRequested(abort))
        return SInt32(EPIERR_ABORTED);

    CImageLockScope lock(*image);
    procs->SetPos(image->hObject, 0, 0);
    try {
        return FractalNoiseMain(image, param, clipped, progress, abort) ? 0 : SInt32(EPIERR_ABORTED);
    } catch (...) {
        return SInt32(EPIERR_FAILED);
    }
}

SInt32 CFractalNoiseFilter::FractalNoiseMain(PIOffscreen* image, FRACTAL_PARAM& param, tagRECT& rect,
                                             PIProgressBar* progress, PIAbort* abort)
{
    EPIOFFSCREENPROCS* procs = image->pProcs;
    unsigned char* const base = static_cast<unsigned char*>(procs->GetBaseAddr(image->hObject));
    const ptrdiff_t rowBytes = procs->GetRowBytes(image->hObject);
    const SInt32 depth = image->GetDepth();
    const ptrdiff_t bytesPerPixel = depth / 8;
    const bool wide = depth == 64;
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
    if (wide) {
        R = R + (R << 8);
        G = G + (G << 8);
        B = B + (B << 8);
    }
    const double o = double(HeldOpacity(param)) * 0.01;
    const SInt32 composite = param.nComposite;
    const bool paintTransparent = composite == COMPOSITE_OVERWRITE;
    const ptrdiff_t alphaOffset = ptrdiff_t(ia) * (wide ? 2 : 1);
    const auto output = wide ? &CFractalNoiseFilter::OutputPixel64 : &CFractalNoiseFilter::OutputPixel32;

    SInt32 rows = 0;
    for (SInt32 y = rect.top; y < rect.bottom; ++y) {
        unsigned char* pixel = base + ptrdiff_t(y) * rowBytes + ptrdiff_t(rect.left) * bytesPerPixel;
        for (SInt32 x = rect.left; x < rect.right; ++x, pixel += bytesPerPixel) {
            if (!paintTransparent) {
                uint16_t alpha = pixel[alphaOffset];
                if (wide)
                    std::memcpy(&alpha, pixel + alphaOffset, sizeof alpha);
                if (alpha == 0)
                    continue;
            }
            double nx, ny;
            float fade;
            const float v = mapping.Map(double(x), double(y), nx, ny, fade) ? evaluator.Value(nx, ny, fade)
                                                                              : evaluator.HorizonValue();
            output(composite, pixel, v, o, R, G, B, ia, ir, ig, ib);
        }
        if (++rows == kRowsPerStep) {
            if (progress)
                progress->Step();
            if (IsAbortRequested(abort))
                return 0;
            rows = 0;
        }
    }
    return 1;
}

/*
 * Checks a host image, clips the requested rectangle and runs RenderNoise over the locked pixels,
 * turning the outcome into a host result code. DoFractalNoise does the checks, the progress start
 * and the locking, then calls FractalNoiseMain, which describes the pixels as a NoiseImage and may
 * throw. CHostRowProgress passes steps out to the host and the abort answer back to the renderer.
 */
#include "FractalNoiseFilter.h"

#include <cstdint>
#include <stdexcept>

#include "NoiseRenderer.h"
#include "PluginStrings.h"

namespace {

// The image stays locked from here until the render has returned, also when
// the pixel loop throws.
class CImageLockScope {
public:
    explicit CImageLockScope(PIOffscreen& image) : m_image(image) { m_image.Lock(1); }
    ~CImageLockScope() { m_image.Unlock(); }
    // A copy would unlock the image while the first scope still relies on the lock.
    CImageLockScope(const CImageLockScope&) = delete;
    CImageLockScope& operator=(const CImageLockScope&) = delete;

private:
    PIOffscreen& m_image;
};

// A progress step and the abort query at every step of the render.
class CHostRowProgress : public RowProgress {
public:
    CHostRowProgress(PIProgressBar* progress, PIAbort* abort) : m_progress(progress), m_abort(abort) {}

    bool RowsDone() override
    {
        if (m_progress)
            m_progress->Step();
        return !IsAbortRequested(m_abort);
    }

private:
    PIProgressBar* m_progress;
    PIAbort* m_abort;
};

}  // namespace

SInt32 CFractalNoiseFilter::DoFractalNoise(EPIRECORD*, PIOffscreen* image, FRACTAL_PARAM& param, tagRECT* rect,
                                           PIProgressBar* progress, PIAbort* abort)
{
    // Noise at opacity 0 would not show, so this counts as success before the image is examined,
    // even one of an unsupported depth.
    if (HoldToRange(param.nOpacity, cnFractalOpacityMin, cnFractalOpacityMax) == 0)
        return 0;
    EPIOFFSCREENPROCS* procs = image->pProcs;
    if (procs->GetImageCount(image->hObject) > 1)
        return SInt32(EPIERR_FAILED);
    const SInt32 depth = image->GetDepth();
    if (depth != 32 && depth != 64)
        return SInt32(EPIERR_FAILED);

    const SInt32 width = image->GetWidth();
    const SInt32 height = image->GetHeight();
    // A null rect keeps the whole image. In a 200 by 100 image, left -10, top 20, right 250,
    // bottom 90 becomes 0, 20, 200, 90.
    tagRECT clipped = {0, 0, width, height};
    if (rect) {
        clipped.left = rect->left > 0 ? rect->left : 0;
        clipped.top = rect->top > 0 ? rect->top : 0;
        clipped.right = rect->right < width ? rect->right : width;
        clipped.bottom = rect->bottom < height ? rect->bottom : height;
    }

    // 64-bit so that an inverted rectangle cannot overflow the difference.
    const int64_t steps = (int64_t(clipped.bottom) - int64_t(clipped.top)) / kRowsPerProgressStep;
    // A rectangle with fewer rows than one progress step, or an inverted one, starts no display.
    if (steps > 0 && progress) {
        char text[256] = {};
        LoadPluginString("IDS_PROGRESS", text, sizeof text);
        text[sizeof text - 1] = '\0';
        progress->Begin(SInt32(steps), text);
    }
    // An abort that is already pending is answered here, before the image is locked or a pixel
    // changed.
    if (IsAbortRequested(abort))
        return SInt32(EPIERR_ABORTED);

    // The lock has to come before FractalNoiseMain, which fetches the base address and row size
    // once for the whole render.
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
    NoiseImage view;
    view.base = static_cast<unsigned char*>(procs->GetBaseAddr(image->hObject));
    view.rowBytes = procs->GetRowBytes(image->hObject);
    view.depth = image->GetDepth();
    view.width = image->GetWidth();
    view.height = image->GetHeight();
    // Starting at -1 makes an index that GetChannelIndex leaves unset fail the range test below.
    view.ia = view.ir = view.ig = view.ib = -1;
    image->GetChannelIndex(&view.ia, &view.ir, &view.ig, &view.ib);
    // A channel index outside the pixel would write outside the image.
    for (SInt32 index : {view.ia, view.ir, view.ig, view.ib})
        if (index < 0 || index > 3)
            throw std::runtime_error("channel index outside the pixel");
    if (!view.base)
        throw std::runtime_error("image without pixels");

    CHostRowProgress rows(progress, abort);
    return RenderNoise(view, param, {rect.left, rect.top, rect.right, rect.bottom}, &rows) ? 1 : 0;
}

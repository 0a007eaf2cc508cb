#include "NoiseRenderer.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "Composite.h"
#include "FractalEvaluator.h"
#include "FractalSumKernel.h"
#include "PlaneMapping.h"
#include "RenderPath.h"

namespace {

// Pixels of a row taken through the kernel at once: enough for it to batch
// neighbours sharing lattice cells, few enough to stay in the L1 cache.
constexpr SInt32 kBlockPixels = 512;

struct BLOCK {
    SInt32 x[kBlockPixels];  // the pixels painted, in row order
    double nx[kBlockPixels], ny[kBlockPixels];
    float fade[kBlockPixels];
    SInt32 slot[kBlockPixels];  // which painted pixel each plane point is
    float noise[kBlockPixels];
    float shaped[kBlockPixels];
    float v[kBlockPixels];
};

// What both loops share for one render: the per-render constants and the
// layout of the pixels.
class CRenderSetup {
public:
    CRenderSetup(const NoiseImage& image, const FRACTAL_PARAM& param, const PixelRect& rect)
        : m_evaluator(param), m_mapping(param), m_image(image), m_rect(rect), m_nComposite(param.nComposite),
          m_fWide(image.depth == 64), m_nBytesPerPixel(image.depth / 8),
          m_nAlphaOffset(ptrdiff_t(image.ia) * (m_fWide ? 2 : 1))
    {
        SInt32 R = SInt32(param.uColor & 0xFF);
        SInt32 G = SInt32((param.uColor >> 8) & 0xFF);
        SInt32 B = SInt32((param.uColor >> 16) & 0xFF);
        if (m_fWide) {
            R = R + (R << 8);
            G = G + (G << 8);
            B = B + (B << 8);
        }
        const double o = double(HoldToRange(param.nOpacity, cnFractalOpacityMin, cnFractalOpacityMax)) * 0.01;
        m_colour = {R, G, B, o, image.ia, image.ir, image.ig, image.ib};
    }

    // Whether the pixel is painted: all of them in overwrite mode, otherwise
    // those whose alpha is not 0.
    bool Painted(const unsigned char* pixel) const
    {
        if (m_nComposite == COMPOSITE_OVERWRITE)
            return true;
        uint16_t alpha = pixel[m_nAlphaOffset];
        if (m_fWide)
            std::memcpy(&alpha, pixel + m_nAlphaOffset, sizeof alpha);
        return alpha != 0;
    }

    // Rows in order; progress after every kRowsPerProgressStep of them.
    template <typename RenderRow>
    bool EachRow(RowProgress* progress, RenderRow&& renderRow) const
    {
        SInt32 rows = 0;
        for (SInt32 y = m_rect.top; y < m_rect.bottom; ++y) {
            renderRow(y, m_image.base + ptrdiff_t(y) * m_image.rowBytes);
            if (++rows == kRowsPerProgressStep) {
                if (progress && !progress->RowsDone())
                    return false;
                rows = 0;
            }
        }
        return true;
    }

    bool ReferenceRows(RowProgress* progress) const;
    bool BlockRows(RowProgress* progress, CNoiseKernel::EPath path) const;

private:
    const CFractalEvaluator m_evaluator;
    const CPlaneMapping m_mapping;
    const NoiseImage m_image;
    const PixelRect m_rect;
    const SInt32 m_nComposite;
    const bool m_fWide;
    const ptrdiff_t m_nBytesPerPixel;
    const ptrdiff_t m_nAlphaOffset;
    OUTPUT_COLOUR m_colour;
};

// One pixel at a time through the one-point sum and the one-pixel output.
bool CRenderSetup::ReferenceRows(RowProgress* progress) const
{
    const auto output = m_fWide ? &OutputPixel64 : &OutputPixel32;
    const OUTPUT_COLOUR& c = m_colour;
    return EachRow(progress, [&](SInt32 y, unsigned char* row) {
        unsigned char* pixel = row + ptrdiff_t(m_rect.left) * m_nBytesPerPixel;
        for (SInt32 x = m_rect.left; x < m_rect.right; ++x, pixel += m_nBytesPerPixel) {
            if (!Painted(pixel))
                continue;
            double nx, ny;
            float fade;
            const float v = m_mapping.Map(double(x), double(y), nx, ny, fade) ? m_evaluator.Value(nx, ny, fade)
                                                                              : m_evaluator.HorizonValue();
            output(m_nComposite, pixel, v, c.o, c.R, c.G, c.B, c.ia, c.ir, c.ig, c.ib);
        }
    });
}

// Blocks of a row through the plane mapping, the kernel, the value pipeline
// and the output of a run; pixels without a point on the plane take the
// horizon value.
bool CRenderSetup::BlockRows(RowProgress* progress, CNoiseKernel::EPath path) const
{
    const CNoiseKernel kernel = FractalSumKernel(m_evaluator.SumInputs(), path);
    const OutputRunFunc outputRun = OutputRun(m_nComposite, m_fWide, kernel.Path());
    const float horizon = m_evaluator.HorizonValue();
    std::unique_ptr<BLOCK> block(new BLOCK);
    BLOCK& b = *block;
    return EachRow(progress, [&](SInt32 y, unsigned char* row) {
        for (SInt32 x0 = m_rect.left; x0 < m_rect.right; x0 += kBlockPixels) {
            const SInt32 x1 = m_rect.right - x0 > kBlockPixels ? x0 + kBlockPixels : m_rect.right;
            size_t n = 0;
            const unsigned char* pixel = row + ptrdiff_t(x0) * m_nBytesPerPixel;
            for (SInt32 x = x0; x < x1; ++x, pixel += m_nBytesPerPixel)
                if (Painted(pixel))
                    b.x[n++] = x;
            const size_t k = m_mapping.MapRow(y, b.x, n, b.nx, b.ny, b.fade, b.slot);
            kernel.CalcRun(b.nx, b.ny, b.noise, k);
            if (k == n) {
                m_evaluator.ValuesOf(b.noise, b.fade, b.v, n);
            } else {
                m_evaluator.ValuesOf(b.noise, b.fade, b.shaped, k);
                for (size_t i = 0; i < n; ++i)
                    b.v[i] = horizon;
                for (size_t j = 0; j < k; ++j)
                    b.v[b.slot[j]] = b.shaped[j];
            }
            outputRun(row, b.x, b.v, n, m_colour);
        }
    });
}

}  // namespace

bool RenderNoise(const NoiseImage& image, const FRACTAL_PARAM& param, const PixelRect& rect, RowProgress* progress)
{
    // A rectangle the caller clipped passes unchanged.
    const PixelRect inside = {rect.left > 0 ? rect.left : 0, rect.top > 0 ? rect.top : 0,
                              rect.right < image.width ? rect.right : image.width,
                              rect.bottom < image.height ? rect.bottom : image.height};
    const CRenderSetup setup(image, param, inside);
    const RenderPaths paths = CurrentRenderPaths();
    return paths.reference ? setup.ReferenceRows(progress) : setup.BlockRows(progress, paths.kernel);
}

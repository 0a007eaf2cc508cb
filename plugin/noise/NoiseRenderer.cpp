#include "NoiseRenderer.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "Composite.h"
#include "FractalEvaluator.h"
#include "FractalSumKernel.h"
#include "PlaneMapping.h"
#include "RenderPath.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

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

    // The painted pixels of x0 <= x < x1 into xs, in order; how many.
    size_t PaintedPixels(const unsigned char* row, SInt32 x0, SInt32 x1, SInt32* xs, CNoiseKernel::EPath path) const
    {
#if defined(__x86_64__) || defined(__i386__)
        if (path == CNoiseKernel::kPathAvx2)
            return PaintedPixelsAvx2(row, x0, x1, xs);
#else
        (void)path;
#endif
        size_t n = 0;
        const unsigned char* pixel = row + ptrdiff_t(x0) * m_nBytesPerPixel;
        for (SInt32 x = x0; x < x1; ++x, pixel += m_nBytesPerPixel)
            if (Painted(pixel))
                xs[n++] = x;
        return n;
    }
    size_t PaintedPixelsAvx2(const unsigned char* row, SInt32 x0, SInt32 x1, SInt32* xs) const;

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

#if defined(__x86_64__) || defined(__i386__)
// PaintedPixels 32 bytes of pixels at a time: where none of them has alpha
// 0 (or the mode paints them all), their x go in as one vector.
__attribute__((target("avx2"))) size_t CRenderSetup::PaintedPixelsAvx2(const unsigned char* row, SInt32 x0,
                                                                       SInt32 x1, SInt32* xs) const
{
    const SInt32 perLoad = m_fWide ? 4 : 8;
    const bool all = m_nComposite == COMPOSITE_OVERWRITE;
    const __m256i alpha = m_fWide ? _mm256_set1_epi64x(int64_t(0xFFFFull << (8 * m_nAlphaOffset)))
                                  : _mm256_set1_epi32(int(0xFFu << (8 * m_nAlphaOffset)));
    const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    size_t n = 0;
    SInt32 x = x0;
    for (; x1 - x >= perLoad; x += perLoad) {
        const unsigned char* pixel = row + ptrdiff_t(x) * m_nBytesPerPixel;
        const __m256i masked =
            _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixel)), alpha);
        const int clear = m_fWide ? _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(masked, _mm256_setzero_si256())))
                                  : _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(masked, _mm256_setzero_si256())));
        if (all || clear == 0) {
            const __m256i run = _mm256_add_epi32(_mm256_set1_epi32(x), steps);
            if (m_fWide)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(xs + n), _mm256_castsi256_si128(run));
            else
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(xs + n), run);
            n += size_t(perLoad);
            continue;
        }
        for (SInt32 j = 0; j < perLoad; ++j)
            if (!(clear & (1 << j)))
                xs[n++] = x + j;
    }
    for (const unsigned char* pixel = row + ptrdiff_t(x) * m_nBytesPerPixel; x < x1; ++x, pixel += m_nBytesPerPixel)
        if (Painted(pixel))
            xs[n++] = x;
    return n;
}
#endif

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
            const size_t n = PaintedPixels(row, x0, x1, b.x, kernel.Path());
            const size_t k = m_mapping.MapRow(y, b.x, n, b.nx, b.ny, b.fade, b.slot, kernel.Path());
            kernel.CalcRun(b.nx, b.ny, b.noise, k);
            if (k == n) {
                m_evaluator.ValuesOf(b.noise, b.fade, b.v, n, kernel.Path());
            } else {
                m_evaluator.ValuesOf(b.noise, b.fade, b.shaped, k, kernel.Path());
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

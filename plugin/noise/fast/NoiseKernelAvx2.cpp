#include "NoiseKernelTables.h"

#if defined(__x86_64__)

#include <immintrin.h>

#define FN_AVX2 __attribute__((target("avx2")))

int g_nAvx2General = 0;  // EXPERIMENT

namespace {

FN_AVX2 inline __m256 Combine(__m128 lo, __m128 hi)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(lo), hi, 1);
}

FN_AVX2 inline __m256i Combine(__m128i lo, __m128i hi)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// Cell index and offset of eight coordinates held as two halves of four.
FN_AVX2 inline void Split(__m256d a, __m256d b, __m256i& index, __m256& offset)
{
    const __m128i ia = _mm256_cvttpd_epi32(a);
    const __m128i ib = _mm256_cvttpd_epi32(b);
    index = Combine(ia, ib);
    offset = Combine(_mm256_cvtpd_ps(_mm256_sub_pd(a, _mm256_cvtepi32_pd(ia))),
                     _mm256_cvtpd_ps(_mm256_sub_pd(b, _mm256_cvtepi32_pd(ib))));
}

FN_AVX2 inline __m256i FarIndex(__m256i i0, __m256i repeat)
{
    const __m256i i1 = _mm256_add_epi32(i0, _mm256_set1_epi32(1));
    return _mm256_andnot_si256(_mm256_cmpeq_epi32(i1, repeat), i1);
}

FN_AVX2 inline __m256 Weight(__m256 f)
{
    return _mm256_mul_ps(_mm256_mul_ps(f, f), _mm256_add_ps(_mm256_mul_ps(f, _mm256_set1_ps(-2.0f)),
                                                            _mm256_set1_ps(3.0f)));
}

FN_AVX2 inline __m256 Lerp(__m256 a, __m256 b, __m256 s)
{
    return _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), s));
}

FN_AVX2 inline __m256 Corner(__m256 dx, __m256 gx, __m256 dy, __m256 gy, __m256 gzt)
{
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(dx, gx), _mm256_mul_ps(dy, gy)), gzt);
}

FN_AVX2 inline __m256i HorizontalMin(__m256i v)
{
    __m256i m = _mm256_min_epi32(v, _mm256_permute2x128_si256(v, v, 1));
    m = _mm256_min_epi32(m, _mm256_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm256_min_epi32(m, _mm256_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
}

struct OCTAVE8 {
    __m256i ix0, ix1, iy0, iy1;
    __m256 fx, fy;
};

// x interpolation along one lattice row of one time slice when all eight
// points share the row and lie within eight consecutive columns: the nine
// columns' gradients are two plain loads per component, handed to the lanes
// by a permute.
FN_AVX2 inline __m256 RowWindow(const NOISE_KERNEL_TABLES& t, const float* gz, uint32_t start, __m256i lane,
                                __m256 fx, __m256 fx1, __m256 dy, __m256 sx)
{
    const __m256 c0 = Corner(fx, _mm256_permutevar8x32_ps(_mm256_loadu_ps(t.afGX + start), lane), dy,
                             _mm256_permutevar8x32_ps(_mm256_loadu_ps(t.afGY + start), lane),
                             _mm256_permutevar8x32_ps(_mm256_loadu_ps(gz + start), lane));
    const __m256 c1 = Corner(fx1, _mm256_permutevar8x32_ps(_mm256_loadu_ps(t.afGX + start + 1), lane), dy,
                             _mm256_permutevar8x32_ps(_mm256_loadu_ps(t.afGY + start + 1), lane),
                             _mm256_permutevar8x32_ps(_mm256_loadu_ps(gz + start + 1), lane));
    return Lerp(c0, c1, sx);
}

FN_AVX2 inline __m256 RowGather(const NOISE_KERNEL_TABLES& t, const float* gz, __m256i hash, const OCTAVE8& o,
                                __m256 fx1, __m256 dy, __m256 sx)
{
    const __m256i mask = _mm256_set1_epi32(255);
    const __m256i i0 = _mm256_and_si256(_mm256_add_epi32(o.ix0, hash), mask);
    const __m256i i1 = _mm256_and_si256(_mm256_add_epi32(o.ix1, hash), mask);
    const __m256 c0 = Corner(o.fx, _mm256_i32gather_ps(t.afGX, i0, 4), dy, _mm256_i32gather_ps(t.afGY, i0, 4),
                             _mm256_i32gather_ps(gz, i0, 4));
    const __m256 c1 = Corner(fx1, _mm256_i32gather_ps(t.afGX, i1, 4), dy, _mm256_i32gather_ps(t.afGY, i1, 4),
                             _mm256_i32gather_ps(gz, i1, 4));
    return Lerp(c0, c1, sx);
}

FN_AVX2 inline __m256 LatticeGather(const NOISE_KERNEL_TABLES& t, const OCTAVE8& o)
{
    const __m256i mask = _mm256_set1_epi32(255);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 fx1 = _mm256_sub_ps(o.fx, one);
    const __m256 fy1 = _mm256_sub_ps(o.fy, one);
    const __m256 sx = Weight(o.fx);
    const __m256 sy = Weight(o.fy);
    const __m256i r0 = _mm256_and_si256(o.iy0, mask);
    const __m256i r1 = _mm256_and_si256(o.iy1, mask);
    const __m256 n0 = Lerp(RowGather(t, t.afGZ0, _mm256_i32gather_epi32(t.anRowHash0, r0, 4), o, fx1, o.fy, sx),
                           RowGather(t, t.afGZ0, _mm256_i32gather_epi32(t.anRowHash0, r1, 4), o, fx1, fy1, sx), sy);
    const __m256 n1 = Lerp(RowGather(t, t.afGZ1, _mm256_i32gather_epi32(t.anRowHash1, r0, 4), o, fx1, o.fy, sx),
                           RowGather(t, t.afGZ1, _mm256_i32gather_epi32(t.anRowHash1, r1, 4), o, fx1, fy1, sx), sy);
    return Lerp(n0, n1, _mm256_set1_ps(t.flSt));
}

FN_AVX2 inline __m256 LatticeLanes(const NOISE_KERNEL_TABLES& t, const OCTAVE8& o)
{
    alignas(32) int32_t ix0[8], ix1[8], iy0[8], iy1[8];
    alignas(32) float fx[8], fy[8], n[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(ix0), o.ix0);
    _mm256_store_si256(reinterpret_cast<__m256i*>(ix1), o.ix1);
    _mm256_store_si256(reinterpret_cast<__m256i*>(iy0), o.iy0);
    _mm256_store_si256(reinterpret_cast<__m256i*>(iy1), o.iy1);
    _mm256_store_ps(fx, o.fx);
    _mm256_store_ps(fy, o.fy);
    for (int j = 0; j < 8; ++j) {
        n[j] = NoiseLatticeScalar(t, ix0[j], uint32_t(ix1[j]), fx[j], iy0[j], uint32_t(iy1[j]), fy[j]);
    }
    return _mm256_load_ps(n);
}

FN_AVX2 inline __m256 Lattice(const NOISE_KERNEL_TABLES& t, const OCTAVE8& o)
{
    const __m256i seven = _mm256_set1_epi32(7);
    const __m256i xmin = HorizontalMin(o.ix0);
    const __m256i lane = _mm256_sub_epi32(o.ix0, xmin);
    const __m256i rowY = _mm256_permutevar8x32_epi32(o.iy0, _mm256_setzero_si256());
    __m256i ok = _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_max_epu32(lane, seven), seven),
                                  _mm256_cmpeq_epi32(o.iy0, rowY));
    // A lane whose far column wraps to 0 is not in the window.
    ok = _mm256_and_si256(ok, _mm256_cmpeq_epi32(o.ix1, _mm256_add_epi32(o.ix0, _mm256_set1_epi32(1))));
    if (_mm256_movemask_epi8(ok) != -1) {
        return g_nAvx2General ? LatticeGather(t, o) : LatticeLanes(t, o);
    }

    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 fx1 = _mm256_sub_ps(o.fx, one);
    const __m256 fy1 = _mm256_sub_ps(o.fy, one);
    const __m256 sx = Weight(o.fx);
    const __m256 sy = Weight(o.fy);
    const uint32_t x0 = uint32_t(_mm256_cvtsi256_si32(xmin));
    const uint32_t y0 = uint32_t(_mm256_cvtsi256_si32(o.iy0)) & 255u;
    const uint32_t y1 = uint32_t(_mm256_cvtsi256_si32(o.iy1)) & 255u;
    const __m256 n0 = Lerp(RowWindow(t, t.afGZ0, (x0 + uint32_t(t.anRowHash0[y0])) & 255u, lane, o.fx, fx1, o.fy, sx),
                           RowWindow(t, t.afGZ0, (x0 + uint32_t(t.anRowHash0[y1])) & 255u, lane, o.fx, fx1, fy1, sx),
                           sy);
    const __m256 n1 = Lerp(RowWindow(t, t.afGZ1, (x0 + uint32_t(t.anRowHash1[y0])) & 255u, lane, o.fx, fx1, o.fy, sx),
                           RowWindow(t, t.afGZ1, (x0 + uint32_t(t.anRowHash1[y1])) & 255u, lane, o.fx, fx1, fy1, sx),
                           sy);
    return Lerp(n0, n1, _mm256_set1_ps(t.flSt));
}

FN_AVX2 inline void Sum8(const NOISE_KERNEL_TABLES& t, const double* pdX, const double* pdY, float* pflOut)
{
    __m256d xa = _mm256_loadu_pd(pdX);
    __m256d xb = _mm256_loadu_pd(pdX + 4);
    __m256d ya = _mm256_loadu_pd(pdY);
    __m256d yb = _mm256_loadu_pd(pdY + 4);
    __m256i repeatX = _mm256_set1_epi32(int32_t(t.uRepeatX));
    __m256i repeatY = _mm256_set1_epi32(int32_t(t.uRepeatY));
    __m256 sum = _mm256_setzero_ps();
    float amplitude = 1.0f;
    for (int32_t k = 0; k < t.nOctaves; ++k) {
        OCTAVE8 o;
        Split(xa, xb, o.ix0, o.fx);
        Split(ya, yb, o.iy0, o.fy);
        o.ix1 = FarIndex(o.ix0, repeatX);
        o.iy1 = FarIndex(o.iy0, repeatY);
        sum = _mm256_add_ps(_mm256_mul_ps(Lattice(t, o), _mm256_set1_ps(amplitude)), sum);
        amplitude = amplitude * t.flGain;
        repeatX = _mm256_slli_epi32(repeatX, 1);
        repeatY = _mm256_slli_epi32(repeatY, 1);
        xa = _mm256_add_pd(xa, xa);
        xb = _mm256_add_pd(xb, xb);
        ya = _mm256_add_pd(ya, ya);
        yb = _mm256_add_pd(yb, yb);
    }
    _mm256_storeu_ps(pflOut, _mm256_div_ps(sum, _mm256_set1_ps(t.flWeight)));
}

}  // namespace

FN_AVX2 void NoiseRunAvx2(const NOISE_KERNEL_TABLES& t, const double* pdX, const double* pdY, float* pflOut, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        Sum8(t, pdX + i, pdY + i, pflOut + i);
    }
    if (i < n) {
        // The tail is padded with copies of its last point, which keeps it in
        // the same cells as its neighbours.
        alignas(32) double x[8], y[8];
        alignas(32) float out[8];
        const size_t rest = n - i;
        for (size_t j = 0; j < 8; ++j) {
            const size_t from = i + (j < rest ? j : rest - 1);
            x[j] = pdX[from];
            y[j] = pdY[from];
        }
        Sum8(t, x, y, out);
        for (size_t j = 0; j < rest; ++j) {
            pflOut[i + j] = out[j];
        }
    }
}

#endif

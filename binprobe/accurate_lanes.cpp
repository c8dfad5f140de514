// The accurate kernels' sums side by side in SSE2 registers, two bins each
// (accurate_passes.h has the passes), and the choice of width, asked of the
// processor in each call long enough to pay for asking.
#include "accurate.h"

#include "goertzel.h"

#include <emmintrin.h>

namespace {

struct Lanes {
    typedef __m128d V;
    enum { kLanes = 2 };
    // Registers of sums one inner loop advances: with the run's s(i) and d(i)
    // and a product they fill the registers (eight sums on x86-64, four on
    // 32-bit x86 with its eight registers). Each product reads its twiddle
    // from memory, and s(i) and d(i) are read once for all of them.
#if defined(__x86_64__)
    enum { kTile = 4 };
#else
    enum { kTile = 2 };
#endif
    static MEX_INLINE V zero() { return _mm_setzero_pd(); }
    static MEX_INLINE V broadcast(double x) { return _mm_set1_pd(x); }
    static MEX_INLINE V load(const double *p) { return _mm_loadu_pd(p); }
    static MEX_INLINE void store(double *p, V v) { _mm_storeu_pd(p, v); }

    // s(i), d(i) of the block of `length` samples at x, each in both lanes:
    // for a whole block two at a time, as accurateFold() forms them; else by it.
    static void foldInto(const double *x, int32_t length, V *folded) {
        if (length < kAccurateBlock) {
            double s[kAccurateBlock / 2], d[kAccurateBlock / 2];
            accurateFold(x, length, s, d);
            for (int32_t i = 0; i < kAccurateBlock / 2; ++i) {
                folded[2 * i] = _mm_set1_pd(s[i]);
                folded[2 * i + 1] = _mm_set1_pd(d[i]);
            }
            return;
        }
        for (int32_t i = 0; i < kAccurateBlock / 2; i += 2) {
            // x[i], x[i + 1] against x[B - 1 - i], x[B - 2 - i]
            const V first = arith::loadUnaligned(x + i);
            const V tail = arith::loadUnaligned(x + kAccurateBlock - 2 - i);
            const V last = _mm_shuffle_pd(tail, tail, 1);
            const V s = arith::add(first, last);
            const V d = arith::sub(first, last);
            folded[2 * i] = _mm_unpacklo_pd(s, s);
            folded[2 * i + 1] = _mm_unpacklo_pd(d, d);
            folded[2 * i + 2] = _mm_unpackhi_pd(s, s);
            folded[2 * i + 3] = _mm_unpackhi_pd(d, d);
        }
    }
};

}  // namespace

#define ACCURATE_TARGET
#include "accurate_passes.h"

void accurateSse2(const double *xr, const double *xi, int32_t count, const double *bins, int32_t binCount,
                  int32_t firstBin, double *yr, double *yi) {
    accurateBins(xr, xi, count, bins, binCount, firstBin, yr, yi);
}

namespace {

void widest(const double *xr, const double *xi, int32_t count, const double *bins, int32_t binCount,
            int32_t firstBin, double *yr, double *yi) {
    if (widerRegistersPay((xi ? 2.0 : 1.0) * count * binCount))
        accurateAvx2(xr, xi, count, bins, binCount, firstBin, yr, yi);
    else
        accurateSse2(xr, xi, count, bins, binCount, firstBin, yr, yi);
}

}  // namespace

void accurateReal(const double *x, int32_t count, const double *bins, int32_t binCount, int32_t firstBin,
                  double *yr, double *yi) {
    widest(x, nullptr, count, bins, binCount, firstBin, yr, yi);
}

void accurateComplex(const double *xr, const double *xi, int32_t count, const double *bins, int32_t binCount,
                     int32_t firstBin, double *yr, double *yi) {
    widest(xr, xi, count, bins, binCount, firstBin, yr, yi);
}

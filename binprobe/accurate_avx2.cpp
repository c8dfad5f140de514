// The accurate kernels' sums side by side in AVX2 registers, four bins each
// (accurate_passes.h has the passes). Every function here is compiled for
// AVX2 by its own target attribute, the rest of the build staying SSE2:
// only a caller that has asked cpuHasAvx2() may call in.
#include "accurate.h"

#include "arith.h"

#include <immintrin.h>

namespace {

struct Lanes {
    typedef __m256d V;
    enum { kLanes = 4 };
    // As the SSE2 width's tile, four bins to a register.
#if defined(__x86_64__)
    enum { kTile = 4 };
#else
    enum { kTile = 2 };
#endif
    static MEX_TARGET_AVX2 MEX_INLINE V zero() { return _mm256_setzero_pd(); }
    static MEX_TARGET_AVX2 MEX_INLINE V broadcast(double x) { return _mm256_set1_pd(x); }
    static MEX_TARGET_AVX2 MEX_INLINE V load(const double *p) { return _mm256_loadu_pd(p); }
    static MEX_TARGET_AVX2 MEX_INLINE void store(double *p, V v) { _mm256_storeu_pd(p, v); }

    // s(i), d(i) of the block of `length` samples at x, each in all four
    // lanes: for a whole block four at a time, as accurateFold() forms them;
    // else by it.
    static MEX_TARGET_AVX2 void foldInto(const double *x, int32_t length, V *folded) {
        double s[kAccurateBlock / 2], d[kAccurateBlock / 2];
        if (length < kAccurateBlock) {
            accurateFold(x, length, s, d);
        } else {
            for (int32_t i = 0; i < kAccurateBlock / 2; i += 4) {
                // x[i ... i + 3] against x[B - 1 - i], ..., x[B - 4 - i]
                const V first = _mm256_loadu_pd(x + i);
                const V last = _mm256_permute4x64_pd(_mm256_loadu_pd(x + kAccurateBlock - 4 - i), 0x1b);
                _mm256_storeu_pd(s + i, arith::add(first, last));
                _mm256_storeu_pd(d + i, arith::sub(first, last));
            }
        }
        for (int32_t i = 0; i < kAccurateBlock / 2; ++i) {
            folded[2 * i] = _mm256_broadcast_sd(s + i);
            folded[2 * i + 1] = _mm256_broadcast_sd(d + i);
        }
    }
};

}  // namespace

#define ACCURATE_TARGET MEX_TARGET_AVX2
#include "accurate_passes.h"

MEX_TARGET_AVX2 void accurateAvx2(const double *xr, const double *xi, int32_t count, const double *bins,
                                  int32_t binCount, int32_t firstBin, double *yr, double *yi) {
    accurateBins(xr, xi, count, bins, binCount, firstBin, yr, yi);
}

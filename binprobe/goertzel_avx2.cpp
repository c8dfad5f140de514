// The side-by-side Goertzel kernels in AVX2 registers, four lanes each
// (goertzel_passes.h has the passes). Every function here is compiled for
// AVX2 by its own target attribute, the rest of the build staying SSE2:
// only a caller that has asked cpuHasAvx2() may call in.
#include "goertzel.h"

#include <immintrin.h>

namespace {

struct Lanes {
    typedef __m256d V;
    enum { kLanes = 4 };
    // Blocks side by side: the chains of more blocks than the registers
    // hold, states spilled to the stack, still gain (8 bins of blocks of
    // 205, 32-bit: 1.89 ns a sample with one block, 1.74 with two, 1.17
    // with four, 1.04 with six, 1.08 with eight).
    enum { kBlocksOf1 = 8, kBlocksOf2 = 6, kBlocksOf3 = 4, kBlocksOf4 = 4, kBlocksOf8 = 2 };
    static MEX_TARGET_AVX2 MEX_INLINE V zero() { return _mm256_setzero_pd(); }
    static MEX_TARGET_AVX2 MEX_INLINE void store(double *p, V v) { _mm256_storeu_pd(p, v); }
    // Blocks in rows (goertzel_rows.h), four to a register.
    static MEX_TARGET_AVX2 MEX_INLINE V load(const double *p) { return _mm256_loadu_pd(p); }
    static MEX_TARGET_AVX2 MEX_INLINE V broadcast(double d) { return _mm256_set1_pd(d); }
    static MEX_TARGET_AVX2 MEX_INLINE V real(const BinCoefficients *co) {
        return _mm256_set_pd(co[3].g, co[2].g, co[1].g, co[0].g);
    }
    static MEX_TARGET_AVX2 MEX_INLINE V complex(const BinCoefficients *co) {
        return _mm256_set_pd(co[1].g, co[1].g, co[0].g, co[0].g);
    }
    static MEX_TARGET_AVX2 MEX_INLINE V realAt(const double *x, int32_t k) { return _mm256_broadcast_sd(x + k); }
    static MEX_TARGET_AVX2 MEX_INLINE V complexAt(const double *xr, const double *xi, int32_t k) {
        const __m128d pair = _mm_set_pd(xi[k], xr[k]);
        return _mm256_set_m128d(pair, pair);
    }
    static MEX_TARGET_AVX2 MEX_INLINE void realPairAt(const double *x, int32_t k, V *a, V *b) {
        *a = _mm256_broadcast_sd(x + k);
        *b = _mm256_broadcast_sd(x + k + 1);
    }
    static MEX_TARGET_AVX2 MEX_INLINE void complexPairAt(const double *xr, const double *xi, int32_t k, V *a, V *b) {
        // re = xr[k], xr[k + 1] twice, im likewise; lanes (xr, xi, xr, xi) of k, then of k + 1
        const V re = _mm256_broadcast_pd(reinterpret_cast<const __m128d *>(xr + k));
        const V im = _mm256_broadcast_pd(reinterpret_cast<const __m128d *>(xi + k));
        *a = _mm256_unpacklo_pd(re, im);
        *b = _mm256_unpackhi_pd(re, im);
    }
};

}  // namespace

#define GOERTZEL_TARGET MEX_TARGET_AVX2
#include "goertzel_passes.h"
#include "goertzel_rows.h"

MEX_TARGET_AVX2 void goertzelRealAvx2(const double *x, int32_t count, const double *bins, int32_t binCount,
                                      double omega0, double *yr, double *yi) {
    realBlocks(x, count, 0, 1, bins, binCount, omega0, yr, yi, 0);
}

MEX_TARGET_AVX2 void goertzelRealBlocksAvx2(const double *x, int32_t count, ptrdiff_t blockStep, int32_t blocks,
                                            const double *bins, int32_t binCount, double omega0, double *yr,
                                            double *yi, ptrdiff_t outStep) {
    realBlocks(x, count, blockStep, blocks, bins, binCount, omega0, yr, yi, outStep);
}

MEX_TARGET_AVX2 void goertzelComplexAvx2(const double *xr, const double *xi, int32_t count, const double *bins,
                                         int32_t binCount, double omega0, double *yr, double *yi) {
    complexBins(xr, xi, count, bins, binCount, omega0, yr, yi);
}

MEX_TARGET_AVX2 void goertzelRealRowsAvx2(const double *x, int32_t count, ptrdiff_t rowStep, int32_t blocks,
                                          const double *bins, int32_t binCount, double omega0, double *yr,
                                          double *yi, ptrdiff_t outStep, ptrdiff_t binStep) {
    rowsThen<Lanes>(goertzelRealRowsSse2, x, count, rowStep, blocks, bins, binCount, omega0, yr, yi, outStep,
                    binStep);
}

// The side-by-side Goertzel kernels in SSE2 registers, two lanes each
// (goertzel_passes.h has the passes): the build's own instructions, which
// every x86 processor this build runs on has.
#include "goertzel.h"

#include <emmintrin.h>

namespace {

// Runs several bins, blocks or signal planes through the recurrence at once by giving the shared
// pass templates a two-lane register type. The signal entry points go through realBlocks or
// complexBins, which compute coefficients, run a pass over the samples and close each bin from its
// last two states. The rows entry point instead pairs neighbouring blocks in a register and
// finishes an odd one with plain doubles. No state outlives a call.
struct Lanes {
    typedef __m128d V;
    enum { kLanes = 2 };
    // About sixteen registers' chains in all, as the widest single-block pass.
    enum { kBlocksOf1 = 8, kBlocksOf2 = 8, kBlocksOf3 = 4, kBlocksOf4 = 4, kBlocksOf8 = 2 };
    static MEX_INLINE V zero() { return _mm_setzero_pd(); }
    static MEX_INLINE void store(double *p, V v) { _mm_storeu_pd(p, v); }
    static MEX_INLINE V load(const double *p) { return arith::loadUnaligned(p); }
    static MEX_INLINE V broadcast(double d) { return _mm_set1_pd(d); }
    // _mm_set_pd takes the high lane first, so co[0] lands in lane 0 and stored state i belongs to
    // co[i].
    static MEX_INLINE V real(const BinCoefficients *co) { return _mm_set_pd(co[1].g, co[0].g); }
    // One bin fills the register: both planes share its real coefficient.
    static MEX_INLINE V complex(const BinCoefficients *co) { return _mm_set1_pd(co[0].g); }
    static MEX_INLINE V realAt(const double *x, int32_t k) { return _mm_set1_pd(x[k]); }
    static MEX_INLINE V complexAt(const double *xr, const double *xi, int32_t k) { return _mm_set_pd(xi[k], xr[k]); }
    // Reads x[k] and x[k + 1] in one load, so k + 1 must be below the sample count; passOver's
    // loop condition ensures it.
    static MEX_INLINE void realPairAt(const double *x, int32_t k, V *a, V *b) {
        const V pair = _mm_loadu_pd(x + k);
        *a = _mm_unpacklo_pd(pair, pair);
        *b = _mm_unpackhi_pd(pair, pair);
    }
    // The unpacks turn two samples per plane into one sample per register, real part in lane 0.
    static MEX_INLINE void complexPairAt(const double *xr, const double *xi, int32_t k, V *a, V *b) {
        const V re = _mm_loadu_pd(xr + k);
        const V im = _mm_loadu_pd(xi + k);
        *a = _mm_unpacklo_pd(re, im);
        *b = _mm_unpackhi_pd(re, im);
    }
};

// Blocks in rows (goertzel_rows.h) take two to a register (Lanes), and a
// lone block's lane is a double.
struct OneLane {
    typedef double V;
    enum { kLanes = 1 };
    static MEX_INLINE V load(const double *p) { return *p; }
    static MEX_INLINE V broadcast(double d) { return d; }
    static MEX_INLINE V zero() { return 0.0; }
    static MEX_INLINE void store(double *p, V v) { *p = v; }
};

}  // namespace

#define GOERTZEL_TARGET
#include "goertzel_passes.h"
#include "goertzel_rows.h"

void goertzelRealSse2(const double *x, int32_t count, const double *bins, int32_t binCount, double omega0,
                      double *yr, double *yi) {
    // With one block the index b stays 0, so both zero steps are never used to advance.
    realBlocks(x, count, 0, 1, bins, binCount, omega0, yr, yi, 0);
}

void goertzelRealBlocksSse2(const double *x, int32_t count, ptrdiff_t blockStep, int32_t blocks,
                            const double *bins, int32_t binCount, double omega0, double *yr, double *yi,
                            ptrdiff_t outStep) {
    realBlocks(x, count, blockStep, blocks, bins, binCount, omega0, yr, yi, outStep);
}

void goertzelComplexSse2(const double *xr, const double *xi, int32_t count, const double *bins,
                         int32_t binCount, double omega0, double *yr, double *yi) {
    complexBins(xr, xi, count, bins, binCount, omega0, yr, yi);
}

void goertzelRealRowsSse2(const double *x, int32_t count, ptrdiff_t rowStep, int32_t blocks, const double *bins,
                          int32_t binCount, double omega0, double *yr, double *yi, ptrdiff_t outStep,
                          ptrdiff_t binStep) {
    // With blocks = 5, this does four and returns 4; with one block it returns 0.
    const int32_t done =
        rowsAt<Lanes>(x, count, rowStep, blocks, bins, binCount, omega0, yr, yi, outStep, binStep);
    // Input advances by one sample per finished block, outputs by outStep. When done equals
    // blocks, rowsAt returns before touching the pointers.
    rowsAt<OneLane>(x + done, count, rowStep, blocks - done, bins, binCount, omega0, yr + done * outStep,
                    yi + done * outStep, outStep, binStep);
}

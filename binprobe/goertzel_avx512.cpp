// The Goertzel passes over blocks in rows in AVX-512 registers, eight
// blocks to a register (goertzel_rows.h has the passes). Every function here
// is compiled for AVX-512 by its own target attribute: only a caller that
// has asked cpuHasAvx512() may call in.
#include "goertzel.h"

#include <immintrin.h>

namespace {

struct RowLanes {
    typedef __m512d V;
    enum { kLanes = 8 };
    static MEX_TARGET_AVX512 MEX_INLINE V load(const double *p) { return _mm512_loadu_pd(p); }
    static MEX_TARGET_AVX512 MEX_INLINE V broadcast(double d) { return _mm512_set1_pd(d); }
    static MEX_TARGET_AVX512 MEX_INLINE V zero() { return _mm512_setzero_pd(); }
    static MEX_TARGET_AVX512 MEX_INLINE void store(double *p, V v) { _mm512_storeu_pd(p, v); }
};

}  // namespace

#define GOERTZEL_TARGET MEX_TARGET_AVX512
#include "goertzel_rows.h"

MEX_TARGET_AVX512 void goertzelRealRowsAvx512(const double *x, int32_t count, ptrdiff_t rowStep, int32_t blocks,
                                              const double *bins, int32_t binCount, double omega0, double *yr,
                                              double *yi, ptrdiff_t outStep, ptrdiff_t binStep) {
    rowsThen<RowLanes>(goertzelRealRowsAvx2, x, count, rowStep, blocks, bins, binCount, omega0, yr, yi, outStep,
                       binStep);
}

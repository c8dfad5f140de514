// The Sturm counts at up to sixteen points in one pass, four to an AVX2
// register (sturm_passes.h has the counts). Every function here is compiled
// for AVX2 by its own target attribute, the rest of the build staying SSE2:
// only a caller that has asked cpuHasAvx2() may call in.
#include "bisect.h"

#include <immintrin.h>

namespace {

struct Lanes {
    typedef __m256d V;
    typedef __m256i I;
    enum { kLanes = 4 };
    static MEX_TARGET_AVX2 MEX_INLINE V zero() { return _mm256_setzero_pd(); }
    static MEX_TARGET_AVX2 MEX_INLINE V one() { return _mm256_set1_pd(1.0); }
    static MEX_TARGET_AVX2 MEX_INLINE V broadcast(double x) { return _mm256_set1_pd(x); }
    static MEX_TARGET_AVX2 MEX_INLINE V load(const double *p) { return _mm256_loadu_pd(p); }
    static MEX_TARGET_AVX2 MEX_INLINE V isZero(V q) { return _mm256_cmp_pd(q, _mm256_setzero_pd(), _CMP_EQ_OQ); }
    static MEX_TARGET_AVX2 MEX_INLINE V isNegative(V q) { return _mm256_cmp_pd(q, _mm256_setzero_pd(), _CMP_LT_OQ); }
    static MEX_TARGET_AVX2 MEX_INLINE V either(V a, V b) { return _mm256_or_pd(a, b); }
    static MEX_TARGET_AVX2 MEX_INLINE V choose(V mask, V a, V b) { return _mm256_blendv_pd(b, a, mask); }
    static MEX_TARGET_AVX2 MEX_INLINE bool any(V mask) { return _mm256_movemask_pd(mask) != 0; }
    // sum - sum is 0 for finite lanes, NaN for infinite or NaN ones.
    static MEX_TARGET_AVX2 MEX_INLINE bool finite(V sum) {
        return _mm256_movemask_pd(_mm256_cmp_pd(sum - sum, _mm256_setzero_pd(), _CMP_EQ_OQ)) == 15;
    }
    static MEX_TARGET_AVX2 MEX_INLINE I countZero() { return _mm256_setzero_si256(); }
    // the all-ones mask is -1 in each 64-bit lane
    static MEX_TARGET_AVX2 MEX_INLINE I countUp(I s, V mask) { return _mm256_sub_epi64(s, _mm256_castpd_si256(mask)); }
    static MEX_TARGET_AVX2 MEX_INLINE void countsOut(I s, int32_t *counts) {
        long long lanes[4];
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(lanes), s);
        for (int c = 0; c < 4; ++c) counts[c] = (int32_t)lanes[c];
    }
};

}  // namespace

#define STURM_TARGET MEX_TARGET_AVX2
#include "sturm_passes.h"

MEX_TARGET_AVX2 void sturmCountsAvx2(const double *d, const double *e, const double *esq, int32_t n, double eps,
                                     const double *x, int32_t chains, int32_t *counts) {
    countsOf(d, e, esq, n, eps, x, chains, counts);
}

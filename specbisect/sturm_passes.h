// The Sturm counts at several points in one pass over the rows, written
// once for any register width, W lanes to a register (each lane its own
// point), P registers side by side. Each lane performs the plain count's
// operations in its order, so the counts are the plain count's at every
// width.
//
// Included by one file per width (multisect.cpp: SSE2, sturm_avx2.cpp: AVX2),
// after it defines
//   STURM_TARGET  the target attribute of every function here (empty for the
//                 build's own SSE2), and
//   Lanes         its register: typedef V and I (the lanes as 64-bit
//                 integers), enum kLanes (W), and the functions zero(),
//                 one(), broadcast(x), load(p), isZero(q) and isNegative(q)
//                 (all-ones masks), either(m1, m2), choose(mask, a, b) (a
//                 where the mask is set), any(mask), finite(sum) (every lane
//                 finite), countZero(),
//                 countUp(s, mask) (s - mask, so +1 where set) and
//                 countsOut(s, counts) (the W counts, as int32);
// everything here lies in that file's unnamed namespace, so the widths'
// copies never meet.
#pragma once

#include "bisect.h"

namespace {

typedef Lanes::V V;
typedef Lanes::I I;
enum { kW = Lanes::kLanes };

// The counts' start: q = 1 and s = 0 in every lane, x from x[W p ...].
template <int P>
STURM_TARGET MEX_INLINE void startCounts(const double *x, V *xs, V *q, I *s) {
    _Pragma("GCC unroll 4") for (int p = 0; p < P; ++p) {
        xs[p] = Lanes::load(x + kW * p);
        q[p] = Lanes::one();
        s[p] = Lanes::countZero();
    }
}

template <int P>
STURM_TARGET MEX_INLINE void endCounts(const I *s, int32_t *counts) {
    _Pragma("GCC unroll 4") for (int p = 0; p < P; ++p) Lanes::countsOut(s[p], counts + kW * p);
}

// Counts below x[0 .. W P - 1] without the zero-pivot test: returns false
// when that test might have mattered, and then the counts must be taken
// again with it. A pivot q that is exactly zero makes the next v = esq[i] / q
// infinite or NaN, and so the next q too; while every q stays finite the
// division branch is the plain count's branch in every lane. Their running
// sum is finite when each one is (it may also overflow, which only costs the
// second pass). Out of line, so that each loop gets the registers to itself.
template <int P>
STURM_TARGET __attribute__((noinline)) bool countsUnchecked(const double *d, const double *esq, int32_t n,
                                                            const double *x, int32_t *counts) {
    V xs[P], q[P];
    I s[P];
    V sum = Lanes::zero();
    startCounts<P>(x, xs, q, s);
    for (int32_t i = 0; i < n; ++i) {
        const V di = Lanes::broadcast(d[i]);
        const V esqi = Lanes::broadcast(esq[i]);
        // q = (d[i] - x) - esq[i] / q
        _Pragma("GCC unroll 4") for (int p = 0; p < P; ++p) q[p] = (di - xs[p]) - esqi / q[p];
        V rowSum = q[0];
        _Pragma("GCC unroll 4") for (int p = 1; p < P; ++p) rowSum = rowSum + q[p];
        sum = sum + rowSum;
        // s += (q < 0)
        _Pragma("GCC unroll 4") for (int p = 0; p < P; ++p) s[p] = Lanes::countUp(s[p], Lanes::isNegative(q[p]));
    }
    endCounts<P>(s, counts);
    return Lanes::finite(sum);
}

// Counts below x[0 .. W P - 1] with the plain count's zero-pivot branch.
template <int P>
STURM_TARGET __attribute__((noinline)) void countsChecked(const double *d, const double *e, const double *esq,
                                                          int32_t n, double eps, const double *x, int32_t *counts) {
    V xs[P], q[P];
    I s[P];
    startCounts<P>(x, xs, q, s);
    for (int32_t i = 0; i < n; ++i) {
        const V di = Lanes::broadcast(d[i]);
        const V esqi = Lanes::broadcast(esq[i]);
        V v[P];
        V anyZero = Lanes::zero();
        _Pragma("GCC unroll 4") for (int p = 0; p < P; ++p) {
            anyZero = Lanes::either(anyZero, Lanes::isZero(q[p]));
            // v = esq[i] / q
            v[p] = esqi / q[p];
        }
        if (Lanes::any(anyZero)) {
            // Where q is exactly zero (either sign), v = |e[i]| / eps instead.
            const V step = Lanes::broadcast(fabs(e[i]) / eps);
            _Pragma("GCC unroll 4") for (int p = 0; p < P; ++p) v[p] = Lanes::choose(Lanes::isZero(q[p]), step, v[p]);
        }
        _Pragma("GCC unroll 4") for (int p = 0; p < P; ++p) {
            // q = (d[i] - x) - v
            q[p] = (di - xs[p]) - v[p];
            // s += (q < 0)
            s[p] = Lanes::countUp(s[p], Lanes::isNegative(q[p]));
        }
    }
    endCounts<P>(s, counts);
}

template <int P>
STURM_TARGET MEX_INLINE void countsAt(const double *d, const double *e, const double *esq, int32_t n, double eps,
                                      const double *x, int32_t *counts) {
    if (!countsUnchecked<P>(d, esq, n, x, counts)) countsChecked<P>(d, e, esq, n, eps, x, counts);
}

// sturmCounts at this width, for up to 4 W points: the last lanes of a
// register not filled repeat the last point.
STURM_TARGET void countsOf(const double *d, const double *e, const double *esq, int32_t n, double eps,
                           const double *x, int32_t chains, int32_t *counts) {
    if (chains < 1) return;
    const int32_t registers = (chains + kW - 1) / kW;
    double padded[4 * kW];
    for (int32_t c = 0; c < kW * registers; ++c) padded[c] = x[c < chains ? c : chains - 1];
    // The registers write a count for the repeated lanes too: kept here, so
    // that the caller's counts hold exactly `chains` of them.
    int32_t all[4 * kW];
    switch (registers) {
        case 1: countsAt<1>(d, e, esq, n, eps, padded, all); break;
        case 2: countsAt<2>(d, e, esq, n, eps, padded, all); break;
        case 3: countsAt<3>(d, e, esq, n, eps, padded, all); break;
        default: countsAt<4>(d, e, esq, n, eps, padded, all); break;
    }
    for (int32_t c = 0; c < chains; ++c) counts[c] = all[c];
}

}  // namespace

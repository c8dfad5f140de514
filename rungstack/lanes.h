// Lanes for the fast paths: one channel (a double), two channels side by
// side in an SSE2 register (Pair), or four in two registers (Quad). Every
// operation acts on each lane exactly as the scalar operation of arith.h.
#ifndef RUNGSTACK_LANES_H
#define RUNGSTACK_LANES_H

#include "arith.h"

#include <stddef.h>

#ifdef MEX_PINNED_SSE2
#define RUNGSTACK_HAS_LANES 1

namespace rung {

using arith::add;
using arith::mul;
using arith::sub;

// Lane 0 is the lower-numbered channel.
struct Pair {
    __m128d v;
};

MEX_INLINE Pair mul(Pair a, Pair b) {
    const Pair r = {mul(a.v, b.v)};
    return r;
}
MEX_INLINE Pair add(Pair a, Pair b) {
    const Pair r = {add(a.v, b.v)};
    return r;
}
MEX_INLINE Pair sub(Pair a, Pair b) {
    const Pair r = {sub(a.v, b.v)};
    return r;
}
MEX_INLINE Pair loadUnaligned(const double *p) {
    const Pair r = {arith::loadUnaligned(p)};
    return r;
}

struct Quad {
    Pair lo, hi;
};
MEX_INLINE Quad mul(Quad a, Quad b) {
    Quad r = {mul(a.lo, b.lo), mul(a.hi, b.hi)};
    return r;
}
MEX_INLINE Quad add(Quad a, Quad b) {
    Quad r = {add(a.lo, b.lo), add(a.hi, b.hi)};
    return r;
}
MEX_INLINE Quad sub(Quad a, Quad b) {
    Quad r = {sub(a.lo, b.lo), sub(a.hi, b.hi)};
    return r;
}

// Loading lane c from p + c * step and storing it back; a step of 0 gives
// every lane the same value.
template <class T>
struct Lanes;

template <>
struct Lanes<double> {
    enum { count = 1 };
    static MEX_INLINE double load(const double *p, ptrdiff_t) { return *p; }
    static MEX_INLINE void store(double *p, ptrdiff_t, double v) { *p = v; }
    static MEX_INLINE double zero() { return 0.0; }
};

template <>
struct Lanes<Pair> {
    enum { count = 2 };
    static MEX_INLINE Pair load(const double *p, ptrdiff_t step) {
        const Pair r = {_mm_loadh_pd(_mm_load_sd(p), p + step)};
        return r;
    }
    static MEX_INLINE void store(double *p, ptrdiff_t step, Pair v) {
        _mm_storel_pd(p, v.v);
        _mm_storeh_pd(p + step, v.v);
    }
    static MEX_INLINE Pair zero() {
        const Pair r = {_mm_setzero_pd()};
        return r;
    }
};

template <>
struct Lanes<Quad> {
    enum { count = 4 };
    static MEX_INLINE Quad load(const double *p, ptrdiff_t step) {
        Quad q = {Lanes<Pair>::load(p, step), Lanes<Pair>::load(p + 2 * step, step)};
        return q;
    }
    static MEX_INLINE void store(double *p, ptrdiff_t step, Quad v) {
        Lanes<Pair>::store(p, step, v.lo);
        Lanes<Pair>::store(p + 2 * step, step, v.hi);
    }
    static MEX_INLINE Quad zero() {
        Quad q = {Lanes<Pair>::zero(), Lanes<Pair>::zero()};
        return q;
    }
};

// A coefficient times a value, in the written order. When no coefficient is
// NaN the product has the same bits in either order (a NaN result then takes
// its payload from the one NaN operand), and the other order spares a copy
// of the coefficient in two-operand SSE2.
struct CoefficientFirst {
    template <class T>
    static MEX_INLINE T times(T k, T v) {
        return mul(k, v);
    }
};
struct CoefficientFree {
    template <class T>
    static MEX_INLINE T times(T k, T v) {
        return mul(v, k);
    }
};

inline bool holdsNan(const double *values, ptrdiff_t count) {
    for (ptrdiff_t i = 0; i < count; ++i)
        if (values[i] != values[i]) return true;
    return false;
}

}  // namespace rung

#endif
#endif

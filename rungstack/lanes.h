// Lanes for the fast paths: one channel (a double), two channels side by
// side in an SSE2 register (Pair), or four in two registers (Quad), or in
// one AVX2 register (Wide, for MEX_TARGET_AVX2 functions only), or eight in
// one AVX-512 register (Wide8, for MEX_TARGET_AVX512 functions only). Every
// operation acts on each lane exactly as the scalar operation of arith.h.
#ifndef RUNGSTACK_LANES_H
#define RUNGSTACK_LANES_H

#include "arith.h"

#include <stddef.h>
#include <stdint.h>

#ifdef MEX_PINNED_SSE2
#define RUNGSTACK_HAS_LANES 1

namespace rung {

using arith::add;
using arith::mul;
using arith::sub;

// mul, add and sub of a register record, TARGET its functions' target
// attribute (empty for SSE2): each the pinned operation of arith.h.
#define RUNGSTACK_LANE_ARITHMETIC(Record, TARGET)                 \
    TARGET MEX_INLINE Record mul(Record a, Record b) {            \
        const Record r = {mul(a.v, b.v)};                         \
        return r;                                                 \
    }                                                             \
    TARGET MEX_INLINE Record add(Record a, Record b) {            \
        const Record r = {add(a.v, b.v)};                         \
        return r;                                                 \
    }                                                             \
    TARGET MEX_INLINE Record sub(Record a, Record b) {            \
        const Record r = {sub(a.v, b.v)};                         \
        return r;                                                 \
    }

// In a Lanes<Record> of a register record: a register of zeros, and
// Lanes<Record>::count neighbouring values from any address (loadu, storeu:
// the width's unaligned load and store), and back.
#define RUNGSTACK_LANE_MOVES(Record, TARGET, setzero, loadu, storeu)  \
    static TARGET MEX_INLINE Record zero() {                          \
        const Record r = {setzero()};                                 \
        return r;                                                     \
    }                                                                 \
    static TARGET MEX_INLINE Record loadRow(const double *p) {        \
        const Record r = {loadu(p)};                                  \
        return r;                                                     \
    }                                                                 \
    static TARGET MEX_INLINE void storeRow(double *p, Record v) { storeu(p, v.v); }

// Lane 0 is the lower-numbered channel.
struct Pair {
    __m128d v;
};
RUNGSTACK_LANE_ARITHMETIC(Pair, )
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
    static MEX_INLINE double loadRow(const double *p) { return *p; }
    static MEX_INLINE void storeRow(double *p, double v) { *p = v; }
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
    RUNGSTACK_LANE_MOVES(Pair, , _mm_setzero_pd, arith::loadUnaligned, _mm_storeu_pd)
    // Two neighbouring values past the caches, to a 16-byte aligned address.
    static MEX_INLINE void streamRow(double *p, Pair v) { _mm_stream_pd(p, v.v); }
    // (before[1], now[0]): each lane the value one lane back, the first
    // from the register before.
    static MEX_INLINE Pair shiftIn(Pair before, Pair now) {
        const Pair r = {_mm_shuffle_pd(before.v, now.v, 1)};
        return r;
    }
    static MEX_INLINE Pair lastOnly(double value) {  // value in the last lane, zero before
        const Pair r = {_mm_loadh_pd(_mm_setzero_pd(), &value)};
        return r;
    }
    static MEX_INLINE double last(Pair v) { return _mm_cvtsd_f64(_mm_unpackhi_pd(v.v, v.v)); }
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

#ifdef MEX_HAS_AVX2_PINS
#define RUNGSTACK_HAS_WIDE 1
// Four channels (or samples) in one AVX2 register, lane 0 the lowest; only
// for functions marked MEX_TARGET_AVX2, on a processor that has AVX2.
struct Wide {
    __m256d v;
};
RUNGSTACK_LANE_ARITHMETIC(Wide, MEX_TARGET_AVX2)

template <>
struct Lanes<Wide> {
    enum { count = 4 };
    static MEX_TARGET_AVX2 MEX_INLINE Wide load(const double *p, ptrdiff_t step) {
        const __m128d lo = _mm_loadh_pd(_mm_load_sd(p), p + step);
        const __m128d hi = _mm_loadh_pd(_mm_load_sd(p + 2 * step), p + 3 * step);
        const Wide r = {_mm256_insertf128_pd(_mm256_castpd128_pd256(lo), hi, 1)};
        return r;
    }
    static MEX_TARGET_AVX2 MEX_INLINE void store(double *p, ptrdiff_t step, Wide v) {
        const __m128d lo = _mm256_castpd256_pd128(v.v), hi = _mm256_extractf128_pd(v.v, 1);
        _mm_storel_pd(p, lo);
        _mm_storeh_pd(p + step, lo);
        _mm_storel_pd(p + 2 * step, hi);
        _mm_storeh_pd(p + 3 * step, hi);
    }
    RUNGSTACK_LANE_MOVES(Wide, MEX_TARGET_AVX2, _mm256_setzero_pd, _mm256_loadu_pd, _mm256_storeu_pd)
    // (before[3], now[0], now[1], now[2]): each lane the value one lane
    // back, the first from the register before.
    static MEX_TARGET_AVX2 MEX_INLINE Wide shiftIn(Wide before, Wide now) {
        const __m256d middle = _mm256_permute2f128_pd(before.v, now.v, 0x21);  // (b2, b3, n0, n1)
        const Wide r = {_mm256_shuffle_pd(middle, now.v, 0x5)};                 // (b3, n0, n1, n2)
        return r;
    }
    static MEX_TARGET_AVX2 MEX_INLINE Wide lastOnly(double value) {  // value in the last lane, zeros before
        const Wide r = {_mm256_set_pd(value, 0.0, 0.0, 0.0)};
        return r;
    }
    static MEX_TARGET_AVX2 MEX_INLINE double last(Wide v) {
        return _mm_cvtsd_f64(_mm_unpackhi_pd(_mm256_extractf128_pd(v.v, 1), _mm256_extractf128_pd(v.v, 1)));
    }

    // Samples 0 ... count - 1 of four channels at p + c * step into a lane
    // each of to[0 ... count - 1], four samples at a time through a 4 x 4
    // transpose (loads and shuffles only, no arithmetic); and back.
    static MEX_TARGET_AVX2 void transposeIn(const double *p, ptrdiff_t step, Wide *to, int32_t count) {
        const double *p0 = p, *p1 = p + step, *p2 = p + 2 * step, *p3 = p + 3 * step;
        int32_t i = 0;
        for (; i + 4 <= count; i += 4) {
            // r0 ... r3: samples i ... i + 3 of each channel; a = (x0(i), x1(i),
            // x0(i+2), x1(i+2)) and so on, then the halves exchanged.
            const __m256d r0 = _mm256_loadu_pd(p0 + i), r1 = _mm256_loadu_pd(p1 + i);
            const __m256d r2 = _mm256_loadu_pd(p2 + i), r3 = _mm256_loadu_pd(p3 + i);
            const __m256d a = _mm256_unpacklo_pd(r0, r1), b = _mm256_unpackhi_pd(r0, r1);
            const __m256d c = _mm256_unpacklo_pd(r2, r3), d = _mm256_unpackhi_pd(r2, r3);
            to[i].v = _mm256_permute2f128_pd(a, c, 0x20);
            to[i + 1].v = _mm256_permute2f128_pd(b, d, 0x20);
            to[i + 2].v = _mm256_permute2f128_pd(a, c, 0x31);
            to[i + 3].v = _mm256_permute2f128_pd(b, d, 0x31);
        }
        for (; i < count; ++i) to[i] = load(p + i, step);
    }
    // Four neighbouring values past the caches: one store where p is 32-byte
    // aligned, two where it is 16-byte aligned (as a 32-bit host's blocks
    // are), else as usual, since no streaming store may write there.
    static MEX_TARGET_AVX2 MEX_INLINE void streamRow(double *p, Wide v) {
        if ((uintptr_t)p % 32 == 0) {
            _mm256_stream_pd(p, v.v);
        } else if ((uintptr_t)p % 16 == 0) {
            _mm_stream_pd(p, _mm256_castpd256_pd128(v.v));
            _mm_stream_pd(p + 2, _mm256_extractf128_pd(v.v, 1));
        } else {
            _mm256_storeu_pd(p, v.v);
        }
    }
    template <bool Stream>
    static MEX_TARGET_AVX2 MEX_INLINE void rowOut(double *p, __m256d v) {
        const Wide w = {v};
        if (Stream)
            streamRow(p, w);
        else
            storeRow(p, w);
    }
    // Stream: the rows of four samples past the caches (streamRow), the
    // samples after the last four as usual; the caller fences.
    template <bool Stream = false>
    static MEX_TARGET_AVX2 void transposeOut(const Wide *from, double *p, ptrdiff_t step, int32_t count) {
        double *p0 = p, *p1 = p + step, *p2 = p + 2 * step, *p3 = p + 3 * step;
        int32_t i = 0;
        for (; i + 4 <= count; i += 4) {
            const __m256d a = _mm256_unpacklo_pd(from[i].v, from[i + 1].v);  // channels 0 and 2 at i, i + 1
            const __m256d b = _mm256_unpackhi_pd(from[i].v, from[i + 1].v);  // channels 1 and 3
            const __m256d c = _mm256_unpacklo_pd(from[i + 2].v, from[i + 3].v);
            const __m256d d = _mm256_unpackhi_pd(from[i + 2].v, from[i + 3].v);
            rowOut<Stream>(p0 + i, _mm256_permute2f128_pd(a, c, 0x20));
            rowOut<Stream>(p1 + i, _mm256_permute2f128_pd(b, d, 0x20));
            rowOut<Stream>(p2 + i, _mm256_permute2f128_pd(a, c, 0x31));
            rowOut<Stream>(p3 + i, _mm256_permute2f128_pd(b, d, 0x31));
        }
        for (; i < count; ++i) store(p + i, step, from[i]);
    }
};
#endif

#ifdef MEX_HAS_AVX512_PINS
#define RUNGSTACK_HAS_WIDE8 1
// Eight channels in one AVX-512 register, lane 0 the lowest; only for
// functions marked MEX_TARGET_AVX512, on a processor that has AVX-512.
struct Wide8 {
    __m512d v;
};
RUNGSTACK_LANE_ARITHMETIC(Wide8, MEX_TARGET_AVX512)

// Every move here is a load, a store or a shuffle, never arithmetic: the
// halves of a register are Lanes<Wide>'s four lanes each.
template <>
struct Lanes<Wide8> {
    enum { count = 8 };
    // (As instructions of their own: GCC 12's intrinsics for these start
    // from an undefined register, which it then warns of.)
    static MEX_TARGET_AVX512 MEX_INLINE Wide8 join(__m256d lo, __m256d hi) {
        Wide8 r;
        __asm__("vinsertf64x4 $1, %2, %1, %0" : "=v"(r.v) : "v"(_mm512_castpd256_pd512(lo)), "vm"(hi));
        return r;
    }
    static MEX_TARGET_AVX512 MEX_INLINE __m256d low(Wide8 v) {
        return (__m256d)__builtin_shufflevector(v.v, v.v, 0, 1, 2, 3);
    }
    static MEX_TARGET_AVX512 MEX_INLINE __m256d high(Wide8 v) {
        __m256d r;
        __asm__("vextractf64x4 $1, %1, %0" : "=v"(r) : "v"(v.v));
        return r;
    }
    static MEX_TARGET_AVX512 MEX_INLINE Wide8 load(const double *p, ptrdiff_t step) {
        return join(Lanes<Wide>::load(p, step).v, Lanes<Wide>::load(p + 4 * step, step).v);
    }
    static MEX_TARGET_AVX512 MEX_INLINE void store(double *p, ptrdiff_t step, Wide8 v) {
        const Wide lo = {low(v)}, hi = {high(v)};
        Lanes<Wide>::store(p, step, lo);
        Lanes<Wide>::store(p + 4 * step, step, hi);
    }
    RUNGSTACK_LANE_MOVES(Wide8, MEX_TARGET_AVX512, _mm512_setzero_pd, _mm512_loadu_pd, _mm512_storeu_pd)
    // Past the caches as Lanes<Wide>'s, a half at a time: the stores of a
    // line follow each other, which is what the write-combining buffers need.
    static MEX_TARGET_AVX512 MEX_INLINE void streamRow(double *p, Wide8 v) {
        const Wide lo = {low(v)}, hi = {high(v)};
        Lanes<Wide>::streamRow(p, lo);
        Lanes<Wide>::streamRow(p + 4, hi);
    }
    // (before[7], now[0], ..., now[6]).
    // (valignq as an instruction of its own: GCC 12's intrinsic starts from
    // an undefined register, which it warns of.)
    static MEX_TARGET_AVX512 MEX_INLINE Wide8 shiftIn(Wide8 before, Wide8 now) {
        Wide8 r;
        __asm__("valignq $7, %2, %1, %0" : "=v"(r.v) : "v"(now.v), "vm"(before.v));
        return r;
    }
    static MEX_TARGET_AVX512 MEX_INLINE Wide8 lastOnly(double value) {
        const Wide8 r = {_mm512_set_pd(value, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0)};
        return r;
    }
    static MEX_TARGET_AVX512 MEX_INLINE double last(Wide8 v) {
        alignas(64) double lanes[8];
        _mm512_store_pd(lanes, v.v);
        return lanes[7];
    }
    // As Lanes<Wide>'s, channels 0 ... 3 and 4 ... 7 each through its 4 x 4 transpose.
    static MEX_TARGET_AVX512 void transposeIn(const double *p, ptrdiff_t step, Wide8 *to, int32_t count) {
        Wide lo[4], hi[4];
        int32_t i = 0;
        for (; i + 4 <= count; i += 4) {
            Lanes<Wide>::transposeIn(p + i, step, lo, 4);
            Lanes<Wide>::transposeIn(p + 4 * step + i, step, hi, 4);
            for (int j = 0; j < 4; ++j) to[i + j] = join(lo[j].v, hi[j].v);
        }
        for (; i < count; ++i) to[i] = load(p + i, step);
    }
    template <bool Stream = false>
    static MEX_TARGET_AVX512 void transposeOut(const Wide8 *from, double *p, ptrdiff_t step, int32_t count) {
        Wide lo[4], hi[4];
        int32_t i = 0;
        if (Stream) {
            // Channels 0 ... 3 over the whole chunk, then 4 ... 7: eight
            // channels' lines filled in turn, a half at a time, streamed no
            // faster than stored as usual at 8 x 500000 (1.35 ns a sample),
            // as if the write-combining buffers let lines go before they were
            // whole; four at a time, as AVX2's, took 1.07-1.11.
            const int32_t whole = count - count % 4;
            for (i = 0; i < whole; i += 4) {
                for (int j = 0; j < 4; ++j) lo[j].v = low(from[i + j]);
                Lanes<Wide>::transposeOut<true>(lo, p + i, step, 4);
            }
            for (i = 0; i < whole; i += 4) {
                for (int j = 0; j < 4; ++j) hi[j].v = high(from[i + j]);
                Lanes<Wide>::transposeOut<true>(hi, p + 4 * step + i, step, 4);
            }
        } else {
            for (; i + 4 <= count; i += 4) {
                for (int j = 0; j < 4; ++j) {
                    lo[j].v = low(from[i + j]);
                    hi[j].v = high(from[i + j]);
                }
                Lanes<Wide>::transposeOut(lo, p + i, step, 4);
                Lanes<Wide>::transposeOut(hi, p + 4 * step + i, step, 4);
            }
        }
        for (; i < count; ++i) store(p + i, step, from[i]);
    }
};
#endif
#undef RUNGSTACK_LANE_ARITHMETIC
#undef RUNGSTACK_LANE_MOVES

// A coefficient times a value, in the written order. When no coefficient is
// NaN the product has the same bits in either order (a NaN result then takes
// its payload from the one NaN operand), and the other order spares a copy
// of the coefficient in two-operand SSE2.
template <bool CoefficientFirst>
struct ProductOrder {
    template <class T>
    static MEX_INLINE T times(T k, T v) {
        return CoefficientFirst ? mul(k, v) : mul(v, k);
    }
#ifdef RUNGSTACK_HAS_WIDE
    static MEX_TARGET_AVX2 MEX_INLINE Wide times(Wide k, Wide v) { return CoefficientFirst ? mul(k, v) : mul(v, k); }
#endif
#ifdef RUNGSTACK_HAS_WIDE8
    static MEX_TARGET_AVX512 MEX_INLINE Wide8 times(Wide8 k, Wide8 v) {
        return CoefficientFirst ? mul(k, v) : mul(v, k);
    }
#endif
};
typedef ProductOrder<true> CoefficientFirst;
typedef ProductOrder<false> CoefficientFree;

// When a call's outputs (values in all its planes and channels) are larger
// than a last-level cache, they are written past the caches, so that no
// line is read in just to be overwritten; smaller ones, which a cache may
// still hold when they are next read, are stored as usual. Only aligned
// outputs can be written so.
const ptrdiff_t streamValues = (ptrdiff_t)1 << 22;
inline bool streams(const double *output, ptrdiff_t values) {
    return values >= streamValues && (uintptr_t)output % 16 == 0;
}

// The AVX2 and AVX-512 groups' outputs go past the caches from fewer values,
// where with their input (half as many values again) a call's data near the
// last-level cache (32 MiB here). Measured with 8 channels, M = 8, the
// buffers reused call after call: 16 MB of outputs no faster streamed (the
// last call's lines still in the cache), 20 MB 6-12% faster, 24 MB 15%,
// 64 MB 20-27%.
const ptrdiff_t wideStreamValues = (ptrdiff_t)1 << 21;

inline bool holdsNan(const double *values, ptrdiff_t count) {
    for (ptrdiff_t i = 0; i < count; ++i)
        if (values[i] != values[i]) return true;
    return false;
}

}  // namespace rung

#endif
#endif

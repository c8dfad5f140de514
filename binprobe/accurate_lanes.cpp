// The accurate kernels with independent recurrences side by side, as the
// Goertzel kernels run them: a real signal puts two bins in an SSE2
// register, a complex signal one bin's two planes. A pass runs on x or on
// (-1)^k x[k], so bins are gathered by that before they are run; each lane
// performs the plain kernel's operations in its order with its operands in
// place (arith::mul(), arith::add()), and the set-up and the closing are the plain
// kernel's own functions, so the results are the same bits.
#include "accurate.h"

#include "goertzel.h"

#if defined(__SSE2__)

#include <emmintrin.h>

namespace {

// Registers advanced together in the widest pass. Each holds four values
// (two states, two coefficients) where a Goertzel register holds three, and
// six measured faster than eight or sixteen, most on x86-64 (2.25 against
// 2.8 times the Goertzel kernel's time for 64 bins).
enum { kPassRegisters = 6 };

// accurateStep() of the plain kernel on both lanes.
inline __attribute__((always_inline)) void stepOf(__m128d hi, __m128d lo, __m128d x, __m128d &d,
                                                  __m128d &s) {
    d = arith::add(d, x);
    d = arith::add(d, arith::add(arith::mul(s, hi), arith::mul(s, lo)));
    s = arith::add(s, d);
}

// A bin waiting for its pass: where its output goes, and its coefficients.
struct Pending {
    int32_t index;
    AccurateBin co;
};

// gather() of accurate.cpp on both lanes: hi + lo += a.
inline __attribute__((always_inline)) void gather(__m128d &hi, __m128d &lo, __m128d a) {
    const __m128d s = arith::add(hi, a);
    const __m128d bb = _mm_sub_pd(s, hi);
    lo = arith::add(lo, arith::add(_mm_sub_pd(hi, _mm_sub_pd(s, bb)), _mm_sub_pd(a, bb)));
    hi = s;
}

// The sign bit of the samples an alternating pass turns (odd k), none else.
inline __attribute__((always_inline)) __m128d turnMask(bool alternate) {
    return alternate ? _mm_set1_pd(-0.0) : _mm_setzero_pd();
}

// One pass of R registers over a real signal, block after block: register
// j holds bins[2j] (low lane) and bins[2j + 1] (high lane), whose sums are
// kept in registers too and end in sums[2j] and sums[2j + 1].
template <int R>
void realPass(const double *x, int32_t count, bool alternate, const Pending *bins,
              AccurateSum *sums) {
    __m128d hi[R], lo[R], d[R], s[R];
    __m128d alpha[R], beta[R], stepRe[R], stepIm[R];
    __m128d sumRe[R], sumIm[R], sumReLo[R], sumImLo[R], turnRe[R], turnIm[R];
    const __m128d turn = turnMask(alternate);
    for (int j = 0; j < R; ++j) {
        const AccurateBin &low = bins[2 * j].co, &high = bins[2 * j + 1].co;
        hi[j] = _mm_set_pd(high.lambdaHi, low.lambdaHi);
        lo[j] = _mm_set_pd(high.lambdaLo, low.lambdaLo);
        alpha[j] = _mm_set_pd(high.alpha, low.alpha);
        beta[j] = _mm_set_pd(high.beta, low.beta);
        stepRe[j] = _mm_set_pd(high.step.re, low.step.re);
        stepIm[j] = _mm_set_pd(high.step.im, low.step.im);
        sumRe[j] = sumIm[j] = sumReLo[j] = sumImLo[j] = turnIm[j] = _mm_setzero_pd();
        turnRe[j] = _mm_set1_pd(1.0);
    }
    for (int32_t start = 0; start < count; start += kAccurateBlock) {
        const int32_t end = count - start > kAccurateBlock ? start + kAccurateBlock : count;
        const __m128d first = _mm_set1_pd(x[start]);
#pragma GCC unroll 16
        for (int j = 0; j < R; ++j) d[j] = s[j] = first;
        int32_t k = start + 1;
        // Two samples per turn, k odd and k + 1 even.
        for (; k + 1 < end; k += 2) {
            const __m128d pair = _mm_loadu_pd(x + k);
            const __m128d xa = _mm_xor_pd(_mm_unpacklo_pd(pair, pair), turn);
            const __m128d xb = _mm_unpackhi_pd(pair, pair);
#pragma GCC unroll 16
            for (int j = 0; j < R; ++j) stepOf(hi[j], lo[j], xa, d[j], s[j]);
#pragma GCC unroll 16
            for (int j = 0; j < R; ++j) stepOf(hi[j], lo[j], xb, d[j], s[j]);
        }
        if (k < end) {
            const __m128d xa = _mm_xor_pd(_mm_set1_pd(x[k]), turn);
#pragma GCC unroll 16
            for (int j = 0; j < R; ++j) stepOf(hi[j], lo[j], xa, d[j], s[j]);
        }
        // The block's values added to the sums, as accurateAddReal() adds
        // them, both lanes at once; only an exact turn is taken lane by lane.
        const int32_t block = start / kAccurateBlock;
        const bool exact = block % kExactTurns == 0 || end == count;
        for (int j = 0; j < R; ++j) {
            const __m128d re = arith::add(d[j], arith::mul(s[j], alpha[j]));
            const __m128d im = arith::mul(s[j], beta[j]);
            if (exact) {
                const AccurateTurn low = accurateTurn(&bins[2 * j].co, count - end);
                const AccurateTurn high = accurateTurn(&bins[2 * j + 1].co, count - end);
                turnRe[j] = _mm_set_pd(high.re, low.re);
                turnIm[j] = _mm_set_pd(high.im, low.im);
            } else {
                const __m128d lastRe = turnRe[j];
                turnRe[j] = _mm_sub_pd(arith::mul(lastRe, stepRe[j]), arith::mul(turnIm[j], stepIm[j]));
                turnIm[j] = arith::add(arith::mul(lastRe, stepIm[j]), arith::mul(turnIm[j], stepRe[j]));
            }
            gather(sumRe[j], sumReLo[j], _mm_sub_pd(arith::mul(turnRe[j], re), arith::mul(turnIm[j], im)));
            gather(sumIm[j], sumImLo[j], arith::add(arith::mul(turnRe[j], im), arith::mul(turnIm[j], re)));
        }
    }
    for (int j = 0; j < R; ++j) {
        double part[8][2];
        _mm_storeu_pd(part[0], sumRe[j]);
        _mm_storeu_pd(part[1], sumIm[j]);
        _mm_storeu_pd(part[2], sumReLo[j]);
        _mm_storeu_pd(part[3], sumImLo[j]);
        _mm_storeu_pd(part[4], turnRe[j]);
        _mm_storeu_pd(part[5], turnIm[j]);
        for (int lane = 0; lane < 2; ++lane)
            sums[2 * j + lane] = AccurateSum{part[0][lane], part[1][lane], part[2][lane],
                                             part[3][lane], {part[4][lane], part[5][lane]}};
    }
}

// One pass of R registers over a complex signal, block after block:
// register j holds the bin bins[j], its real plane in the low lane and its
// imaginary plane in the high lane; its sum is sums[j].
template <int R>
void complexPass(const double *xr, const double *xi, int32_t count, bool alternate,
                 const Pending *bins, AccurateSum *sums) {
    __m128d hi[R], lo[R], d[R], s[R];
    const __m128d turn = turnMask(alternate);
#pragma GCC unroll 16
    for (int j = 0; j < R; ++j) {
        hi[j] = _mm_set1_pd(bins[j].co.lambdaHi);
        lo[j] = _mm_set1_pd(bins[j].co.lambdaLo);
    }
    for (int32_t j = 0; j < R; ++j) sums[j] = AccurateSum{0.0, 0.0, 0.0, 0.0, {1.0, 0.0}};
    double dOut[2 * R], sOut[2 * R];
    for (int32_t start = 0; start < count; start += kAccurateBlock) {
        const int32_t end = count - start > kAccurateBlock ? start + kAccurateBlock : count;
        const __m128d first = _mm_set_pd(xi[start], xr[start]);
#pragma GCC unroll 16
        for (int j = 0; j < R; ++j) d[j] = s[j] = first;
        int32_t k = start + 1;
        for (; k + 1 < end; k += 2) {
            const __m128d re = _mm_loadu_pd(xr + k);
            const __m128d im = _mm_loadu_pd(xi + k);
            const __m128d xa = _mm_xor_pd(_mm_unpacklo_pd(re, im), turn);
            const __m128d xb = _mm_unpackhi_pd(re, im);
#pragma GCC unroll 16
            for (int j = 0; j < R; ++j) stepOf(hi[j], lo[j], xa, d[j], s[j]);
#pragma GCC unroll 16
            for (int j = 0; j < R; ++j) stepOf(hi[j], lo[j], xb, d[j], s[j]);
        }
        if (k < end) {
            const __m128d xa = _mm_xor_pd(_mm_set_pd(xi[k], xr[k]), turn);
#pragma GCC unroll 16
            for (int j = 0; j < R; ++j) stepOf(hi[j], lo[j], xa, d[j], s[j]);
        }
#pragma GCC unroll 16
        for (int j = 0; j < R; ++j) {
            _mm_storeu_pd(dOut + 2 * j, d[j]);
            _mm_storeu_pd(sOut + 2 * j, s[j]);
        }
        for (int32_t j = 0; j < R; ++j)
            accurateAddComplex(&bins[j].co, dOut[2 * j], sOut[2 * j], dOut[2 * j + 1],
                               sOut[2 * j + 1], start / kAccurateBlock, count - end, sums + j);
    }
}

// The pass that holds `needed` registers: 1, 2, 3, 4 or kPassRegisters.
int32_t registersFor(int32_t needed) { return needed <= 4 ? needed : kPassRegisters; }

// Runs the pending bins of one kind (all alternate or none) and writes their
// outputs; lanes past the last bin repeat it.
void runReal(const double *x, int32_t count, Pending *bins, int32_t pending, double *yr,
             double *yi) {
    const int32_t registers = registersFor((pending + 1) / 2);
    for (int32_t i = pending; i < 2 * registers; ++i) bins[i] = bins[i - 1];
    AccurateSum sums[2 * kPassRegisters];
    const bool alternate = bins[0].co.alternate;
    switch (registers) {
        case 1: realPass<1>(x, count, alternate, bins, sums); break;
        case 2: realPass<2>(x, count, alternate, bins, sums); break;
        case 3: realPass<3>(x, count, alternate, bins, sums); break;
        case 4: realPass<4>(x, count, alternate, bins, sums); break;
        default: realPass<kPassRegisters>(x, count, alternate, bins, sums); break;
    }
    for (int32_t i = 0; i < pending; ++i)
        accurateFinish(&bins[i].co, sums[i], yr + bins[i].index, yi + bins[i].index);
}

void runComplex(const double *xr, const double *xi, int32_t count, Pending *bins,
                int32_t pending, double *yr, double *yi) {
    const int32_t registers = registersFor(pending);
    for (int32_t i = pending; i < registers; ++i) bins[i] = bins[i - 1];
    AccurateSum sums[kPassRegisters];
    const bool alternate = bins[0].co.alternate;
    switch (registers) {
        case 1: complexPass<1>(xr, xi, count, alternate, bins, sums); break;
        case 2: complexPass<2>(xr, xi, count, alternate, bins, sums); break;
        case 3: complexPass<3>(xr, xi, count, alternate, bins, sums); break;
        case 4: complexPass<4>(xr, xi, count, alternate, bins, sums); break;
        default: complexPass<kPassRegisters>(xr, xi, count, alternate, bins, sums); break;
    }
    for (int32_t i = 0; i < pending; ++i)
        accurateFinish(&bins[i].co, sums[i], yr + bins[i].index, yi + bins[i].index);
}

}  // namespace

#if defined(__i386__)
#define LANES_ENTRY __attribute__((force_align_arg_pointer))
#else
#define LANES_ENTRY
#endif

// Bins are gathered in two queues, on x and on (-1)^k x[k]; a full queue
// runs one pass, and what is left of each runs at the end.
LANES_ENTRY void accurateReal(const double *x, int32_t count, const double *bins,
                              int32_t binCount, int32_t firstBin, double *yr, double *yi) {
    const int32_t width = 2 * kPassRegisters;
    Pending queue[2][2 * kPassRegisters];
    int32_t pending[2] = {0, 0};
    for (int32_t p = 0; p < binCount; ++p) {
        const AccurateBin co = accurateBin(bins[p], firstBin, count);
        if (!co.finite) {
            yr[p] = yi[p] = co.nanValue;
            continue;
        }
        const int kind = co.alternate ? 1 : 0;
        queue[kind][pending[kind]++] = Pending{p, co};
        if (pending[kind] == width) {
            runReal(x, count, queue[kind], width, yr, yi);
            pending[kind] = 0;
        }
    }
    for (int kind = 0; kind < 2; ++kind)
        if (pending[kind] > 0) runReal(x, count, queue[kind], pending[kind], yr, yi);
}

LANES_ENTRY void accurateComplex(const double *xr, const double *xi, int32_t count,
                                 const double *bins, int32_t binCount, int32_t firstBin, double *yr, double *yi) {
    const int32_t width = kPassRegisters;
    Pending queue[2][kPassRegisters];
    int32_t pending[2] = {0, 0};
    for (int32_t p = 0; p < binCount; ++p) {
        const AccurateBin co = accurateBin(bins[p], firstBin, count);
        if (!co.finite) {
            yr[p] = yi[p] = co.nanValue;
            continue;
        }
        const int kind = co.alternate ? 1 : 0;
        queue[kind][pending[kind]++] = Pending{p, co};
        if (pending[kind] == width) {
            runComplex(xr, xi, count, queue[kind], width, yr, yi);
            pending[kind] = 0;
        }
    }
    for (int kind = 0; kind < 2; ++kind)
        if (pending[kind] > 0) runComplex(xr, xi, count, queue[kind], pending[kind], yr, yi);
}

#else

// Without SSE2 the plain kernels are the only ones.
void accurateReal(const double *x, int32_t count, const double *bins, int32_t binCount,
                  int32_t firstBin, double *yr, double *yi) {
    accurateRealPlain(x, count, bins, binCount, firstBin, yr, yi);
}

void accurateComplex(const double *xr, const double *xi, int32_t count, const double *bins,
                     int32_t binCount, int32_t firstBin, double *yr, double *yi) {
    accurateComplexPlain(xr, xi, count, bins, binCount, firstBin, yr, yi);
}

#endif

// The accurate kernels with independent sums side by side. A pass takes up
// to 2 kPassPairs bins, two to an SSE2 register, and holds their twiddles
// and steps; every block of the signal (each plane of a complex one) is
// folded once and runs through them, its s(i) and d(i) in both lanes of a
// register. Each lane performs the plain kernel's operations in its order
// with its operands in place (arith::mul(), arith::add()), and the set-up,
// the twiddles, the steps, the folds, the exact turns and the closing are
// the plain kernel's own functions, so the results are the same bits.
#include "accurate.h"

#include "goertzel.h"

#if defined(__SSE2__)

#include <emmintrin.h>

namespace {

enum { kHalfBlock = kAccurateBlock / 2 };
// Bin pairs a pass holds twiddles for: 2 kPassPairs bins. The signal is read
// and folded once a pass, so the more bins a pass takes the less that
// costs; the twiddles take kHalfBlock * kPassPairs * 32 bytes (32 KiB), the
// steps kTurnSteps * kPassPairs * 32 (16 KiB).
enum { kPassPairs = 16 };
// Bin pairs one inner loop advances together: their sums, the run's s(i)
// and d(i) and a product fill the registers (eight sums of two lanes on
// x86-64, four on 32-bit x86 with its eight registers). Each product reads
// its twiddle from memory, and s(i) and d(i) are read once for all of them.
#if defined(__x86_64__)
enum { kTilePairs = 4 };
#else
enum { kTilePairs = 2 };
#endif

// A bin waiting for its pass: where its output goes, and its coefficients.
struct Pending {
    int32_t index;
    AccurateBin co;
};

// The folded sums of one run (a block, or a complex block's plane) for bin
// pairs first ... first + P - 1: the run's s(i) and d(i), each in both
// lanes, are folded[2 i] and folded[2 i + 1]; pair p's twiddles Re u(i) and
// Im u(i) are twiddles[2 (i kPassPairs + p)] and the register after; the
// sums go to re[p], im[p].
template <int P>
MEX_INLINE void tileSums(const __m128d *folded, const __m128d *twiddles, int32_t first,
                         __m128d *re, __m128d *im) {
    __m128d sumRe[P], sumIm[P];
    const __m128d *row = twiddles + 2 * first;
    {
        const __m128d s = folded[0], d = folded[1];
#pragma GCC unroll 4
        for (int p = 0; p < P; ++p) {
            sumRe[p] = arith::mul(s, row[2 * p]);
            sumIm[p] = arith::mul(d, row[2 * p + 1]);
        }
    }
    for (int32_t i = 1; i < kHalfBlock; ++i) {
        row += 2 * kPassPairs;
        const __m128d s = folded[2 * i], d = folded[2 * i + 1];
#pragma GCC unroll 4
        for (int p = 0; p < P; ++p) {
            sumRe[p] = arith::add(sumRe[p], arith::mul(s, row[2 * p]));
            sumIm[p] = arith::add(sumIm[p], arith::mul(d, row[2 * p + 1]));
        }
    }
#pragma GCC unroll 4
    for (int p = 0; p < P; ++p) {
        re[first + p] = sumRe[p];
        im[first + p] = sumIm[p];
    }
}

// Every pair's folded sums for one run.
void foldedSums(const __m128d *folded, const __m128d *twiddles, int32_t pairs, __m128d *re,
                __m128d *im) {
    int32_t first = 0;
    for (; pairs - first >= kTilePairs; first += kTilePairs)
        tileSums<kTilePairs>(folded, twiddles, first, re, im);
    switch (pairs - first) {
        case 3: tileSums<3>(folded, twiddles, first, re, im); break;
        case 2: tileSums<2>(folded, twiddles, first, re, im); break;
        case 1: tileSums<1>(folded, twiddles, first, re, im); break;
        default: break;
    }
}

// s(i), d(i) of the block of `length` samples at x, each in both lanes: for
// a whole block two at a time, as accurateFold() forms them; else by it.
void foldInto(const double *x, int32_t length, __m128d *folded) {
    if (length < kAccurateBlock) {
        double s[kHalfBlock], d[kHalfBlock];
        accurateFold(x, length, s, d);
        for (int32_t i = 0; i < kHalfBlock; ++i) {
            folded[2 * i] = _mm_set1_pd(s[i]);
            folded[2 * i + 1] = _mm_set1_pd(d[i]);
        }
        return;
    }
    for (int32_t i = 0; i < kHalfBlock; i += 2) {
        // x[i], x[i + 1] against x[B - 1 - i], x[B - 2 - i]
        const __m128d first = arith::loadUnaligned(x + i);
        const __m128d tail = arith::loadUnaligned(x + kAccurateBlock - 2 - i);
        const __m128d last = _mm_shuffle_pd(tail, tail, 1);
        const __m128d s = arith::add(first, last);
        const __m128d d = arith::sub(first, last);
        folded[2 * i] = _mm_unpacklo_pd(s, s);
        folded[2 * i + 1] = _mm_unpacklo_pd(d, d);
        folded[2 * i + 2] = _mm_unpackhi_pd(s, s);
        folded[2 * i + 3] = _mm_unpackhi_pd(d, d);
    }
}

// Asks for the cache lines of the block at x, 64 bytes each.
void prefetchBlock(const double *x) {
    for (int32_t i = 0; i < kAccurateBlock; i += 8)
        _mm_prefetch(reinterpret_cast<const char *>(x + i), _MM_HINT_T0);
}

// gather() of accurate.cpp on both lanes: hi + lo += a.
MEX_INLINE void gather(__m128d &hi, __m128d &lo, __m128d a) {
    const __m128d s = arith::add(hi, a);
    const __m128d bb = _mm_sub_pd(s, hi);
    lo = arith::add(lo, arith::add(_mm_sub_pd(hi, _mm_sub_pd(s, bb)), _mm_sub_pd(a, bb)));
    hi = s;
}

// Two bins' sums being built up, as AccurateSum holds one's.
struct PairSum {
    __m128d re, im, reLo, imLo, turnRe, turnIm;
};

// addTurned() of accurate.cpp on both lanes: the exact turns lane by lane,
// the others together; the pair's steps are steps[2 k] (real parts) and
// steps[2 k + 1] (imaginary parts).
MEX_INLINE void addTurned(const Pending *pair, const __m128d *steps, __m128d re, __m128d im,
                          int32_t block, int32_t fromStart, PairSum &sum) {
    const int32_t k = block % kTurnSteps;
    if (k == 0) {
        const double n = fromStart - kAccurateMiddle;
        const AccurateTurn low = accurateTurn(&pair[0].co, n);
        const AccurateTurn high = accurateTurn(&pair[1].co, n);
        sum.turnRe = _mm_set_pd(high.re, low.re);
        sum.turnIm = _mm_set_pd(high.im, low.im);
    }
    __m128d turnRe = sum.turnRe, turnIm = sum.turnIm;
    if (k != 0) {
        const __m128d stepRe = steps[2 * k], stepIm = steps[2 * k + 1];
        turnRe = _mm_sub_pd(arith::mul(sum.turnRe, stepRe), arith::mul(sum.turnIm, stepIm));
        turnIm = arith::add(arith::mul(sum.turnRe, stepIm), arith::mul(sum.turnIm, stepRe));
    }
    gather(sum.re, sum.reLo, _mm_sub_pd(arith::mul(turnRe, re), arith::mul(turnIm, im)));
    gather(sum.im, sum.imLo, arith::add(arith::mul(turnRe, im), arith::mul(turnIm, re)));
}

// One pass over a real signal (xi null) or a complex one for the bins
// bins[0 ... pending - 1], 1 <= pending <= 2 kPassPairs, writing their
// outputs; an odd count runs its last bin in both lanes.
void runPass(const double *xr, const double *xi, int32_t count, Pending *bins, int32_t pending,
             double *yr, double *yi) {
    if (pending % 2 != 0) bins[pending] = bins[pending - 1];
    const int32_t pairs = (pending + 1) / 2;
    __m128d twiddles[2 * kHalfBlock * kPassPairs];
    __m128d steps[2 * kTurnSteps * kPassPairs];
    PairSum sums[kPassPairs];
    for (int32_t p = 0; p < pairs; ++p) {
        double lowRe[kHalfBlock], lowIm[kHalfBlock], highRe[kHalfBlock], highIm[kHalfBlock];
        const AccurateBin &low = bins[2 * p].co, &high = bins[2 * p + 1].co;
        accurateTwiddles(&low, lowRe, lowIm);
        accurateTwiddles(&high, highRe, highIm);
        for (int32_t i = 0; i < kHalfBlock; ++i) {
            twiddles[2 * (i * kPassPairs + p)] = _mm_set_pd(highRe[i], lowRe[i]);
            twiddles[2 * (i * kPassPairs + p) + 1] = _mm_set_pd(highIm[i], lowIm[i]);
        }
        AccurateTurn lowSteps[kTurnSteps], highSteps[kTurnSteps];
        accurateSteps(&low, count, lowSteps);
        accurateSteps(&high, count, highSteps);
        for (int32_t k = 0; k < kTurnSteps && k * kAccurateBlock < count; ++k) {
            steps[2 * (p * kTurnSteps + k)] = _mm_set_pd(highSteps[k].re, lowSteps[k].re);
            steps[2 * (p * kTurnSteps + k) + 1] = _mm_set_pd(highSteps[k].im, lowSteps[k].im);
        }
        const __m128d zero = _mm_setzero_pd();
        sums[p] = PairSum{zero, zero, zero, zero, _mm_set1_pd(1.0), zero};
    }
    __m128d folded[kAccurateBlock];
    __m128d re[kPassPairs], im[kPassPairs], imagRe[kPassPairs], imagIm[kPassPairs];
    for (int32_t start = 0; start < count; start += kAccurateBlock) {
        const int32_t left = count - start;
        const int32_t block = start / kAccurateBlock;
        // A block is read in a burst once its sums are done, too seldom for
        // the processor to fetch ahead by itself: ask for the next one.
        if (left > 2 * kAccurateBlock) {
            prefetchBlock(xr + start + kAccurateBlock);
            if (xi) prefetchBlock(xi + start + kAccurateBlock);
        }
        foldInto(xr + start, left, folded);
        foldedSums(folded, twiddles, pairs, re, im);
        if (xi) {
            foldInto(xi + start, left, folded);
            foldedSums(folded, twiddles, pairs, imagRe, imagIm);
            // V = Vr + j Vi
            for (int32_t p = 0; p < pairs; ++p) {
                re[p] = arith::sub(re[p], imagIm[p]);
                im[p] = arith::add(im[p], imagRe[p]);
            }
        }
        for (int32_t p = 0; p < pairs; ++p)
            addTurned(bins + 2 * p, steps + 2 * kTurnSteps * p, re[p], im[p], block, left, sums[p]);
    }
    for (int32_t p = 0; p < pairs; ++p) {
        double part[4][2];
        _mm_storeu_pd(part[0], sums[p].re);
        _mm_storeu_pd(part[1], sums[p].im);
        _mm_storeu_pd(part[2], sums[p].reLo);
        _mm_storeu_pd(part[3], sums[p].imLo);
        for (int32_t lane = 0; lane < 2 && 2 * p + lane < pending; ++lane) {
            const Pending &bin = bins[2 * p + lane];
            const AccurateSum sum = {part[0][lane], part[1][lane], part[2][lane], part[3][lane], {1.0, 0.0}};
            accurateFinish(sum, yr + bin.index, yi + bin.index);
        }
    }
}

// Bins are gathered into passes of 2 kPassPairs; what is left runs at the end.
void accurateBins(const double *xr, const double *xi, int32_t count, const double *bins,
                  int32_t binCount, int32_t firstBin, double *yr, double *yi) {
    const int32_t width = 2 * kPassPairs;
    Pending queue[2 * kPassPairs];
    int32_t pending = 0;
    for (int32_t p = 0; p < binCount; ++p) {
        const AccurateBin co = accurateBin(bins[p], firstBin, count);
        if (!co.finite) {
            yr[p] = yi[p] = co.nanValue;
            continue;
        }
        queue[pending++] = Pending{p, co};
        if (pending == width) {
            runPass(xr, xi, count, queue, pending, yr, yi);
            pending = 0;
        }
    }
    if (pending > 0) runPass(xr, xi, count, queue, pending, yr, yi);
}

}  // namespace

void accurateReal(const double *x, int32_t count, const double *bins, int32_t binCount,
                  int32_t firstBin, double *yr, double *yi) {
    accurateBins(x, nullptr, count, bins, binCount, firstBin, yr, yi);
}

void accurateComplex(const double *xr, const double *xi, int32_t count, const double *bins,
                     int32_t binCount, int32_t firstBin, double *yr, double *yi) {
    accurateBins(xr, xi, count, bins, binCount, firstBin, yr, yi);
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

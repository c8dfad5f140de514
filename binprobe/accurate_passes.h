// The accurate kernels' side-by-side passes, written once for any register
// width. A pass takes up to kPassBins bins, W to a register, and holds their
// twiddles and steps; every block of the signal (each plane of a complex
// one) is folded once and runs through them, its s(i) and d(i) in every
// lane of a register. Each lane performs the plain kernel's operations in
// its order with its operands in place (arith's pins), and the set-up, the
// twiddles, the steps, the folds, the exact turns and the closing are the
// plain kernel's own functions, so every width gives the same bits.
//
// Included by one file per width (accurate_lanes.cpp: SSE2, accurate_avx2.cpp:
// AVX2), after it defines
//   ACCURATE_TARGET  the target attribute of every function here (empty for
//                    the build's own SSE2), and
//   Lanes            its register: typedef V, enum kLanes (W) and kTile (the
//                    registers of sums one inner loop advances together),
//                    and the functions zero(), broadcast(x), load(p),
//                    store(p, v), and foldInto(x, length, folded): s(i),
//                    d(i) of the block at x in every lane, as
//                    folded[2 i], folded[2 i + 1];
// everything here lies in that file's unnamed namespace, so the widths'
// copies never meet.
#pragma once

#include "accurate.h"

#include "arith.h"

namespace {

typedef Lanes::V V;
enum { kW = Lanes::kLanes, kHalfBlock = kAccurateBlock / 2 };
// Bins a pass holds twiddles for, kRegisters registers of them. The signal
// is read and folded once a pass, so the more bins a pass takes the less
// that costs; the twiddles take kHalfBlock * kPassBins * 16 bytes (32 KiB),
// the steps kTurnSteps * kPassBins * 16 (16 KiB).
enum { kPassBins = 32, kRegisters = kPassBins / kW };

// A bin waiting for its pass: where its output goes, and its coefficients.
struct Pending {
    int32_t index;
    AccurateBin co;
};

// The folded sums of one run (a block, or a complex block's plane) for
// registers first ... first + P - 1: the run's s(i) and d(i), each in every
// lane, are folded[2 i] and folded[2 i + 1]; register r's twiddles Re u(i)
// and Im u(i) are twiddles[2 (i kRegisters + r)] and the one after; the sums
// go to re[r], im[r].
template <int P>
ACCURATE_TARGET MEX_INLINE void tileSums(const V *folded, const V *twiddles, int32_t first, V *re, V *im) {
    V sumRe[P], sumIm[P];
    const V *row = twiddles + 2 * first;
    {
        const V s = folded[0], d = folded[1];
#pragma GCC unroll 4
        for (int p = 0; p < P; ++p) {
            sumRe[p] = arith::mul(s, row[2 * p]);
            sumIm[p] = arith::mul(d, row[2 * p + 1]);
        }
    }
    for (int32_t i = 1; i < kHalfBlock; ++i) {
        row += 2 * kRegisters;
        const V s = folded[2 * i], d = folded[2 * i + 1];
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

// Every register's folded sums for one run.
ACCURATE_TARGET void foldedSums(const V *folded, const V *twiddles, int32_t registers, V *re, V *im) {
    int32_t first = 0;
    for (; registers - first >= Lanes::kTile; first += Lanes::kTile)
        tileSums<Lanes::kTile>(folded, twiddles, first, re, im);
    switch (registers - first) {
        case 3: tileSums<3>(folded, twiddles, first, re, im); break;
        case 2: tileSums<2>(folded, twiddles, first, re, im); break;
        case 1: tileSums<1>(folded, twiddles, first, re, im); break;
        default: break;
    }
}

// Asks for the cache lines of the block at x, 64 bytes each.
ACCURATE_TARGET void prefetchBlock(const double *x) {
    for (int32_t i = 0; i < kAccurateBlock; i += 8) __builtin_prefetch(x + i, 0, 3);
}

// gather() of accurate.cpp on every lane: hi + lo += a.
ACCURATE_TARGET MEX_INLINE void gather(V &hi, V &lo, V a) {
    const V s = arith::add(hi, a);
    const V bb = arith::sub(s, hi);
    lo = arith::add(lo, arith::add(arith::sub(hi, arith::sub(s, bb)), arith::sub(a, bb)));
    hi = s;
}

// W bins' sums being built up, as AccurateSum holds one's.
struct LaneSum {
    V re, im, reLo, imLo, turnRe, turnIm;
};

// addTurned() of accurate.cpp on every lane: the exact turns lane by lane,
// the others together; the register's steps are steps[2 k] (real parts) and
// steps[2 k + 1] (imaginary parts).
ACCURATE_TARGET MEX_INLINE void addTurned(const Pending *bins, const V *steps, V re, V im, int32_t block,
                                          int32_t fromStart, LaneSum &sum) {
    const int32_t k = block % kTurnSteps;
    if (k == 0) {
        const double n = fromStart - kAccurateMiddle;
        double turnRe[kW], turnIm[kW];
        for (int32_t lane = 0; lane < kW; ++lane) {
            const AccurateTurn turn = accurateTurn(&bins[lane].co, n);
            turnRe[lane] = turn.re;
            turnIm[lane] = turn.im;
        }
        sum.turnRe = Lanes::load(turnRe);
        sum.turnIm = Lanes::load(turnIm);
    }
    V turnRe = sum.turnRe, turnIm = sum.turnIm;
    if (k != 0) {
        const V stepRe = steps[2 * k], stepIm = steps[2 * k + 1];
        turnRe = arith::sub(arith::mul(sum.turnRe, stepRe), arith::mul(sum.turnIm, stepIm));
        turnIm = arith::add(arith::mul(sum.turnRe, stepIm), arith::mul(sum.turnIm, stepRe));
    }
    gather(sum.re, sum.reLo, arith::sub(arith::mul(turnRe, re), arith::mul(turnIm, im)));
    gather(sum.im, sum.imLo, arith::add(arith::mul(turnRe, im), arith::mul(turnIm, re)));
}

// One pass over a real signal (xi null) or a complex one for the bins
// bins[0 ... pending - 1], 1 <= pending <= kPassBins, writing their outputs;
// the lanes past the last bin run it again.
ACCURATE_TARGET void runPass(const double *xr, const double *xi, int32_t count, Pending *bins, int32_t pending,
                             double *yr, double *yi) {
    const int32_t registers = (pending + kW - 1) / kW;
    for (int32_t p = pending; p < kW * registers; ++p) bins[p] = bins[pending - 1];
    V twiddles[2 * kHalfBlock * kRegisters];
    V steps[2 * kTurnSteps * kRegisters];
    LaneSum sums[kRegisters];
    for (int32_t r = 0; r < registers; ++r) {
        double ur[kW][kHalfBlock], ui[kW][kHalfBlock];
        AccurateTurn laneSteps[kW][kTurnSteps];
        for (int32_t lane = 0; lane < kW; ++lane) {
            accurateTwiddles(&bins[kW * r + lane].co, ur[lane], ui[lane]);
            accurateSteps(&bins[kW * r + lane].co, count, laneSteps[lane]);
        }
        for (int32_t i = 0; i < kHalfBlock; ++i) {
            double re[kW], im[kW];
            for (int32_t lane = 0; lane < kW; ++lane) {
                re[lane] = ur[lane][i];
                im[lane] = ui[lane][i];
            }
            twiddles[2 * (i * kRegisters + r)] = Lanes::load(re);
            twiddles[2 * (i * kRegisters + r) + 1] = Lanes::load(im);
        }
        for (int32_t k = 0; k < kTurnSteps && k * kAccurateBlock < count; ++k) {
            double re[kW], im[kW];
            for (int32_t lane = 0; lane < kW; ++lane) {
                re[lane] = laneSteps[lane][k].re;
                im[lane] = laneSteps[lane][k].im;
            }
            steps[2 * (r * kTurnSteps + k)] = Lanes::load(re);
            steps[2 * (r * kTurnSteps + k) + 1] = Lanes::load(im);
        }
        const V zero = Lanes::zero();
        sums[r] = LaneSum{zero, zero, zero, zero, Lanes::broadcast(1.0), zero};
    }
    V folded[kAccurateBlock];
    V re[kRegisters], im[kRegisters], imagRe[kRegisters], imagIm[kRegisters];
    for (int32_t start = 0; start < count; start += kAccurateBlock) {
        const int32_t left = count - start;
        const int32_t block = start / kAccurateBlock;
        // A block is read in a burst once its sums are done, too seldom for
        // the processor to fetch ahead by itself: ask for the next one.
        if (left > 2 * kAccurateBlock) {
            prefetchBlock(xr + start + kAccurateBlock);
            if (xi) prefetchBlock(xi + start + kAccurateBlock);
        }
        Lanes::foldInto(xr + start, left, folded);
        foldedSums(folded, twiddles, registers, re, im);
        if (xi) {
            Lanes::foldInto(xi + start, left, folded);
            foldedSums(folded, twiddles, registers, imagRe, imagIm);
            // V = Vr + j Vi
            for (int32_t r = 0; r < registers; ++r) {
                re[r] = arith::sub(re[r], imagIm[r]);
                im[r] = arith::add(im[r], imagRe[r]);
            }
        }
        for (int32_t r = 0; r < registers; ++r)
            addTurned(bins + kW * r, steps + 2 * kTurnSteps * r, re[r], im[r], block, left, sums[r]);
    }
    for (int32_t r = 0; r < registers; ++r) {
        double part[4][kW];
        Lanes::store(part[0], sums[r].re);
        Lanes::store(part[1], sums[r].im);
        Lanes::store(part[2], sums[r].reLo);
        Lanes::store(part[3], sums[r].imLo);
        for (int32_t lane = 0; lane < kW && kW * r + lane < pending; ++lane) {
            const Pending &bin = bins[kW * r + lane];
            const AccurateSum sum = {part[0][lane], part[1][lane], part[2][lane], part[3][lane], {1.0, 0.0}};
            accurateFinish(sum, yr + bin.index, yi + bin.index);
        }
    }
}

// Bins are gathered into passes of kPassBins; what is left runs at the end.
ACCURATE_TARGET void accurateBins(const double *xr, const double *xi, int32_t count, const double *bins,
                                  int32_t binCount, int32_t firstBin, double *yr, double *yi) {
    Pending queue[kPassBins];
    int32_t pending = 0;
    for (int32_t p = 0; p < binCount; ++p) {
        const AccurateBin co = accurateBin(bins[p], firstBin, count);
        if (!co.finite) {
            yr[p] = yi[p] = co.nanValue;
            continue;
        }
        queue[pending++] = Pending{p, co};
        if (pending == kPassBins) {
            runPass(xr, xi, count, queue, pending, yr, yi);
            pending = 0;
        }
    }
    if (pending > 0) runPass(xr, xi, count, queue, pending, yr, yi);
}

}  // namespace

// The Goertzel passes over blocks lying side by side in rows (sample n of
// block b at x[n * rowStep + b]), written once for any register width:
// each lane is a block, each register a bin, so a row of W blocks is one
// load and no sample is broadcast. A bin's chain per lane is the plain
// kernel's, operation for operation (arith's pins), the angles are its own
// function and the closing multiply its operations in lanes, so every width
// gives its bits.
//
// Included by one file per width after GOERTZEL_TARGET (the target
// attribute of every function here) and a lanes struct L for rowsAt<L>:
// typedef V, enum kLanes, and load(p) (kLanes doubles from any address),
// broadcast(d), zero(), store(p, v) (to any address).
#pragma once

#include "goertzel.h"

namespace {

// Bins a pass carries: two states and the coefficient per bin in registers
// (AVX-512 in 64-bit code has 32; narrower builds spill some, and still
// gain over fewer bins a pass, which re-read the rows).
enum { kRowBins = 8 };

// S = (g * S1 - S2) + x on every lane (the subtraction cannot be swapped).
template <class L>
GOERTZEL_TARGET MEX_INLINE typename L::V laneStep(typename L::V g, typename L::V s1, typename L::V s2,
                                                 typename L::V x) {
    return arith::add(arith::sub(arith::mul(g, s1), s2), x);
}

// R bins over kLanes blocks; afterwards bin j's value of block i is
// reOut[kLanes j + i] + j imOut[kLanes j + i].
template <class L, int R>
GOERTZEL_TARGET void rowsPass(const double *x, int32_t count, ptrdiff_t rowStep, const BinCoefficients *co,
                              double *reOut, double *imOut) {
    typedef typename L::V V;
    V g[R], s1[R], s2[R];
    const V first = L::load(x);
#pragma GCC unroll 8
    for (int j = 0; j < R; ++j) {
        g[j] = L::broadcast(co[j].g);
        s1[j] = first;
        s2[j] = L::zero();
    }
    int32_t k = 1;
    // Two rows per turn, the states trading places instead of being copied.
    for (; k + 1 < count; k += 2) {
        const V xa = L::load(x + k * rowStep);
        const V xb = L::load(x + (k + 1) * rowStep);
        // S(k) = (g * S(k - 1) - S(k - 2)) + x[k], over S(k - 2)
#pragma GCC unroll 8
        for (int j = 0; j < R; ++j) s2[j] = laneStep<L>(g[j], s1[j], s2[j], xa);
        // S(k + 1) = (g * S(k) - S(k - 1)) + x[k + 1], over S(k - 1)
#pragma GCC unroll 8
        for (int j = 0; j < R; ++j) s1[j] = laneStep<L>(g[j], s2[j], s1[j], xb);
    }
    if (k < count) {
        const V xk = L::load(x + k * rowStep);
#pragma GCC unroll 8
        for (int j = 0; j < R; ++j) {
            const V next = laneStep<L>(g[j], s1[j], s2[j], xk);
            s2[j] = s1[j];
            s1[j] = next;
        }
    }
    // closeReal on every lane, its operations in its order: re = c * S1 - S2,
    // im = S1 * s (the closing costs as much as 64 samples' steps of a block).
#pragma GCC unroll 8
    for (int j = 0; j < R; ++j) {
        L::store(reOut + L::kLanes * j, arith::sub(arith::mul(L::broadcast(co[j].c), s1[j]), s2[j]));
        L::store(imOut + L::kLanes * j, arith::mul(s1[j], L::broadcast(co[j].s)));
    }
}

template <class L>
GOERTZEL_TARGET void rowsPassOf(int32_t bins, const double *x, int32_t count, ptrdiff_t rowStep,
                                const BinCoefficients *co, double *re, double *im) {
    switch (bins) {
        case 1: rowsPass<L, 1>(x, count, rowStep, co, re, im); break;
        case 2: rowsPass<L, 2>(x, count, rowStep, co, re, im); break;
        case 3: rowsPass<L, 3>(x, count, rowStep, co, re, im); break;
        case 4: rowsPass<L, 4>(x, count, rowStep, co, re, im); break;
        case 5: rowsPass<L, 5>(x, count, rowStep, co, re, im); break;
        case 6: rowsPass<L, 6>(x, count, rowStep, co, re, im); break;
        case 7: rowsPass<L, 7>(x, count, rowStep, co, re, im); break;
        default: rowsPass<L, kRowBins>(x, count, rowStep, co, re, im); break;
    }
}

// goertzelRealRows at L's width over the blocks that fill its lanes; returns
// how many blocks it did (a multiple of kLanes), the rest left to a
// narrower width.
template <class L>
GOERTZEL_TARGET int32_t rowsAt(const double *x, int32_t count, ptrdiff_t rowStep, int32_t blocks,
                               const double *bins, int32_t binCount, double omega0, double *yr, double *yi,
                               ptrdiff_t outStep, ptrdiff_t binStep) {
    enum { kW = L::kLanes };
    const int32_t done = blocks / kW * kW;
    if (done == 0) return 0;
    BinCoefficients co[kRowBins];
    double re[kW * kRowBins], im[kW * kRowBins];
    for (int32_t p = 0; p < binCount; p += kRowBins) {
        const int32_t passBins = binCount - p < kRowBins ? binCount - p : (int32_t)kRowBins;
        for (int32_t j = 0; j < passBins; ++j) co[j] = binCoefficients(bins[p + j], omega0);
        for (int32_t b = 0; b < done; b += kW) {
            rowsPassOf<L>(passBins, x + b, count, rowStep, co, re, im);
            for (int32_t i = 0; i < kW; ++i)
                for (int32_t j = 0; j < passBins; ++j) {
                    yr[(b + i) * outStep + (p + j) * binStep] = re[kW * j + i];
                    yi[(b + i) * outStep + (p + j) * binStep] = im[kW * j + i];
                }
        }
    }
    return done;
}

// goertzelRealRows at L's width, the blocks that fill no register passed on
// to `narrower`.
template <class L>
GOERTZEL_TARGET void rowsThen(GoertzelRows *narrower, const double *x, int32_t count, ptrdiff_t rowStep,
                              int32_t blocks, const double *bins, int32_t binCount, double omega0, double *yr,
                              double *yi, ptrdiff_t outStep, ptrdiff_t binStep) {
    const int32_t done = rowsAt<L>(x, count, rowStep, blocks, bins, binCount, omega0, yr, yi, outStep, binStep);
    if (done < blocks)
        narrower(x + done, count, rowStep, blocks - done, bins, binCount, omega0, yr + done * outStep,
                 yi + done * outStep, outStep, binStep);
}

}  // namespace

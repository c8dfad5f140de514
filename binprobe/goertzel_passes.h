// The side-by-side Goertzel passes, written once for any register width.
// One bin's recurrence is a chain of a multiply, a subtraction and an
// addition per sample, each waiting for the one before; bins do not depend
// on one another, so several chains advance together, W lanes to a
// register: a real signal puts W bins in a register, a complex signal W / 2
// bins' two planes. Each lane performs the plain kernel's operations in its
// order with its operands in place (arith's pins), and the angle and the
// closing multiply are the plain kernel's own functions, so every width
// gives the same bits.
//
// Included by one file per width (goertzel_lanes.cpp: SSE2, goertzel_avx2.cpp:
// AVX2), after it defines
//   GOERTZEL_TARGET  the target attribute of every function here (empty for
//                    the build's own SSE2), and
//   Lanes            its register: typedef V, enum kLanes (W), the blocks a
//                    pass of 1, 2, 3, 4 and 8 registers takes side by side
//                    (kBlocksOf1 ...), and the functions zero(), store(p, v),
//                    real(co) (the g of co[0 ... W - 1]), complex(co) (the g
//                    of co[0 ... W/2 - 1], each on both planes), realAt(x, k)
//                    (x[k] in every lane), complexAt(xr, xi, k) (xr[k], xi[k]
//                    W/2 times), and realPairAt, complexPairAt: samples k and
//                    k + 1 so;
// everything here lies in that file's unnamed namespace, so the widths'
// copies never meet.
#pragma once

#include "goertzel.h"

namespace {

typedef Lanes::V V;
enum { kW = Lanes::kLanes };

// The widest pass: registers advanced together over the signal. A 32-bit
// build has eight; up to three registers' states stay in them and a pass runs
// at the speed of one chain. Wider passes keep states on the stack and take
// longer per sample, but less than they gain in chains: sixteen registers
// per pass is the fastest per bin. Fewer bins take the narrowest pass that
// holds them (registersFor()).
enum { kPassRegisters = 16 };

// S = (g * S1 - S2) + x on every lane (the subtraction cannot be swapped and
// stays as written).
GOERTZEL_TARGET MEX_INLINE V step(V g, V s1, V s2, V x) { return arith::add(arith::sub(arith::mul(g, s1), s2), x); }

// The coefficients of bins[first ... first + lanes - 1]; a lane past the last
// bin repeats it, so every register is filled and no bin is read past the end.
void coefficientsOf(const double *bins, int32_t first, int32_t binCount, int32_t lanes, double omega0,
                    BinCoefficients *co) {
    for (int32_t i = 0; i < lanes; ++i)
        co[i] = first + i < binCount ? binCoefficients(bins[first + i], omega0) : co[i - 1];
}

// A signal as a pass reads it: a real signal's sample in every lane (W
// bins), a complex signal's real and imaginary parts (W / 2 bins' planes).
struct RealSignal {
    const double *x;
};
struct ComplexSignal {
    const double *xr;
    const double *xi;
};
GOERTZEL_TARGET MEX_INLINE V sampleAt(RealSignal s, int32_t k) { return Lanes::realAt(s.x, k); }
GOERTZEL_TARGET MEX_INLINE V sampleAt(ComplexSignal s, int32_t k) { return Lanes::complexAt(s.xr, s.xi, k); }
// Samples k and k + 1.
GOERTZEL_TARGET MEX_INLINE void samplesAt(RealSignal s, int32_t k, V *a, V *b) { Lanes::realPairAt(s.x, k, a, b); }
GOERTZEL_TARGET MEX_INLINE void samplesAt(ComplexSignal s, int32_t k, V *a, V *b) {
    Lanes::complexPairAt(s.xr, s.xi, k, a, b);
}
// The signal from `by` samples on.
MEX_INLINE RealSignal shifted(RealSignal s, ptrdiff_t by) { return RealSignal{s.x + by}; }
MEX_INLINE ComplexSignal shifted(ComplexSignal s, ptrdiff_t by) { return ComplexSignal{s.xr + by, s.xi + by}; }

// One pass of R registers with coefficients g over a signal of B blocks,
// block b at x + b * blockStep; afterwards block b's register j has its
// S(N - 1) at s1Out[W (b R + j) ...] and its S(N - 2) at s2Out[W (b R + j) ...].
template <int R, int B, class Signal>
GOERTZEL_TARGET MEX_INLINE void passOver(Signal signal, ptrdiff_t blockStep, int32_t count, const V *g, double *s1Out,
                                         double *s2Out) {
    V s1[B][R], s2[B][R];
#pragma GCC unroll 8
    for (int b = 0; b < B; ++b) {
        const V first = sampleAt(shifted(signal, b * blockStep), 0);
#pragma GCC unroll 16
        for (int j = 0; j < R; ++j) {
            s1[b][j] = first;
            s2[b][j] = Lanes::zero();
        }
    }
    int32_t k = 1;
    // Two samples per turn, the states trading places instead of being copied.
    for (; k + 1 < count; k += 2) {
        V xa[B], xb[B];
#pragma GCC unroll 8
        for (int b = 0; b < B; ++b) samplesAt(shifted(signal, b * blockStep), k, &xa[b], &xb[b]);
        // S(k) = (g * S(k - 1) - S(k - 2)) + x[k], over S(k - 2)
#pragma GCC unroll 8
        for (int b = 0; b < B; ++b)
#pragma GCC unroll 16
            for (int j = 0; j < R; ++j) s2[b][j] = step(g[j], s1[b][j], s2[b][j], xa[b]);
        // S(k + 1) = (g * S(k) - S(k - 1)) + x[k + 1], over S(k - 1)
#pragma GCC unroll 8
        for (int b = 0; b < B; ++b)
#pragma GCC unroll 16
            for (int j = 0; j < R; ++j) s1[b][j] = step(g[j], s2[b][j], s1[b][j], xb[b]);
    }
    if (k < count) {
#pragma GCC unroll 8
        for (int b = 0; b < B; ++b) {
            const V xk = sampleAt(shifted(signal, b * blockStep), k);
#pragma GCC unroll 16
            for (int j = 0; j < R; ++j) {
                const V next = step(g[j], s1[b][j], s2[b][j], xk);
                s2[b][j] = s1[b][j];
                s1[b][j] = next;
            }
        }
    }
#pragma GCC unroll 8
    for (int b = 0; b < B; ++b)
#pragma GCC unroll 16
        for (int j = 0; j < R; ++j) {
            Lanes::store(s1Out + kW * (b * R + j), s1[b][j]);
            Lanes::store(s2Out + kW * (b * R + j), s2[b][j]);
        }
}

// One pass of R registers over B blocks of a real signal: register j holds
// the bins of co[W j ... W j + W - 1]; afterwards block b's lane i has its
// S(N - 1) at s1Out[W R b + i] and its S(N - 2) at s2Out[W R b + i].
template <int R, int B>
GOERTZEL_TARGET void realPass(const double *x, ptrdiff_t blockStep, int32_t count, const BinCoefficients *co,
                              double *s1Out, double *s2Out) {
    V g[R];
#pragma GCC unroll 16
    for (int j = 0; j < R; ++j) g[j] = Lanes::real(co + kW * j);
    passOver<R, B>(RealSignal{x}, blockStep, count, g, s1Out, s2Out);
}

// One pass of R registers over a complex signal: register j holds the bins
// of co[W/2 j ... W/2 j + W/2 - 1], each bin's real plane then its imaginary
// plane; afterwards bin i's R1, I1 are s1Out[2i], s1Out[2i + 1] and its R2,
// I2 are s2Out[2i], s2Out[2i + 1].
template <int R>
GOERTZEL_TARGET void complexPass(const double *xr, const double *xi, int32_t count, const BinCoefficients *co,
                                 double *s1Out, double *s2Out) {
    V g[R];
#pragma GCC unroll 16
    for (int j = 0; j < R; ++j) g[j] = Lanes::complex(co + kW / 2 * j);
    passOver<R, 1>(ComplexSignal{xr, xi}, 0, count, g, s1Out, s2Out);
}

// The pass that holds `needed` registers: 1, 2, 3, 4, 8 or kPassRegisters
// (needed is at most that). A pass wider than needed is filled with repeats.
int32_t registersFor(int32_t needed) {
    if (needed <= 4) return needed;
    return needed <= 8 ? 8 : kPassRegisters;
}

// How many blocks a pass of this many registers takes (Lanes::blocksPerPass):
// few bins leave the registers room for other blocks' chains.
GOERTZEL_TARGET void realPassOf(int32_t registers, int32_t blocks, const double *x, ptrdiff_t blockStep,
                                int32_t count, const BinCoefficients *co, double *s1, double *s2) {
    if (blocks > 1) {
        switch (registers) {
            case 1: realPass<1, Lanes::kBlocksOf1>(x, blockStep, count, co, s1, s2); return;
            case 2: realPass<2, Lanes::kBlocksOf2>(x, blockStep, count, co, s1, s2); return;
            case 3: realPass<3, Lanes::kBlocksOf3>(x, blockStep, count, co, s1, s2); return;
            case 4: realPass<4, Lanes::kBlocksOf4>(x, blockStep, count, co, s1, s2); return;
            default: realPass<8, Lanes::kBlocksOf8>(x, blockStep, count, co, s1, s2); return;
        }
    }
    switch (registers) {
        case 1: realPass<1, 1>(x, 0, count, co, s1, s2); break;
        case 2: realPass<2, 1>(x, 0, count, co, s1, s2); break;
        case 3: realPass<3, 1>(x, 0, count, co, s1, s2); break;
        case 4: realPass<4, 1>(x, 0, count, co, s1, s2); break;
        case 8: realPass<8, 1>(x, 0, count, co, s1, s2); break;
        default: realPass<kPassRegisters, 1>(x, 0, count, co, s1, s2); break;
    }
}

// Blocks a pass of this many registers takes side by side: 1, or Lanes' choice.
int32_t blocksPerPass(int32_t registers) {
    switch (registers) {
        case 1: return Lanes::kBlocksOf1;
        case 2: return Lanes::kBlocksOf2;
        case 3: return Lanes::kBlocksOf3;
        case 4: return Lanes::kBlocksOf4;
        case 8: return Lanes::kBlocksOf8;
        default: return 1;
    }
}

GOERTZEL_TARGET void complexPassOf(int32_t registers, const double *xr, const double *xi, int32_t count,
                                   const BinCoefficients *co, double *s1, double *s2) {
    switch (registers) {
        case 1: complexPass<1>(xr, xi, count, co, s1, s2); break;
        case 2: complexPass<2>(xr, xi, count, co, s1, s2); break;
        case 3: complexPass<3>(xr, xi, count, co, s1, s2); break;
        case 4: complexPass<4>(xr, xi, count, co, s1, s2); break;
        case 8: complexPass<8>(xr, xi, count, co, s1, s2); break;
        default: complexPass<kPassRegisters>(xr, xi, count, co, s1, s2); break;
    }
}

// The registers a pass over bins p ... takes, `perRegister` bins to a register.
int32_t passRegisters(int32_t left, int32_t perRegister) {
    const int32_t full = perRegister * kPassRegisters;
    return registersFor(left < full ? (left + perRegister - 1) / perRegister : kPassRegisters);
}

// goertzelRealBlocks at this width (one block: goertzelReal).
GOERTZEL_TARGET void realBlocks(const double *x, int32_t count, ptrdiff_t blockStep, int32_t blocks,
                                const double *bins, int32_t binCount, double omega0, double *yr, double *yi,
                                ptrdiff_t outStep) {
    BinCoefficients co[kW * kPassRegisters];
    double s1[kW * kPassRegisters], s2[kW * kPassRegisters];  // sixteen registers' states
    for (int32_t p = 0; p < binCount; p += kW * kPassRegisters) {
        const int32_t registers = passRegisters(binCount - p, kW);
        coefficientsOf(bins, p, binCount, kW * registers, omega0, co);
        const int32_t together = blocksPerPass(registers);
        int32_t b = 0;
        for (; together > 1 && b + together <= blocks; b += together) {
            realPassOf(registers, together, x + b * blockStep, blockStep, count, co, s1, s2);
            for (int32_t h = 0; h < together; ++h)
                for (int32_t i = 0; i < kW * registers && p + i < binCount; ++i)
                    closeReal(co[i], s1[kW * registers * h + i], s2[kW * registers * h + i],
                              yr + (b + h) * outStep + p + i, yi + (b + h) * outStep + p + i);
        }
        for (; b < blocks; ++b) {
            realPassOf(registers, 1, x + b * blockStep, 0, count, co, s1, s2);
            for (int32_t i = 0; i < kW * registers && p + i < binCount; ++i)
                closeReal(co[i], s1[i], s2[i], yr + b * outStep + p + i, yi + b * outStep + p + i);
        }
    }
}

// goertzelComplex at this width.
GOERTZEL_TARGET void complexBins(const double *xr, const double *xi, int32_t count, const double *bins,
                                 int32_t binCount, double omega0, double *yr, double *yi) {
    enum { kPerRegister = kW / 2 };
    BinCoefficients co[kPerRegister * kPassRegisters];
    double s1[kW * kPassRegisters], s2[kW * kPassRegisters];
    for (int32_t p = 0; p < binCount; p += kPerRegister * kPassRegisters) {
        const int32_t registers = passRegisters(binCount - p, kPerRegister);
        coefficientsOf(bins, p, binCount, kPerRegister * registers, omega0, co);
        complexPassOf(registers, xr, xi, count, co, s1, s2);
        for (int32_t i = 0; i < kPerRegister * registers && p + i < binCount; ++i)
            closeComplex(co[i], s1[2 * i], s2[2 * i], s1[2 * i + 1], s2[2 * i + 1], yr + p + i, yi + p + i);
    }
}

}  // namespace

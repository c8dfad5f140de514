// The Goertzel kernels with independent recurrences side by side. One bin's
// recurrence is a chain of a multiply, a subtraction and an addition per
// sample, each waiting for the one before; bins do not depend on one
// another, so several chains advance together, two to an SSE2 register: a
// real signal puts two bins in a register, a complex signal one bin's two
// planes. Each lane performs the plain kernel's operations in its order and
// with its operands in place (mul(), add()), and the angle and the closing
// multiply are the plain kernel's own functions, so the results are the same
// bits.
#include "goertzel.h"

#include <emmintrin.h>

namespace {

// The widest pass: registers advanced together over the signal. A 32-bit
// build has eight; up to three registers' states stay in them and a pass runs
// at the speed of one chain. Wider passes keep states on the stack and take
// longer per sample, but less than they gain in chains: sixteen registers (32
// chains) per pass is the fastest per bin. Fewer bins take the narrowest pass
// that holds them (registersFor()).
enum { kPassRegisters = 16 };

// The coefficients of bins[first ... first + lanes - 1]; a lane past the last
// bin repeats it, so every register is filled and no bin is read past the end.
void coefficientsOf(const double *bins, int32_t first, int32_t binCount, int32_t lanes,
                    double omega0, BinCoefficients *co) {
    for (int32_t i = 0; i < lanes; ++i)
        co[i] = first + i < binCount ? binCoefficients(bins[first + i], omega0) : co[i - 1];
}

// A signal as a pass reads it, two values to a register: a real signal's
// sample in both lanes (two bins), a complex signal's real and imaginary
// parts (one bin's two planes).
struct RealSignal {
    const double *x;
};
struct ComplexSignal {
    const double *xr;
    const double *xi;
};
MEX_INLINE __m128d sampleAt(RealSignal s, int32_t k) { return _mm_set1_pd(s.x[k]); }
MEX_INLINE __m128d sampleAt(ComplexSignal s, int32_t k) { return _mm_set_pd(s.xi[k], s.xr[k]); }
// Samples k and k + 1.
MEX_INLINE void samplesAt(RealSignal s, int32_t k, __m128d *xa, __m128d *xb) {
    const __m128d pair = _mm_loadu_pd(s.x + k);
    *xa = _mm_unpacklo_pd(pair, pair);
    *xb = _mm_unpackhi_pd(pair, pair);
}
MEX_INLINE void samplesAt(ComplexSignal s, int32_t k, __m128d *xa, __m128d *xb) {
    const __m128d re = _mm_loadu_pd(s.xr + k);
    const __m128d im = _mm_loadu_pd(s.xi + k);
    *xa = _mm_unpacklo_pd(re, im);
    *xb = _mm_unpackhi_pd(re, im);
}

// One pass of R registers with coefficients g over a signal; afterwards
// register j's S(N - 1) is s1Out[2j], s1Out[2j + 1] and its S(N - 2) is
// s2Out[2j], s2Out[2j + 1].
template <int R, class Signal>
MEX_INLINE void passOver(Signal signal, int32_t count, const __m128d *g, double *s1Out,
                         double *s2Out) {
    __m128d s1[R], s2[R];
    const __m128d first = sampleAt(signal, 0);
#pragma GCC unroll 16
    for (int j = 0; j < R; ++j) {
        s1[j] = first;
        s2[j] = _mm_setzero_pd();
    }
    int32_t k = 1;
    // Two samples per turn, the states trading places instead of being copied.
    for (; k + 1 < count; k += 2) {
        __m128d xa, xb;
        samplesAt(signal, k, &xa, &xb);
        // S(k) = (g * S(k - 1) - S(k - 2)) + x[k], over S(k - 2)
#pragma GCC unroll 16
        for (int j = 0; j < R; ++j) s2[j] = goertzelStep(g[j], s1[j], s2[j], xa);
        // S(k + 1) = (g * S(k) - S(k - 1)) + x[k + 1], over S(k - 1)
#pragma GCC unroll 16
        for (int j = 0; j < R; ++j) s1[j] = goertzelStep(g[j], s2[j], s1[j], xb);
    }
    if (k < count) {
        const __m128d xa = sampleAt(signal, k);
#pragma GCC unroll 16
        for (int j = 0; j < R; ++j) {
            const __m128d next = goertzelStep(g[j], s1[j], s2[j], xa);
            s2[j] = s1[j];
            s1[j] = next;
        }
    }
#pragma GCC unroll 16
    for (int j = 0; j < R; ++j) {
        _mm_storeu_pd(s1Out + 2 * j, s1[j]);
        _mm_storeu_pd(s2Out + 2 * j, s2[j]);
    }
}

// One pass of R registers over a real signal: register j holds the bins of
// co[2j] (low lane) and co[2j + 1] (high lane); afterwards lane i's S(N - 1)
// is s1Out[i] and its S(N - 2) is s2Out[i].
template <int R>
void realPass(const double *x, int32_t count, const BinCoefficients *co, double *s1Out,
              double *s2Out) {
    __m128d g[R];
#pragma GCC unroll 16
    for (int j = 0; j < R; ++j) g[j] = _mm_set_pd(co[2 * j + 1].g, co[2 * j].g);
    passOver<R>(RealSignal{x}, count, g, s1Out, s2Out);
}

// realPass over B blocks of the same length at once, with the same
// coefficients: each lane runs realPass's operations in its order, and the
// blocks' chains advance side by side. Block b's S1, S2 go to
// s1Out[2 R b ...], s2Out[2 R b ...].
template <int R, int B>
void realPassBlocks(const double *x, ptrdiff_t blockStep, int32_t count, const BinCoefficients *co,
                    double *s1Out, double *s2Out) {
    __m128d g[R], s1[B][R], s2[B][R];
#pragma GCC unroll 16
    for (int j = 0; j < R; ++j) g[j] = _mm_set_pd(co[2 * j + 1].g, co[2 * j].g);
    for (int b = 0; b < B; ++b) {
        const __m128d first = _mm_set1_pd(x[b * blockStep]);
#pragma GCC unroll 16
        for (int j = 0; j < R; ++j) {
            s1[b][j] = first;
            s2[b][j] = _mm_setzero_pd();
        }
    }
    int32_t k = 1;
    for (; k + 1 < count; k += 2) {
        __m128d lo[B], hi[B];
#pragma GCC unroll 8
        for (int b = 0; b < B; ++b) {
            const __m128d pair = _mm_loadu_pd(x + b * blockStep + k);
            lo[b] = _mm_unpacklo_pd(pair, pair);
            hi[b] = _mm_unpackhi_pd(pair, pair);
        }
#pragma GCC unroll 8
        for (int b = 0; b < B; ++b)
#pragma GCC unroll 16
            for (int j = 0; j < R; ++j) s2[b][j] = goertzelStep(g[j], s1[b][j], s2[b][j], lo[b]);
#pragma GCC unroll 8
        for (int b = 0; b < B; ++b)
#pragma GCC unroll 16
            for (int j = 0; j < R; ++j) s1[b][j] = goertzelStep(g[j], s2[b][j], s1[b][j], hi[b]);
    }
    if (k < count) {
        for (int b = 0; b < B; ++b) {
            const __m128d xk = _mm_set1_pd(x[b * blockStep + k]);
#pragma GCC unroll 16
            for (int j = 0; j < R; ++j) {
                const __m128d next = goertzelStep(g[j], s1[b][j], s2[b][j], xk);
                s2[b][j] = s1[b][j];
                s1[b][j] = next;
            }
        }
    }
    for (int b = 0; b < B; ++b) {
#pragma GCC unroll 16
        for (int j = 0; j < R; ++j) {
            _mm_storeu_pd(s1Out + 2 * (b * R + j), s1[b][j]);
            _mm_storeu_pd(s2Out + 2 * (b * R + j), s2[b][j]);
        }
    }
}

// How many blocks a pass of this many registers takes: about sixteen
// registers' chains in all, as the widest single-block pass.
int32_t blocksPerPass(int32_t registers) {
    switch (registers) {
        case 1:
        case 2: return 8;
        case 3:
        case 4: return 4;
        case 8: return 2;
        default: return 1;
    }
}

void realPassBlocksOf(int32_t registers, const double *x, ptrdiff_t blockStep, int32_t count,
                      const BinCoefficients *co, double *s1, double *s2) {
    switch (registers) {
        case 1: realPassBlocks<1, 8>(x, blockStep, count, co, s1, s2); break;
        case 2: realPassBlocks<2, 8>(x, blockStep, count, co, s1, s2); break;
        case 3: realPassBlocks<3, 4>(x, blockStep, count, co, s1, s2); break;
        case 4: realPassBlocks<4, 4>(x, blockStep, count, co, s1, s2); break;
        default: realPassBlocks<8, 2>(x, blockStep, count, co, s1, s2); break;
    }
}

// One pass of R registers over a complex signal: register j holds the bin of
// co[j], its real plane in the low lane and its imaginary plane in the high
// lane; afterwards R1, I1 = s1Out[2j], s1Out[2j + 1] and R2, I2 = s2Out[2j],
// s2Out[2j + 1].
template <int R>
void complexPass(const double *xr, const double *xi, int32_t count, const BinCoefficients *co,
                 double *s1Out, double *s2Out) {
    __m128d g[R];
#pragma GCC unroll 16
    for (int j = 0; j < R; ++j) g[j] = _mm_set1_pd(co[j].g);
    passOver<R>(ComplexSignal{xr, xi}, count, g, s1Out, s2Out);
}

// The pass that holds `needed` registers: 1, 2, 3, 4, 8 or kPassRegisters
// (needed is at most that). A pass wider than needed is filled with repeats.
int32_t registersFor(int32_t needed) {
    if (needed <= 4) return needed;
    return needed <= 8 ? 8 : kPassRegisters;
}

void realPassOf(int32_t registers, const double *x, int32_t count, const BinCoefficients *co,
                double *s1, double *s2) {
    switch (registers) {
        case 1: realPass<1>(x, count, co, s1, s2); break;
        case 2: realPass<2>(x, count, co, s1, s2); break;
        case 3: realPass<3>(x, count, co, s1, s2); break;
        case 4: realPass<4>(x, count, co, s1, s2); break;
        case 8: realPass<8>(x, count, co, s1, s2); break;
        default: realPass<kPassRegisters>(x, count, co, s1, s2); break;
    }
}

void complexPassOf(int32_t registers, const double *xr, const double *xi, int32_t count,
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

}  // namespace

void goertzelReal(const double *x, int32_t count, const double *bins, int32_t binCount,
                  double omega0, double *yr, double *yi) {
    BinCoefficients co[2 * kPassRegisters];
    double s1[2 * kPassRegisters], s2[2 * kPassRegisters];
    for (int32_t p = 0; p < binCount; p += 2 * kPassRegisters) {
        const int32_t left = binCount - p;
        const int32_t registers =
            registersFor(left < 2 * kPassRegisters ? (left + 1) / 2 : kPassRegisters);
        coefficientsOf(bins, p, binCount, 2 * registers, omega0, co);
        realPassOf(registers, x, count, co, s1, s2);
        for (int32_t i = 0; i < 2 * registers && p + i < binCount; ++i)
            closeReal(co[i], s1[i], s2[i], yr + p + i, yi + p + i);
    }
}

void goertzelRealBlocks(const double *x, int32_t count, ptrdiff_t blockStep, int32_t blocks,
                        const double *bins, int32_t binCount, double omega0, double *yr, double *yi,
                        ptrdiff_t outStep) {
    BinCoefficients co[2 * kPassRegisters];
    double s1[4 * kPassRegisters], s2[4 * kPassRegisters];  // sixteen registers of 4, or of 8 pairs
    for (int32_t p = 0; p < binCount; p += 2 * kPassRegisters) {
        const int32_t left = binCount - p;
        const int32_t registers =
            registersFor(left < 2 * kPassRegisters ? (left + 1) / 2 : kPassRegisters);
        coefficientsOf(bins, p, binCount, 2 * registers, omega0, co);
        const int32_t together = blocksPerPass(registers);
        int32_t b = 0;
        // Few bins leave the registers room for other blocks' chains.
        for (; together > 1 && b + together <= blocks; b += together) {
            realPassBlocksOf(registers, x + b * blockStep, blockStep, count, co, s1, s2);
            for (int32_t h = 0; h < together; ++h)
                for (int32_t i = 0; i < 2 * registers && p + i < binCount; ++i)
                    closeReal(co[i], s1[2 * registers * h + i], s2[2 * registers * h + i],
                              yr + (b + h) * outStep + p + i, yi + (b + h) * outStep + p + i);
        }
        for (; b < blocks; ++b) {
            realPassOf(registers, x + b * blockStep, count, co, s1, s2);
            for (int32_t i = 0; i < 2 * registers && p + i < binCount; ++i)
                closeReal(co[i], s1[i], s2[i], yr + b * outStep + p + i, yi + b * outStep + p + i);
        }
    }
}

void goertzelComplex(const double *xr, const double *xi, int32_t count, const double *bins,
                     int32_t binCount, double omega0, double *yr, double *yi) {
    BinCoefficients co[kPassRegisters];
    double s1[2 * kPassRegisters], s2[2 * kPassRegisters];
    for (int32_t p = 0; p < binCount; p += kPassRegisters) {
        const int32_t left = binCount - p;
        const int32_t registers = registersFor(left < kPassRegisters ? left : kPassRegisters);
        coefficientsOf(bins, p, binCount, registers, omega0, co);
        complexPassOf(registers, xr, xi, count, co, s1, s2);
        for (int32_t i = 0; i < registers && p + i < binCount; ++i)
            closeComplex(co[i], s1[2 * i], s2[2 * i], s1[2 * i + 1], s2[2 * i + 1], yr + p + i,
                         yi + p + i);
    }
}

// The Goertzel kernels: plain pointers and sizes, no host arrays, so that
// tests and benchmarks compile them on their own.
//
// For bin b[p], theta = (b[p] - 1) * omega0 and, on each plane,
//   S(k) = (g S(k - 1) - S(k - 2)) + x[k],  g = c + c,  S(0) = x[0], S(-1) = 0;
// output p is e^(j theta) S(N - 1) - S(N - 2), which is e^(j theta N) times
// sum_k x[k] e^(-j theta k). Every kernel needs count >= 1 when bins > 0,
// and writes yr[p], yi[p] for p = 0 ... bins - 1.
#pragma once

#include "arith.h"
#include "cpu.h"

#include <stddef.h>

#include <stdint.h>

// One step of the recurrence on one plane, S = (g * S1 - S2) + x: on a
// double in the plain kernels, on both lanes of an SSE2 register in the
// side-by-side ones (subtraction cannot be swapped and stays as written).
template <class T>
MEX_INLINE T goertzelStep(T g, T s1, T s2, T x) {
    return arith::add(arith::mul(g, s1) - s2, x);
}

// What a bin's pass needs from its angle: s = sin theta, c = cos theta, g = c + c.
struct BinCoefficients {
    double s;
    double c;
    double g;
};

// The one place sin and cos are called, so that every kernel rounds a bin's
// angle through the same functions.
BinCoefficients binCoefficients(double bin, double omega0);

// The closing complex multiply, shared for the same reason: a real signal's
// final pair S1 = S(N - 1), S2 = S(N - 2); a complex signal's R1, R2 on the
// real plane and I1, I2 on the imaginary plane.
void closeReal(BinCoefficients co, double s1, double s2, double *yr, double *yi);
void closeComplex(BinCoefficients co, double r1, double r2, double i1, double i2, double *yr,
                  double *yi);

// The kernels' three forms, each declared below by its type: a real signal,
// a complex one (its planes at xr and xi), and a real signal's blocks of
// count samples, block b at x + b * blockStep with its values at
// yr + b * outStep, yi + b * outStep.
typedef void GoertzelReal(const double *x, int32_t count, const double *bins, int32_t binCount,
                          double omega0, double *yr, double *yi);
typedef void GoertzelComplex(const double *xr, const double *xi, int32_t count, const double *bins,
                             int32_t binCount, double omega0, double *yr, double *yi);
typedef void GoertzelBlocks(const double *x, int32_t count, ptrdiff_t blockStep, int32_t blocks,
                            const double *bins, int32_t binCount, double omega0, double *yr,
                            double *yi, ptrdiff_t outStep);
// A real signal's blocks side by side in rows: sample n of block b at
// x[n * rowStep + b], its value at bin p at yr[b * outStep + p * binStep],
// yi[b * outStep + p * binStep] (binStep 2 writes an interleaved complex
// array in place, yi = yr + 1).
typedef void GoertzelRows(const double *x, int32_t count, ptrdiff_t rowStep, int32_t blocks,
                          const double *bins, int32_t binCount, double omega0, double *yr, double *yi,
                          ptrdiff_t outStep, ptrdiff_t binStep);

// The reference: one bin after another, one recurrence at a time.
GoertzelReal goertzelRealPlain;
GoertzelComplex goertzelComplexPlain;

// The same values bit for bit, with independent recurrences side by side,
// in the widest registers this processor has (asked in the call): four lanes
// to an AVX2 register, else two to an SSE2 one; several registers in flight.
// goertzelRealBlocks computes the bins' angles once, and runs the chains of
// several blocks side by side when the bins leave registers free; each
// block's values are goertzelReal's.
GoertzelReal goertzelReal;
GoertzelComplex goertzelComplex;
GoertzelBlocks goertzelRealBlocks;
// Blocks in rows, a block to a lane: eight to an AVX-512 register, four to
// an AVX2 one, two to an SSE2 one; blocks that fill no register take the
// next narrower lanes, the last one a double.
GoertzelRows goertzelRealRows;

// Whether a call of `steps` recurrence steps (or as many sums of the
// accurate kernels) asks the processor for AVX2, and has it. Asking costs
// about 12.5 us on this machine, where cpuid leaves the virtual machine: more
// than a short call's whole work, and more than AVX2 saves below about 10^5
// steps (0.1 to 0.15 ns a step). So a shorter call takes SSE2, with the same
// bits, and a caller making many calls may ask once and call a width itself.
enum { kAskAtSteps = 1 << 18 };
inline bool widerRegistersPay(double steps) { return steps >= kAskAtSteps && cpuHasAvx2(); }

// Each width by name, for tests and benchmarks; the Avx2 ones only where
// cpuHasAvx2().
GoertzelReal goertzelRealSse2, goertzelRealAvx2;
GoertzelComplex goertzelComplexSse2, goertzelComplexAvx2;
GoertzelBlocks goertzelRealBlocksSse2, goertzelRealBlocksAvx2;
GoertzelRows goertzelRealRowsSse2, goertzelRealRowsAvx2, goertzelRealRowsAvx512;  // Avx512: cpuHasAvx512()
// The widest of those this processor has, asked now.
GoertzelRows *goertzelRealRowsWidest();

// The accurate bin kernels: the same values as binprobe's Goertzel pass,
// e^(j theta N) times sum_k x[k] e^(-j theta k) at theta = 2 pi (b - 1) / N,
// with an error near that of an FFT instead of one that grows with N. Not
// the host form: the module's gateway never calls them.
//
// Bins are numbered from firstBin: 1 as binprobe numbers them, 0 as an FFT
// does; theta is 2 pi (b - firstBin) / N. For each bin:
//   - b - firstBin is reduced modulo N exactly, to v in (-N/2, N/2], so bins
//     b and b + N give the same bits;
//   - where cos theta >= 0 (4|v| <= N) the recurrence runs on x at t = v / N;
//     elsewhere on (-1)^k x[k] at t = (v -+ N/2) / N, the frequency turned by
//     pi, and the result takes the sign (-1)^N. Either way |t| <= 1/4;
//   - t is carried in double-double, and sin(pi t), cos(pi t) come from a
//     series of accurate.cpp's own, so no C library rounds them and every
//     host gives the same bits;
//   - the recurrence is Reinsch's difference form, its coefficient
//     lambda = -4 sin^2(pi t) split as lambdaHi + lambdaLo, which holds the
//     frequency to about 2^-68 relative, where one double would be off by
//     up to 2^-53 (an error that grows with the run's length):
//       D(k) = (D(k - 1) + x[k]) + (lambdaHi S(k - 1) + lambdaLo S(k - 1)),
//       S(k) = S(k - 1) + D(k),   D(0) = S(0) = x[0];
//     a run of n samples ends with D + (e^(j 2 pi t) - 1) S, which is
//     e^(j 2 pi t n) times the run's own sum, with
//     e^(j 2 pi t) - 1 = alpha + j beta, alpha = lambda / 2,
//     beta = sin(2 pi t);
//   - the signal is cut into blocks of kAccurateBlock samples, each run from
//     zero state: a second-order recurrence's rounding errors line up with
//     its frequency and grow with the run's length, so they are kept to a
//     block's. Block m, with e_m samples after it, adds e^(j 2 pi t e_m)
//     times its run's value to a sum carried in double-double: that turn is
//     taken exactly from t (the phase t e_m mod 1 from an exact product) for
//     every kExactTurns-th block and the last, and in between from the
//     block before's, times e^(-j 2 pi t kAccurateBlock).
// A bin that is infinite or NaN gives NaN in both parts (b - b). Every
// kernel needs count >= 1 when binCount > 0 and writes yr[p], yi[p] for
// p = 0 ... binCount - 1.
#pragma once

#include <stdint.h>

// Samples per block: even, so a block starts on an even k and its turned
// samples are the same as the whole signal's.
enum { kAccurateBlock = 128 };
// Blocks per exact turn: the turns stepped in between drift by a few ulp.
enum { kExactTurns = 8 };

// e^(j phi)
struct AccurateTurn {
    double re;
    double im;
};

// What a bin's pass needs, computed once per bin.
struct AccurateBin {
    double tHi;        // t = tHi + tLo, the frequency in turns per sample
    double tLo;
    AccurateTurn step; // e^(-j 2 pi t kAccurateBlock)
    double lambdaHi;   // lambda = -4 sin^2(pi t), rounded
    double lambdaLo;   // lambda - lambdaHi, rounded
    double alpha;      // lambda / 2
    double beta;       // sin(2 pi t)
    bool alternate;    // the pass runs on (-1)^k x[k]
    bool negate;       // the result takes the sign -1: alternate and N odd
    bool finite;       // false: the outputs are nanValue in both parts
    double nanValue;   // b - b for a bin that is infinite or NaN
};

AccurateBin accurateBin(double bin, int32_t firstBin, int32_t count);

// A complex sum being built up, block after block: re + reLo, im + imLo,
// the low parts gathering each addition's rounding error (a sum of many
// blocks would otherwise lose more than a block does); and the last block's
// turn.
struct AccurateSum {
    double re;
    double im;
    double reLo;
    double imLo;
    AccurateTurn turn;
};

// Adds block `block` (numbered from 0) to the sum: its run's final states
// D, S on a real signal; Dr, Sr on the real plane and Di, Si on the
// imaginary plane of a complex one; `after` samples follow the block.
void accurateAddReal(const AccurateBin *co, double d, double s, int32_t block, int32_t after,
                     AccurateSum *sum);
void accurateAddComplex(const AccurateBin *co, double dr, double sr, double di, double si,
                        int32_t block, int32_t after, AccurateSum *sum);

// e^(j 2 pi t n) for the bin's t = tHi + tLo and a count n: the phase t n
// mod 1 from the exact product tHi n, then the quarter turns split off.
AccurateTurn accurateTurn(const AccurateBin *co, int32_t n);

// Output p from the sum of every block.
void accurateFinish(const AccurateBin *co, AccurateSum sum, double *yr, double *yi);

// The reference: one bin after another, one recurrence at a time.
void accurateRealPlain(const double *x, int32_t count, const double *bins, int32_t binCount,
                       int32_t firstBin, double *yr, double *yi);
void accurateComplexPlain(const double *xr, const double *xi, int32_t count, const double *bins,
                          int32_t binCount, int32_t firstBin, double *yr, double *yi);

// The same values bit for bit, with independent recurrences side by side:
// two to an SSE2 register, several registers in flight.
void accurateReal(const double *x, int32_t count, const double *bins, int32_t binCount,
                  int32_t firstBin, double *yr, double *yi);
void accurateComplex(const double *xr, const double *xi, int32_t count, const double *bins,
                     int32_t binCount, int32_t firstBin, double *yr, double *yi);

// The accurate bin kernels: the same values as binprobe's Goertzel pass,
// e^(j theta N) times sum_k x[k] e^(-j theta k) at theta = 2 pi (b - 1) / N,
// with an error near that of an FFT instead of one that grows with N. Not
// the host form: the module's gateway never calls them.
//
// Bins are numbered from firstBin: 1 as binprobe numbers them, 0 as an FFT
// does; theta is 2 pi (b - firstBin) / N. For each bin:
//   - b - firstBin is reduced modulo N exactly, to v in (-N/2, N/2], so bins
//     b and b + N give the same bits; t = v / N, the frequency in turns per
//     sample, is carried in double-double;
//   - the signal is cut into blocks of B = kAccurateBlock samples, the last
//     one padded with +0; block m, from sample start = m B, has the value
//       V(m) = sum_i x[start + i] e^(-j 2 pi t i)
//            = e^(-j 2 pi t c) sum_{i < B/2} (s(i) Re u(i) + j d(i) Im u(i))
//     about its middle c = (B - 1) / 2, with u(i) = e^(-j 2 pi t (i - c)) (so
//     that u(B - 1 - i) is u(i)'s conjugate), s(i) = x[start + i] +
//     x[start + B - 1 - i] and d(i) = x[start + i] - x[start + B - 1 - i].
//     The folded sum F(m) = sum s(i) Re u(i) + j sum d(i) Im u(i) is taken
//     in order of i from the first product, each product the sample times
//     the twiddle; a complex signal's planes give Fr and Fi so, and
//     F = (Fr.re - Fi.im) + j (Fr.im + Fi.re);
//   - the output is the sum over blocks of e^(j 2 pi t (N - start - c)) F(m),
//     gathered in double-double; that turn is exact for every block whose
//     number is a multiple of kTurnSteps, and for the block k after such a
//     one it is that turn times the bin's step e^(-j 2 pi t B k), itself
//     exact: a turn stepped from the block before's would gather its
//     roundings, which a tone at the bin adds up in phase;
//   - every exact turn, step and twiddle comes from its exact phase: t n mod
//     1 from an exact product, the quarter turns split off, and the sine and
//     cosine of what is left from a series of accurate.cpp's own (a twiddle
//     is the product of two such turns). No C library rounds them, so every
//     host gives the same bits.
// Why sums and not a recurrence: a second-order recurrence gathers rounding
// error with its run's length and, to hold a tone's frequency over the
// signal, needs its coefficient in double-double (six operations a sample
// where Goertzel has three); the folded sums take two a sample and plane,
// independent of each other, and s and d are shared by every bin.
// A bin that is infinite or NaN gives NaN in both parts (b - b). Every
// kernel needs count >= 1 when binCount > 0 and writes yr[p], yi[p] for
// p = 0 ... binCount - 1.
#pragma once

#include <stdint.h>

// Samples per block, even; a bin has kAccurateBlock / 2 twiddles.
enum { kAccurateBlock = 128 };
// A block's middle c, about which its sums are folded.
const double kAccurateMiddle = 0.5 * (kAccurateBlock - 1);
// Blocks per exact turn; the blocks between take it times one of the bin's
// kTurnSteps exact steps, so no turn is more than one product from exact.
enum { kTurnSteps = 32 };

// e^(j phi)
struct AccurateTurn {
    double re;
    double im;
};

// What a bin's pass needs, computed once per bin.
struct AccurateBin {
    double tHi;        // t = tHi + tLo, the frequency in turns per sample
    double tLo;
    bool finite;       // false: the outputs are nanValue in both parts
    double nanValue;   // b - b for a bin that is infinite or NaN
};

AccurateBin accurateBin(double bin, int32_t firstBin, int32_t count);

// A complex sum being built up, block after block: re + reLo, im + imLo,
// the low parts gathering each addition's rounding error (a sum of many
// blocks would otherwise lose more than a block does); and the exact turn
// of the latest block whose number is a multiple of kTurnSteps.
struct AccurateSum {
    double re;
    double im;
    double reLo;
    double imLo;
    AccurateTurn turn;
};

// A bin's twiddles u(0) ... u(kAccurateBlock / 2 - 1).
void accurateTwiddles(const AccurateBin *co, double *ur, double *ui);

// A bin's steps e^(-j 2 pi t kAccurateBlock k), k = 0 ... kTurnSteps - 1,
// as many as a signal of `count` samples has blocks.
void accurateSteps(const AccurateBin *co, int32_t count, AccurateTurn *steps);

// s(i) and d(i) of the block of `length` samples at x (1 <= length <=
// kAccurateBlock), the samples past its end taken as +0.
void accurateFold(const double *x, int32_t length, double *s, double *d);

// e^(j 2 pi t n) for the bin's t = tHi + tLo and n a multiple of 1/2 with
// |n| <= 2^32: the phase t n mod 1 from the exact product tHi n, then the
// quarter turns split off.
AccurateTurn accurateTurn(const AccurateBin *co, double n);

// Output p from the sum of every block.
void accurateFinish(AccurateSum sum, double *yr, double *yi);

// A kernel of a real signal (xi null) or a complex one.
typedef void AccurateKernel(const double *xr, const double *xi, int32_t count, const double *bins,
                            int32_t binCount, int32_t firstBin, double *yr, double *yi);

// The reference: one bin after another, one block at a time.
AccurateKernel accuratePlain;

// The same values bit for bit, with independent sums side by side in the
// widest registers this processor has (asked in the call): four bins to an
// AVX2 register, else two to an SSE2 one; several bins and blocks in flight.
void accurateReal(const double *x, int32_t count, const double *bins, int32_t binCount,
                  int32_t firstBin, double *yr, double *yi);
void accurateComplex(const double *xr, const double *xi, int32_t count, const double *bins,
                     int32_t binCount, int32_t firstBin, double *yr, double *yi);

// Each width by name, for tests and benchmarks; accurateAvx2 only where
// cpuHasAvx2().
AccurateKernel accurateSse2, accurateAvx2;

// The Dolph-Chebyshev window's series on plain buffers: no host calls, so the
// tests and benchmarks run it directly.
//
// For n >= 2 samples, m = ceil(n / 2) distinct values. The ends hold
// e = 1 / (n - 1); position i - 1, i = 2 ... m, holds
//   sum over j = 0 ... i - 2 of q^(j+1) C(i-2, j) C(n-i-1, j) / (j + 1),
// built term by term from t_0 = q, each term the previous one times
//   factor_j = q (i - j - 1)(n - i - j) / (j (j + 1)),
// summed from j = 1 and q added last. The window is that half mirrored and
// divided by its largest value.
#pragma once

#include <stdint.h>

// divisors[c] = (c + 1)(c + 2), c = 0 ... count - 1: the divisor j (j + 1) of
// step j is entry j - 1.
void fillDivisors(double *divisors, int32_t count);

// q = tanh(acosh(10^(r/20)) / (n - 1))^2, for n >= 2.
double seriesParameter(int32_t n, double r);

// The unscaled value of position i - 1 (2 <= i <= m): the series cut where
// no later term can change it, and the series in full. Equal bit for bit.
double seriesValue(int32_t n, int32_t i, double q, const double *divisors);
double seriesValuePlain(int32_t n, int32_t i, double q, const double *divisors);

// The unscaled half w[0 ... m - 1] (w[0] = e); returns the largest value.
double fillHalfWindow(double *w, int32_t n, double q, const double *divisors);

// The whole window w[0 ... n - 1] for any n >= 0 (n = 1 gives [1]); divisors
// holds the m - 2 entries of fillDivisors when m > 2, else may be null. The
// fast path and the reference, equal bit for bit.
void fillWindow(double *w, int32_t n, double r, const double *divisors);
void fillWindowPlain(double *w, int32_t n, double r, const double *divisors);

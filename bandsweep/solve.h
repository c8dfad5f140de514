// The L*D*L' solve of a symmetric tridiagonal system on plain buffers: no
// host calls, so the tests and benchmarks run it directly.
//
// T has diagonal b[0 ... n-1] and off-diagonal e[0 ... n-2]; r is the
// right-hand side; work holds 2n - 1 doubles, x n. The solution is computed
// in place in x. A pivot exactly zero (-0 too, NaN not), tested once
// just before its first use as a divisor, is reported through warn(context)
// and replaced by eps * eps.
#pragma once

#include <stdint.h>

typedef void (*ZeroPivotWarning)(void *context);

// The reference: copy r to x, b to work[0 ... n-1] and e to work[n ... 2n-2];
// eliminate, leaving the pivots p (the diagonal of D) and the multipliers l
// (the subdiagonal of L) there; sweep forward; divide by the last pivot; sweep
// backward.
void solveTridiagonalPlain(const double *e, const double *b, const double *r, int32_t n, double eps,
                           double *work, double *x, ZeroPivotWarning warn, void *context);

// The same bits and the same warnings, in the same order: the copies, the
// elimination and the forward sweep in one pass that reads e, b and r
// directly. Writes only x and the pivots work[0 ... n-2]; the rest of work is
// never touched.
void solveTridiagonal(const double *e, const double *b, const double *r, int32_t n, double eps,
                      double *work, double *x, ZeroPivotWarning warn, void *context);

// The tridiagonal solve as shipped: the fused pass. The reference, step
// after step as the method is written, is solve_plain.cpp.
#include "solve.h"

#include "arith.h"

#include <emmintrin.h>

using arith::mul;

void solveTridiagonal(const double *e, const double *b, const double *r, int32_t n, double eps,
                      double *work, double *x, ZeroPivotWarning warn, void *context) {
    double *p = work;
    // One pass for the copies, the elimination and the forward sweep. Row i
    // tests and uses its pivot, forms its multiplier, and gives row i + 1 its
    // pivot and forward value, reading b[i + 1] and r[i + 1] where the copies
    // would be. Pivot and forward value stay in registers from row to row;
    // only the pivots p[0 ... n-2] and the forward values in x are stored,
    // the values the backward sweep reads.
    double pivot = b[0];
    double forward = r[0];
    x[0] = forward;
    for (int32_t i = 0; i < n - 1; ++i) {
        if (pivot == 0.0) {
            warn(context);
            pivot = eps * eps;  // p = eps^2
        }
        const double multiplier = e[i] / pivot;              // l_i = e_i / p_i
        p[i] = pivot;
        pivot = b[i + 1] - mul(e[i], multiplier);        // p_(i+1) = b_(i+1) - e_i l_i
        forward = r[i + 1] - mul(multiplier, forward);   // x_(i+1) = r_(i+1) - l_i x_i
        x[i + 1] = forward;
    }
    if (pivot == 0.0) {
        warn(context);
        pivot = eps * eps;  // p = eps^2
    }
    double solution = forward / pivot;  // x_(n-1) = x_(n-1) / p_(n-1)
    x[n - 1] = solution;
    // The backward sweep, rows i and i - 1 per step. Each multiplier is
    // formed again as e_i / p_i from the stored pivot, the very division the
    // elimination made, so the multipliers need no slots of their own; the
    // quotients x_i / p_i and the multipliers of both rows take one division
    // each, two rows to a register, off the chain of products and
    // differences from one row to the next.
    int32_t i = n - 2;
    for (; i >= 1; i -= 2) {
        const __m128d pivots = _mm_loadu_pd(p + i - 1);
        const __m128d quotients = _mm_div_pd(_mm_loadu_pd(x + i - 1), pivots);    // x_i / p_i
        const __m128d multipliers = _mm_div_pd(_mm_loadu_pd(e + i - 1), pivots);  // l_i = e_i / p_i
        // x_i = x_i / p_i - l_i x_(i+1), the high lane (row i) first
        solution = _mm_cvtsd_f64(_mm_unpackhi_pd(quotients, quotients)) -
                   mul(_mm_cvtsd_f64(_mm_unpackhi_pd(multipliers, multipliers)), solution);
        x[i] = solution;
        solution = _mm_cvtsd_f64(quotients) - mul(_mm_cvtsd_f64(multipliers), solution);
        x[i - 1] = solution;
    }
    if (i == 0) x[0] = x[0] / p[0] - mul(e[0] / p[0], solution);  // x_0 = x_0 / p_0 - l_0 x_1
}

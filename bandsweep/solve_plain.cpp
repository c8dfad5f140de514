// The tridiagonal solve's reference, step after step as the method is written.
#include "solve.h"

#include "arith.h"

using arith::mul;

namespace {

// Exact comparison: -0 is a zero pivot, NaN is not.
void testPivot(double *pivot, double eps, ZeroPivotWarning warn, void *context) {
    if (*pivot == 0.0) {
        warn(context);
        *pivot = eps * eps;  // p = eps^2
    }
}

}  // namespace

void solveTridiagonalPlain(const double *e, const double *b, const double *r, int32_t n, double eps,
                           double *work, double *x, ZeroPivotWarning warn, void *context) {
    double *p = work;
    double *l = work + n;
    for (int32_t i = 0; i < n; ++i) x[i] = r[i];
    for (int32_t i = 0; i < n - 1; ++i) l[i] = e[i];
    for (int32_t i = 0; i < n; ++i) p[i] = b[i];

    for (int32_t i = 0; i < n - 1; ++i) {
        testPivot(&p[i], eps, warn, context);
        l[i] = l[i] / p[i];                 // l_i = e_i / p_i
        p[i + 1] = p[i + 1] - mul(e[i], l[i]);  // p_(i+1) = b_(i+1) - e_i l_i
    }
    for (int32_t i = 0; i < n - 1; ++i) x[i + 1] = x[i + 1] - mul(l[i], x[i]);  // x_(i+1) = r_(i+1) - l_i x_i
    testPivot(&p[n - 1], eps, warn, context);
    x[n - 1] = x[n - 1] / p[n - 1];  // x_(n-1) = x_(n-1) / p_(n-1)
    // Divides by the pivots as the elimination left them; no second test.
    for (int32_t i = n - 2; i >= 0; --i) x[i] = x[i] / p[i] - mul(l[i], x[i + 1]);  // x_i = x_i / p_i - l_i x_(i+1)
}

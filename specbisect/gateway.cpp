// specbisect: the m1-th through m2-th smallest eigenvalues of a real
// symmetric tridiagonal matrix, by bisection with Sturm-sequence counts
// inside a Gerschgorin interval.
//
//   lambda = specbisect(d, e, m1, m2)
//   lambda = specbisect(d, e, m1, m2, tol)
//
// d is the diagonal (n elements, any shape); e(i+1) couples rows i and i+1
// (0-based), so e(1) is outside the matrix but widens the interval. lambda
// is an (m2-m1+1)-by-1 column in ascending order.
#include "mex.h"

#include <math.h>
#include <stdint.h>

namespace {

// The host's sizes converted once, at the boundary.
int32_t elementCount(const mxArray *array) { return (int32_t)mxGetNumberOfElements(array); }

bool isFullDouble(const mxArray *array) { return mxIsDouble(array) && !mxIsSparse(array); }

bool allFinite(const double *values, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (!isfinite(values[i])) return false;
    return true;
}

// Truncates toward zero into *index when the value has an int32 truncation
// at all; NaN and values beyond the int32 range are refused by the caller.
bool truncateIndex(double value, int32_t *index) {
    if (!(value > -2147483649.0 && value < 2147483648.0)) return false;
    *index = (int32_t)value;
    return true;
}

// Number of eigenvalues of T below x: the negative pivots of T - x*I.
int32_t sturmCount(const double *d, const double *e, const double *esq, int32_t n, double eps,
                   double x) {
    double q = 1.0;
    int32_t s = 0;
    for (int32_t i = 0; i < n; ++i) {
        // An exactly zero pivot is replaced by the tiny |e[i]|/eps step.
        const double v = q != 0.0 ? esq[i] / q : fabs(e[i]) / eps;
        q = (d[i] - x) - v;
        if (q < 0.0) ++s;
    }
    return s;
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    (void)nlhs;
    if (nrhs < 4) mexErrMsgTxt("Number of arguments to function specbisect should be at least 4.");
    if (!isFullDouble(prhs[0]))
        mexErrMsgTxt("Argument 1 of function specbisect should be a full double array.");
    if (!isFullDouble(prhs[1]))
        mexErrMsgTxt("Argument 2 of function specbisect should be a full double array.");
    if (!isFullDouble(prhs[2]))
        mexErrMsgTxt("Argument 3 of function specbisect should be a full double array.");
    if (!isFullDouble(prhs[3]))
        mexErrMsgTxt("Argument 4 of function specbisect should be a full double array.");
    if (nrhs >= 5 && !isFullDouble(prhs[4]))
        mexErrMsgTxt("Argument 5 of function specbisect should be a full double array.");

    const double eps = mxGetEps();
    const double *d = mxGetPr(prhs[0]);
    const double *e = mxGetPr(prhs[1]);
    const double m1Value = mxGetScalar(prhs[2]);
    const double m2Value = mxGetScalar(prhs[3]);
    const int32_t n = (int32_t)(mxGetM(prhs[0]) * mxGetN(prhs[0]));

    if (n < 1) mexErrMsgTxt("Argument 1 of function specbisect should not be empty.");
    if (elementCount(prhs[1]) < n)
        mexErrMsgTxt("Argument 2 of function specbisect should have at least as many elements as argument 1.");
    int32_t m1 = 0;
    int32_t m2 = 0;
    if (!truncateIndex(m1Value, &m1) || !truncateIndex(m2Value, &m2) || m1 < 1 || m2 > n ||
        m2 < m1 - 1)
        mexErrMsgTxt("Indices of function specbisect should satisfy 1 <= m1 <= m2+1 <= n+1.");
    if (!allFinite(d, n)) mexErrMsgTxt("Argument 1 of function specbisect should hold finite values.");
    if (!allFinite(e, n)) mexErrMsgTxt("Argument 2 of function specbisect should hold finite values.");

    const double tolValue = nrhs >= 5 ? mxGetScalar(prhs[4]) : 0.0;

    double *esq = (double *)mxCalloc((size_t)n, sizeof(double));
    if (!esq) mexErrMsgTxt("Sorry, failed to allocate work arrays.");
    double *upper = (double *)mxCalloc((size_t)n, sizeof(double));
    if (!upper) mexErrMsgTxt("Sorry, failed to allocate work arrays.");
    double *lower = (double *)mxCalloc((size_t)n, sizeof(double));
    if (!lower) mexErrMsgTxt("Sorry, failed to allocate work arrays.");

    esq[0] = 0.0;
    for (int32_t i = 1; i < n; ++i) esq[i] = e[i] * e[i];

    // Gerschgorin interval, starting from the last row; row 0's radius
    // includes e[0].
    double gmin = d[n - 1] - fabs(e[n - 1]);
    double gmax = fabs(e[n - 1]) + d[n - 1];
    for (int32_t i = 0; i < n - 1; ++i) {
        const double h = fabs(e[i]) + fabs(e[i + 1]);
        if (d[i] - h < gmin) gmin = d[i] - h;
        if (d[i] + h > gmax) gmax = d[i] + h;
    }

    // Default: eps times the larger magnitude of the two ends.
    const double defaultTol = gmax > -gmin ? eps * gmax : (-gmin) * eps;
    const double tol = tolValue > 0.0 ? tolValue : defaultTol;
    const double twoEps = eps + eps;

    // Bounds of eigenvalue j live in slot j-1; only slots m1-1..m2-1 are used.
    for (int32_t j = m1; j <= m2; ++j) {
        upper[j - 1] = gmax;
        lower[j - 1] = gmin;
    }
    // hi carries over from one eigenvalue to the next.
    double hi = gmax;

    for (int32_t k = m2; k >= m1; --k) {
        // The first raised lower bound from the top, not the largest one.
        double lo = gmin;
        for (int32_t j = k; j >= m1; --j) {
            if (lower[j - 1] > gmin) {
                lo = lower[j - 1];
                break;
            }
        }
        if (hi > upper[k - 1]) hi = upper[k - 1];

        for (;;) {
            const double mid = (lo + hi) * 0.5;
            // A midpoint that equals an end cannot narrow the bracket any
            // more (subnormal magnitudes, where the tolerance underflows).
            if (hi - lo <= (fabs(hi) + fabs(lo)) * twoEps + tol || mid == lo || mid == hi) {
                upper[k - 1] = (hi + lo) * 0.5;
                break;
            }
            const int32_t s = sturmCount(d, e, esq, n, eps, mid);
            if (s >= k) {
                hi = mid;
            } else {
                lo = mid;
                // Every count also bounds the eigenvalues either side of mid.
                if (s < m1) {
                    lower[m1 - 1] = mid;
                } else {
                    lower[s] = mid;
                    if (upper[s - 1] > mid) upper[s - 1] = mid;
                }
            }
        }
    }

    mxFree(esq);
    mxFree(lower);
    plhs[0] = mxCreateDoubleMatrix(m2 - m1 + 1, 1, mxREAL);
    double *result = mxGetPr(plhs[0]);
    for (int32_t r = 0; r <= m2 - m1; ++r) result[r] = upper[m1 + r - 1];
    mxFree(upper);
}

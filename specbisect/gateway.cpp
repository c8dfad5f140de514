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
//
// The gateway checks the call, takes the scratch memory and creates the
// result; the search itself is in the kernels (bisect.h).
#include "bisect.h"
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
    // An empty index has no value to read; NaN makes it fail the index test in its turn.
    const double m1Value = elementCount(prhs[2]) > 0 ? mxGetScalar(prhs[2]) : NAN;
    const double m2Value = elementCount(prhs[3]) > 0 ? mxGetScalar(prhs[3]) : NAN;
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

    // Absent or empty: 0, which selects the default.
    const double tolValue = nrhs >= 5 && elementCount(prhs[4]) > 0 ? mxGetScalar(prhs[4]) : 0.0;

    double *esq = (double *)mxCalloc((size_t)n, sizeof(double));
    if (!esq) mexErrMsgTxt("Sorry, failed to allocate work arrays.");
    double *upper = (double *)mxCalloc((size_t)n, sizeof(double));
    if (!upper) mexErrMsgTxt("Sorry, failed to allocate work arrays.");
    double *lower = (double *)mxCalloc((size_t)n, sizeof(double));
    if (!lower) mexErrMsgTxt("Sorry, failed to allocate work arrays.");

    // Entries whose interval or coupling squares overflow are bisected scaled
    // down by a power of two, with the caller's tolerance, and the results
    // scaled back.
    BisectProblem problem = {d, e, n, m1, m2, tolValue, 1.0, eps};
    double *scaled = 0;
    OverflowScale scale = {1.0, 1.0};
    if (needsOverflowScale(d, e, n)) {
        scaled = (double *)mxCalloc((size_t)n * 2, sizeof(double));
        if (!scaled) mexErrMsgTxt("Sorry, failed to allocate work arrays.");
        scale = overflowScale(e, n);
        scaleValues(d, n, scale.down, scaled);
        scaleValues(e, n, scale.down, scaled + n);
        problem.d = scaled;
        problem.e = scaled + n;
        problem.tolScale = scale.down;
    }
    const BisectScratch scratch = {esq, lower, upper};
    bisectSpeculative(&problem, scratch, kSpeculativeLanes);
    if (scaled) {
        mxFree(scaled);
        // Exact, or +-Inf for an eigenvalue beyond the largest double.
        scaleValues(upper + (m1 - 1), m2 - m1 + 1, scale.up, upper + (m1 - 1));
    }

    mxFree(esq);
    mxFree(lower);
    plhs[0] = mxCreateDoubleMatrix(m2 - m1 + 1, 1, mxREAL);
    double *result = mxGetPr(plhs[0]);
    for (int32_t r = 0; r <= m2 - m1; ++r) result[r] = upper[m1 + r - 1];
    mxFree(upper);
}

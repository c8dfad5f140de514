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
#include "mexargs.h"

#include <math.h>
#include <stdint.h>

namespace {

bool allFinite(const double *values, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (!isfinite(values[i])) return false;
    return true;
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    (void)nlhs;
    if (nrhs < 4) mexErrMsgTxt("Number of arguments to function specbisect should be at least 4.");
    for (int argument = 1; argument <= nrhs && argument <= 5; ++argument)
        requireFullDouble(prhs, argument, "specbisect");

    const double eps = mxGetEps();
    const double *d = mxGetPr(prhs[0]);
    const double *e = mxGetPr(prhs[1]);
    const double m1Value = indexValue(prhs[2]);
    const double m2Value = indexValue(prhs[3]);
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

    // Entries whose interval or coupling squares overflow are searched in a
    // scaled copy (bisect.h).
    double *scaled = 0;
    if (needsOverflowScale(d, e, n)) {
        scaled = (double *)mxCalloc((size_t)n * 2, sizeof(double));
        if (!scaled) mexErrMsgTxt("Sorry, failed to allocate work arrays.");
    }
    const BisectProblem problem = {d, e, n, m1, m2, tolValue, 1.0, eps};
    const BisectScratch scratch = {esq, lower, upper};
    bisect(&problem, scratch, scaled);

    if (scaled) mxFree(scaled);
    mxFree(esq);
    mxFree(lower);
    plhs[0] = mxCreateDoubleMatrix(m2 - m1 + 1, 1, mxREAL);
    double *result = mxGetPr(plhs[0]);
    for (int32_t r = 0; r <= m2 - m1; ++r) result[r] = upper[m1 + r - 1];
    mxFree(upper);
}

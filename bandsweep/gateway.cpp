// bandsweep: solves T*x = r for a real symmetric tridiagonal T of order n
// by L*D*L' elimination without pivoting, then one forward and one
// backward sweep. An exactly zero pivot draws a warning and is replaced by
// eps^2.
//
//   x = bandsweep(e, b, r, n)
//
// e(i) couples rows i and i+1 (n-1 elements), b is the diagonal and r the
// right-hand side (n elements each); x is n-by-1.
#include "mex.h"
#include "mexargs.h"
#include "solve.h"

#include <stdint.h>

namespace {

void warnSingular(void *) {
    mexWarnMsgTxt("Matrix is singular to working precision.  Results may be inaccurate.\n");
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    (void)nlhs;
    if (nrhs != 4) mexErrMsgTxt("Number of arguments to function bandsweep should be 4.");
    for (int argument = 1; argument <= 4; ++argument) requireFullDouble(prhs, argument, "bandsweep");
    // Tested as a double first: NaN (an empty order) or a value beyond int32
    // has no truncation to convert.
    const double orderValue = indexValue(prhs[3]);
    if (!(orderValue >= 1.0 && orderValue < 2147483648.0))
        mexErrMsgTxt("Argument 4 of function bandsweep should be an order from 1 to 2147483647.");
    const int32_t n = (int32_t)orderValue;
    if (elementCount(prhs[0]) < n - 1)
        mexErrMsgTxt("Argument 1 of function bandsweep should have at least n-1 elements.");
    if (elementCount(prhs[1]) < n)
        mexErrMsgTxt("Argument 2 of function bandsweep should have at least n elements.");
    if (elementCount(prhs[2]) < n)
        mexErrMsgTxt("Argument 3 of function bandsweep should have at least n elements.");

    const double eps = mxGetEps();
    const double *e = mxGetPr(prhs[0]);
    const double *b = mxGetPr(prhs[1]);
    const double *r = mxGetPr(prhs[2]);

    plhs[0] = mxCreateDoubleMatrix(n, 1, mxREAL);
    double *x = mxGetPr(plhs[0]);

    // Slots 0..n-1: the pivots (diagonal of D); n..2n-2: the multipliers
    // (subdiagonal of L).
    double *work = (double *)mxCalloc(2 * (size_t)n - 1, sizeof(double));
    if (!work) mexErrMsgTxt("Sorry, failed to allocate buffer.");
    solveTridiagonal(e, b, r, n, eps, work, x, warnSingular, nullptr);

    mxFree(work);
}

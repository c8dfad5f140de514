// equitaper: the Dolph-Chebyshev window, every side lobe r dB below the
// main lobe, computed in the time domain from a finite series.
//
//   w = equitaper(n, r)      n-by-1 window, largest value exactly 1
#include "mex.h"
#include "mexargs.h"
#include "window.h"

#include <stdint.h>

namespace {

// Lengths are read as signed 32-bit integers; the length is refused when its
// truncation toward zero would not be one, or would be negative.
int32_t windowLength(const mxArray *array) {
    const double length = mxGetPr(array)[0];
    if (length != length) mexErrMsgTxt("Window length must be a number.");
    if (length <= -1.0) mexErrMsgTxt("Window length must not be negative.");
    if (length >= 2147483648.0) mexErrMsgTxt("Window length must fit in a 32-bit integer.");
    return (int32_t)length;
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    if (nrhs != 2) mexErrMsgTxt("Incorrect number of input arguments.");
    if (!isFullDouble(prhs[0]) || !isFullDouble(prhs[1]))
        mexErrMsgTxt("Input arguments must be double-precision scalars.");
    if (elementCount(prhs[0]) != 1 || elementCount(prhs[1]) != 1)
        mexErrMsgTxt("Inputs must be scalars.");
    if (nlhs > 1) mexErrMsgTxt("Too many return arguments.");

    const int32_t n = windowLength(prhs[0]);
    const double r = mxGetPr(prhs[1])[0];

    // m = ceil(n / 2) distinct values; the divisors j (j + 1) of steps
    // j = 1 ... m - 2 are tabulated once, already converted to double.
    const int32_t m = n / 2 + n % 2;
    double *divisors = nullptr;
    if (m > 2) {
        divisors = (double *)mxCalloc((size_t)(m - 2), sizeof(double));
        if (!divisors) mexErrMsgTxt("Failed to allocate work array");
        fillDivisors(divisors, m - 2);
    }

    plhs[0] = mxCreateDoubleMatrix(n, 1, mxREAL);
    fillWindow(mxGetPr(plhs[0]), n, r, divisors);

    if (divisors) mxFree(divisors);
}

// binprobe: the discrete Fourier transform of a real or complex signal at
// 1-based, possibly fractional bins, each by one pass of the Goertzel
// recurrence.
//
//   y = binprobe(x, bins)    complex; a column when x has more than one row
#include "goertzel.h"
#include "mex.h"
#include "mexargs.h"

#include <math.h>
#include <stdint.h>

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    (void)nlhs;  // only slot 1 is filled, which the host always provides
    if (nrhs < 2) mexErrMsgTxt("Not enough input arguments.");
    if (!isFullDouble(prhs[0])) mexErrMsgTxt("Signal must be a full double-precision array.");
    if (!isFullDouble(prhs[1])) mexErrMsgTxt("Bins must be a full double-precision array.");

    const int32_t count = elementCount(prhs[0]);
    const int32_t bins = elementCount(prhs[1]);
    if (count == 0 && bins > 0) mexErrMsgTxt("Signal must not be empty when bins are given.");

    // omega0 = (8 atan(1)) / N, that is 2 pi / N, the spacing of whole bins;
    // needed only when there are bins.
    const double omega0 = bins > 0 ? (8.0 * atan(1.0)) / count : 0.0;
    const double *b = mxGetPr(prhs[1]);

    const bool column = mxGetM(prhs[0]) > 1;
    plhs[0] = mxCreateDoubleMatrix(column ? bins : 1, column ? 1 : bins, mxCOMPLEX);
    double *yr = mxGetPr(plhs[0]);
    double *yi = mxGetPi(plhs[0]);

    const double *xr = mxGetPr(prhs[0]);
    if (mxIsComplex(prhs[0]))
        goertzelComplex(xr, mxGetPi(prhs[0]), count, b, bins, omega0, yr, yi);
    else
        goertzelReal(xr, count, b, bins, omega0, yr, yi);
}

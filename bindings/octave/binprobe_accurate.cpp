// binprobe_accurate: binprobe's call form on the accurate kernels. Not a
// host-form module: an Octave MEX file of the package only.
//
//   y = binprobe_accurate(x, bins)    complex; a column when x has more than one row
#include "accurate.h"
#include "mex.h"

#include <stdint.h>

namespace {

bool isFullDouble(const mxArray *array) { return mxIsDouble(array) && !mxIsSparse(array); }

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    (void)nlhs;  // only slot 1 is filled, which the host always provides
    if (nrhs < 2) mexErrMsgTxt("Not enough input arguments.");
    if (!isFullDouble(prhs[0])) mexErrMsgTxt("Signal must be a full double-precision array.");
    if (!isFullDouble(prhs[1])) mexErrMsgTxt("Bins must be a full double-precision array.");

    const int32_t count = (int32_t)mxGetNumberOfElements(prhs[0]);
    const int32_t bins = (int32_t)mxGetNumberOfElements(prhs[1]);
    if (count == 0 && bins > 0) mexErrMsgTxt("Signal must not be empty when bins are given.");

    const bool column = mxGetM(prhs[0]) > 1;
    plhs[0] = mxCreateDoubleMatrix(column ? bins : 1, column ? 1 : bins, mxCOMPLEX);
    double *yr = mxGetPr(plhs[0]);
    double *yi = mxGetPi(plhs[0]);
    const double *b = mxGetPr(prhs[1]);
    const double *xr = mxGetPr(prhs[0]);
    // Bins numbered from 1, as binprobe numbers them.
    if (mxIsComplex(prhs[0]))
        accurateComplex(xr, mxGetPi(prhs[0]), count, b, bins, 1, yr, yi);
    else
        accurateReal(xr, count, b, bins, 1, yr, yi);
}

// binprobe: the discrete Fourier transform of a real or complex signal at
// 1-based, possibly fractional bins, each by one pass of the Goertzel
// recurrence.
//
//   y = binprobe(x, bins)    complex; a column when x has more than one row
#include "mex.h"

#include <math.h>
#include <stdint.h>

namespace {

struct BinValue {
    double re;
    double im;
};

bool isFullDouble(const mxArray *array) { return mxIsDouble(array) && !mxIsSparse(array); }

// With S(k) = x[k] + 2 cos(theta) S(k - 1) - S(k - 2), S(-1) = S(-2) = 0:
//   e^(j theta) S(N - 1) - S(N - 2) = e^(j theta N) sum_k x[k] e^(-j theta k).
BinValue goertzelReal(const double *x, int32_t count, double theta) {
    const double s = sin(theta);
    const double c = cos(theta);
    const double g = c + c;
    double s1 = x[0];
    double s2 = 0.0;
    for (int32_t k = 1; k < count; ++k) {
        const double next = (g * s1 - s2) + x[k];
        s2 = s1;
        s1 = next;
    }
    BinValue value;
    value.re = c * s1 - s2;
    value.im = s * s1;
    return value;
}

// The same recurrence on each plane (its coefficient is real), then one
// complex multiply by e^(j theta).
BinValue goertzelComplex(const double *xr, const double *xi, int32_t count, double theta) {
    const double s = sin(theta);
    const double c = cos(theta);
    const double g = c + c;
    double r1 = xr[0];
    double r2 = 0.0;
    double i1 = xi[0];
    double i2 = 0.0;
    for (int32_t k = 1; k < count; ++k) {
        const double nextR = (g * r1 - r2) + xr[k];
        r2 = r1;
        r1 = nextR;
        const double nextI = (g * i1 - i2) + xi[k];
        i2 = i1;
        i1 = nextI;
    }
    BinValue value;
    value.re = (c * r1 - s * i1) - r2;
    value.im = (c * i1 + s * r1) - i2;
    return value;
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    (void)nlhs;  // only slot 1 is filled, which the host always provides
    if (nrhs < 2) mexErrMsgTxt("Not enough input arguments.");
    if (!isFullDouble(prhs[0])) mexErrMsgTxt("Signal must be a full double-precision array.");
    if (!isFullDouble(prhs[1])) mexErrMsgTxt("Bins must be a full double-precision array.");

    const int32_t count = (int32_t)mxGetNumberOfElements(prhs[0]);
    const int32_t bins = (int32_t)mxGetNumberOfElements(prhs[1]);
    if (count == 0 && bins > 0) mexErrMsgTxt("Signal must not be empty when bins are given.");

    // 2 pi / N, the spacing of whole bins; needed only when there are bins.
    const double omega0 = bins > 0 ? (8.0 * atan(1.0)) / count : 0.0;
    const double *b = mxGetPr(prhs[1]);

    const bool column = mxGetM(prhs[0]) > 1;
    plhs[0] = mxCreateDoubleMatrix(column ? bins : 1, column ? 1 : bins, mxCOMPLEX);
    double *yr = mxGetPr(plhs[0]);
    double *yi = mxGetPi(plhs[0]);

    const double *xr = mxGetPr(prhs[0]);
    if (mxIsComplex(prhs[0])) {
        const double *xi = mxGetPi(prhs[0]);
        for (int32_t p = 0; p < bins; ++p) {
            const double theta = (b[p] - 1.0) * omega0;
            const BinValue value = goertzelComplex(xr, xi, count, theta);
            yr[p] = value.re;
            yi[p] = value.im;
        }
    } else {
        for (int32_t p = 0; p < bins; ++p) {
            const double theta = (b[p] - 1.0) * omega0;
            const BinValue value = goertzelReal(xr, count, theta);
            yr[p] = value.re;
            yi[p] = value.im;
        }
    }
}

// equitaper: the Dolph-Chebyshev window, every side lobe r dB below the
// main lobe, computed in the time domain from a finite series.
//
//   w = equitaper(n, r)      n-by-1 window, largest value exactly 1
#include "mex.h"

#include <math.h>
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

// Half of the symmetric window, w[0] ... w[m - 1], with m = ceil(n / 2);
// the ends hold e = 1 / (n - 1) and w[i - 1] for i = 2 ... m is
//   sum over j = 0 ... i - 2 of q^(j+1) C(i-2, j) C(n-i-1, j) / (j + 1),
// built term by term, each term the previous one times
//   q (i - j - 1)(n - i - j) / (j (j + 1)).
// Mirrors every value into the other half and returns the largest.
double fillWindow(double *w, int32_t n, int32_t m, double q, const double *divisors) {
    const double e = 1.0 / (n - 1);
    w[0] = e;
    w[n - 1] = e;
    double peak = e;
    for (int32_t i = 2; i <= m; ++i) {
        double term = q;
        double sum = 0.0;
        for (int32_t j = 1; j <= i - 2; ++j) {
            const double factor = q * (i - j - 1) * (n - i - j) / divisors[j - 1];
            term *= factor;
            sum += term;
        }
        const double v = sum + q;
        w[i - 1] = v;
        w[n - i] = v;
        if (v > peak) peak = v;
    }
    return peak;
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    if (nrhs != 2) mexErrMsgTxt("Incorrect number of input arguments.");
    if (!mxIsDouble(prhs[0]) || !mxIsDouble(prhs[1]))
        mexErrMsgTxt("Input arguments must be double-precision scalars.");
    if (mxGetNumberOfElements(prhs[0]) != 1 || mxGetNumberOfElements(prhs[1]) != 1)
        mexErrMsgTxt("Inputs must be scalars.");
    if (nlhs > 1) mexErrMsgTxt("Too many return arguments.");

    const int32_t n = windowLength(prhs[0]);
    const double r = mxGetPr(prhs[1])[0];

    // m = ceil(n / 2) distinct values; the divisors j (j + 1) of steps
    // j = 1 ... m - 2 are tabulated once. The product is formed exactly in 64
    // bits for every 32-bit length and stored already converted to double: the
    // same value the division would convert it to, without converting a
    // 64-bit integer (slow on 32-bit x86) at every step.
    const int32_t m = n / 2 + n % 2;
    double *divisors = nullptr;
    if (m > 2) {
        divisors = (double *)mxCalloc((size_t)(m - 2), sizeof(double));
        if (!divisors) mexErrMsgTxt("Failed to allocate work array");
        for (int32_t c = 0; c < m - 2; ++c) divisors[c] = (double)((int64_t)(c + 1) * (c + 2));
    }

    plhs[0] = mxCreateDoubleMatrix(n, 1, mxREAL);
    double *w = mxGetPr(plhs[0]);

    // A single sample is its own peak; the series' end value 1 / (n - 1)
    // has no meaning there.
    if (n == 1) w[0] = 1.0;
    if (n >= 2) {
        const double x0 = pow(10.0, r / 20.0);           // main-lobe to side-lobe ratio
        const double a = log(x0 + sqrt(x0 * x0 - 1.0));  // acosh(x0)
        const double t = tanh(a / (n - 1));
        const double q = t * t;
        const double peak = fillWindow(w, n, m, q, divisors);
        for (int32_t k = 0; k < n; ++k) w[k] = w[k] / peak;
    }

    if (divisors) mxFree(divisors);
}

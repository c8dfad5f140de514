// The plain Goertzel kernels, one bin and one recurrence at a time: the
// reference every faster path is held to, bit for bit.
#include "goertzel.h"

#include <math.h>

BinCoefficients binCoefficients(double bin, double omega0) {
    // theta = (b - 1) * omega0
    const double theta = (bin - 1.0) * omega0;
    BinCoefficients co;
    co.s = sin(theta);
    co.c = cos(theta);
    // g = c + c
    co.g = co.c + co.c;
    return co;
}

void closeReal(BinCoefficients co, double s1, double s2, double *yr, double *yi) {
    // re = c * S1 - S2
    *yr = times(co.c, s1) - s2;
    // im = s * S1; where a NaN bin meets a NaN state, S1's payload is kept,
    // as this module has always kept it
    *yi = times(s1, co.s);
}

void closeComplex(BinCoefficients co, double r1, double r2, double i1, double i2, double *yr,
                  double *yi) {
    // re = (c * R1 - s * I1) - R2
    *yr = (times(co.c, r1) - times(co.s, i1)) - r2;
    // im = (c * I1 + s * R1) - I2
    *yi = plus(times(co.c, i1), times(co.s, r1)) - i2;
}

void goertzelRealPlain(const double *x, int32_t count, const double *bins, int32_t binCount,
                       double omega0, double *yr, double *yi) {
    for (int32_t p = 0; p < binCount; ++p) {
        const BinCoefficients co = binCoefficients(bins[p], omega0);
        double s1 = x[0];
        double s2 = 0.0;
        for (int32_t k = 1; k < count; ++k) {
            // S = (g * S1 - S2) + x[k]
            const double next = plus(times(co.g, s1) - s2, x[k]);
            s2 = s1;
            s1 = next;
        }
        closeReal(co, s1, s2, yr + p, yi + p);
    }
}

// The same recurrence on each plane (its coefficient is real), real plane
// first at each sample.
void goertzelComplexPlain(const double *xr, const double *xi, int32_t count, const double *bins,
                          int32_t binCount, double omega0, double *yr, double *yi) {
    for (int32_t p = 0; p < binCount; ++p) {
        const BinCoefficients co = binCoefficients(bins[p], omega0);
        double r1 = xr[0];
        double r2 = 0.0;
        double i1 = xi[0];
        double i2 = 0.0;
        for (int32_t k = 1; k < count; ++k) {
            // R = (g * R1 - R2) + xr[k]
            const double nextR = plus(times(co.g, r1) - r2, xr[k]);
            r2 = r1;
            r1 = nextR;
            // I = (g * I1 - I2) + xi[k]
            const double nextI = plus(times(co.g, i1) - i2, xi[k]);
            i2 = i1;
            i1 = nextI;
        }
        closeComplex(co, r1, r2, i1, i2, yr + p, yi + p);
    }
}

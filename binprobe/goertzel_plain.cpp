// The plain Goertzel kernels, one bin and one recurrence at a time: the
// reference every faster path is held to, bit for bit.
#include "goertzel.h"

void goertzelRealPlain(const double *x, int32_t count, const double *bins, int32_t binCount,
                       double omega0, double *yr, double *yi) {
    for (int32_t p = 0; p < binCount; ++p) {
        const BinCoefficients co = binCoefficients(bins[p], omega0);
        double s1 = x[0];
        double s2 = 0.0;
        for (int32_t k = 1; k < count; ++k) {
            // S = (g * S1 - S2) + x[k]
            const double next = goertzelStep(co.g, s1, s2, x[k]);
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
            const double nextR = goertzelStep(co.g, r1, r2, xr[k]);
            r2 = r1;
            r1 = nextR;
            // I = (g * I1 - I2) + xi[k]
            const double nextI = goertzelStep(co.g, i1, i2, xi[k]);
            i2 = i1;
            i1 = nextI;
        }
        closeComplex(co, r1, r2, i1, i2, yr + p, yi + p);
    }
}

// The plain Goertzel kernels, one bin and one recurrence at a time: the
// reference every faster path is held to, bit for bit.
#include "goertzel.h"

namespace {

// One plane's S(N - 1) and S(N - 2).
void recurrence(double g, const double *x, int32_t count, double *s1Out, double *s2Out) {
    double s1 = x[0];
    double s2 = 0.0;
    for (int32_t k = 1; k < count; ++k) {
        // S = (g * S1 - S2) + x[k]
        const double next = goertzelStep(g, s1, s2, x[k]);
        s2 = s1;
        s1 = next;
    }
    *s1Out = s1;
    *s2Out = s2;
}

}  // namespace

void goertzelRealPlain(const double *x, int32_t count, const double *bins, int32_t binCount,
                       double omega0, double *yr, double *yi) {
    for (int32_t p = 0; p < binCount; ++p) {
        const BinCoefficients co = binCoefficients(bins[p], omega0);
        double s1, s2;
        recurrence(co.g, x, count, &s1, &s2);
        closeReal(co, s1, s2, yr + p, yi + p);
    }
}

// The same recurrence on each plane (its coefficient is real): the planes
// never meet until the closing multiply.
void goertzelComplexPlain(const double *xr, const double *xi, int32_t count, const double *bins,
                          int32_t binCount, double omega0, double *yr, double *yi) {
    for (int32_t p = 0; p < binCount; ++p) {
        const BinCoefficients co = binCoefficients(bins[p], omega0);
        double r1, r2, i1, i2;
        recurrence(co.g, xr, count, &r1, &r2);
        recurrence(co.g, xi, count, &i1, &i2);
        closeComplex(co, r1, r2, i1, i2, yr + p, yi + p);
    }
}

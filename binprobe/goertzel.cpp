// What every Goertzel kernel shares: a bin's coefficients and the closing
// multiply; and the choice of width, asked of the processor in each call.
#include "goertzel.h"

#include <math.h>

using arith::add;
using arith::mul;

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
    *yr = mul(co.c, s1) - s2;
    // im = s * S1; where a NaN bin meets a NaN state, S1's payload is kept,
    // as this module has always kept it
    *yi = mul(s1, co.s);
}

void closeComplex(BinCoefficients co, double r1, double r2, double i1, double i2, double *yr,
                  double *yi) {
    // re = (c * R1 - s * I1) - R2
    *yr = (mul(co.c, r1) - mul(co.s, i1)) - r2;
    // im = (c * I1 + s * R1) - I2
    *yi = add(mul(co.c, i1), mul(co.s, r1)) - i2;
}

void goertzelReal(const double *x, int32_t count, const double *bins, int32_t binCount, double omega0,
                  double *yr, double *yi) {
    if (widerRegistersPay((double)count * binCount))
        goertzelRealAvx2(x, count, bins, binCount, omega0, yr, yi);
    else
        goertzelRealSse2(x, count, bins, binCount, omega0, yr, yi);
}

void goertzelComplex(const double *xr, const double *xi, int32_t count, const double *bins, int32_t binCount,
                     double omega0, double *yr, double *yi) {
    if (widerRegistersPay(2.0 * count * binCount))
        goertzelComplexAvx2(xr, xi, count, bins, binCount, omega0, yr, yi);
    else
        goertzelComplexSse2(xr, xi, count, bins, binCount, omega0, yr, yi);
}

void goertzelRealBlocks(const double *x, int32_t count, ptrdiff_t blockStep, int32_t blocks, const double *bins,
                        int32_t binCount, double omega0, double *yr, double *yi, ptrdiff_t outStep) {
    if (widerRegistersPay((double)count * binCount * blocks))
        goertzelRealBlocksAvx2(x, count, blockStep, blocks, bins, binCount, omega0, yr, yi, outStep);
    else
        goertzelRealBlocksSse2(x, count, blockStep, blocks, bins, binCount, omega0, yr, yi, outStep);
}

GoertzelRows *goertzelRealRowsWidest() {
    if (cpuHasAvx512()) return goertzelRealRowsAvx512;
    return cpuHasAvx2() ? goertzelRealRowsAvx2 : goertzelRealRowsSse2;
}

void goertzelRealRows(const double *x, int32_t count, ptrdiff_t rowStep, int32_t blocks, const double *bins,
                      int32_t binCount, double omega0, double *yr, double *yi, ptrdiff_t outStep,
                      ptrdiff_t binStep) {
    GoertzelRows *const rows =
        (double)count * binCount * blocks >= kAskAtSteps ? goertzelRealRowsWidest() : goertzelRealRowsSse2;
    rows(x, count, rowStep, blocks, bins, binCount, omega0, yr, yi, outStep, binStep);
}

// The plain IIR lattice-ladder kernels of rungstack, one channel each.
#include "arith.h"
#include "kernels.h"
#include "stages.h"

#include <stdint.h>

using arith::add;
using arith::mul;
using arith::sub;

// The buffer w_0 ... w_M holds the backward values g_0 ... g_M: at the start
// of a sample the previous sample's, after it this sample's. Stages run from
// M down to 1, so w_{m-1} is still the previous sample's value when stage m
// reads it. Output 1 is the ladder sum of V_i w_{i-1}, output 2 is w_M; the
// state holds w_0 ... w_{M-1} between channels.
void iirLatticeLadderRealPlain(const double *k, int32_t stages, const double *v, int32_t taps,
                               const double *x, int32_t samples, double *state, double *w, double *y,
                               double *g) {
    for (int32_t j = 0; j < stages; ++j) w[j] = state[j];
    w[stages] = 0.0;
    for (int32_t n = 0; n < samples; ++n) {
        double f = x[n];  // f_M
        for (int32_t m = stages; m >= 1; --m) {
            f = sub(f, mul(k[m - 1], w[m - 1]));     // f = f - K_m * w_{m-1}
            w[m] = add(mul(k[m - 1], f), w[m - 1]);  // w_m = K_m * f + w_{m-1}
        }
        w[0] = f;

        double sum;
        if (taps == 1) {
            sum = mul(v[0], w[0]);  // V_1 * w_0, the bare product
        } else {
            sum = 0.0;
            for (int32_t i = 1; i <= taps; ++i) sum = add(sum, mul(v[i - 1], w[i - 1]));  // acc + V_i * w_{i-1}
        }
        g[n] = w[stages];
        y[n] = sum;
    }
    for (int32_t j = 0; j < stages; ++j) state[j] = w[j];
}

// As iirLatticeLadderRealPlain on complex values, f = f - K_m w_{m-1} and
// w_m = conj(K_m) f + w_{m-1}. A real K (or V) takes the real-coefficient
// form on each part; a real X has zero imaginary data. The ladder sum always
// starts from 0 + 0i.
void iirLatticeLadderComplexPlain(ConstPlanes k, int32_t stages, ConstPlanes v, int32_t taps,
                                  ConstPlanes x, int32_t samples, Planes state, Planes w, Planes y,
                                  Planes g) {
    const double *kr = k.re;
    const double *ki = k.im;
    const double *vr = v.re;
    const double *vi = v.im;
    double *wRe = w.re;
    double *wIm = w.im;
    for (int32_t j = 0; j < stages; ++j) {
        wRe[j] = state.re[j];
        wIm[j] = state.im[j];
    }
    wRe[stages] = 0.0;
    wIm[stages] = 0.0;
    for (int32_t n = 0; n < samples; ++n) {
        double fr = x.re[n];
        double fi = x.im ? x.im[n] : 0.0;
        for (int32_t m = stages; m >= 1; --m) {
            if (ki)
                rung::iirComplexStage<true>(fr, fi, kr[m - 1], ki[m - 1], wRe[m - 1], wIm[m - 1], &wRe[m], &wIm[m]);
            else
                rung::iirComplexStage<false>(fr, fi, kr[m - 1], 0.0, wRe[m - 1], wIm[m - 1], &wRe[m], &wIm[m]);
        }
        wRe[0] = fr;
        wIm[0] = fi;

        double sumRe = 0.0;
        double sumIm = 0.0;
        for (int32_t i = 1; i <= taps; ++i) {
            if (vi)
                rung::ladderComplexTap<true>(sumRe, sumIm, vr[i - 1], vi[i - 1], wRe[i - 1], wIm[i - 1]);
            else
                rung::ladderComplexTap<false>(sumRe, sumIm, vr[i - 1], 0.0, wRe[i - 1], wIm[i - 1]);
        }
        g.re[n] = wRe[stages];
        g.im[n] = wIm[stages];
        y.re[n] = sumRe;
        y.im[n] = sumIm;
    }
    for (int32_t j = 0; j < stages; ++j) {
        state.re[j] = wRe[j];
        state.im[j] = wIm[j];
    }
}

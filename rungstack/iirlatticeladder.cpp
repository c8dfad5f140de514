// The plain IIR lattice-ladder kernels of rungstack, one channel each.
#include "arith.h"
#include "kernels.h"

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
            if (ki) {
                // Re f = Re f - (Re w_{m-1} Re K_m - Im w_{m-1} Im K_m)
                fr = sub(fr, sub(mul(wRe[m - 1], kr[m - 1]), mul(wIm[m - 1], ki[m - 1])));
                // Im f = Im f - (Re w_{m-1} Im K_m + Im w_{m-1} Re K_m)
                fi = sub(fi, add(mul(wRe[m - 1], ki[m - 1]), mul(wIm[m - 1], kr[m - 1])));
                // Re w_m = (Re f Re K_m + Im f Im K_m) + Re w_{m-1}
                wRe[m] = add(add(mul(fr, kr[m - 1]), mul(fi, ki[m - 1])), wRe[m - 1]);
                // Im w_m = (Re K_m Im f - Im K_m Re f) + Im w_{m-1}
                wIm[m] = add(sub(mul(kr[m - 1], fi), mul(ki[m - 1], fr)), wIm[m - 1]);
            } else {
                fr = sub(fr, mul(kr[m - 1], wRe[m - 1]));        // Re f = Re f - K_m Re w_{m-1}
                fi = sub(fi, mul(kr[m - 1], wIm[m - 1]));        // Im f = Im f - K_m Im w_{m-1}
                wRe[m] = add(mul(kr[m - 1], fr), wRe[m - 1]);  // Re w_m = K_m Re f + Re w_{m-1}
                wIm[m] = add(mul(kr[m - 1], fi), wIm[m - 1]);  // Im w_m = K_m Im f + Im w_{m-1}
            }
        }
        wRe[0] = fr;
        wIm[0] = fi;

        double sumRe = 0.0;
        double sumIm = 0.0;
        for (int32_t i = 1; i <= taps; ++i) {
            if (vi) {
                // Re acc = (Re w_{i-1} Re V_i - Im w_{i-1} Im V_i) + Re acc
                sumRe = add(sub(mul(wRe[i - 1], vr[i - 1]), mul(wIm[i - 1], vi[i - 1])), sumRe);
                // Im acc = (Re w_{i-1} Im V_i + Im w_{i-1} Re V_i) + Im acc
                sumIm = add(add(mul(wRe[i - 1], vi[i - 1]), mul(wIm[i - 1], vr[i - 1])), sumIm);
            } else {
                sumRe = add(sumRe, mul(vr[i - 1], wRe[i - 1]));  // Re acc = Re acc + V_i Re w_{i-1}
                sumIm = add(sumIm, mul(vr[i - 1], wIm[i - 1]));  // Im acc = Im acc + V_i Im w_{i-1}
            }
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

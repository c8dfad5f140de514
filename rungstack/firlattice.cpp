// The plain FIR lattice kernels of rungstack, one channel each.
#include "arith.h"
#include "kernels.h"

#include <stdint.h>

using arith::add;
using arith::mul;
using arith::sub;

// Per stage, with s_m the delay from the previous sample, f_0 = g_0 = x:
// f_m and g_m both read s_m before it takes g_{m-1}.
void firLatticeRealPlain(const double *k, int32_t stages, const double *x, int32_t samples,
                         double *state, double *f, double *g) {
    for (int32_t n = 0; n < samples; ++n) {
        double fm = x[n];  // f_0
        double gm = fm;    // g_0
        for (int32_t m = 0; m < stages; ++m) {
            const double sm = state[m];
            const double fNext = add(mul(k[m], sm), fm);  // f_m = K_m * s_m + f_{m-1}
            const double gNext = add(mul(k[m], fm), sm);  // g_m = K_m * f_{m-1} + s_m
            state[m] = gm;                                // s_m = g_{m-1}
            fm = fNext;
            gm = gNext;
        }
        f[n] = fm;
        g[n] = gm;
    }
}

// As firLatticeRealPlain on complex values, f_m = f_{m-1} + K_m s_m and
// g_m = conj(K_m) f_{m-1} + s_m. A real K runs each part through the real
// stage on its own; a real X has zero imaginary data.
void firLatticeComplexPlain(ConstPlanes k, int32_t stages, ConstPlanes x, int32_t samples,
                            Planes state, Planes f, Planes g) {
    const double *kr = k.re;
    const double *ki = k.im;
    double *sRe = state.re;
    double *sIm = state.im;
    for (int32_t n = 0; n < samples; ++n) {
        double fr = x.re[n];
        double fi = x.im ? x.im[n] : 0.0;
        double gr = fr;
        double gi = fi;
        for (int32_t m = 0; m < stages; ++m) {
            const double sr = sRe[m];
            const double si = sIm[m];
            double fNextR, fNextI, gNextR, gNextI;
            if (ki) {
                // Re f_m = (Re s_m Re K_m - Im s_m Im K_m) + Re f_{m-1}
                fNextR = add(sub(mul(sr, kr[m]), mul(si, ki[m])), fr);
                // Im f_m = (Im K_m Re s_m + Im s_m Re K_m) + Im f_{m-1}
                fNextI = add(add(mul(ki[m], sr), mul(si, kr[m])), fi);
                // Re g_m = (Re f_{m-1} Re K_m + Im f_{m-1} Im K_m) + Re s_m
                gNextR = add(add(mul(fr, kr[m]), mul(fi, ki[m])), sr);
                // Im g_m = Im s_m + (Re K_m Im f_{m-1} - Im K_m Re f_{m-1})
                gNextI = add(si, sub(mul(kr[m], fi), mul(ki[m], fr)));
            } else {
                fNextR = add(mul(kr[m], sr), fr);  // Re f_m = K_m Re s_m + Re f_{m-1}
                fNextI = add(mul(kr[m], si), fi);  // Im f_m = K_m Im s_m + Im f_{m-1}
                gNextR = add(mul(kr[m], fr), sr);  // Re g_m = K_m Re f_{m-1} + Re s_m
                gNextI = add(mul(kr[m], fi), si);  // Im g_m = K_m Im f_{m-1} + Im s_m
            }
            sRe[m] = gr;
            sIm[m] = gi;
            fr = fNextR;
            fi = fNextI;
            gr = gNextR;
            gi = gNextI;
        }
        f.re[n] = fr;
        f.im[n] = fi;
        g.re[n] = gr;
        g.im[n] = gi;
    }
}

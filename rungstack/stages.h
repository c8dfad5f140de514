// The steps the plain kernels and the fast paths share, written once over
// the lane type: a double (one channel), or a Pair or Quad of lanes.h.
#ifndef RUNGSTACK_STAGES_H
#define RUNGSTACK_STAGES_H

#include "arith.h"

namespace rung {

using arith::add;
using arith::mul;
using arith::sub;

// Stage m of the complex IIR lattice, f = f - K_m w_{m-1} and
// w_m = conj(K_m) f + w_{m-1}, from (wr, wi) = w_{m-1} into (*wmr, *wmi) = w_m.
// Without ComplexK, K_m = kr is real and ki is not read.
template <bool ComplexK, class T>
MEX_INLINE void iirComplexStage(T &fr, T &fi, T kr, T ki, T wr, T wi, T *wmr, T *wmi) {
    if (ComplexK) {
        fr = sub(fr, sub(mul(wr, kr), mul(wi, ki)));  // Re f = Re f - (Re w_{m-1} Re K_m - Im w_{m-1} Im K_m)
        fi = sub(fi, add(mul(wr, ki), mul(wi, kr)));  // Im f = Im f - (Re w_{m-1} Im K_m + Im w_{m-1} Re K_m)
        *wmr = add(add(mul(fr, kr), mul(fi, ki)), wr);  // Re w_m = (Re f Re K_m + Im f Im K_m) + Re w_{m-1}
        *wmi = add(sub(mul(kr, fi), mul(ki, fr)), wi);  // Im w_m = (Re K_m Im f - Im K_m Re f) + Im w_{m-1}
    } else {
        fr = sub(fr, mul(kr, wr));   // Re f = Re f - K_m Re w_{m-1}
        fi = sub(fi, mul(kr, wi));   // Im f = Im f - K_m Im w_{m-1}
        *wmr = add(mul(kr, fr), wr);  // Re w_m = K_m Re f + Re w_{m-1}
        *wmi = add(mul(kr, fi), wi);  // Im w_m = K_m Im f + Im w_{m-1}
    }
}

// Tap i of the complex ladder, acc = acc + V_i w_{i-1}, (wr, wi) = w_{i-1}.
// Without ComplexV, V_i = vr is real and vi is not read.
template <bool ComplexV, class T>
MEX_INLINE void ladderComplexTap(T &sumRe, T &sumIm, T vr, T vi, T wr, T wi) {
    if (ComplexV) {
        sumRe = add(sub(mul(wr, vr), mul(wi, vi)), sumRe);  // Re acc = (Re w_{i-1} Re V_i - Im w_{i-1} Im V_i) + Re acc
        sumIm = add(add(mul(wr, vi), mul(wi, vr)), sumIm);  // Im acc = (Re w_{i-1} Im V_i + Im w_{i-1} Re V_i) + Im acc
    } else {
        sumRe = add(sumRe, mul(vr, wr));  // Re acc = Re acc + V_i Re w_{i-1}
        sumIm = add(sumIm, mul(vr, wi));  // Im acc = Im acc + V_i Im w_{i-1}
    }
}

}  // namespace rung

#endif

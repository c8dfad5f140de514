// Fast paths of the IIR lattice-ladder: the same operations on the same
// values as iirLatticeLadderRealPlain and iirLatticeLadderComplexPlain. The buffer
// w_0 ... w_M lives in locals (registers for short lattices) for the whole
// channel, and several channels run side by side.
#include "kernels.h"
#include "lanes.h"
#include "stages.h"

#include <stddef.h>
#include <stdint.h>

#ifdef RUNGSTACK_HAS_LANES
namespace rung {
namespace sse2 {
#define RUNGSTACK_TARGET
#include "groups.h"
#undef RUNGSTACK_TARGET
}  // namespace sse2
}  // namespace rung

namespace {

using namespace rung;

// Lanes channels (channel c at c * kStep, c * xStep, c * stages and
// c * samples); FixedM is the lattice length when known here, else 0.
template <class P, class T, int FixedM>
void iirGroup(const double *k, ptrdiff_t kStep, int32_t stages, const double *v, int32_t taps,
              const double *x, ptrdiff_t xStep, int32_t samples, double *state, double *y, double *g) {
    typedef Lanes<T> L;
    const int32_t M = FixedM ? FixedM : stages;
    // Sized by FixedM when known, so that the compiler may keep them in registers.
    enum { size = FixedM ? FixedM : fastStagesLimit };
    T kl[size], vl[size + 1], w[size + 1];
#pragma GCC unroll 16
    for (int32_t m = 0; m < M; ++m) kl[m] = L::load(k + m, kStep);
    for (int32_t i = 0; i < taps; ++i) vl[i] = L::load(v + i, 0);
#pragma GCC unroll 16
    for (int32_t j = 0; j < M; ++j) w[j] = L::load(state + j, stages);
    w[M] = L::zero();
    for (int32_t n = 0; n < samples; ++n) {
        T f = L::load(x + n, xStep);  // f_M
#pragma GCC unroll 16
        for (int32_t m = M; m >= 1; --m) {
            f = sub(f, P::times(kl[m - 1], w[m - 1]));     // f = f - K_m * w_{m-1}
            w[m] = add(P::times(kl[m - 1], f), w[m - 1]);  // w_m = K_m * f + w_{m-1}
        }
        w[0] = f;

        T sum;
        if (taps == 1) {
            sum = P::times(vl[0], w[0]);  // V_1 * w_0, the bare product
        } else {
            sum = L::zero();
#pragma GCC unroll 17
            for (int32_t i = 1; i <= (FixedM ? FixedM + 1 : taps); ++i)
                if (!FixedM || i <= taps) sum = add(sum, P::times(vl[i - 1], w[i - 1]));  // acc + V_i * w_{i-1}
        }
        L::store(g + n, samples, w[M]);
        L::store(y + n, samples, sum);
    }
#pragma GCC unroll 16
    for (int32_t j = 0; j < M; ++j) L::store(state + j, stages, w[j]);
}

template <class P, class T>
void iirGroupAnyLength(const double *k, ptrdiff_t kStep, int32_t stages, const double *v, int32_t taps,
                       const double *x, ptrdiff_t xStep, int32_t samples, double *state, double *y, double *g) {
    switch (stages) {
    case 1: iirGroup<P, T, 1>(k, kStep, stages, v, taps, x, xStep, samples, state, y, g); break;
    case 2: iirGroup<P, T, 2>(k, kStep, stages, v, taps, x, xStep, samples, state, y, g); break;
    case 3: iirGroup<P, T, 3>(k, kStep, stages, v, taps, x, xStep, samples, state, y, g); break;
    case 4: iirGroup<P, T, 4>(k, kStep, stages, v, taps, x, xStep, samples, state, y, g); break;
    case 5: iirGroup<P, T, 5>(k, kStep, stages, v, taps, x, xStep, samples, state, y, g); break;
    case 6: iirGroup<P, T, 6>(k, kStep, stages, v, taps, x, xStep, samples, state, y, g); break;
    case 7: iirGroup<P, T, 7>(k, kStep, stages, v, taps, x, xStep, samples, state, y, g); break;
    case 8: iirGroup<P, T, 8>(k, kStep, stages, v, taps, x, xStep, samples, state, y, g); break;
    default: iirGroup<P, T, 0>(k, kStep, stages, v, taps, x, xStep, samples, state, y, g); break;
    }
}

// The complex stage and ladder; ComplexK and ComplexV tell whether K and V
// have imaginary parts, a real X has zero imaginary data.
template <class T, bool ComplexK, bool ComplexV>
void iirGroupComplex(ConstPlanes k, ptrdiff_t kStep, int32_t stages, ConstPlanes v, int32_t taps,
                     ConstPlanes x, ptrdiff_t xStep, int32_t samples, Planes state, Planes y, Planes g) {
    typedef Lanes<T> L;
    const int32_t M = stages;
    T kr[fastStagesLimit], ki[fastStagesLimit], vr[fastStagesLimit + 1], vi[fastStagesLimit + 1];
    T wRe[fastStagesLimit + 1], wIm[fastStagesLimit + 1];
    for (int32_t m = 0; m < M; ++m) {
        kr[m] = L::load(k.re + m, kStep);
        if (ComplexK) ki[m] = L::load(k.im + m, kStep);
    }
    for (int32_t i = 0; i < taps; ++i) {
        vr[i] = L::load(v.re + i, 0);
        if (ComplexV) vi[i] = L::load(v.im + i, 0);
    }
    for (int32_t j = 0; j < M; ++j) {
        wRe[j] = L::load(state.re + j, stages);
        wIm[j] = L::load(state.im + j, stages);
    }
    wRe[M] = L::zero();
    wIm[M] = L::zero();
    for (int32_t n = 0; n < samples; ++n) {
        T fr = L::load(x.re + n, xStep);
        T fi = x.im ? L::load(x.im + n, xStep) : L::zero();
        for (int32_t m = M; m >= 1; --m)
            iirComplexStage<ComplexK>(fr, fi, kr[m - 1], ComplexK ? ki[m - 1] : kr[m - 1], wRe[m - 1], wIm[m - 1],
                                      &wRe[m], &wIm[m]);
        wRe[0] = fr;
        wIm[0] = fi;

        T sumRe = L::zero();
        T sumIm = L::zero();
        for (int32_t i = 1; i <= taps; ++i)
            ladderComplexTap<ComplexV>(sumRe, sumIm, vr[i - 1], ComplexV ? vi[i - 1] : vr[i - 1], wRe[i - 1],
                                       wIm[i - 1]);
        L::store(g.re + n, samples, wRe[M]);
        L::store(g.im + n, samples, wIm[M]);
        L::store(y.re + n, samples, sumRe);
        L::store(y.im + n, samples, sumIm);
    }
    for (int32_t j = 0; j < M; ++j) {
        L::store(state.re + j, stages, wRe[j]);
        L::store(state.im + j, stages, wIm[j]);
    }
}

template <class T>
void iirGroupComplexAny(ConstPlanes k, ptrdiff_t kStep, int32_t stages, ConstPlanes v, int32_t taps,
                        ConstPlanes x, ptrdiff_t xStep, int32_t samples, Planes state, Planes y, Planes g) {
    if (k.im && v.im) iirGroupComplex<T, true, true>(k, kStep, stages, v, taps, x, xStep, samples, state, y, g);
    if (k.im && !v.im) iirGroupComplex<T, true, false>(k, kStep, stages, v, taps, x, xStep, samples, state, y, g);
    if (!k.im && v.im) iirGroupComplex<T, false, true>(k, kStep, stages, v, taps, x, xStep, samples, state, y, g);
    if (!k.im && !v.im) iirGroupComplex<T, false, false>(k, kStep, stages, v, taps, x, xStep, samples, state, y, g);
}

// Whether a lone channel takes sse2::iirSingle, its state in registers: up
// to singleStagesLimit stages, except on 32-bit x86, whose 8 registers
// cannot hold w_0 ... w_M, at 7 and 8 stages, where the general loop
// measured faster there (5.7 and 5.8 ns a sample against 6.2 and 6.3).
bool singleTakes(int32_t stages) {
#if defined(__i386__)
    if (stages == 7 || stages == 8) return false;
#endif
    return stages <= sse2::singleStagesLimit;
}

template <class P>
void iirRealChannels(const double *k, int32_t stages, const double *v, int32_t taps, const double *x,
                     int32_t samples, ChannelWalk walk, double *state, double *y, double *g) {
    int32_t c = 0;
    for (; c + 4 <= walk.channels; c += 4)
        iirGroupAnyLength<P, Quad>(k + c * walk.kStep, walk.kStep, stages, v, taps, x + c * walk.xStep, walk.xStep,
                                   samples, state + (ptrdiff_t)c * stages, y + (ptrdiff_t)c * samples,
                                   g + (ptrdiff_t)c * samples);
    for (; c + 2 <= walk.channels; c += 2)
        iirGroupAnyLength<P, Pair>(k + c * walk.kStep, walk.kStep, stages, v, taps, x + c * walk.xStep, walk.xStep,
                                   samples, state + (ptrdiff_t)c * stages, y + (ptrdiff_t)c * samples,
                                   g + (ptrdiff_t)c * samples);
    for (; c < walk.channels; ++c) {
        if (singleTakes(stages))
            sse2::iirSingleAnyLength<P>(k + c * walk.kStep, stages, v, taps, x + c * walk.xStep, samples,
                                  state + (ptrdiff_t)c * stages, y + (ptrdiff_t)c * samples,
                                  g + (ptrdiff_t)c * samples);
        else
            iirGroupAnyLength<P, double>(k + c * walk.kStep, walk.kStep, stages, v, taps, x + c * walk.xStep,
                                         walk.xStep, samples, state + (ptrdiff_t)c * stages,
                                         y + (ptrdiff_t)c * samples, g + (ptrdiff_t)c * samples);
    }
}

}  // namespace
#endif

void iirLatticeLadderRealSse2(const double *k, int32_t stages, const double *v, int32_t taps,
                              const double *x, int32_t samples, ChannelWalk walk,
                              double *state, double *w, double *y, double *g) {
#ifdef RUNGSTACK_HAS_LANES
    if (stages <= fastStagesLimit) {
        const ptrdiff_t coefficients = walk.kStep ? walk.kStep * walk.channels : stages;
        if (holdsNan(k, coefficients) || holdsNan(v, taps))
            iirRealChannels<CoefficientFirst>(k, stages, v, taps, x, samples, walk, state, y, g);
        else
            iirRealChannels<CoefficientFree>(k, stages, v, taps, x, samples, walk, state, y, g);
        return;
    }
#endif
    for (int32_t c = 0; c < walk.channels; ++c)
        iirLatticeLadderRealPlain(k + c * walk.kStep, stages, v, taps, x + c * walk.xStep, samples,
                             state + (ptrdiff_t)c * stages, w, y + (ptrdiff_t)c * samples, g + (ptrdiff_t)c * samples);
}

void iirLatticeLadderComplex(ConstPlanes k, int32_t stages, ConstPlanes v, int32_t taps,
                             ConstPlanes x, int32_t samples, ChannelWalk walk, Planes state,
                             Planes w, Planes y, Planes g) {
    for (int32_t c = 0; c < walk.channels;) {
        const ConstPlanes kc = {k.re + c * walk.kStep, k.im ? k.im + c * walk.kStep : nullptr};
        const ConstPlanes xc = {x.re + c * walk.xStep, x.im ? x.im + c * walk.xStep : nullptr};
        const ptrdiff_t s = (ptrdiff_t)c * stages, o = (ptrdiff_t)c * samples;
        const Planes sc = {state.re + s, state.im + s}, yc = {y.re + o, y.im + o}, gc = {g.re + o, g.im + o};
#ifdef RUNGSTACK_HAS_LANES
        if (stages <= fastStagesLimit) {
            if (c + 2 <= walk.channels) {
                iirGroupComplexAny<Pair>(kc, walk.kStep, stages, v, taps, xc, walk.xStep, samples, sc, yc, gc);
                c += 2;
            } else {
                iirGroupComplexAny<double>(kc, walk.kStep, stages, v, taps, xc, walk.xStep, samples, sc, yc, gc);
                c += 1;
            }
            continue;
        }
#endif
        iirLatticeLadderComplexPlain(kc, stages, v, taps, xc, samples, sc, w, yc, gc);
        c += 1;
    }
}

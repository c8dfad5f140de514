// Fast path of the complex IIR lattice-ladder: the same operations on the
// same values as iirLatticeLadderComplexPlain. The buffer w_0 ... w_M lives
// in locals for the whole channel, and two channels run side by side. (A
// real one runs the real fast paths of groups.h.)
#include "kernels.h"
#include "lanes.h"
#include "stages.h"

#include <stddef.h>
#include <stdint.h>

#ifdef RUNGSTACK_HAS_LANES
namespace {

using namespace rung;

// The complex stage and ladder; ComplexK and ComplexV tell whether K and V
// have imaginary parts, a real X has zero imaginary data.
template <class T, bool ComplexK, bool ComplexV>
void iirGroupComplex(ConstPlanes k, ptrdiff_t kStep, int32_t stages, ConstPlanes v, int32_t taps,
                     ConstPlanes x, ptrdiff_t xStep, int32_t samples, Planes state, Planes y, Planes g) {
    typedef Lanes<T> L;
    const int32_t M = stages;
    // The arrays have a fixed size, so stages may be at most fastStagesLimit; taps may be at most
    // stages + 1, since the ladder reads w_0 ... w_{taps-1} and only w_0 ... w_M are set.
    T kr[fastStagesLimit], ki[fastStagesLimit], vr[fastStagesLimit + 1], vi[fastStagesLimit + 1];
    T wRe[fastStagesLimit + 1], wIm[fastStagesLimit + 1];
    for (int32_t m = 0; m < M; ++m) {
        kr[m] = L::load(k.re + m, kStep);
        if (ComplexK) ki[m] = L::load(k.im + m, kStep);
    }
    for (int32_t i = 0; i < taps; ++i) {
        // A step of 0 puts the same V_i in every lane, as one V serves all channels.
        vr[i] = L::load(v.re + i, 0);
        if (ComplexV) vi[i] = L::load(v.im + i, 0);
    }
    for (int32_t j = 0; j < M; ++j) {
        // Lane c takes its state from c * stages + j: with 3 stages, w_1 of the second channel is
        // at state.re[4].
        wRe[j] = L::load(state.re + j, stages);
        wIm[j] = L::load(state.im + j, stages);
    }
    wRe[M] = L::zero();
    wIm[M] = L::zero();
    for (int32_t n = 0; n < samples; ++n) {
        T fr = L::load(x.re + n, xStep);
        T fi = x.im ? L::load(x.im + n, xStep) : L::zero();
        // With M = 2, stage 2 forms w_2 from the old w_1 before stage 1 overwrites w_1 from the
        // old w_0. For a real K, ki is never filled, so kr stands in as an argument that is
        // initialised.
        for (int32_t m = M; m >= 1; --m)
            iirComplexStage<ComplexK>(fr, fi, kr[m - 1], ComplexK ? ki[m - 1] : kr[m - 1], wRe[m - 1], wIm[m - 1],
                                      &wRe[m], &wIm[m]);
        wRe[0] = fr;
        wIm[0] = fi;

        // Even a single tap is added to this zero, as in the plain complex kernel; starting from
        // the bare product could change the sign of a zero result.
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
    // w_M is left out: it is an output, and the next sample computes it anew. With no samples the
    // state goes back unchanged.
    for (int32_t j = 0; j < M; ++j) {
        L::store(state.re + j, stages, wRe[j]);
        L::store(state.im + j, stages, wIm[j]);
    }
}

template <class T>
void iirGroupComplexAny(ConstPlanes k, ptrdiff_t kStep, int32_t stages, ConstPlanes v, int32_t taps,
                        ConstPlanes x, ptrdiff_t xStep, int32_t samples, Planes state, Planes y, Planes g) {
    // The four conditions exclude one another, so exactly one instance runs and the coefficient
    // kind is settled before the sample loop.
    if (k.im && v.im) iirGroupComplex<T, true, true>(k, kStep, stages, v, taps, x, xStep, samples, state, y, g);
    if (k.im && !v.im) iirGroupComplex<T, true, false>(k, kStep, stages, v, taps, x, xStep, samples, state, y, g);
    if (!k.im && v.im) iirGroupComplex<T, false, true>(k, kStep, stages, v, taps, x, xStep, samples, state, y, g);
    if (!k.im && !v.im) iirGroupComplex<T, false, false>(k, kStep, stages, v, taps, x, xStep, samples, state, y, g);
}

}  // namespace
#endif

// Steps through the channels by two while a pair is left, then by one: 5 channels run as 0-1, 2-3
// and 4. Only the plain kernel uses w; it refills w from the state on entry, so one buffer serves
// every channel in turn.
void iirLatticeLadderComplex(ConstPlanes k, int32_t stages, ConstPlanes v, int32_t taps,
                             ConstPlanes x, int32_t samples, ChannelWalk walk, Planes state,
                             Planes w, Planes y, Planes g) {
    for (int32_t c = 0; c < walk.channels;) {
        // A null plane stays null instead of being offset, because the kernels recognise real data
        // by that null.
        const ConstPlanes kc = {k.re + c * walk.kStep, k.im ? k.im + c * walk.kStep : nullptr};
        const ConstPlanes xc = {x.re + c * walk.xStep, x.im ? x.im + c * walk.xStep : nullptr};
        // Widening c before the product keeps large offsets from overflowing 32 bits, e.g. channel
        // 3000 with 1000000 samples starts at 3000000000.
        const ptrdiff_t s = (ptrdiff_t)c * stages, o = (ptrdiff_t)c * samples;
        const Planes sc = {state.re + s, state.im + s}, yc = {y.re + o, y.im + o}, gc = {g.re + o, g.im + o};
#ifdef RUNGSTACK_HAS_LANES
        if (stages <= fastStagesLimit) {
            if (c + 2 <= walk.channels) {
                iirGroupComplexAny<Pair>(kc, walk.kStep, stages, v, taps, xc, walk.xStep, samples, sc, yc, gc);
                c += 2;
            } else {
                // The last channel of an odd count runs the same template with one lane, where the
                // steps are ignored.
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

// A wide width's real variants, written once for AVX2 and AVX-512: groups of
// Width::T's lanes, the channels a group leaves over through the next
// narrower width's variant (Width::Narrower's). The variants run without a
// target of their own and call groups.h's functions of this width's target:
// only a caller that knows the processor has the width calls them.
//
// Included by widefast.cpp inside the width's namespace, after its Width (a
// WideWidth), with RUNGSTACK_TARGET the width's target attribute: groups.h's
// passes are compiled here for that target. Each variant's first argument is
// its width's Width, so that a call names the width by the value it passes
// (Width::Narrower() here).

#include "groups.h"
#undef RUNGSTACK_TARGET

void firColumns(Width, const double *k, int32_t stages, const double *x, int32_t samples, ChannelWalk walk,
                double *state, double *f, double *g, ptrdiff_t values) {
    typedef Width::T T;
    int32_t done = 0;
    if (stages <= fastStagesLimit) {
        const int32_t groups = walk.channels / Lanes<T>::count;
        if (groups > 0) {
            inOrder(coefficientsHoldNan(k, walk.kStep, stages, walk.channels), [&](auto order) {
                typedef decltype(order) P;
                if (Width::firStaged && values >= wideStreamValues) {
                    firColumnGroups<P, T, Width::firStaged, RUNGSTACK_MAXBLOCK, true>(k, stages, x, samples, walk,
                                                                                       groups, state, f, g);
                    _mm_sfence();
                } else {
                    firColumnGroups<P, T, Width::firStaged>(k, stages, x, samples, walk, groups, state, f, g);
                }
            });
            done = Lanes<T>::count * groups;
        }
        if (done + 1 == walk.channels) {
            firLoneChannel<T, false>(k + done * walk.kStep, stages, x + done * walk.xStep, samples,
                                     state + (ptrdiff_t)done * stages, f + (ptrdiff_t)done * samples,
                                     g + (ptrdiff_t)done * samples);
            return;
        }
    }
    if (done < walk.channels)
        firColumns(Width::Narrower(), k + done * walk.kStep, stages, x + done * walk.xStep, samples,
                   restOf(walk, done), state + (ptrdiff_t)done * stages, f + (ptrdiff_t)done * samples,
                   g + (ptrdiff_t)done * samples, values);
}

void iirColumns(Width, const double *k, int32_t stages, const double *v, int32_t taps, const double *x, int32_t samples,
                ChannelWalk walk, double *state, double *w, double *y, double *g) {
    typedef Width::T T;
    int32_t done = 0;
    const int32_t groups = walk.channels / Lanes<T>::count;
    if (stages <= fastStagesLimit && groups > 0) {
        const bool nan = coefficientsHoldNan(k, walk.kStep, stages, walk.channels) || holdsNan(v, taps);
        inOrder(nan, [&](auto order) {
            // Past the caches as firColumns': AVX-512's 8 x 500000 took 1.51-1.57
            // ns a sample so, 1.83-1.97 stored as usual.
            if (Width::iirStaged && 2 * (ptrdiff_t)samples * walk.channels >= wideStreamValues) {
                iirColumnGroups<decltype(order), T, Width::iirStaged, true>(k, stages, v, taps, x, samples, walk,
                                                                           groups, state, y, g);
                _mm_sfence();
                return;
            }
            iirColumnGroups<decltype(order), T, Width::iirStaged>(k, stages, v, taps, x, samples, walk, groups, state,
                                                                 y, g);
        });
        done = Lanes<T>::count * groups;
    }
    if (done < walk.channels)
        iirColumns(Width::Narrower(), k + done * walk.kStep, stages, v, taps, x + done * walk.xStep, samples,
                   restOf(walk, done), state + (ptrdiff_t)done * stages, w, y + (ptrdiff_t)done * samples,
                   g + (ptrdiff_t)done * samples);
}

// Rows, a chunk at a time: this width's groups, then the channels left over.
void firRows(Width, const double *k, int32_t stages, const double *x, int32_t samples, RowWalk walk, double *state,
             double *f, double *g) {
    typedef Width::T T;
    const bool nan = holdsNan(k, stages);
    const int32_t groups = walk.channels / Lanes<T>::count, done = Lanes<T>::count * groups;
    // Past the caches only when one group of eight fills every row, so that
    // the rows' lines are written whole one after another (groups that each
    // wrote a part of a row would leave every line part-written). Measured:
    // AVX-512's 8 x 500000 took 0.75-0.81 ns a sample so, 1.09-1.17 stored
    // as usual; AVX2's rows of four, 4 x 1000000, 0.84-0.89 so, 0.78-0.88.
    const bool stream = Lanes<T>::count == 8 && walk.channels == 8 && walk.outRow == 8 &&
                        (g ? 2 : 1) * (ptrdiff_t)samples * walk.channels >= wideStreamValues;
    byChunks(x, samples, walk, f, g, [&](const double *xc, int32_t count, double *fc, double *gc) {
        inRowForm(nan, gc, [&](auto order, auto hasG) {
            if (stream)
                firRowGroups<decltype(order), T, decltype(hasG)::value, true>(k, stages, xc, count, walk, groups,
                                                                              state, fc, gc);
            else
                firRowGroups<decltype(order), T, decltype(hasG)::value>(k, stages, xc, count, walk, groups, state,
                                                                        fc, gc);
        });
        if (done < walk.channels)
            firRows(Width::Narrower(), k, stages, xc + done, count, rowsFrom(walk, done),
                    state + (ptrdiff_t)done * stages, fc + done, gc ? gc + done : nullptr);
    });
    if (stream) _mm_sfence();
}

void iirRows(Width, const double *k, int32_t stages, const double *v, int32_t taps, const double *x, int32_t samples,
             RowWalk walk, double *state, double *y, double *g) {
    typedef Width::T T;
    const bool nan = holdsNan(k, stages) || holdsNan(v, taps);
    const int32_t groups = walk.channels / Lanes<T>::count, done = Lanes<T>::count * groups;
    // As firRows': 8 x 500000 took 0.96-1.0 ns a sample so, 1.24-1.39 stored as usual.
    const bool stream = Lanes<T>::count == 8 && walk.channels == 8 && walk.outRow == 8 &&
                        (g ? 2 : 1) * (ptrdiff_t)samples * walk.channels >= wideStreamValues;
    byChunks(x, samples, walk, y, g, [&](const double *xc, int32_t count, double *yc, double *gc) {
        inRowForm(nan, gc, [&](auto order, auto hasG) {
            if (stream)
                iirRowGroups<decltype(order), T, decltype(hasG)::value, true>(k, stages, v, taps, xc, count, walk,
                                                                              groups, state, yc, gc);
            else
                iirRowGroups<decltype(order), T, decltype(hasG)::value>(k, stages, v, taps, xc, count, walk, groups,
                                                                        state, yc, gc);
        });
        if (done < walk.channels)
            iirRows(Width::Narrower(), k, stages, v, taps, xc + done, count, rowsFrom(walk, done),
                    state + (ptrdiff_t)done * stages, yc + done, gc ? gc + done : nullptr);
    });
    if (stream) _mm_sfence();
}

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
    const auto lone = [&](int32_t c) {
        firLoneChannel<T, false>(k + c * walk.kStep, stages, x + c * walk.xStep, samples,
                                 state + (ptrdiff_t)c * stages, f + (ptrdiff_t)c * samples,
                                 g + (ptrdiff_t)c * samples);
    };
    int32_t done = 0;
    if (stages <= Width::firAloneStages) {
        for (int32_t c = 0; c < walk.channels; ++c) lone(c);
        return;
    }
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
            lone(done);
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

// Whether rows go past the caches: only where one group of eight fills
// every row, so that the rows' lines are written whole one after another
// (groups that each wrote a part of a row would leave every line
// part-written), and the outputs are large enough.
bool rowsStream(Width, RowWalk walk, int32_t samples, const double *g) {
    return Lanes<Width::T>::count == 8 && walk.channels == 8 && walk.outRow == 8 &&
           (g ? 2 : 1) * (ptrdiff_t)samples * walk.channels >= wideStreamValues;
}

// run(Streamed), Streamed::value whether the stores go past the caches.
template <class Run>
void inStoreForm(bool stream, Run run) {
    if (stream)
        run(std::true_type());
    else
        run(std::false_type());
}

// Rows, a chunk at a time: this width's groups over each chunk,
// groupsOf(order, hasG, streamed, xc, count, oc, gc), then the channels they
// leave over, rest(xc, count, walk, oc, gc, first) from channel first on.
template <class Groups, class Rest>
void byRows(const double *x, int32_t samples, RowWalk walk, bool nan, double *out, double *g, Groups groupsOf,
            Rest rest) {
    const int32_t done = Lanes<Width::T>::count * (walk.channels / Lanes<Width::T>::count);
    const bool stream = rowsStream(Width(), walk, samples, g);
    byChunks(x, samples, walk, out, g, [&](const double *xc, int32_t count, double *oc, double *gc) {
        inRowForm(nan, gc, [&](auto order, auto hasG) {
            inStoreForm(stream, [&](auto streamed) { groupsOf(order, hasG, streamed, xc, count, oc, gc); });
        });
        if (done < walk.channels)
            rest(xc + done, count, rowsFrom(walk, done), oc + done, gc ? gc + done : nullptr, done);
    });
    if (stream) _mm_sfence();
}

// Streamed, AVX-512's 8 x 500000 took 0.75-0.81 ns a sample against
// 1.09-1.17 stored as usual; AVX2's rows of four, 4 x 1000000, 0.84-0.89
// against 0.78-0.88, which is why only a group of eight streams.
void firRows(Width, const double *k, int32_t stages, const double *x, int32_t samples, RowWalk walk, double *state,
             double *f, double *g) {
    const int32_t groups = walk.channels / Lanes<Width::T>::count;
    byRows(
        x, samples, walk, holdsNan(k, stages), f, g,
        [&](auto order, auto hasG, auto streamed, const double *xc, int32_t count, double *fc, double *gc) {
            firRowGroups<decltype(order), Width::T, decltype(hasG)::value, decltype(streamed)::value>(
                k, stages, xc, count, walk, groups, state, fc, gc);
        },
        [&](const double *xc, int32_t count, RowWalk rest, double *fc, double *gc, int32_t first) {
            firRows(Width::Narrower(), k, stages, xc, count, rest, state + (ptrdiff_t)first * stages, fc, gc);
        });
}

// Streamed, 8 x 500000 took 0.96-1.0 ns a sample against 1.24-1.39.
void iirRows(Width, const double *k, int32_t stages, const double *v, int32_t taps, const double *x, int32_t samples,
             RowWalk walk, double *state, double *y, double *g) {
    const int32_t groups = walk.channels / Lanes<Width::T>::count;
    byRows(
        x, samples, walk, holdsNan(k, stages) || holdsNan(v, taps), y, g,
        [&](auto order, auto hasG, auto streamed, const double *xc, int32_t count, double *yc, double *gc) {
            iirRowGroups<decltype(order), Width::T, decltype(hasG)::value, decltype(streamed)::value>(
                k, stages, v, taps, xc, count, walk, groups, state, yc, gc);
        },
        [&](const double *xc, int32_t count, RowWalk rest, double *yc, double *gc, int32_t first) {
            iirRows(Width::Narrower(), k, stages, v, taps, xc, count, rest, state + (ptrdiff_t)first * stages, yc,
                    gc);
        });
}

// The lanes a call runs in, and the variants of the real fast paths, every
// width's from groups.h's passes: SSE2 here, AVX2 and AVX-512 from
// widths.h, each with the channels its groups leave over through the next
// narrower width.
#include "cpu.h"
#include "kernels.h"
#include "lanes.h"

#include <stddef.h>
#include <stdint.h>

#include <type_traits>

LatticeLanes latticeLanesHere() {
#ifdef RUNGSTACK_HAS_WIDE8
    if (cpuHasAvx512()) return latticeAvx512;
#endif
#ifdef RUNGSTACK_HAS_WIDE
    if (cpuHasAvx2()) return latticeAvx2;
#endif
    return latticeSse2;
}

LatticeLanes latticeLanesFor(int64_t work) { return work < laneCheckWork ? latticeSse2 : latticeLanesHere(); }

const char *latticeLanesName(LatticeLanes lanes) {
    return lanes == latticeAvx512 ? "avx512" : lanes == latticeAvx2 ? "avx2" : "sse2";
}

namespace {

// Channel by channel through the plain kernels.
void firPlainChannels(const double *k, int32_t stages, const double *x, int32_t samples, ChannelWalk walk,
                      double *state, double *f, double *g) {
    for (int32_t c = 0; c < walk.channels; ++c)
        firLatticeRealPlain(k + c * walk.kStep, stages, x + c * walk.xStep, samples, state + (ptrdiff_t)c * stages,
                            f + (ptrdiff_t)c * samples, g + (ptrdiff_t)c * samples);
}

void iirPlainChannels(const double *k, int32_t stages, const double *v, int32_t taps, const double *x,
                      int32_t samples, ChannelWalk walk, double *state, double *w, double *y, double *g) {
    for (int32_t c = 0; c < walk.channels; ++c)
        iirLatticeLadderRealPlain(k + c * walk.kStep, stages, v, taps, x + c * walk.xStep, samples,
                                  state + (ptrdiff_t)c * stages, w, y + (ptrdiff_t)c * samples,
                                  g + (ptrdiff_t)c * samples);
}

}  // namespace

#ifdef RUNGSTACK_HAS_LANES
namespace rung {
namespace {

// The walk of the channels from the first'th on.
ChannelWalk restOf(ChannelWalk walk, int32_t first) {
    ChannelWalk rest = walk;
    rest.channels = walk.channels - first;
    return rest;
}
RowWalk rowsFrom(RowWalk walk, int32_t first) {
    RowWalk rest = walk;
    rest.channels = walk.channels - first;
    return rest;
}

bool coefficientsHoldNan(const double *k, ptrdiff_t kStep, int32_t stages, int32_t channels) {
    return holdsNan(k, kStep ? kStep * channels : stages);
}

// run(P()) with the product order P that the coefficients allow.
template <class Run>
void inOrder(bool nan, Run run) {
    if (nan)
        run(CoefficientFirst());
    else
        run(CoefficientFree());
}

// run(P(), HasG()), HasG::value whether output 2 is written (g not null).
template <class Run>
void inRowForm(bool nan, const double *g, Run run) {
    inOrder(nan, [&](auto order) {
        if (g)
            run(order, std::true_type());
        else
            run(order, std::false_type());
    });
}

// Channels side by side in rows, a chunk of rows at a time, group after
// group of channels, so that a row's cache lines are read from memory once:
// run(x, samples, f, g) on each chunk.
const int32_t rowChunk = 256;
template <class Run>
void byChunks(const double *x, int32_t samples, RowWalk walk, double *f, double *g, Run run) {
    for (int32_t n0 = 0; n0 < samples; n0 += rowChunk) {
        const int32_t count = samples - n0 < rowChunk ? samples - n0 : rowChunk;
        run(x + n0 * walk.xRow, count, f + n0 * walk.outRow, g ? g + n0 * walk.outRow : g);
    }
}

}  // namespace

namespace sse2 {
#define RUNGSTACK_TARGET
#include "groups.h"
#undef RUNGSTACK_TARGET

// SSE2's variants, like widths.h's, name their width by their first argument.
struct Width {};

// Pairs of channels (blocks of up to four stages), then an odd one, two
// successive samples to a register. The call writes values in all (the
// count past which a lone channel's outputs go past the caches).
void firColumns(Width, const double *k, int32_t stages, const double *x, int32_t samples, ChannelWalk walk,
                double *state, double *f, double *g, ptrdiff_t values) {
    if (stages > fastStagesLimit) {
        firPlainChannels(k, stages, x, samples, walk, state, f, g);
        return;
    }
    const int32_t pairs = walk.channels / 2;
    inOrder(coefficientsHoldNan(k, walk.kStep, stages, walk.channels), [&](auto order) {
        firColumnGroups<decltype(order), Pair, false, 4>(k, stages, x, samples, walk, pairs, state, f, g);
    });
    if (2 * pairs == walk.channels) return;
    const int32_t c = 2 * pairs;
    const double *kc = k + c * walk.kStep, *xc = x + c * walk.xStep;
    double *sc = state + (ptrdiff_t)c * stages, *fc = f + (ptrdiff_t)c * samples, *gc = g + (ptrdiff_t)c * samples;
    if (streams(fc, values) && streams(gc, values))
        firLoneChannel<Pair, true>(kc, stages, xc, samples, sc, fc, gc);
    else
        firLoneChannel<Pair, false>(kc, stages, xc, samples, sc, fc, gc);
}

// Whether a lone channel takes iirSingle, its state in registers: up to
// singleStagesLimit stages, except on 32-bit x86, whose 8 registers cannot
// hold w_0 ... w_M, at 7 and 8 stages, where the general loop measured
// faster there (5.7 and 5.8 ns a sample against 6.2 and 6.3).
bool singleTakes(int32_t stages) {
#if defined(__i386__)
    if (stages == 7 || stages == 8) return false;
#endif
    return stages <= singleStagesLimit;
}

// Groups of four channels in two registers, then a pair, then a lone channel.
void iirColumns(Width, const double *k, int32_t stages, const double *v, int32_t taps, const double *x,
                int32_t samples, ChannelWalk walk, double *state, double *w, double *y, double *g) {
    if (stages > fastStagesLimit) {
        iirPlainChannels(k, stages, v, taps, x, samples, walk, state, w, y, g);
        return;
    }
    const bool nan = coefficientsHoldNan(k, walk.kStep, stages, walk.channels) || holdsNan(v, taps);
    inOrder(nan, [&](auto order) {
        typedef decltype(order) P;
        const int32_t quads = walk.channels / 4;
        iirColumnGroups<P, Quad, false>(k, stages, v, taps, x, samples, walk, quads, state, y, g);
        for (int32_t c = 4 * quads; c < walk.channels;) {
            const double *kc = k + c * walk.kStep, *xc = x + c * walk.xStep;
            double *sc = state + (ptrdiff_t)c * stages, *yc = y + (ptrdiff_t)c * samples;
            double *gc = g + (ptrdiff_t)c * samples;
            if (c + 2 <= walk.channels) {
                iirColumnGroups<P, Pair, false>(kc, stages, v, taps, xc, samples, walk, 1, sc, yc, gc);
                c += 2;
            } else {
                if (singleTakes(stages))
                    iirSingleAnyLength<P>(kc, stages, v, taps, xc, samples, sc, yc, gc);
                else
                    iirColumnGroups<P, double, false>(kc, stages, v, taps, xc, samples, walk, 1, sc, yc, gc);
                c += 1;
            }
        }
    });
}

// Rows, a chunk at a time: pairs of channels, then an odd one.
// groups(order, hasG, lanes, first, count, xc, samples, fc, gc) runs count
// groups of decltype(lanes) from channel first on.
template <class Groups>
void pairRows(const double *x, int32_t samples, RowWalk walk, bool nan, double *f, double *g, Groups groups) {
    const int32_t pairs = walk.channels / 2, odd = 2 * pairs;
    byChunks(x, samples, walk, f, g, [&](const double *xc, int32_t count, double *fc, double *gc) {
        inRowForm(nan, gc, [&](auto order, auto hasG) {
            groups(order, hasG, Pair(), 0, pairs, xc, count, fc, gc);
            if (odd < walk.channels) groups(order, hasG, 0.0, odd, 1, xc, count, fc, gc);
        });
    });
}

void firRows(Width, const double *k, int32_t stages, const double *x, int32_t samples, RowWalk walk,
             double *state, double *f, double *g) {
    pairRows(x, samples, walk, holdsNan(k, stages), f, g,
             [&](auto order, auto hasG, auto lanes, int32_t first, int32_t count, const double *xc, int32_t rows,
                 double *fc, double *gc) {
                 typedef decltype(lanes) T;
                 firRowGroups<decltype(order), T, decltype(hasG)::value>(k, stages, xc + first, rows, walk, count,
                                                                         state + (ptrdiff_t)first * stages,
                                                                         fc + first, hasG ? gc + first : gc);
             });
}

void iirRows(Width, const double *k, int32_t stages, const double *v, int32_t taps, const double *x,
             int32_t samples, RowWalk walk, double *state, double *y, double *g) {
    pairRows(x, samples, walk, holdsNan(k, stages) || holdsNan(v, taps), y, g,
             [&](auto order, auto hasG, auto lanes, int32_t first, int32_t count, const double *xc, int32_t rows,
                 double *yc, double *gc) {
                 typedef decltype(lanes) T;
                 iirRowGroups<decltype(order), T, decltype(hasG)::value>(k, stages, v, taps, xc + first, rows, walk,
                                                                         count, state + (ptrdiff_t)first * stages,
                                                                         yc + first, hasG ? gc + first : gc);
             });
}
}  // namespace sse2

// A wide width's facts for widths.h: T its register record; FirStaged and
// IirStaged whether its groups take each chunk into buffers of lanes and
// back; Narrower the Width of the variants that take the channels its groups
// leave over; FirAloneStages the most stages at which its FIR runs channels
// one after the other as lone channels, successive samples in the lanes,
// rather than in groups. Each width derives its own Width from it, in its
// own namespace, where a call that passes one finds that width's variants.
template <class Register, bool FirStaged, bool IirStaged, class NarrowerWidth, int FirAloneStages>
struct WideWidth {
    typedef Register T;
    enum { firStaged = FirStaged, iirStaged = IirStaged, firAloneStages = FirAloneStages };
    typedef NarrowerWidth Narrower;
};

#ifdef RUNGSTACK_HAS_WIDE
// Groups of four channels in one register.
namespace avx2 {
// Lone channels measured faster up to 3 stages (8 x 125000: 0.39 ns a
// channel-sample against 0.59 in groups at 3, 0.61 against 0.69 at 4 but
// 0.62 against 0.57 for 8 x 1000).
struct Width : WideWidth<Wide, true, false, sse2::Width, 3> {};
#define RUNGSTACK_TARGET MEX_TARGET_AVX2
#include "widths.h"
}  // namespace avx2
#endif

#if defined(RUNGSTACK_HAS_WIDE8) && defined(RUNGSTACK_HAS_WIDE)
// Groups of eight channels in one register.
namespace avx512 {
// Lone channels measured faster up to 12 stages (8 x 125000 at 8 stages:
// 0.71 ns a channel-sample against 0.98 in groups of eight; at 16 the same,
// at 32 2.6 against 2.1).
struct Width : WideWidth<Wide8, true, true, avx2::Width, 12> {};
#define RUNGSTACK_TARGET MEX_TARGET_AVX512
#include "widths.h"
}  // namespace avx512
#endif

namespace {

// run(Width()) with the Width of the lanes given, or of the widest this
// build has below them.
template <class Run>
void inLanes(LatticeLanes lanes, Run run) {
#if defined(RUNGSTACK_HAS_WIDE8) && defined(RUNGSTACK_HAS_WIDE)
    if (lanes >= latticeAvx512) return run(avx512::Width());
#endif
#ifdef RUNGSTACK_HAS_WIDE
    if (lanes >= latticeAvx2) return run(avx2::Width());
#endif
    (void)lanes;
    run(sse2::Width());
}

}  // namespace
}  // namespace rung
#endif

namespace {

int64_t workOf(int32_t stages, int32_t samples, int32_t channels) {
    return (int64_t)stages * samples * channels;
}

}  // namespace

void firLatticeReal(const double *k, int32_t stages, const double *x, int32_t samples, ChannelWalk walk,
                    double *state, double *f, double *g, LatticeLanes lanes) {
#ifdef RUNGSTACK_HAS_LANES
    rung::inLanes(lanes, [&](auto width) {
        firColumns(width, k, stages, x, samples, walk, state, f, g, 2 * (ptrdiff_t)samples * walk.channels);
    });
#else
    (void)lanes;
    firPlainChannels(k, stages, x, samples, walk, state, f, g);
#endif
}

void firLatticeReal(const double *k, int32_t stages, const double *x, int32_t samples, ChannelWalk walk,
                    double *state, double *f, double *g) {
    // Groups of channels, or lone channels' successive samples; a width that
    // has neither for this call hands its channels on to the next narrower.
    const LatticeLanes lanes =
        stages <= fastStagesLimit ? latticeLanesFor(workOf(stages, samples, walk.channels)) : latticeSse2;
    firLatticeReal(k, stages, x, samples, walk, state, f, g, lanes);
}

void firLatticeRealPlane(const double *k, int32_t stages, const double *x, int32_t samples, ChannelWalk walk,
                         double *state, double *f, double *g, ptrdiff_t values) {
#ifdef RUNGSTACK_HAS_LANES
    firColumns(rung::sse2::Width(), k, stages, x, samples, walk, state, f, g, values);
#else
    (void)values;
    firPlainChannels(k, stages, x, samples, walk, state, f, g);
#endif
}

void iirLatticeLadderReal(const double *k, int32_t stages, const double *v, int32_t taps, const double *x,
                          int32_t samples, ChannelWalk walk, double *state, double *w, double *y, double *g,
                          LatticeLanes lanes) {
#ifdef RUNGSTACK_HAS_LANES
    rung::inLanes(lanes, [&](auto width) { iirColumns(width, k, stages, v, taps, x, samples, walk, state, w, y, g); });
#else
    (void)lanes;
    iirPlainChannels(k, stages, v, taps, x, samples, walk, state, w, y, g);
#endif
}

void iirLatticeLadderReal(const double *k, int32_t stages, const double *v, int32_t taps, const double *x,
                          int32_t samples, ChannelWalk walk, double *state, double *w, double *y, double *g) {
    // A lone channel takes the same path in either variant.
    const LatticeLanes lanes =
        walk.channels >= 4 && stages <= fastStagesLimit ? latticeLanesFor(workOf(stages, samples, walk.channels))
                                                        : latticeSse2;
    iirLatticeLadderReal(k, stages, v, taps, x, samples, walk, state, w, y, g, lanes);
}

void firLatticeRealRows(const double *k, int32_t stages, const double *x, int32_t samples, RowWalk walk,
                        double *state, double *f, double *g, LatticeLanes lanes) {
#ifdef RUNGSTACK_HAS_LANES
    rung::inLanes(lanes, [&](auto width) { firRows(width, k, stages, x, samples, walk, state, f, g); });
#else
    (void)k, (void)stages, (void)x, (void)samples, (void)walk, (void)state, (void)f, (void)g, (void)lanes;
#endif
}

void iirLatticeLadderRealRows(const double *k, int32_t stages, const double *v, int32_t taps, const double *x,
                              int32_t samples, RowWalk walk, double *state, double *y, double *g,
                              LatticeLanes lanes) {
#ifdef RUNGSTACK_HAS_LANES
    rung::inLanes(lanes, [&](auto width) { iirRows(width, k, stages, v, taps, x, samples, walk, state, y, g); });
#else
    (void)k, (void)stages, (void)v, (void)taps, (void)x, (void)samples, (void)walk, (void)state, (void)y, (void)g,
        (void)lanes;
#endif
}

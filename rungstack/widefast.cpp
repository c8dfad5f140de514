// The lanes a call runs in, and the variants of the real fast paths that
// groups.h builds: AVX2 groups of four channels over channels laid out one
// after the other, and both targets over channels that lie side by side in
// rows. Channels a group of four leaves over run through the SSE2 variant.
#include "cpu.h"
#include "kernels.h"
#include "lanes.h"

#include <stddef.h>
#include <stdint.h>

#ifdef RUNGSTACK_HAS_LANES
namespace rung {
namespace sse2 {
#define RUNGSTACK_TARGET
#include "groups.h"
#undef RUNGSTACK_TARGET
}  // namespace sse2
#ifdef RUNGSTACK_HAS_WIDE
namespace avx2 {
#define RUNGSTACK_TARGET MEX_TARGET_AVX2
#include "groups.h"
#undef RUNGSTACK_TARGET
}  // namespace avx2
#endif
#ifdef RUNGSTACK_HAS_WIDE8
namespace avx512 {
#define RUNGSTACK_TARGET MEX_TARGET_AVX512
#include "groups.h"
#undef RUNGSTACK_TARGET
}  // namespace avx512
#endif
}  // namespace rung
#endif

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

int64_t workOf(int32_t stages, int32_t samples, int32_t channels) {
    return (int64_t)stages * samples * channels;
}

// The walk of the channels from the first'th on.
ChannelWalk restOf(ChannelWalk walk, int32_t first) {
    ChannelWalk rest = walk;
    rest.channels = walk.channels - first;
    return rest;
}

bool coefficientsHoldNan(const double *k, ptrdiff_t kStep, int32_t stages, int32_t channels) {
    return rung::holdsNan(k, kStep ? kStep * channels : stages);
}

}  // namespace

void firLatticeReal(const double *k, int32_t stages, const double *x, int32_t samples, ChannelWalk walk,
                    double *state, double *f, double *g, LatticeLanes lanes) {
    if (lanes >= latticeAvx512)
        firLatticeRealAvx512(k, stages, x, samples, walk, state, f, g);
    else if (lanes >= latticeAvx2)
        firLatticeRealAvx2(k, stages, x, samples, walk, state, f, g);
    else
        firLatticeRealSse2(k, stages, x, samples, walk, state, f, g);
}

void firLatticeReal(const double *k, int32_t stages, const double *x, int32_t samples, ChannelWalk walk,
                    double *state, double *f, double *g) {
    // Groups of four channels or more, or a lone channel's successive samples.
    const LatticeLanes lanes = (walk.channels >= 4 || walk.channels == 1) && stages <= fastStagesLimit
                                   ? latticeLanesFor(workOf(stages, samples, walk.channels))
                                   : latticeSse2;
    firLatticeReal(k, stages, x, samples, walk, state, f, g, lanes);
}

void iirLatticeLadderReal(const double *k, int32_t stages, const double *v, int32_t taps, const double *x,
                          int32_t samples, ChannelWalk walk, double *state, double *w, double *y, double *g,
                          LatticeLanes lanes) {
    if (lanes >= latticeAvx512)
        iirLatticeLadderRealAvx512(k, stages, v, taps, x, samples, walk, state, w, y, g);
    else if (lanes >= latticeAvx2)
        iirLatticeLadderRealAvx2(k, stages, v, taps, x, samples, walk, state, w, y, g);
    else
        iirLatticeLadderRealSse2(k, stages, v, taps, x, samples, walk, state, w, y, g);
}

void iirLatticeLadderReal(const double *k, int32_t stages, const double *v, int32_t taps, const double *x,
                          int32_t samples, ChannelWalk walk, double *state, double *w, double *y, double *g) {
    // A lone channel takes the same path in either variant.
    const LatticeLanes lanes =
        walk.channels >= 4 && stages <= fastStagesLimit ? latticeLanesFor(workOf(stages, samples, walk.channels))
                                                        : latticeSse2;
    iirLatticeLadderReal(k, stages, v, taps, x, samples, walk, state, w, y, g, lanes);
}

// ---------------------------------------------------------------------------
// AVX2 over channels one after the other.

#ifdef RUNGSTACK_HAS_WIDE
namespace {

template <class P>
MEX_TARGET_AVX2 void firQuadsAvx2(const double *k, int32_t stages, const double *x, int32_t samples,
                                  ChannelWalk walk, int32_t quads, double *state, double *f, double *g) {
    for (int32_t q = 0; q < quads; ++q) {
        const int32_t c = 4 * q;
        rung::avx2::firGroupG<P, rung::Wide, false, true, true>(
            k + c * walk.kStep, walk.kStep, stages, x + c * walk.xStep, 1, walk.xStep, samples,
            state + (ptrdiff_t)c * stages, f + (ptrdiff_t)c * samples, g + (ptrdiff_t)c * samples, 1, samples);
    }
}

template <class P>
MEX_TARGET_AVX2 void iirQuadsAvx2(const double *k, int32_t stages, const double *v, int32_t taps, const double *x,
                                  int32_t samples, ChannelWalk walk, int32_t quads, double *state, double *y,
                                  double *g) {
    for (int32_t q = 0; q < quads; ++q) {
        const int32_t c = 4 * q;
        rung::avx2::iirGroupAnyLengthG<P, rung::Wide, false, true>(
            k + c * walk.kStep, walk.kStep, stages, v, taps, x + c * walk.xStep, 1, walk.xStep, samples,
            state + (ptrdiff_t)c * stages, y + (ptrdiff_t)c * samples, g + (ptrdiff_t)c * samples, 1, samples);
    }
}

// A lone channel, four successive samples to a register; the samples
// past the last whole four through the plain kernel.
template <class P>
MEX_TARGET_AVX2 void firLoneAvx2(const double *k, int32_t stages, const double *x, int32_t samples, double *state,
                                 double *f, double *g) {
    rung::avx2::firSingleG<P, rung::Wide>(k, stages, x, samples, state, f, g);
}

void firLoneChannelAvx2(const double *k, int32_t stages, const double *x, int32_t samples, double *state, double *f,
                        double *g) {
    if (rung::holdsNan(k, stages))
        firLoneAvx2<rung::CoefficientFirst>(k, stages, x, samples, state, f, g);
    else
        firLoneAvx2<rung::CoefficientFree>(k, stages, x, samples, state, f, g);
    const int32_t whole = samples - samples % 4;
    if (whole < samples) firLatticeRealPlain(k, stages, x + whole, samples - whole, state, f + whole, g + whole);
}

}  // namespace
#endif

void firLatticeRealAvx2(const double *k, int32_t stages, const double *x, int32_t samples, ChannelWalk walk,
                        double *state, double *f, double *g) {
    int32_t done = 0;
#ifdef RUNGSTACK_HAS_WIDE
    if (stages <= fastStagesLimit && walk.channels >= 4) {
        const int32_t quads = walk.channels / 4;
        if (coefficientsHoldNan(k, walk.kStep, stages, walk.channels))
            firQuadsAvx2<rung::CoefficientFirst>(k, stages, x, samples, walk, quads, state, f, g);
        else
            firQuadsAvx2<rung::CoefficientFree>(k, stages, x, samples, walk, quads, state, f, g);
        done = 4 * quads;
    }
    if (done + 1 == walk.channels && stages <= fastStagesLimit) {
        firLoneChannelAvx2(k + done * walk.kStep, stages, x + done * walk.xStep, samples,
                           state + (ptrdiff_t)done * stages, f + (ptrdiff_t)done * samples,
                           g + (ptrdiff_t)done * samples);
        return;
    }
#endif
    if (done == walk.channels) return;
    firLatticeRealSse2(k + done * walk.kStep, stages, x + done * walk.xStep, samples, restOf(walk, done),
                       state + (ptrdiff_t)done * stages, f + (ptrdiff_t)done * samples,
                       g + (ptrdiff_t)done * samples);
}

void iirLatticeLadderRealAvx2(const double *k, int32_t stages, const double *v, int32_t taps, const double *x,
                              int32_t samples, ChannelWalk walk, double *state, double *w, double *y, double *g) {
    int32_t done = 0;
#ifdef RUNGSTACK_HAS_WIDE
    if (stages <= fastStagesLimit && walk.channels >= 4) {
        const int32_t quads = walk.channels / 4;
        if (coefficientsHoldNan(k, walk.kStep, stages, walk.channels) || rung::holdsNan(v, taps))
            iirQuadsAvx2<rung::CoefficientFirst>(k, stages, v, taps, x, samples, walk, quads, state, y, g);
        else
            iirQuadsAvx2<rung::CoefficientFree>(k, stages, v, taps, x, samples, walk, quads, state, y, g);
        done = 4 * quads;
    }
#endif
    if (done == walk.channels) return;
    iirLatticeLadderRealSse2(k + done * walk.kStep, stages, v, taps, x + done * walk.xStep, samples,
                             restOf(walk, done), state + (ptrdiff_t)done * stages, w,
                             y + (ptrdiff_t)done * samples, g + (ptrdiff_t)done * samples);
}

// ---------------------------------------------------------------------------
// Channels side by side in rows. A chunk of rows at a time, group after
// group of channels, so that a row's cache lines are read from memory once.

namespace {

const int32_t rowChunk = 256;

#ifdef RUNGSTACK_HAS_LANES
// Channels first ... first + count - 1 of every row, pairs and then an odd one.
template <class P, bool HasG>
void firRowsSse2In(const double *k, int32_t stages, const double *x, int32_t samples, RowWalk walk, int32_t first,
                   double *state, double *f, double *g) {
    int32_t c = first;
    double *gc = g;
    for (; c + 2 <= walk.channels; c += 2) {
        if (HasG) gc = g + c;
        rung::sse2::firGroupG<P, rung::Pair, true, HasG>(k, 0, stages, x + c, walk.xRow, 1, samples,
                                                         state + (ptrdiff_t)c * stages, f + c, gc, walk.outRow, 1);
    }
    if (c < walk.channels) {
        if (HasG) gc = g + c;
        rung::sse2::firGroupG<P, double, true, HasG>(k, 0, stages, x + c, walk.xRow, 1, samples,
                                                     state + (ptrdiff_t)c * stages, f + c, gc, walk.outRow, 1);
    }
}

template <class P, bool HasG>
void iirRowsSse2In(const double *k, int32_t stages, const double *v, int32_t taps, const double *x, int32_t samples,
                   RowWalk walk, int32_t first, double *state, double *y, double *g) {
    int32_t c = first;
    double *gc = g;
    for (; c + 2 <= walk.channels; c += 2) {
        if (HasG) gc = g + c;
        rung::sse2::iirGroupAnyLengthG<P, rung::Pair, true, HasG>(k, 0, stages, v, taps, x + c, walk.xRow, 1,
                                                                  samples, state + (ptrdiff_t)c * stages, y + c, gc,
                                                                  walk.outRow, 1);
    }
    if (c < walk.channels) {
        if (HasG) gc = g + c;
        rung::sse2::iirGroupAnyLengthG<P, double, true, HasG>(k, 0, stages, v, taps, x + c, walk.xRow, 1, samples,
                                                              state + (ptrdiff_t)c * stages, y + c, gc, walk.outRow,
                                                              1);
    }
}
#endif

#ifdef RUNGSTACK_HAS_WIDE
template <class P, bool HasG>
MEX_TARGET_AVX2 void firRowsAvx2In(const double *k, int32_t stages, const double *x, int32_t samples, RowWalk walk,
                                   int32_t quads, double *state, double *f, double *g) {
    double *gc = g;
    for (int32_t q = 0; q < quads; ++q) {
        const int32_t c = 4 * q;
        if (HasG) gc = g + c;
        rung::avx2::firGroupG<P, rung::Wide, true, HasG>(k, 0, stages, x + c, walk.xRow, 1, samples,
                                                         state + (ptrdiff_t)c * stages, f + c, gc, walk.outRow, 1);
    }
}

template <class P, bool HasG>
MEX_TARGET_AVX2 void iirRowsAvx2In(const double *k, int32_t stages, const double *v, int32_t taps, const double *x,
                                   int32_t samples, RowWalk walk, int32_t quads, double *state, double *y,
                                   double *g) {
    double *gc = g;
    for (int32_t q = 0; q < quads; ++q) {
        const int32_t c = 4 * q;
        if (HasG) gc = g + c;
        rung::avx2::iirGroupAnyLengthG<P, rung::Wide, true, HasG>(k, 0, stages, v, taps, x + c, walk.xRow, 1,
                                                                  samples, state + (ptrdiff_t)c * stages, y + c, gc,
                                                                  walk.outRow, 1);
    }
}
#endif

// Chunk after chunk of rows: run(x, samples, f, g) on each.
template <class Run>
void byChunks(const double *x, int32_t samples, RowWalk walk, double *f, double *g, Run run) {
    for (int32_t n0 = 0; n0 < samples; n0 += rowChunk) {
        const int32_t count = samples - n0 < rowChunk ? samples - n0 : rowChunk;
        run(x + n0 * walk.xRow, count, f + n0 * walk.outRow, g ? g + n0 * walk.outRow : g);
    }
}

}  // namespace

void firLatticeRealRowsSse2(const double *k, int32_t stages, const double *x, int32_t samples, RowWalk walk,
                            double *state, double *f, double *g) {
#ifdef RUNGSTACK_HAS_LANES
    const bool nan = rung::holdsNan(k, stages);
    byChunks(x, samples, walk, f, g, [&](const double *xc, int32_t count, double *fc, double *gc) {
        if (nan && gc)
            firRowsSse2In<rung::CoefficientFirst, true>(k, stages, xc, count, walk, 0, state, fc, gc);
        else if (nan)
            firRowsSse2In<rung::CoefficientFirst, false>(k, stages, xc, count, walk, 0, state, fc, gc);
        else if (gc)
            firRowsSse2In<rung::CoefficientFree, true>(k, stages, xc, count, walk, 0, state, fc, gc);
        else
            firRowsSse2In<rung::CoefficientFree, false>(k, stages, xc, count, walk, 0, state, fc, gc);
    });
#else
    (void)k, (void)stages, (void)x, (void)samples, (void)walk, (void)state, (void)f, (void)g;
#endif
}

void firLatticeRealRowsAvx2(const double *k, int32_t stages, const double *x, int32_t samples, RowWalk walk,
                            double *state, double *f, double *g) {
#ifdef RUNGSTACK_HAS_WIDE
    const bool nan = rung::holdsNan(k, stages);
    const int32_t quads = walk.channels / 4;
    byChunks(x, samples, walk, f, g, [&](const double *xc, int32_t count, double *fc, double *gc) {
        if (nan && gc)
            firRowsAvx2In<rung::CoefficientFirst, true>(k, stages, xc, count, walk, quads, state, fc, gc);
        else if (nan)
            firRowsAvx2In<rung::CoefficientFirst, false>(k, stages, xc, count, walk, quads, state, fc, gc);
        else if (gc)
            firRowsAvx2In<rung::CoefficientFree, true>(k, stages, xc, count, walk, quads, state, fc, gc);
        else
            firRowsAvx2In<rung::CoefficientFree, false>(k, stages, xc, count, walk, quads, state, fc, gc);
        if (4 * quads == walk.channels) return;
        if (nan && gc)
            firRowsSse2In<rung::CoefficientFirst, true>(k, stages, xc, count, walk, 4 * quads, state, fc, gc);
        else if (nan)
            firRowsSse2In<rung::CoefficientFirst, false>(k, stages, xc, count, walk, 4 * quads, state, fc, gc);
        else if (gc)
            firRowsSse2In<rung::CoefficientFree, true>(k, stages, xc, count, walk, 4 * quads, state, fc, gc);
        else
            firRowsSse2In<rung::CoefficientFree, false>(k, stages, xc, count, walk, 4 * quads, state, fc, gc);
    });
#else
    firLatticeRealRowsSse2(k, stages, x, samples, walk, state, f, g);
#endif
}

void firLatticeRealRows(const double *k, int32_t stages, const double *x, int32_t samples, RowWalk walk,
                        double *state, double *f, double *g, LatticeLanes lanes) {
    if (lanes >= latticeAvx512)
        firLatticeRealRowsAvx512(k, stages, x, samples, walk, state, f, g);
    else if (lanes >= latticeAvx2)
        firLatticeRealRowsAvx2(k, stages, x, samples, walk, state, f, g);
    else
        firLatticeRealRowsSse2(k, stages, x, samples, walk, state, f, g);
}

void iirLatticeLadderRealRowsSse2(const double *k, int32_t stages, const double *v, int32_t taps, const double *x,
                                  int32_t samples, RowWalk walk, double *state, double *y, double *g) {
#ifdef RUNGSTACK_HAS_LANES
    const bool nan = rung::holdsNan(k, stages) || rung::holdsNan(v, taps);
    byChunks(x, samples, walk, y, g, [&](const double *xc, int32_t count, double *yc, double *gc) {
        if (nan && gc)
            iirRowsSse2In<rung::CoefficientFirst, true>(k, stages, v, taps, xc, count, walk, 0, state, yc, gc);
        else if (nan)
            iirRowsSse2In<rung::CoefficientFirst, false>(k, stages, v, taps, xc, count, walk, 0, state, yc, gc);
        else if (gc)
            iirRowsSse2In<rung::CoefficientFree, true>(k, stages, v, taps, xc, count, walk, 0, state, yc, gc);
        else
            iirRowsSse2In<rung::CoefficientFree, false>(k, stages, v, taps, xc, count, walk, 0, state, yc, gc);
    });
#else
    (void)k, (void)stages, (void)v, (void)taps, (void)x, (void)samples, (void)walk, (void)state, (void)y, (void)g;
#endif
}

void iirLatticeLadderRealRowsAvx2(const double *k, int32_t stages, const double *v, int32_t taps, const double *x,
                                  int32_t samples, RowWalk walk, double *state, double *y, double *g) {
#ifdef RUNGSTACK_HAS_WIDE
    const bool nan = rung::holdsNan(k, stages) || rung::holdsNan(v, taps);
    const int32_t quads = walk.channels / 4;
    byChunks(x, samples, walk, y, g, [&](const double *xc, int32_t count, double *yc, double *gc) {
        if (nan && gc)
            iirRowsAvx2In<rung::CoefficientFirst, true>(k, stages, v, taps, xc, count, walk, quads, state, yc, gc);
        else if (nan)
            iirRowsAvx2In<rung::CoefficientFirst, false>(k, stages, v, taps, xc, count, walk, quads, state, yc, gc);
        else if (gc)
            iirRowsAvx2In<rung::CoefficientFree, true>(k, stages, v, taps, xc, count, walk, quads, state, yc, gc);
        else
            iirRowsAvx2In<rung::CoefficientFree, false>(k, stages, v, taps, xc, count, walk, quads, state, yc, gc);
        if (4 * quads == walk.channels) return;
        const int32_t c = 4 * quads;
        if (nan && gc)
            iirRowsSse2In<rung::CoefficientFirst, true>(k, stages, v, taps, xc, count, walk, c, state, yc, gc);
        else if (nan)
            iirRowsSse2In<rung::CoefficientFirst, false>(k, stages, v, taps, xc, count, walk, c, state, yc, gc);
        else if (gc)
            iirRowsSse2In<rung::CoefficientFree, true>(k, stages, v, taps, xc, count, walk, c, state, yc, gc);
        else
            iirRowsSse2In<rung::CoefficientFree, false>(k, stages, v, taps, xc, count, walk, c, state, yc, gc);
    });
#else
    iirLatticeLadderRealRowsSse2(k, stages, v, taps, x, samples, walk, state, y, g);
#endif
}

void iirLatticeLadderRealRows(const double *k, int32_t stages, const double *v, int32_t taps, const double *x,
                              int32_t samples, RowWalk walk, double *state, double *y, double *g,
                              LatticeLanes lanes) {
    if (lanes >= latticeAvx512)
        iirLatticeLadderRealRowsAvx512(k, stages, v, taps, x, samples, walk, state, y, g);
    else if (lanes >= latticeAvx2)
        iirLatticeLadderRealRowsAvx2(k, stages, v, taps, x, samples, walk, state, y, g);
    else
        iirLatticeLadderRealRowsSse2(k, stages, v, taps, x, samples, walk, state, y, g);
}

// ---------------------------------------------------------------------------
// AVX-512: groups of eight channels, both walks; the channels a group of
// eight leaves over run through the AVX2 variant (groups of four, then SSE2).

#ifdef RUNGSTACK_HAS_WIDE8
namespace {

template <class P>
MEX_TARGET_AVX512 void firOctetsAvx512(const double *k, int32_t stages, const double *x, int32_t samples,
                                      ChannelWalk walk, int32_t octets, double *state, double *f, double *g) {
    for (int32_t o = 0; o < octets; ++o) {
        const int32_t c = 8 * o;
        rung::avx512::firGroupG<P, rung::Wide8, false, true, true>(
            k + c * walk.kStep, walk.kStep, stages, x + c * walk.xStep, 1, walk.xStep, samples,
            state + (ptrdiff_t)c * stages, f + (ptrdiff_t)c * samples, g + (ptrdiff_t)c * samples, 1, samples);
    }
}

template <class P>
MEX_TARGET_AVX512 void iirOctetsAvx512(const double *k, int32_t stages, const double *v, int32_t taps,
                                      const double *x, int32_t samples, ChannelWalk walk, int32_t octets,
                                      double *state, double *y, double *g) {
    for (int32_t o = 0; o < octets; ++o) {
        const int32_t c = 8 * o;
        rung::avx512::iirGroupAnyLengthG<P, rung::Wide8, false, true, true>(
            k + c * walk.kStep, walk.kStep, stages, v, taps, x + c * walk.xStep, 1, walk.xStep, samples,
            state + (ptrdiff_t)c * stages, y + (ptrdiff_t)c * samples, g + (ptrdiff_t)c * samples, 1, samples);
    }
}

template <class P, bool HasG>
MEX_TARGET_AVX512 void firRowsAvx512In(const double *k, int32_t stages, const double *x, int32_t samples,
                                      RowWalk walk, int32_t octets, double *state, double *f, double *g) {
    double *gc = g;
    for (int32_t o = 0; o < octets; ++o) {
        const int32_t c = 8 * o;
        if (HasG) gc = g + c;
        rung::avx512::firGroupG<P, rung::Wide8, true, HasG>(k, 0, stages, x + c, walk.xRow, 1, samples,
                                                            state + (ptrdiff_t)c * stages, f + c, gc, walk.outRow, 1);
    }
}

template <class P, bool HasG>
MEX_TARGET_AVX512 void iirRowsAvx512In(const double *k, int32_t stages, const double *v, int32_t taps,
                                      const double *x, int32_t samples, RowWalk walk, int32_t octets,
                                      double *state, double *y, double *g) {
    double *gc = g;
    for (int32_t o = 0; o < octets; ++o) {
        const int32_t c = 8 * o;
        if (HasG) gc = g + c;
        rung::avx512::iirGroupAnyLengthG<P, rung::Wide8, true, HasG>(k, 0, stages, v, taps, x + c, walk.xRow, 1,
                                                                     samples, state + (ptrdiff_t)c * stages, y + c,
                                                                     gc, walk.outRow, 1);
    }
}

// A lone channel, eight successive samples to a register; the rest as firLoneChannelAvx2.
template <class P>
MEX_TARGET_AVX512 void firLoneAvx512(const double *k, int32_t stages, const double *x, int32_t samples,
                                     double *state, double *f, double *g) {
    rung::avx512::firSingleG<P, rung::Wide8>(k, stages, x, samples, state, f, g);
}

void firLoneChannelAvx512(const double *k, int32_t stages, const double *x, int32_t samples, double *state,
                          double *f, double *g) {
    if (rung::holdsNan(k, stages))
        firLoneAvx512<rung::CoefficientFirst>(k, stages, x, samples, state, f, g);
    else
        firLoneAvx512<rung::CoefficientFree>(k, stages, x, samples, state, f, g);
    const int32_t whole = samples - samples % 8;
    if (whole < samples) firLatticeRealPlain(k, stages, x + whole, samples - whole, state, f + whole, g + whole);
}

// The walk of rows from channel first on.
RowWalk rowsFrom(RowWalk walk, int32_t first) {
    RowWalk rest = walk;
    rest.channels = walk.channels - first;
    return rest;
}

}  // namespace
#endif

void firLatticeRealAvx512(const double *k, int32_t stages, const double *x, int32_t samples, ChannelWalk walk,
                          double *state, double *f, double *g) {
    int32_t done = 0;
#ifdef RUNGSTACK_HAS_WIDE8
    if (stages <= fastStagesLimit && walk.channels >= 8) {
        const int32_t octets = walk.channels / 8;
        if (coefficientsHoldNan(k, walk.kStep, stages, walk.channels))
            firOctetsAvx512<rung::CoefficientFirst>(k, stages, x, samples, walk, octets, state, f, g);
        else
            firOctetsAvx512<rung::CoefficientFree>(k, stages, x, samples, walk, octets, state, f, g);
        done = 8 * octets;
    }
    if (done + 1 == walk.channels && stages <= fastStagesLimit) {
        firLoneChannelAvx512(k + done * walk.kStep, stages, x + done * walk.xStep, samples,
                             state + (ptrdiff_t)done * stages, f + (ptrdiff_t)done * samples,
                             g + (ptrdiff_t)done * samples);
        return;
    }
#endif
    if (done == walk.channels) return;
    firLatticeRealAvx2(k + done * walk.kStep, stages, x + done * walk.xStep, samples, restOf(walk, done),
                       state + (ptrdiff_t)done * stages, f + (ptrdiff_t)done * samples,
                       g + (ptrdiff_t)done * samples);
}

void iirLatticeLadderRealAvx512(const double *k, int32_t stages, const double *v, int32_t taps, const double *x,
                                int32_t samples, ChannelWalk walk, double *state, double *w, double *y, double *g) {
    int32_t done = 0;
#ifdef RUNGSTACK_HAS_WIDE8
    if (stages <= fastStagesLimit && walk.channels >= 8) {
        const int32_t octets = walk.channels / 8;
        if (coefficientsHoldNan(k, walk.kStep, stages, walk.channels) || rung::holdsNan(v, taps))
            iirOctetsAvx512<rung::CoefficientFirst>(k, stages, v, taps, x, samples, walk, octets, state, y, g);
        else
            iirOctetsAvx512<rung::CoefficientFree>(k, stages, v, taps, x, samples, walk, octets, state, y, g);
        done = 8 * octets;
    }
#endif
    if (done == walk.channels) return;
    iirLatticeLadderRealAvx2(k + done * walk.kStep, stages, v, taps, x + done * walk.xStep, samples,
                             restOf(walk, done), state + (ptrdiff_t)done * stages, w,
                             y + (ptrdiff_t)done * samples, g + (ptrdiff_t)done * samples);
}

void firLatticeRealRowsAvx512(const double *k, int32_t stages, const double *x, int32_t samples, RowWalk walk,
                              double *state, double *f, double *g) {
#ifdef RUNGSTACK_HAS_WIDE8
    const bool nan = rung::holdsNan(k, stages);
    const int32_t octets = walk.channels / 8, done = 8 * octets;
    byChunks(x, samples, walk, f, g, [&](const double *xc, int32_t count, double *fc, double *gc) {
        if (nan && gc)
            firRowsAvx512In<rung::CoefficientFirst, true>(k, stages, xc, count, walk, octets, state, fc, gc);
        else if (nan)
            firRowsAvx512In<rung::CoefficientFirst, false>(k, stages, xc, count, walk, octets, state, fc, gc);
        else if (gc)
            firRowsAvx512In<rung::CoefficientFree, true>(k, stages, xc, count, walk, octets, state, fc, gc);
        else
            firRowsAvx512In<rung::CoefficientFree, false>(k, stages, xc, count, walk, octets, state, fc, gc);
        if (done < walk.channels)
            firLatticeRealRowsAvx2(k, stages, xc + done, count, rowsFrom(walk, done), state + (ptrdiff_t)done * stages,
                                   fc + done, gc ? gc + done : nullptr);
    });
#else
    firLatticeRealRowsAvx2(k, stages, x, samples, walk, state, f, g);
#endif
}

void iirLatticeLadderRealRowsAvx512(const double *k, int32_t stages, const double *v, int32_t taps,
                                    const double *x, int32_t samples, RowWalk walk, double *state, double *y,
                                    double *g) {
#ifdef RUNGSTACK_HAS_WIDE8
    const bool nan = rung::holdsNan(k, stages) || rung::holdsNan(v, taps);
    const int32_t octets = walk.channels / 8, done = 8 * octets;
    byChunks(x, samples, walk, y, g, [&](const double *xc, int32_t count, double *yc, double *gc) {
        if (nan && gc)
            iirRowsAvx512In<rung::CoefficientFirst, true>(k, stages, v, taps, xc, count, walk, octets, state, yc, gc);
        else if (nan)
            iirRowsAvx512In<rung::CoefficientFirst, false>(k, stages, v, taps, xc, count, walk, octets, state, yc, gc);
        else if (gc)
            iirRowsAvx512In<rung::CoefficientFree, true>(k, stages, v, taps, xc, count, walk, octets, state, yc, gc);
        else
            iirRowsAvx512In<rung::CoefficientFree, false>(k, stages, v, taps, xc, count, walk, octets, state, yc, gc);
        if (done < walk.channels)
            iirLatticeLadderRealRowsAvx2(k, stages, v, taps, xc + done, count, rowsFrom(walk, done),
                                         state + (ptrdiff_t)done * stages, yc + done, gc ? gc + done : nullptr);
    });
#else
    iirLatticeLadderRealRowsAvx2(k, stages, v, taps, x, samples, walk, state, y, g);
#endif
}

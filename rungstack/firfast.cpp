// Fast paths of the FIR lattice: the same operations on the same values as
// firLatticeRealPlain and firLatticeComplexPlain, in another order. Stage m of a
// sample needs only stage m - 1 of the same sample and of the one before, so
// a run may go block of stages by block of stages over a chunk of samples,
// each block's delays in registers, two channels or two successive samples
// to a register; with a complex K, stage by stage over the chunk.
#include "kernels.h"
#include "lanes.h"

#include <stddef.h>
#include <stdint.h>

#ifdef RUNGSTACK_HAS_LANES
namespace {

using namespace rung;

// Samples per pass of the stage blocks: the chunk stays in the first-level cache.
const int32_t chunkSamples = 128;

// When a call's outputs (values in all its planes and channels) are larger
// than a last-level cache, they are written past the caches, so that no
// line is read in just to be overwritten; smaller ones, which a cache may
// still hold when they are next read, are stored as usual. Only aligned
// outputs can be written so.
const ptrdiff_t streamValues = (ptrdiff_t)1 << 22;
bool streams(const double *output, ptrdiff_t values) {
    return values >= streamValues && (uintptr_t)output % 16 == 0;
}

// One block of B stages over count samples of the chunk: it reads f and g
// of the stage before it from fb, gb (or x, f_0 = g_0 = x, when it is the
// first) and writes those of its last stage back (or to the outputs, when
// it is the last), so that no pass only copies.
template <class P, class T, int B, bool FromX, bool ToOutputs>
inline void firBlock(const T *kb, T *sb, const double *x, ptrdiff_t xStep, T *fb, T *gb, double *f, double *g,
                     ptrdiff_t outStep, int32_t count) {
    typedef Lanes<T> L;
    T s[B];
    for (int j = 0; j < B; ++j) s[j] = sb[j];
#pragma GCC unroll 2
    for (int32_t i = 0; i < count; ++i) {
        T fm = FromX ? L::load(x + i, xStep) : fb[i];
        T gm = FromX ? fm : gb[i];
#pragma GCC unroll 8
        for (int j = 0; j < B; ++j) {
            const T sm = s[j];
            const T fNext = add(P::times(kb[j], sm), fm);  // f_m = K_m * s_m + f_{m-1}
            const T gNext = add(P::times(kb[j], fm), sm);  // g_m = K_m * f_{m-1} + s_m
            s[j] = gm;                                // s_m = g_{m-1}
            fm = fNext;
            gm = gNext;
        }
        if (ToOutputs) {
            L::store(f + i, outStep, fm);
            L::store(g + i, outStep, gm);
        } else {
            fb[i] = fm;
            gb[i] = gm;
        }
    }
    for (int j = 0; j < B; ++j) sb[j] = s[j];
}

template <class P, class T, int B>
inline void firBlockAt(bool first, bool last, const T *kb, T *sb, const double *x, ptrdiff_t xStep, T *fb, T *gb,
                       double *f, double *g, ptrdiff_t outStep, int32_t count) {
    if (first && last)
        firBlock<P, T, B, true, true>(kb, sb, x, xStep, fb, gb, f, g, outStep, count);
    else if (first)
        firBlock<P, T, B, true, false>(kb, sb, x, xStep, fb, gb, f, g, outStep, count);
    else if (last)
        firBlock<P, T, B, false, true>(kb, sb, x, xStep, fb, gb, f, g, outStep, count);
    else
        firBlock<P, T, B, false, false>(kb, sb, x, xStep, fb, gb, f, g, outStep, count);
}

// Blocks of 4 stages, then 2 and 1.
template <class P, class T>
void firStages(const T *kl, T *sl, int32_t stages, const double *x, ptrdiff_t xStep, T *fb, T *gb, double *f,
               double *g, ptrdiff_t outStep, int32_t count) {
    for (int32_t m = 0; m < stages;) {
        const int32_t size = stages - m >= 4 ? 4 : stages - m >= 2 ? 2 : 1;
        const bool first = m == 0, last = m + size == stages;
        if (size == 4)
            firBlockAt<P, T, 4>(first, last, kl + m, sl + m, x, xStep, fb, gb, f, g, outStep, count);
        else if (size == 2)
            firBlockAt<P, T, 2>(first, last, kl + m, sl + m, x, xStep, fb, gb, f, g, outStep, count);
        else
            firBlockAt<P, T, 1>(first, last, kl + m, sl + m, x, xStep, fb, gb, f, g, outStep, count);
        m += size;
    }
}

// Lanes channels from k, x, state, f and g (channel c at c * kStep,
// c * xStep, c * stages and c * samples).
template <class P, class T>
void firGroup(const double *k, ptrdiff_t kStep, int32_t stages, const double *x, ptrdiff_t xStep,
              int32_t samples, double *state, double *f, double *g) {
    typedef Lanes<T> L;
    T kl[fastStagesLimit], sl[fastStagesLimit];
    for (int32_t m = 0; m < stages; ++m) {
        kl[m] = L::load(k + m, kStep);
        sl[m] = L::load(state + m, stages);
    }
    T fb[chunkSamples], gb[chunkSamples];
    for (int32_t n0 = 0; n0 < samples; n0 += chunkSamples) {
        const int32_t count = samples - n0 < chunkSamples ? samples - n0 : chunkSamples;
        firStages<P, T>(kl, sl, stages, x + n0, xStep, fb, gb, f + n0, g + n0, samples, count);
    }
    for (int32_t m = 0; m < stages; ++m) L::store(state + m, stages, sl[m]);
}

// Where a block of stages writes f_m and g_m: the chunk buffers (aligned),
// the outputs, or the outputs past the caches.
enum Sink { toBuffer, toOutput, toStream };

template <int S>
MEX_INLINE void put(double *p, Pair v) {
    if (S == toStream)
        _mm_stream_pd(p, v.v);
    else if (S == toBuffer)
        _mm_store_pd(p, v.v);
    else
        _mm_storeu_pd(p, v.v);
}

// One channel, two successive samples side by side: stage m of sample n
// reads s_m = g_{m-1} of sample n - 1, so the pair (n, n+1) takes
// (g_{m-1}(n-1), g_{m-1}(n)) from the previous pair's upper lane and its own
// lower lane. carry[j] holds the previous pair's g_{m-1}; its upper lane is
// the delay s_m between pairs. The block reads f_{m-1}, g_{m-1} from fin,
// gin and writes f_m, g_m to fout, gout (the same buffers, or x and the
// outputs at either end of the lattice, so that each output store falls
// among the arithmetic).
template <class P, int B, int S>
inline void firBlockSamplePairs(const Pair *kb, Pair *carry, const double *fin, const double *gin, double *fout,
                                double *gout, int32_t pairs) {
    Pair c[B];
    for (int j = 0; j < B; ++j) c[j] = carry[j];
#pragma GCC unroll 2
    for (int32_t i = 0; i < pairs; ++i) {
        Pair fm = loadUnaligned(fin + 2 * i);
        Pair gm = loadUnaligned(gin + 2 * i);
#pragma GCC unroll 8
        for (int j = 0; j < B; ++j) {
            const Pair sm = {_mm_shuffle_pd(c[j].v, gm.v, 1)};  // s_m of each sample
            const Pair fNext = add(P::times(kb[j], sm), fm);   // f_m = K_m * s_m + f_{m-1}
            const Pair gNext = add(P::times(kb[j], fm), sm);   // g_m = K_m * f_{m-1} + s_m
            c[j] = gm;
            fm = fNext;
            gm = gNext;
        }
        put<S>(fout + 2 * i, fm);
        put<S>(gout + 2 * i, gm);
    }
    for (int j = 0; j < B; ++j) carry[j] = c[j];
}

template <class P, int B>
inline void firBlockTo(bool last, const Pair *kb, Pair *carry, const double *fin, const double *gin, double *fb,
                       double *gb, double *f, double *g, bool stream, int32_t pairs) {
    if (!last)
        firBlockSamplePairs<P, B, toBuffer>(kb, carry, fin, gin, fb, gb, pairs);
    else if (stream)
        firBlockSamplePairs<P, B, toStream>(kb, carry, fin, gin, f, g, pairs);
    else
        firBlockSamplePairs<P, B, toOutput>(kb, carry, fin, gin, f, g, pairs);
}

// Blocks of 4 stages, then 2 and 1: the first reads x (f_0 = g_0 = x), the
// last writes f and g, the others work in the buffers fb and gb.
template <class P>
void firSamplePairStages(const Pair *kl, Pair *carry, int32_t stages, const double *x, double *fb, double *gb,
                         double *f, double *g, bool stream, int32_t pairs) {
    const double *fin = x, *gin = x;
    for (int32_t m = 0; m < stages;) {
        const int32_t size = stages - m >= 4 ? 4 : stages - m >= 2 ? 2 : 1;
        const bool last = m + size == stages;
        if (size == 4)
            firBlockTo<P, 4>(last, kl + m, carry + m, fin, gin, fb, gb, f, g, stream, pairs);
        else if (size == 2)
            firBlockTo<P, 2>(last, kl + m, carry + m, fin, gin, fb, gb, f, g, stream, pairs);
        else
            firBlockTo<P, 1>(last, kl + m, carry + m, fin, gin, fb, gb, f, g, stream, pairs);
        fin = fb;
        gin = gb;
        m += size;
    }
}

template <class P>
void firSingle(const double *k, int32_t stages, const double *x, int32_t samples, double *state, double *f,
               double *g, ptrdiff_t values) {
    Pair kl[fastStagesLimit], carry[fastStagesLimit];
    for (int32_t m = 0; m < stages; ++m) {
        kl[m].v = _mm_set1_pd(k[m]);
        carry[m].v = _mm_loadh_pd(_mm_setzero_pd(), state + m);
    }
    Pair fPairs[chunkSamples / 2], gPairs[chunkSamples / 2];
    double *fb = (double *)fPairs, *gb = (double *)gPairs;
    const int32_t even = samples - samples % 2;
    const bool stream = streams(f, values) && streams(g, values);
    for (int32_t n0 = 0; n0 < even; n0 += chunkSamples) {
        const int32_t pairs = (even - n0 < chunkSamples ? even - n0 : chunkSamples) / 2;
        firSamplePairStages<P>(kl, carry, stages, x + n0, fb, gb, f + n0, g + n0, stream, pairs);
    }
    if (stream) _mm_sfence();
    for (int32_t m = 0; m < stages; ++m) _mm_storeh_pd(state + m, carry[m].v);
    // An odd last sample goes through the stages on its own.
    if (even < samples) firLatticeRealPlain(k, stages, x + even, 1, state, f + even, g + even);
}

// One channel with a complex K, stage by stage over a chunk of samples:
// with s_m(n) = g_{m-1}(n-1), the values f_m(n) and g_m(n) of one stage are
// independent across n, so a stage is one pass over the chunk, two samples
// to a register, and s_m is the buffer of g_{m-1} read one sample back.
// The pass runs downwards, so each g_{m-1}(n-1) is read before g_m(n-1)
// replaces it; gbr[-1], gbi[-1] hold the s_m of the chunk's first sample.
// Every value lives in memory or in a register for a few operations only,
// which suits the eight registers of 32-bit SSE2. The pass writes f_m, g_m
// to the buffers, or to the outputs for the last stage.
template <class P, int S>
inline void firComplexStagePass(Pair kr, Pair ki, const double *fbr, const double *fbi, const double *gbr,
                                const double *gbi, double *fr, double *fi, double *gr, double *gi, int32_t pairs) {
    for (int32_t i = pairs - 1; i >= 0; --i) {
        const Pair fRe = {_mm_load_pd(fbr + 2 * i)}, fIm = {_mm_load_pd(fbi + 2 * i)};
        const Pair sRe = loadUnaligned(gbr + 2 * i - 1), sIm = loadUnaligned(gbi + 2 * i - 1);
        // Re f_m = (Re s_m Re K_m - Im s_m Im K_m) + Re f_{m-1}
        put<S>(fr + 2 * i, add(sub(mul(sRe, kr), mul(sIm, ki)), fRe));
        // Im f_m = (Im K_m Re s_m + Im s_m Re K_m) + Im f_{m-1}
        put<S>(fi + 2 * i, add(add(P::times(ki, sRe), mul(sIm, kr)), fIm));
        // Re g_m = (Re f_{m-1} Re K_m + Im f_{m-1} Im K_m) + Re s_m
        put<S>(gr + 2 * i, add(add(mul(fRe, kr), mul(fIm, ki)), sRe));
        // Im g_m = Im s_m + (Re K_m Im f_{m-1} - Im K_m Re f_{m-1})
        put<S>(gi + 2 * i, add(sIm, sub(P::times(kr, fIm), P::times(ki, fRe))));
    }
}

template <class P>
void firSingleComplex(ConstPlanes k, int32_t stages, ConstPlanes x, int32_t samples, Planes state, Planes f,
                      Planes g, ptrdiff_t values) {
    Pair kr[fastStagesLimit], ki[fastStagesLimit];
    double sRe[fastStagesLimit], sIm[fastStagesLimit];
    for (int32_t m = 0; m < stages; ++m) {
        kr[m].v = _mm_set1_pd(k.re[m]);
        ki[m].v = _mm_set1_pd(k.im[m]);
        sRe[m] = state.re[m];
        sIm[m] = state.im[m];
    }
    // One spare pair ahead of each g buffer keeps it aligned with g[-1] in front.
    Pair fPairsRe[chunkSamples / 2], fPairsIm[chunkSamples / 2];
    Pair gPairsRe[chunkSamples / 2 + 1], gPairsIm[chunkSamples / 2 + 1];
    double *fbr = (double *)fPairsRe, *fbi = (double *)fPairsIm;
    double *gbr = (double *)(gPairsRe + 1), *gbi = (double *)(gPairsIm + 1);
    const bool stream = streams(f.re, values) && streams(f.im, values) && streams(g.re, values) &&
                        streams(g.im, values);
    for (int32_t n0 = 0; n0 < samples; n0 += chunkSamples) {
        const int32_t count = samples - n0 < chunkSamples ? samples - n0 : chunkSamples;
        const int32_t pairs = (count + 1) / 2;
        const int32_t whole = count / 2;
        for (int32_t i = 0; i < whole; ++i) {  // f_0 = g_0 = x
            const Pair re = loadUnaligned(x.re + n0 + 2 * i);
            const Pair im = x.im ? loadUnaligned(x.im + n0 + 2 * i) : Lanes<Pair>::zero();
            put<toBuffer>(fbr + 2 * i, re);
            put<toBuffer>(gbr + 2 * i, re);
            put<toBuffer>(fbi + 2 * i, im);
            put<toBuffer>(gbi + 2 * i, im);
        }
        // An odd count's spare lane computes a value no one reads.
        if (count % 2) {
            fbr[count - 1] = gbr[count - 1] = x.re[n0 + count - 1];
            fbi[count - 1] = gbi[count - 1] = x.im ? x.im[n0 + count - 1] : 0.0;
            fbr[count] = gbr[count] = fbi[count] = gbi[count] = 0.0;
        }
        // The last stage writes the outputs, unless an odd count leaves it a spare lane.
        const bool direct = count % 2 == 0;
        for (int32_t m = 0; m < stages; ++m) {
            // s_m of the next chunk: g_{m-1} of this one's last sample.
            const double nextRe = gbr[count - 1], nextIm = gbi[count - 1];
            gbr[-1] = sRe[m];
            gbi[-1] = sIm[m];
            if (m + 1 < stages || !direct)
                firComplexStagePass<P, toBuffer>(kr[m], ki[m], fbr, fbi, gbr, gbi, fbr, fbi, gbr, gbi, pairs);
            else if (stream)
                firComplexStagePass<P, toStream>(kr[m], ki[m], fbr, fbi, gbr, gbi, f.re + n0, f.im + n0, g.re + n0,
                                                 g.im + n0, pairs);
            else
                firComplexStagePass<P, toOutput>(kr[m], ki[m], fbr, fbi, gbr, gbi, f.re + n0, f.im + n0, g.re + n0,
                                                 g.im + n0, pairs);
            sRe[m] = nextRe;
            sIm[m] = nextIm;
        }
        if (!direct) {
            for (int32_t i = 0; i < count; ++i) {
                f.re[n0 + i] = fbr[i];
                f.im[n0 + i] = fbi[i];
                g.re[n0 + i] = gbr[i];
                g.im[n0 + i] = gbi[i];
            }
        }
    }
    if (stream) _mm_sfence();
    for (int32_t m = 0; m < stages; ++m) {
        state.re[m] = sRe[m];
        state.im[m] = sIm[m];
    }
}

// Channels two to a register; an odd last one runs its samples two at a
// time. The call writes values in all (the streaming threshold's count).
template <class P>
void firRealChannelsIn(const double *k, int32_t stages, const double *x, int32_t samples, ChannelWalk walk,
                       double *state, double *f, double *g, ptrdiff_t values) {
    int32_t c = 0;
    for (; c + 2 <= walk.channels; c += 2)
        firGroup<P, Pair>(k + c * walk.kStep, walk.kStep, stages, x + c * walk.xStep, walk.xStep, samples,
                          state + (ptrdiff_t)c * stages, f + (ptrdiff_t)c * samples, g + (ptrdiff_t)c * samples);
    for (; c < walk.channels; ++c)
        firSingle<P>(k + c * walk.kStep, stages, x + c * walk.xStep, samples, state + (ptrdiff_t)c * stages,
                     f + (ptrdiff_t)c * samples, g + (ptrdiff_t)c * samples, values);
}

void firRealChannels(const double *k, int32_t stages, const double *x, int32_t samples, ChannelWalk walk,
                     double *state, double *f, double *g, ptrdiff_t values) {
    const ptrdiff_t coefficients = walk.kStep ? walk.kStep * walk.channels : stages;
    if (holdsNan(k, coefficients))
        firRealChannelsIn<CoefficientFirst>(k, stages, x, samples, walk, state, f, g, values);
    else
        firRealChannelsIn<CoefficientFree>(k, stages, x, samples, walk, state, f, g, values);
}

}  // namespace
#endif

void firLatticeRealSse2(const double *k, int32_t stages, const double *x, int32_t samples,
                        ChannelWalk walk, double *state, double *f, double *g) {
#ifdef RUNGSTACK_HAS_LANES
    if (stages <= fastStagesLimit) {
        firRealChannels(k, stages, x, samples, walk, state, f, g, 2 * (ptrdiff_t)samples * walk.channels);
        return;
    }
#endif
    for (int32_t c = 0; c < walk.channels; ++c)
        firLatticeRealPlain(k + c * walk.kStep, stages, x + c * walk.xStep, samples, state + (ptrdiff_t)c * stages,
                       f + (ptrdiff_t)c * samples, g + (ptrdiff_t)c * samples);
}

// A real K filters the real and the imaginary parts on their own, each
// through the real stage.
void firLatticeComplex(ConstPlanes k, int32_t stages, ConstPlanes x, int32_t samples,
                       ChannelWalk walk, Planes state, Planes f, Planes g) {
#ifdef RUNGSTACK_HAS_LANES
    if (stages <= fastStagesLimit && !k.im && x.im) {
        const ptrdiff_t values = 4 * (ptrdiff_t)samples * walk.channels;
        firRealChannels(k.re, stages, x.re, samples, walk, state.re, f.re, g.re, values);
        firRealChannels(k.re, stages, x.im, samples, walk, state.im, f.im, g.im, values);
        return;
    }
    if (stages <= fastStagesLimit && k.im) {
        const ptrdiff_t values = 4 * (ptrdiff_t)samples * walk.channels;
        // Channel by channel, two samples to a register.
        for (int32_t c = 0; c < walk.channels; ++c) {
            const ConstPlanes kc = {k.re + c * walk.kStep, k.im + c * walk.kStep};
            const ConstPlanes xc = {x.re + c * walk.xStep, x.im ? x.im + c * walk.xStep : nullptr};
            const ptrdiff_t s = (ptrdiff_t)c * stages, o = (ptrdiff_t)c * samples;
            const Planes sc = {state.re + s, state.im + s}, fc = {f.re + o, f.im + o}, gc = {g.re + o, g.im + o};
            if (holdsNan(kc.re, stages) || holdsNan(kc.im, stages))
                firSingleComplex<CoefficientFirst>(kc, stages, xc, samples, sc, fc, gc, values);
            else
                firSingleComplex<CoefficientFree>(kc, stages, xc, samples, sc, fc, gc, values);
        }
        return;
    }
#endif
    for (int32_t c = 0; c < walk.channels; ++c) {
        const ConstPlanes kc = {k.re + c * walk.kStep, k.im ? k.im + c * walk.kStep : nullptr};
        const ConstPlanes xc = {x.re + c * walk.xStep, x.im ? x.im + c * walk.xStep : nullptr};
        const ptrdiff_t s = (ptrdiff_t)c * stages, o = (ptrdiff_t)c * samples;
        const Planes sc = {state.re + s, state.im + s}, fc = {f.re + o, f.im + o}, gc = {g.re + o, g.im + o};
        firLatticeComplexPlain(kc, stages, xc, samples, sc, fc, gc);
    }
}

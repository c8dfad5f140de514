// Fast path of the FIR lattice with a complex K: the same operations on the
// same values as firLatticeComplexPlain, in another order, stage by stage
// over a chunk of samples. A real K runs the real fast paths (groups.h) on
// each plane.
#include "kernels.h"
#include "lanes.h"

#include <stddef.h>
#include <stdint.h>

#ifdef RUNGSTACK_HAS_LANES
namespace {

using namespace rung;

// Samples per stage pass: the chunk stays in the first-level cache.
const int32_t chunkSamples = 128;

// Where a stage pass writes f_m and g_m: the chunk buffers (aligned), the
// outputs, or the outputs past the caches.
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

}  // namespace
#endif

// A real K filters the real and the imaginary parts on their own, each
// through the real stage.
void firLatticeComplex(ConstPlanes k, int32_t stages, ConstPlanes x, int32_t samples,
                       ChannelWalk walk, Planes state, Planes f, Planes g) {
#ifdef RUNGSTACK_HAS_LANES
    if (stages <= fastStagesLimit && !k.im && x.im) {
        const ptrdiff_t values = 4 * (ptrdiff_t)samples * walk.channels;
        firLatticeRealPlane(k.re, stages, x.re, samples, walk, state.re, f.re, g.re, values);
        firLatticeRealPlane(k.re, stages, x.im, samples, walk, state.im, f.im, g.im, values);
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

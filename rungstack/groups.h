// The real fast paths' passes, every width's: groups of channels side by
// side in lanes, for both walks (channels one after the other, a column
// each, the 32-bit modules and Octave; channels that lie side by side in
// rows, a C-ordered signal in Python), and a lone channel's successive
// samples in the lanes of a register. The same stage-by-stage operations on
// the same values as the plain kernels, lane by lane.
//
// Included once per target by widefast.cpp, with RUNGSTACK_TARGET the
// functions' target attribute (empty for SSE2, MEX_TARGET_AVX2,
// MEX_TARGET_AVX512) and inside a namespace of its own: a function that runs a wider register must carry the attribute,
// every inline function it calls too, and no function without it may be
// compiled with those instructions (a processor without them calls it).
//
// Sample i of lane c of x lies at x + i * xSample + c * xLane, of the
// outputs at f + i * outSample + c * outLane; Rows says that lanes are
// neighbours (xLane and outLane 1), read and written as one register.
// Lane c's delays are at state + c * stages, its coefficients at
// k + c * kStep (0: one vector for every lane).

// FIR: blocks of B stages over a chunk of samples (stage m of a sample
// needs only stage m - 1 of the same sample and of the one before, so that
// each block's delays stay in registers): the first reads x (f_0 = g_0 = x), from memory or (FromX false)
// from fin, gin; the last writes the outputs, to memory or (ToOutputs
// false) to fout, gout; the others read fin, gin and write fout, gout.
template <class P, class T, int B, bool FromX, bool ToOutputs, bool Rows, bool HasG, bool Stream = false>
RUNGSTACK_TARGET inline void firBlockG(const T *kb, T *sb, const double *x, ptrdiff_t xSample, ptrdiff_t xLane,
                                       const T *fin, const T *gin, T *fout, T *gout, double *f, double *g,
                                       ptrdiff_t outSample, ptrdiff_t outLane, int32_t count) {
    typedef Lanes<T> L;
    T s[B];
    for (int j = 0; j < B; ++j) s[j] = sb[j];
#pragma GCC unroll 2
    for (int32_t i = 0; i < count; ++i) {
        T fm, gm;
        if (FromX) {
            if constexpr (Rows)
                fm = L::loadRow(x + i * xSample);
            else
                fm = L::load(x + i, xLane);
            gm = fm;
        } else {
            fm = fin[i];
            gm = gin[i];
        }
#pragma GCC unroll 8
        for (int j = 0; j < B; ++j) {
            const T sm = s[j];
            const T fNext = add(P::times(kb[j], sm), fm);  // f_m = K_m * s_m + f_{m-1}
            const T gNext = add(P::times(kb[j], fm), sm);  // g_m = K_m * f_{m-1} + s_m
            s[j] = gm;                                     // s_m = g_{m-1}
            fm = fNext;
            gm = gNext;
        }
        if (ToOutputs) {
            if constexpr (Rows && Stream) {
                L::streamRow(f + i * outSample, fm);
                if (HasG) L::streamRow(g + i * outSample, gm);
            } else if constexpr (Rows) {
                L::storeRow(f + i * outSample, fm);
                if (HasG) L::storeRow(g + i * outSample, gm);
            } else {
                L::store(f + i, outLane, fm);
                if (HasG) L::store(g + i, outLane, gm);
            }
        } else {
            fout[i] = fm;
            gout[i] = gm;
        }
    }
    for (int j = 0; j < B; ++j) sb[j] = s[j];
}

// Staged: the chunk is taken into a buffer of lanes first and the last
// block writes buffers (Lanes<T>::transposeIn and transposeOut), so that
// channels one after the other are read and written four samples at a time.
template <class P, class T, int B, bool Rows, bool HasG, bool Staged, bool Stream = false>
RUNGSTACK_TARGET inline void firBlockAtG(bool first, bool last, const T *kb, T *sb, const double *x,
                                         ptrdiff_t xSample, ptrdiff_t xLane, const T *xb, T *fb, T *gb, double *f,
                                         double *g, ptrdiff_t outSample, ptrdiff_t outLane, int32_t count) {
    if (Staged) {
        if (first)
            firBlockG<P, T, B, false, false, Rows, HasG>(kb, sb, x, xSample, xLane, xb, xb, fb, gb, f, g, outSample,
                                                         outLane, count);
        else
            firBlockG<P, T, B, false, false, Rows, HasG>(kb, sb, x, xSample, xLane, fb, gb, fb, gb, f, g, outSample,
                                                         outLane, count);
    } else if (first && last) {
        firBlockG<P, T, B, true, true, Rows, HasG, Stream>(kb, sb, x, xSample, xLane, fb, gb, fb, gb, f, g,
                                                           outSample, outLane, count);
    } else if (first) {
        firBlockG<P, T, B, true, false, Rows, HasG>(kb, sb, x, xSample, xLane, fb, gb, fb, gb, f, g, outSample,
                                                    outLane, count);
    } else if (last) {
        firBlockG<P, T, B, false, true, Rows, HasG, Stream>(kb, sb, x, xSample, xLane, fb, gb, fb, gb, f, g,
                                                            outSample, outLane, count);
    } else {
        firBlockG<P, T, B, false, false, Rows, HasG>(kb, sb, x, xSample, xLane, fb, gb, fb, gb, f, g, outSample,
                                                     outLane, count);
    }
}

// Samples per pass of the stage blocks: the chunk stays in the first-level cache.
const int32_t groupChunkSamples = 128;
// The longest block of stages: its delays stay in registers, of which
// 32-bit x86 has 8 (blocks of 3 measured best there), x86-64 16 (blocks of
// 2: more of them in flight).
#ifndef RUNGSTACK_MAXBLOCK
#if defined(__x86_64__)
#define RUNGSTACK_MAXBLOCK 2
#else
#define RUNGSTACK_MAXBLOCK 3
#endif
#endif

// One group of Lanes<T>::count lanes over all its samples, chunk by chunk:
// blocks of MaxBlock stages (4 for SSE2's column groups), then 2 and 1.
// Stream (the staged columns of the wide widths, and rows): the outputs go
// past the caches where they are aligned for it, fenced by the caller.
template <class P, class T, bool Rows, bool HasG, bool Staged = false, int MaxBlock = RUNGSTACK_MAXBLOCK,
          bool Stream = false>
RUNGSTACK_TARGET void firGroupG(const double *k, ptrdiff_t kStep, int32_t stages, const double *x, ptrdiff_t xSample,
                                ptrdiff_t xLane, int32_t samples, double *state, double *f, double *g,
                                ptrdiff_t outSample, ptrdiff_t outLane) {
    typedef Lanes<T> L;
    T kl[fastStagesLimit], sl[fastStagesLimit];
    for (int32_t m = 0; m < stages; ++m) {
        kl[m] = L::load(k + m, kStep);
        sl[m] = L::load(state + m, stages);
    }
    T xb[Staged ? groupChunkSamples : 1], fb[groupChunkSamples], gb[groupChunkSamples];
    for (int32_t n0 = 0; n0 < samples; n0 += groupChunkSamples) {
        const int32_t count = samples - n0 < groupChunkSamples ? samples - n0 : groupChunkSamples;
        const double *xc = x + n0 * xSample;
        double *fc = f + n0 * outSample, *gc = HasG ? g + n0 * outSample : g;
        if constexpr (Staged) L::transposeIn(xc, xLane, xb, count);
        for (int32_t m = 0; m < stages;) {
            const int32_t left = stages - m;
            const int32_t size = left >= 4 && MaxBlock >= 4 ? 4 : left >= 3 && MaxBlock == 3 ? 3 : left >= 2 ? 2 : 1;
            const bool first = m == 0, last = m + size == stages;
            if (size == 3)
                firBlockAtG<P, T, 3, Rows, HasG, Staged, Stream && Rows>(first, last, kl + m, sl + m, xc, xSample,
                                                                         xLane, xb, fb, gb, fc, gc, outSample,
                                                                         outLane, count);
            else if (size == 4)
                firBlockAtG<P, T, 4, Rows, HasG, Staged, Stream && Rows>(first, last, kl + m, sl + m, xc, xSample,
                                                                         xLane, xb, fb, gb, fc, gc, outSample,
                                                                         outLane, count);
            else if (size == 2)
                firBlockAtG<P, T, 2, Rows, HasG, Staged, Stream && Rows>(first, last, kl + m, sl + m, xc, xSample,
                                                                         xLane, xb, fb, gb, fc, gc, outSample,
                                                                         outLane, count);
            else
                firBlockAtG<P, T, 1, Rows, HasG, Staged, Stream && Rows>(first, last, kl + m, sl + m, xc, xSample,
                                                                         xLane, xb, fb, gb, fc, gc, outSample,
                                                                         outLane, count);
            m += size;
        }
        if constexpr (Staged) {
            L::template transposeOut<Stream>(fb, fc, outLane, count);
            if (HasG) L::template transposeOut<Stream>(gb, gc, outLane, count);
        }
    }
    for (int32_t m = 0; m < stages; ++m) L::store(state + m, stages, sl[m]);
}

// FIR, one channel, Lanes<T>::count successive samples in the lanes of a
// register: stage m of sample n reads s_m = g_{m-1} of sample n - 1, so
// each lane takes g_{m-1} from the lane before it, the first from the last
// lane of the register before (Lanes<T>::shiftIn); carry[j] holds that
// register, its last lane the delay s_m between registers. The block reads f_{m-1}, g_{m-1} from fin,
// gin (x itself for the first) and writes f_m, g_m to fout, gout (the
// chunk buffers, or the outputs for the last block, so that each output
// store falls among the arithmetic), past the caches when Stream.
template <class P, class T, int B, bool Stream>
RUNGSTACK_TARGET inline void firBlockSamplesG(const T *kb, T *carry, const double *fin, const double *gin,
                                              double *fout, double *gout, int32_t registers) {
    typedef Lanes<T> L;
    T c[B];
    for (int j = 0; j < B; ++j) c[j] = carry[j];
    for (int32_t i = 0; i < registers; ++i) {
        T fm = L::loadRow(fin + L::count * i), gm = L::loadRow(gin + L::count * i);
#pragma GCC unroll 8
        for (int j = 0; j < B; ++j) {
            const T sm = L::shiftIn(c[j], gm);             // s_m of each sample
            const T fNext = add(P::times(kb[j], sm), fm);  // f_m = K_m * s_m + f_{m-1}
            const T gNext = add(P::times(kb[j], fm), sm);  // g_m = K_m * f_{m-1} + s_m
            c[j] = gm;
            fm = fNext;
            gm = gNext;
        }
        if constexpr (Stream) {
            L::streamRow(fout + L::count * i, fm);
            L::streamRow(gout + L::count * i, gm);
        } else {
            L::storeRow(fout + L::count * i, fm);
            L::storeRow(gout + L::count * i, gm);
        }
    }
    for (int j = 0; j < B; ++j) carry[j] = c[j];
}

template <class P, class T, int B, bool Stream>
RUNGSTACK_TARGET inline void firBlockSamplesAtG(bool last, const T *kb, T *carry, const double *fin,
                                                const double *gin, double *fout, double *gout, int32_t registers) {
    if (Stream && last)
        firBlockSamplesG<P, T, B, Stream>(kb, carry, fin, gin, fout, gout, registers);
    else
        firBlockSamplesG<P, T, B, false>(kb, carry, fin, gin, fout, gout, registers);
}

// One channel of samples - samples % count in chunks, blocks of 4 stages
// (then 2 and 1) over each chunk, the first reading x, the last writing f
// and g (past the caches when Stream, f and g 16-byte aligned); the state
// updated. The samples left over are the caller's.
template <class P, class T, bool Stream>
RUNGSTACK_TARGET void firSingleG(const double *k, int32_t stages, const double *x, int32_t samples, double *state,
                                 double *f, double *g) {
    typedef Lanes<T> L;
    T kl[fastStagesLimit], carry[fastStagesLimit];
    for (int32_t m = 0; m < stages; ++m) {
        kl[m] = L::load(k + m, 0);
        carry[m] = L::lastOnly(state[m]);
    }
    alignas(64) double fb[groupChunkSamples], gb[groupChunkSamples];
    const int32_t whole = samples - samples % L::count;
    for (int32_t n0 = 0; n0 < whole; n0 += groupChunkSamples) {
        const int32_t registers = (whole - n0 < groupChunkSamples ? whole - n0 : groupChunkSamples) / L::count;
        const double *fin = x + n0, *gin = x + n0;
        for (int32_t m = 0; m < stages;) {
            const int32_t size = stages - m >= 4 ? 4 : stages - m >= 2 ? 2 : 1;
            const bool last = m + size == stages;
            double *fout = last ? f + n0 : fb, *gout = last ? g + n0 : gb;
            if (size == 4)
                firBlockSamplesAtG<P, T, 4, Stream>(last, kl + m, carry + m, fin, gin, fout, gout, registers);
            else if (size == 2)
                firBlockSamplesAtG<P, T, 2, Stream>(last, kl + m, carry + m, fin, gin, fout, gout, registers);
            else
                firBlockSamplesAtG<P, T, 1, Stream>(last, kl + m, carry + m, fin, gin, fout, gout, registers);
            fin = fb;
            gin = gb;
            m += size;
        }
    }
    for (int32_t m = 0; m < stages; ++m) state[m] = L::last(carry[m]);
}

// IIR: the buffer w_0 ... w_M in locals (registers for short lattices) for
// the whole group; FixedM is the lattice length when known here, else 0,
// and sizes the locals, so that the compiler may keep them in registers. Staged:
// the samples go through buffers of lanes a chunk at a time, taken in and
// out by Lanes<T>::transposeIn and transposeOut (channels one after the
// other, read and written four samples at a time). Stream (staged columns,
// and rows): the outputs past the caches, as firGroupG's.
template <class P, class T, int FixedM, bool Rows, bool HasG, bool Staged = false, bool Stream = false>
RUNGSTACK_TARGET void iirGroupG(const double *k, ptrdiff_t kStep, int32_t stages, const double *v, int32_t taps,
                                const double *x, ptrdiff_t xSample, ptrdiff_t xLane, int32_t samples, double *state,
                                double *y, double *g, ptrdiff_t outSample, ptrdiff_t outLane) {
    typedef Lanes<T> L;
    const int32_t M = FixedM ? FixedM : stages;
    enum { size = FixedM ? FixedM : fastStagesLimit };
    T kl[size], vl[size + 1], w[size + 1];
#pragma GCC unroll 16
    for (int32_t m = 0; m < M; ++m) kl[m] = L::load(k + m, kStep);
    for (int32_t i = 0; i < taps; ++i) vl[i] = L::load(v + i, 0);
#pragma GCC unroll 16
    for (int32_t j = 0; j < M; ++j) w[j] = L::load(state + j, stages);
    w[M] = L::zero();
    // One sample: f_M in, the ladder sum out, w_0 ... w_M updated.
    const auto sample = [&](T f) RUNGSTACK_TARGET {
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
        return sum;
    };
    if constexpr (Staged) {
        T xb[groupChunkSamples], yb[groupChunkSamples], gb[HasG ? groupChunkSamples : 1];
        for (int32_t n0 = 0; n0 < samples; n0 += groupChunkSamples) {
            const int32_t count = samples - n0 < groupChunkSamples ? samples - n0 : groupChunkSamples;
            L::transposeIn(x + n0, xLane, xb, count);
            for (int32_t i = 0; i < count; ++i) {
                yb[i] = sample(xb[i]);
                if (HasG) gb[i] = w[M];
            }
            L::template transposeOut<Stream>(yb, y + n0, outLane, count);
            if (HasG) L::template transposeOut<Stream>(gb, g + n0, outLane, count);
        }
    } else {
        for (int32_t n = 0; n < samples; ++n) {
            T f;  // f_M
            if constexpr (Rows)
                f = L::loadRow(x + n * xSample);
            else
                f = L::load(x + n, xLane);
            const T sum = sample(f);
            if constexpr (Rows && Stream) {
                if (HasG) L::streamRow(g + n * outSample, w[M]);
                L::streamRow(y + n * outSample, sum);
            } else if constexpr (Rows) {
                if (HasG) L::storeRow(g + n * outSample, w[M]);
                L::storeRow(y + n * outSample, sum);
            } else {
                if (HasG) L::store(g + n, outLane, w[M]);
                L::store(y + n, outLane, sum);
            }
        }
    }
#pragma GCC unroll 16
    for (int32_t j = 0; j < M; ++j) L::store(state + j, stages, w[j]);
}

template <class P, class T, bool Rows, bool HasG, bool Staged = false, bool Stream = false>
RUNGSTACK_TARGET void iirGroupAnyLengthG(const double *k, ptrdiff_t kStep, int32_t stages, const double *v,
                                         int32_t taps, const double *x, ptrdiff_t xSample, ptrdiff_t xLane,
                                         int32_t samples, double *state, double *y, double *g, ptrdiff_t outSample,
                                         ptrdiff_t outLane) {
#define RUNGSTACK_IIR_CASE(order)                                                                                   \
    case order:                                                                                                     \
        iirGroupG<P, T, order, Rows, HasG, Staged, Stream>(k, kStep, stages, v, taps, x, xSample, xLane, samples,  \
                                                           state, y, g, outSample, outLane);                        \
        break;
    switch (stages) {
        RUNGSTACK_IIR_CASE(1)
        RUNGSTACK_IIR_CASE(2)
        RUNGSTACK_IIR_CASE(3)
        RUNGSTACK_IIR_CASE(4)
        RUNGSTACK_IIR_CASE(5)
        RUNGSTACK_IIR_CASE(6)
        RUNGSTACK_IIR_CASE(7)
        RUNGSTACK_IIR_CASE(8)
    default:
        iirGroupG<P, T, 0, Rows, HasG, Staged, Stream>(k, kStep, stages, v, taps, x, xSample, xLane, samples, state,
                                                       y, g, outSample, outLane);
        break;
    }
#undef RUNGSTACK_IIR_CASE
}

// One channel of at most singleStagesLimit stages, M known here: w_0 ... w_M
// stay in registers for the whole run (as many as the build has), so that
// each sample's stages are the loop-carried chain and little else. The
// ladder sums are taken singleLag samples late, two samples to a register,
// from a ring where each sample leaves its w values, w_i of neighbouring
// samples side by side: their products and sums never wait in front of the
// next samples' stages, and by then the ring's stores have long reached the
// cache, so that a pair loads as one. Each lane runs the scalar sum's
// operations in the same order. No w value outlives the loop over pairs of
// samples (what follows reads them back from the ring): a value live past
// the loop made the compiler spill w there, in the chain. Measured on this
// project's processor at order 8 (64-bit): 3.65 ns a sample against the
// chain's 3.13; the ladder at once took 4.3, one sample at a time three late
// 4.2, and with w live past the loop 5.1.
const int32_t singleStagesLimit = 16;
const int singleLag = 4;    // even: pairs start at even samples
const int singleRing = 16;  // samples the ring holds, a power of two past singleLag + 1

template <class P, int M>
RUNGSTACK_TARGET void iirSingle(const double *k, const double *v, int32_t taps, const double *x, int32_t samples,
                                double *state, double *y, double *g) {
    double kl[M];
    for (int m = 0; m < M; ++m) kl[m] = k[m];
    Pair vl[M + 1];
    for (int32_t i = 0; i < taps; ++i) vl[i].v = _mm_set1_pd(v[i]);
    // ring[i][n % singleRing]: w_i after sample n.
    alignas(16) double ring[M + 1][singleRing];
    // The ladder sums of samples n and n + 1 (n even), or of n alone.
    const auto ladder = [&](int32_t n, bool pair) RUNGSTACK_TARGET {
        const int at = n % singleRing;
        const auto wAt = [&](int i) RUNGSTACK_TARGET {
            const Pair r = {pair ? _mm_load_pd(&ring[i][at]) : _mm_load_sd(&ring[i][at])};
            return r;
        };
        Pair sum;
        if (taps == 1) {
            sum = P::times(vl[0], wAt(0));  // V_1 * w_0, the bare product
        } else {
            sum = Lanes<Pair>::zero();
#pragma GCC unroll 17
            for (int i = 1; i <= M + 1; ++i)
                if (i <= taps) sum = add(sum, P::times(vl[i - 1], wAt(i - 1)));  // acc + V_i * w_{i-1}
        }
        if (pair)
            _mm_storeu_pd(y + n, sum.v);
        else
            _mm_store_sd(y + n, sum.v);
    };
    // Sample n's stages from w, its w values into the ring.
#define RUNGSTACK_SINGLE_SAMPLE(n)                                                                          \
    do {                                                                                                    \
        double f = x[n]; /* f_M */                                                                          \
        _Pragma("GCC unroll 16") for (int m = M; m >= 1; --m) {                                             \
            f = sub(f, P::times(kl[m - 1], w[m - 1]));    /* f = f - K_m * w_{m-1} */                       \
            w[m] = add(P::times(kl[m - 1], f), w[m - 1]); /* w_m = K_m * f + w_{m-1} */                     \
        }                                                                                                   \
        w[0] = f;                                                                                           \
        g[n] = w[M];                                                                                        \
        _Pragma("GCC unroll 17") for (int i = 0; i <= M; ++i) ring[i][(n) % singleRing] = w[i];            \
    } while (0)
    const int32_t pairs = samples - samples % 2;
    if (pairs > 0) {
        double w[M + 1];
        for (int j = 0; j < M; ++j) w[j] = state[j];
        w[M] = 0.0;
        for (int32_t n = 0; n < pairs; n += 2) {
            for (int q = 0; q < 2; ++q) RUNGSTACK_SINGLE_SAMPLE(n + q);
            if (n >= singleLag) ladder(n - singleLag, true);  // the pair singleLag samples before
        }
    }
    if (pairs < samples) {  // an odd last sample, from the w values the ring (or the state) holds
        double w[M + 1];
        for (int j = 0; j < M; ++j) w[j] = pairs > 0 ? ring[j][(pairs - 1) % singleRing] : state[j];
        w[M] = 0.0;
        RUNGSTACK_SINGLE_SAMPLE(pairs);
    }
#undef RUNGSTACK_SINGLE_SAMPLE
    // The sums not yet taken, then the state: the last sample's w_0 ... w_{M-1}.
    for (int32_t n = pairs > singleLag ? pairs - singleLag : 0; n < pairs; n += 2) ladder(n, true);
    if (pairs < samples) ladder(pairs, false);
    if (samples > 0)
        for (int j = 0; j < M; ++j) state[j] = ring[j][(samples - 1) % singleRing];
}

template <class P>
RUNGSTACK_TARGET void iirSingleAnyLength(const double *k, int32_t stages, const double *v, int32_t taps,
                                         const double *x, int32_t samples, double *state, double *y, double *g) {
#define RUNGSTACK_SINGLE_CASE(order)                                          \
    case order:                                                               \
        iirSingle<P, order>(k, v, taps, x, samples, state, y, g);          \
        break;
    switch (stages) {
        RUNGSTACK_SINGLE_CASE(1)
        RUNGSTACK_SINGLE_CASE(2)
        RUNGSTACK_SINGLE_CASE(3)
        RUNGSTACK_SINGLE_CASE(4)
        RUNGSTACK_SINGLE_CASE(5)
        RUNGSTACK_SINGLE_CASE(6)
        RUNGSTACK_SINGLE_CASE(7)
        RUNGSTACK_SINGLE_CASE(8)
        RUNGSTACK_SINGLE_CASE(9)
        RUNGSTACK_SINGLE_CASE(10)
        RUNGSTACK_SINGLE_CASE(11)
        RUNGSTACK_SINGLE_CASE(12)
        RUNGSTACK_SINGLE_CASE(13)
        RUNGSTACK_SINGLE_CASE(14)
        RUNGSTACK_SINGLE_CASE(15)
        RUNGSTACK_SINGLE_CASE(16)
    default:
        break;
    }
#undef RUNGSTACK_SINGLE_CASE
}

// The groups of a run, each Lanes<T>::count channels: groups of them from
// channel 0 of the walk on. Channels one after the other (channel c's
// columns at c * kStep, c * xStep, c * stages and c * samples); Staged takes
// each chunk into buffers of lanes and back (past the caches when Stream).
template <class P, class T, bool Staged, int MaxBlock = RUNGSTACK_MAXBLOCK, bool Stream = false>
RUNGSTACK_TARGET void firColumnGroups(const double *k, int32_t stages, const double *x, int32_t samples,
                                      ChannelWalk walk, int32_t groups, double *state, double *f, double *g) {
    for (int32_t q = 0; q < groups; ++q) {
        const int32_t c = Lanes<T>::count * q;
        firGroupG<P, T, false, true, Staged, MaxBlock, Stream>(
            k + c * walk.kStep, walk.kStep, stages, x + c * walk.xStep, 1, walk.xStep, samples,
            state + (ptrdiff_t)c * stages, f + (ptrdiff_t)c * samples, g + (ptrdiff_t)c * samples, 1, samples);
    }
}

template <class P, class T, bool Staged, bool Stream = false>
RUNGSTACK_TARGET void iirColumnGroups(const double *k, int32_t stages, const double *v, int32_t taps,
                                      const double *x, int32_t samples, ChannelWalk walk, int32_t groups,
                                      double *state, double *y, double *g) {
    for (int32_t q = 0; q < groups; ++q) {
        const int32_t c = Lanes<T>::count * q;
        iirGroupAnyLengthG<P, T, false, true, Staged, Stream>(k + c * walk.kStep, walk.kStep, stages, v, taps,
                                                      x + c * walk.xStep, 1, walk.xStep, samples,
                                                      state + (ptrdiff_t)c * stages, y + (ptrdiff_t)c * samples,
                                                      g + (ptrdiff_t)c * samples, 1, samples);
    }
}

// Channels side by side in rows (sample n of channel c at x[n * xRow + c]),
// one vector K and V for all; without HasG output 2 is not written.
template <class P, class T, bool HasG, bool Stream = false>
RUNGSTACK_TARGET void firRowGroups(const double *k, int32_t stages, const double *x, int32_t samples, RowWalk walk,
                                   int32_t groups, double *state, double *f, double *g) {
    for (int32_t q = 0; q < groups; ++q) {
        const int32_t c = Lanes<T>::count * q;
        firGroupG<P, T, true, HasG, false, RUNGSTACK_MAXBLOCK, Stream>(k, 0, stages, x + c, walk.xRow, 1, samples,
                                                                       state + (ptrdiff_t)c * stages, f + c,
                                                                       HasG ? g + c : g, walk.outRow, 1);
    }
}

template <class P, class T, bool HasG, bool Stream = false>
RUNGSTACK_TARGET void iirRowGroups(const double *k, int32_t stages, const double *v, int32_t taps, const double *x,
                                   int32_t samples, RowWalk walk, int32_t groups, double *state, double *y,
                                   double *g) {
    for (int32_t q = 0; q < groups; ++q) {
        const int32_t c = Lanes<T>::count * q;
        iirGroupAnyLengthG<P, T, true, HasG, false, Stream>(k, 0, stages, v, taps, x + c, walk.xRow, 1, samples,
                                             state + (ptrdiff_t)c * stages, y + c, HasG ? g + c : g, walk.outRow, 1);
    }
}

// A lone channel, Lanes<T>::count successive samples to a register (f and g
// written past the caches when Stream); the samples past the last whole
// register through the plain kernel.
template <class T, bool Stream>
void firLoneChannel(const double *k, int32_t stages, const double *x, int32_t samples, double *state, double *f,
                    double *g) {
    if (holdsNan(k, stages))
        firSingleG<CoefficientFirst, T, Stream>(k, stages, x, samples, state, f, g);
    else
        firSingleG<CoefficientFree, T, Stream>(k, stages, x, samples, state, f, g);
    if (Stream) _mm_sfence();
    const int32_t whole = samples - samples % Lanes<T>::count;
    if (whole < samples) firLatticeRealPlain(k, stages, x + whole, samples - whole, state, f + whole, g + whole);
}

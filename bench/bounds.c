/* The loops python_bench.py's bounds are measured with, compiled by bounds.py
 * on the machine that runs them (-O2 -ffp-contract=off, so no FMA joins a
 * multiply to an add). Every loop takes its constants as arguments and
 * returns what it computed, so the compiler can neither fold nor drop it.
 * LANES is 4 (AVX2, ymm) or 2 (SSE2, xmm): bounds.py picks the build. */
#include <stddef.h>
#include <stdint.h>

#ifndef LANES
#define LANES 2
#endif

typedef double vec __attribute__((vector_size(LANES * 8)));

/* The IIR lattice-ladder's loop-carried chain, one sample an iteration:
 * w_1 -> K_2 w_1 (mul) -> f_1 = f_2 - . (sub) -> f_0 = f_1 - K_1 w_0 (sub)
 * -> K_1 f_0 (mul) -> w_1 = . + w_0 (add). */
double iir_chain(int64_t samples, double w, double k1, double f2, double kw0, double k2, double w0) {
    for (int64_t n = 0; n < samples; ++n) {
        double t = k2 * w;
        t = f2 - t;
        t = t - kw0;
        t = k1 * t;
        w = t + w0;
    }
    return w;
}

/* Goertzel's recurrence S = (g S1 - S2) + x on one bin: its chain runs
 * S1 -> mul -> sub -> add, the samples read from a buffer of mask + 1 (a
 * power of two). Two samples an iteration, the two values trading places,
 * so that no register copy joins the chain. */
double goertzel_chain(int64_t samples, const double *x, int64_t mask, double g) {
    double s1 = 0.0, s2 = 0.0;
    for (int64_t n = 0; n + 1 < samples; n += 2) {
        s2 = (g * s1 - s2) + x[n & mask];        /* S(n) over S(n - 2) */
        s1 = (g * s2 - s1) + x[(n + 1) & mask];  /* S(n + 1) over S(n - 1) */
    }
    return s1 + s2;
}

/* The pipes: independent vector multiplies and adds, enough chains of each
 * in flight to cover their latency (3 cycles on 2 multiply pipes, 2 on 2
 * add pipes), all in registers. One iteration is 7 multiplies and 7 adds
 * (pipes_1_1: 14 registers and the two constants, the most that fit) or 4
 * multiplies and 8 adds (pipes_1_2). c = 1, d = 0 keep every value as it
 * was: no overflow, no subnormals. */
#define CHAINS(X) X(0) X(1) X(2) X(3) X(4) X(5) X(6)

double pipes_1_1(int64_t iterations, double start, double c1, double d1) {
    vec c = c1 - (vec){0}, d = d1 - (vec){0};
#define DECLARE(i) vec m##i = start + i - (vec){0}, a##i = start - i - (vec){0};
    CHAINS(DECLARE)
    for (int64_t n = 0; n < iterations; ++n) {
#define STEP(i) m##i = m##i * c; a##i = a##i + d;
        CHAINS(STEP)
    }
#define SUM(i) + m##i + a##i
    vec sum = (vec){0} CHAINS(SUM);
    double total = 0.0;
    for (int i = 0; i < LANES; ++i) total += sum[i];
    return total;
}

double pipes_1_2(int64_t iterations, double start, double c1, double d1) {
    vec c = c1 - (vec){0}, d = d1 - (vec){0};
    vec m0 = start - (vec){0}, m1 = m0 + 1, m2 = m0 + 2, m3 = m0 + 3;
    vec a0 = m0 - 1, a1 = m0 - 2, a2 = m0 - 3, a3 = m0 - 4, a4 = m0 - 5, a5 = m0 - 6, a6 = m0 - 7,
        a7 = m0 - 8;
    for (int64_t n = 0; n < iterations; ++n) {
        m0 = m0 * c; m1 = m1 * c; m2 = m2 * c; m3 = m3 * c;
        a0 = a0 + d; a1 = a1 + d; a2 = a2 + d; a3 = a3 + d;
        a4 = a4 + d; a5 = a5 + d; a6 = a6 + d; a7 = a7 + d;
    }
    vec sum = (m0 + m1 + m2 + m3) + ((a0 + a1 + a2 + a3) + (a4 + a5 + a6 + a7));
    double total = 0.0;
    for (int i = 0; i < LANES; ++i) total += sum[i];
    return total;
}

/* Reading an array once (the least a job that reads its input can do), four
 * vector sums side by side so that the adds keep up with memory. */
double read_once(const double *x, int64_t count) {
    vec s0 = {0}, s1 = {0}, s2 = {0}, s3 = {0};
    int64_t n = 0;
    for (; n + 4 * LANES <= count; n += 4 * LANES) {
        vec v0, v1, v2, v3;
        __builtin_memcpy(&v0, x + n, sizeof v0);
        __builtin_memcpy(&v1, x + n + LANES, sizeof v1);
        __builtin_memcpy(&v2, x + n + 2 * LANES, sizeof v2);
        __builtin_memcpy(&v3, x + n + 3 * LANES, sizeof v3);
        s0 += v0; s1 += v1; s2 += v2; s3 += v3;
    }
    vec sum = (s0 + s1) + (s2 + s3);
    double total = 0.0;
    for (int i = 0; i < LANES; ++i) total += sum[i];
    for (; n < count; ++n) total += x[n];
    return total;
}

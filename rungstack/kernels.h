// The lattice filter kernels: plain pointers and sizes, no host arrays, so
// that tests and benchmarks compile them on their own.
#ifndef RUNGSTACK_KERNELS_H
#define RUNGSTACK_KERNELS_H

#include <stddef.h>
#include <stdint.h>

// The two planes of a value; im is null for a real one.
struct ConstPlanes {
    const double *re;
    const double *im;
};
struct Planes {
    double *re;
    double *im;
};

// Where channel c's columns start: K at c * kStep, X at c * xStep (0 when
// one column serves every channel), the state at c * stages, outputs 1 and
// 2 at c * samples. V is one vector that serves every channel.
struct ChannelWalk {
    int32_t channels;
    ptrdiff_t kStep;
    ptrdiff_t xStep;
};

// The plain kernels, one channel each: the reference the fast paths are held to.
// state holds s_1 ... s_M on entry and the final conditions on return.
void firLatticeRealPlain(const double *k, int32_t stages, const double *x, int32_t samples,
                         double *state, double *f, double *g);
void firLatticeComplexPlain(ConstPlanes k, int32_t stages, ConstPlanes x, int32_t samples,
                            Planes state, Planes f, Planes g);
// w is the internal buffer of stages + 1 values (each plane in the complex form).
void iirLatticeLadderRealPlain(const double *k, int32_t stages, const double *v, int32_t taps,
                               const double *x, int32_t samples, double *state, double *w, double *y,
                               double *g);
void iirLatticeLadderComplexPlain(ConstPlanes k, int32_t stages, ConstPlanes v, int32_t taps,
                                  ConstPlanes x, int32_t samples, Planes state, Planes w, Planes y,
                                  Planes g);

// Every channel of a run, with the same bits as the plain kernel channel by
// channel: several channels side by side, the state in locals. Lattices
// longer than fastStagesLimit run through the plain kernel.
const int32_t fastStagesLimit = 64;

// The lanes a real fast path runs its channels in: SSE2 registers (two
// doubles, every x86 build), AVX2 (four), AVX-512 (eight). Every variant
// gives the plain kernel's bits; a call takes the widest the processor has
// (frame/cpu.h, asked in the call), except a call with less work than
// laneCheckWork (stages x samples x channels), which takes SSE2 without
// asking: under a hypervisor the question costs more than wider lanes
// would save on it.
enum LatticeLanes { latticeSse2 = 0, latticeAvx2 = 1, latticeAvx512 = 2 };
const int64_t laneCheckWork = (int64_t)1 << 18;
// The widest lanes of this processor that a variant here runs in.
LatticeLanes latticeLanesHere();
// The lanes a call of this much work takes.
LatticeLanes latticeLanesFor(int64_t work);
// "sse2", "avx2", "avx512".
const char *latticeLanesName(LatticeLanes lanes);

// With lanes as latticeLanesFor gives them, or in the lanes given (which the
// processor must have: a caller that splits a run asks once for all of it).
// Each variant has the plain kernel's bits; the channels a variant's groups
// leave over take the next narrower lanes.
void firLatticeReal(const double *k, int32_t stages, const double *x, int32_t samples,
                    ChannelWalk walk, double *state, double *f, double *g);
void firLatticeReal(const double *k, int32_t stages, const double *x, int32_t samples,
                    ChannelWalk walk, double *state, double *f, double *g, LatticeLanes lanes);
void iirLatticeLadderReal(const double *k, int32_t stages, const double *v, int32_t taps,
                          const double *x, int32_t samples, ChannelWalk walk, double *state,
                          double *w, double *y, double *g, LatticeLanes lanes);

// Channels that lie side by side: sample n of channel c at x[n * xRow + c],
// its outputs at f[n * outRow + c] and g[n * outRow + c] (g may be null: not
// written), its delays at state + c * stages; K and V one vector for every
// channel. Each row is read and written in place, its channels in lanes.
// Only for lattices of at most fastStagesLimit stages.
struct RowWalk {
    int32_t channels;
    ptrdiff_t xRow;
    ptrdiff_t outRow;
};
void firLatticeRealRows(const double *k, int32_t stages, const double *x, int32_t samples,
                        RowWalk walk, double *state, double *f, double *g, LatticeLanes lanes);
void iirLatticeLadderRealRows(const double *k, int32_t stages, const double *v, int32_t taps,
                              const double *x, int32_t samples, RowWalk walk, double *state,
                              double *y, double *g, LatticeLanes lanes);

// firLatticeReal's SSE2 lanes for one plane of a larger call that writes
// values in all (past so many, a lone channel's outputs go past the
// caches): firLatticeComplex's real K over a complex X.
void firLatticeRealPlane(const double *k, int32_t stages, const double *x, int32_t samples, ChannelWalk walk,
                         double *state, double *f, double *g, ptrdiff_t values);

void firLatticeComplex(ConstPlanes k, int32_t stages, ConstPlanes x, int32_t samples,
                       ChannelWalk walk, Planes state, Planes f, Planes g);
void iirLatticeLadderReal(const double *k, int32_t stages, const double *v, int32_t taps,
                          const double *x, int32_t samples, ChannelWalk walk, double *state,
                          double *w, double *y, double *g);
void iirLatticeLadderComplex(ConstPlanes k, int32_t stages, ConstPlanes v, int32_t taps,
                             ConstPlanes x, int32_t samples, ChannelWalk walk, Planes state,
                             Planes w, Planes y, Planes g);

#endif

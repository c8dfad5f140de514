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
void firLatticeReal(const double *k, int32_t stages, const double *x, int32_t samples,
                    ChannelWalk walk, double *state, double *f, double *g);
void firLatticeComplex(ConstPlanes k, int32_t stages, ConstPlanes x, int32_t samples,
                       ChannelWalk walk, Planes state, Planes f, Planes g);
void iirLatticeLadderReal(const double *k, int32_t stages, const double *v, int32_t taps,
                          const double *x, int32_t samples, ChannelWalk walk, double *state,
                          double *w, double *y, double *g);
void iirLatticeLadderComplex(ConstPlanes k, int32_t stages, ConstPlanes v, int32_t taps,
                             ConstPlanes x, int32_t samples, ChannelWalk walk, Planes state,
                             Planes w, Planes y, Planes g);

#endif

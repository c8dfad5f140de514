"""rungstack's two real lattices transcribed into numba, a peer for python_bench.py.

The loops are the plain kernels' (rungstack/firlattice.cpp,
rungstack/iirlatticeladder.cpp), operation for operation and in the same
order, so they give sestet.lattice_filter's bits (numba leaves fastmath off:
no reassociation, no contraction into FMA). x is (samples, channels), as a
C-ordered signal is read along axis 0, or 1-d; the channels run inside the
sample loop so that each row is read once, in order. Returns y and zf as
lattice_filter does: y of x's shape, zf (stages, channels), or (stages,)
for a 1-d x.

    fir(k, x), iir(k, v, x)      (numba compiles each on its first call)

Importing this module needs numba; python_bench.py and the tests skip the
peer where it is missing.
"""
import numba
import numpy as np


@numba.njit(cache=False)
def _fir(k, x, state, y):
    stages = k.size
    for n in range(x.shape[0]):
        for c in range(x.shape[1]):
            fm = x[n, c]
            gm = fm
            for m in range(stages):
                sm = state[m, c]
                f_next = k[m] * sm + fm  # f_m = K_m s_m + f_{m-1}
                g_next = k[m] * fm + sm  # g_m = K_m f_{m-1} + s_m
                state[m, c] = gm  # s_m = g_{m-1}
                fm = f_next
                gm = g_next
            y[n, c] = fm


@numba.njit(cache=False)
def _iir(k, v, x, w, y):
    stages, taps = k.size, v.size
    for n in range(x.shape[0]):
        for c in range(x.shape[1]):
            f = x[n, c]
            for m in range(stages, 0, -1):
                f = f - k[m - 1] * w[m - 1, c]  # f = f - K_m w_{m-1}
                w[m, c] = k[m - 1] * f + w[m - 1, c]  # w_m = K_m f + w_{m-1}
            w[0, c] = f
            if taps == 1:
                total = v[0] * w[0, c]  # the bare product, as the kernel
            else:
                total = 0.0
                for i in range(taps):
                    total = total + v[i] * w[i, c]
            y[n, c] = total


def _signal(x):
    x = np.asarray(x, dtype=np.float64)
    return x.reshape(-1, 1) if x.ndim == 1 else x


def _final(state, x):
    return state[:, 0].copy() if np.ndim(x) == 1 else state


def fir(k, x):
    """The FIR lattice of k along axis 0 of x, from zero state."""
    k = np.ascontiguousarray(k, dtype=np.float64)
    signal = _signal(x)
    state = np.zeros((k.size, signal.shape[1]))
    y = np.empty_like(signal)
    _fir(k, signal, state, y)
    return y.reshape(np.shape(x)), _final(state, x)


def iir(k, v, x):
    """The IIR lattice-ladder of k and v along axis 0 of x, from zero state."""
    k = np.ascontiguousarray(k, dtype=np.float64)
    v = np.ascontiguousarray(v, dtype=np.float64)
    signal = _signal(x)
    w = np.zeros((k.size + 1, signal.shape[1]))
    y = np.empty_like(signal)
    _iir(k, v, signal, w, y)
    return y.reshape(np.shape(x)), _final(w[:-1], x)

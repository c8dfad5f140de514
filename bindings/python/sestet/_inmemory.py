"""The in-memory calls that sestet.dask runs on each chunk, in the numpy-style
signatures, written over the host-form functions (which give the same bits)
until the numpy-style layer provides them itself."""

import numpy as np

from ._modules import binprobe, cyclefind, rungstack, specbisect


def _float_array(a):
    a = np.asarray(a)
    return a.astype(np.complex128 if np.iscomplexobj(a) else np.float64, copy=False)


def lattice_filter(k, x, v=None, *, zi=None, axis=-1, workers=None):
    x = np.asarray(x)
    rounded = x.dtype if x.dtype in (np.float32, np.complex64) else None
    x = _float_array(x)
    if x.ndim not in (1, 2):
        raise ValueError(f"x must be 1-d or 2-d, not of shape {x.shape}")
    time_axis = axis % x.ndim
    channels = np.moveaxis(x, time_axis, 0).reshape(x.shape[time_axis], -1)
    n, c = channels.shape
    k = _float_array(k)
    if k.ndim not in (1, 2) or k.shape[0] == 0:
        raise ValueError(f"k must be (M,) or (M, channels), not of shape {k.shape}")
    if k.ndim == 2 and k.shape[1] != c:
        raise ValueError(f"k has {k.shape[1]} columns but x has {c} channels")
    m = k.shape[0]
    if v is not None:
        v = _float_array(v).ravel()
        if not 1 <= v.size <= m + 1:
            raise ValueError(f"v must hold 1 to {m + 1} taps, not {v.size}")
    state_shape = x.shape[:time_axis] + (m,) + x.shape[time_axis + 1:]
    if zi is None:
        state = np.zeros((m, c))
    else:
        zi = _float_array(zi)
        if zi.shape != state_shape:
            raise ValueError(f"zi must have shape {state_shape}, not {zi.shape}")
        state = np.moveaxis(zi, time_axis, 0).reshape(m, c)
    # The host reads a 1-row X as one channel and a 1-row K as one vector, so
    # those shapes go channel by channel; each channel's bits are the same.
    if k.ndim == 1 and n >= 2:
        runs = [(k[:, None], channels, state)]
    else:
        runs = [(k[:, [j]] if k.ndim == 2 else k[:, None], channels[:, [j]], state[:, [j]])
                for j in range(c)]
    ys, zfs = [], []
    for kj, xj, sj in runs:
        if n == 0:
            ys.append(np.zeros(xj.shape, np.result_type(kj, xj, sj)))
            zfs.append(sj)
            continue
        args = (kj, xj) if v is None else (kj, v, xj)
        y, _, zf = rungstack(*args, "ic", sj)
        ys.append(y.reshape(xj.shape))
        zfs.append(zf.reshape(sj.shape))
    y = np.concatenate(ys, axis=1)
    zf = np.concatenate(zfs, axis=1)
    if rounded is not None:
        y = y.astype(rounded)
    y = np.moveaxis(y.reshape((n,) + tuple(np.delete(x.shape, time_axis))), 0, time_axis)
    zf = np.moveaxis(zf.reshape((m,) + tuple(np.delete(x.shape, time_axis))), 0, time_axis)
    return y, zf


def dft_bins(x, bins, *, axis=0, workers=None):
    x = _float_array(x)
    bins = np.asarray(bins, dtype=np.float64).ravel()
    blocks = np.moveaxis(x, axis % x.ndim, 0).reshape(x.shape[axis], -1)
    out = np.stack([binprobe(blocks[:, [j]], bins).ravel() for j in range(blocks.shape[1])], axis=1)
    return np.moveaxis(out.reshape((bins.size,) + tuple(np.delete(x.shape, axis % x.ndim))),
                       0, axis % x.ndim)


def shortest_period(x, *, axis=0):
    x = np.asarray(x, dtype=np.float64)
    columns = np.moveaxis(x, axis % x.ndim, 0).reshape(x.shape[axis], -1)
    rest = tuple(np.delete(x.shape, axis % x.ndim))
    if columns.shape[0] < 2:
        period, count = np.ones(columns.shape[1]), np.ones(columns.shape[1]) * columns.shape[0]
    else:
        period, count = cyclefind(columns)
    return period.reshape(rest), count.reshape(rest)


def eigvalsh_tridiagonal(d, e, select="a", select_range=None, *, tol=None, workers=None):
    d = np.asarray(d, dtype=np.float64)
    e = np.asarray(e, dtype=np.float64)
    n = d.size
    if select == "a":
        lo, hi = 0, n - 1
    elif select == "i":
        lo, hi = select_range
    else:
        raise ValueError("select must be 'a' or 'i'")
    args = (d, np.concatenate([[0.0], e]), lo + 1, hi + 1) + (() if tol is None else (tol,))
    return specbisect(*args).ravel()

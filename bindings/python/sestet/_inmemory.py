"""eigvalsh_tridiagonal in the numpy-style signature over the host form
(which gives the same bits), for sestet.dask until the numpy-style layer
has its own."""

import numpy as np

from ._modules import specbisect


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

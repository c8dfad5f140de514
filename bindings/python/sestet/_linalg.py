"""Symmetric tridiagonal solves in scipy.linalg's style."""

from . import _kernels
from ._arguments import refuse_text

__all__ = ["solve_tridiagonal"]


def solve_tridiagonal(d, e, b, *, workers=None):
    """Solve T x = b, T symmetric tridiagonal with diagonal d and off-diagonal e.

    d holds n values, e the n - 1 values beside the diagonal (e[i] couples
    rows i and i + 1), b is (n,) or (n, k): k right-hand sides in one call.
    The L D L' elimination runs without pivoting, as LAPACK's ?ptsv; an
    exactly zero pivot warns (sestet.ModuleWarning, "Matrix is singular to
    working precision.  Results may be inaccurate.") and is replaced by
    eps^2. x has b's shape, float32 for float32 b, else float64; every
    column bit for bit sestet.bandsweep(e, d, column, n). workers solves
    columns on that many threads, with the same bits.

    >>> import sestet
    >>> sestet.solve_tridiagonal([4.0, 5, 6, 7], [1.0, -2, 0.5], [6.0, 5, 16, 29.5])
    array([1., 2., 3., 4.])
    """
    refuse_text(d=d, e=e, b=b)
    return _kernels.solve_tridiagonal(d, e, b, workers)

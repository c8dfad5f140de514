"""Eigenvalues of symmetric tridiagonal matrices in scipy.linalg's style."""

import operator

from . import _kernels
from ._arguments import refuse_text

__all__ = ["eigvalsh_tridiagonal"]

_SELECT = {"a": "a", "all": "a", 0: "a", "v": "v", "value": "v", 1: "v", "i": "i", "index": "i", 2: "i"}


def _pair(select_range, what):
    try:
        low, high = select_range
    except (TypeError, ValueError):
        raise ValueError(f"select_range must be a pair {what}, not {select_range!r}") from None
    return low, high


def eigvalsh_tridiagonal(d, e, select="a", select_range=None, *, tol=None, workers=None):
    """Eigenvalues of the symmetric tridiagonal matrix with diagonal d and off-diagonal e.

    As scipy.linalg.eigvalsh_tridiagonal: d holds the n diagonal values, e
    the n - 1 values beside it (e[i] couples rows i and i + 1); the result
    is ascending, float32 for float32 d and e, else float64.

      select='a'  every eigenvalue
      select='i'  select_range=(lo, hi): the lo-th to hi-th smallest, 0-based
                  and inclusive
      select='v'  select_range=(vl, vu): those the Sturm counts place in
                  [vl, vu), i.e. indices count(vl) to count(vu) - 1, where
                  count(x) is the number of eigenvalues below x (scipy takes
                  (vl, vu]; the two differ only for an eigenvalue at vl or vu)

    Every value is found by bisection inside the Gerschgorin interval, bit
    for bit sestet.specbisect(d, [0, *e], lo + 1, hi + 1) for the same index
    range, overflow scaling and tolerance included. tol is the absolute
    tolerance; None, zero or below selects specbisect's default, eps times
    the interval's larger end in magnitude.

    workers (as in scipy.fft) splits the index range into pieces searched on
    that many threads, with the same bits as workers=1 (each piece's searches
    end where the whole call's would; the counts are checked afterwards, and
    should they not bear the split out, the range is searched again as one).
    A long call stops at Ctrl-C within a fraction of a second with
    KeyboardInterrupt.

    >>> import sestet
    >>> sestet.eigvalsh_tridiagonal([2.0, 2, 2], [-1.0, -1], select="i", select_range=(0, 0))
    array([0.58578644])
    """
    refuse_text(d=d, e=e)
    mode, select_range, tol = _selection(select, select_range, tol)
    if mode == "v":
        return _kernels.eigvalsh_by_value(d, e, *select_range, tol, workers)
    return _kernels.eigvalsh_by_index(d, e, *select_range, tol, workers)


def _selection(select, select_range, tol):
    """(mode, range, tol) from eigvalsh_tridiagonal's arguments, checked:
    mode 'a' with (0, None) (None: to the largest), 'i' with (lo, hi) or 'v'
    with (vl, vu) as floats; tol a float, 0 for the default."""
    try:
        mode = _SELECT.get(select.lower() if isinstance(select, str) else select)
    except TypeError:
        mode = None
    if mode is None:
        raise ValueError(f"select must be 'a', 'v' or 'i', not {select!r}")
    if tol is None:
        tol = 0.0
    try:
        tol = float(tol)
    except (TypeError, ValueError):
        raise TypeError(f"tol must be a real number or None, not {tol!r}") from None
    if mode == "v":
        low, high = _pair(select_range, "(vl, vu)")
        try:
            low, high = float(low), float(high)
        except (TypeError, ValueError):
            raise TypeError(f"select_range must hold two real numbers, not {select_range!r}") from None
        return mode, (low, high), tol
    if mode == "a":
        return mode, (0, None), tol
    first, last = _pair(select_range, "(lo, hi)")
    try:
        first, last = operator.index(first), operator.index(last)
    except TypeError:
        raise TypeError(f"select_range must hold two integers for select='i', not {select_range!r}") from None
    return mode, (first, last), tol

"""Direct form to lattice and back, for rungstack.

rungstack's lattice, stage m = 1 ... M, with A_0(z) = B_0(z) = 1:

    A_m(z) = A_(m-1)(z) + K_m z^-1 B_(m-1)(z)
    B_m(z) = conj(K_m) A_(m-1)(z) + z^-1 B_(m-1)(z)

so A_m(z) = 1 + ... + K_m z^-m is monic and B_m(z) = z^-m conj(A_m(1/conj(z))),
the reversed conjugate. The FIR form gives f = A_M(z) X and g = B_M(z) X; the
IIR form gives g = B_M(z)/A_M(z) X and y = sum over i of V_i B_(i-1)(z)/A_M(z) X.
Polynomials are coefficient arrays in powers of z^-1, as scipy.signal.lfilter
takes them: a[0] + a[1] z^-1 + ... + a[M] z^-M.
"""

import warnings

import numpy as np

__all__ = ["stepdown", "stepup", "laddertaps", "UnstableLatticeWarning"]


class UnstableLatticeWarning(RuntimeWarning):
    """stepdown met a reflection coefficient of magnitude 1 or more: 1/A(z) is unstable."""


def _polynomial(a, what):
    a = np.atleast_1d(np.asarray(a))
    if a.ndim != 1 or a.size == 0:
        raise ValueError(f"{what} must be a non-empty vector of coefficients")
    a = a.astype(np.complex128 if np.iscomplexobj(a) else np.float64)
    if a[0] == 0:
        raise ValueError(f"{what} must have a nonzero leading coefficient a[0]")
    return a


def _reversed_conjugate(a):
    return np.conj(a[::-1])


def _step_down(a):
    """A_M, A_(M-1), ..., A_0 one after another, each with K_m (None for A_0).

    Only the polynomial in hand is kept, so memory grows with the order, not
    its square.
    """
    am = a / a[0]
    for m in range(a.size - 1, 0, -1):
        km = am[m]
        yield am, km
        denominator = 1 - abs(km) ** 2
        if denominator == 0:
            raise ValueError(f"reflection coefficient {m} has magnitude 1: the "
                             "polynomial has a root on the unit circle")
        # A_(m-1)(z) = (A_m(z) - K_m B_m(z)) / (1 - |K_m|^2), of degree m - 1
        am = (am[:m] - km * np.conj(am[m:0:-1])) / denominator
    yield am, None


def stepdown(a):
    """Reflection coefficients K of an all-pole polynomial a (step-down).

    K = stepdown(a): a = [a0, a1, ..., aM], the denominator of 1/A(z) in
    powers of z^-1 (a0 nonzero; it is divided out), gives the M lattice
    coefficients K with A(z)/a0 = A_M(z) in rungstack's convention
    A_m(z) = A_(m-1)(z) + K_m z^-1 B_(m-1)(z), B_m(z) = conj(K_m) A_(m-1)(z)
    + z^-1 B_(m-1)(z), A_0 = B_0 = 1. So rungstack(K, X) filters by A(z)/a0
    and rungstack(K, 1, X) by a0/A(z). K_M = aM/a0, and every |K_m| < 1
    exactly when A(z) has all its roots inside the unit circle.

    Returns a 1-d float64 array (complex128 for complex a) of M values;
    M = 0 gives an empty array. Raises ValueError when a0 is zero or a
    step meets |K_m| = 1 (a root on the unit circle). Warns
    UnstableLatticeWarning (a RuntimeWarning), naming the stages, when any
    other |K_m| >= 1: K is still A(z)'s, so rungstack(K, X) filters by
    A(z), but the all-pole filter 1/A(z), rungstack(K, 1, X), is unstable.

    >>> import sestet
    >>> sestet.stepdown([1, 0.9, 0.2])
    array([0.75, 0.2 ])
    """
    a = _polynomial(a, "a")
    k = np.zeros(a.size - 1, dtype=a.dtype)
    for am, km in _step_down(a):
        if km is not None:
            k[am.size - 2] = km
    unstable = np.flatnonzero(np.abs(k) >= 1)
    if unstable.size:
        # The first few by stage; a long unstable polynomial would make a page of them.
        named = [f"K_{m + 1} = {k[m]:.6g}" for m in unstable[:6]] + (["..."] if unstable.size > 6 else [])
        warnings.warn(f"stepdown: reflection coefficient{'s' if unstable.size > 1 else ''} {', '.join(named)} "
                      f"of magnitude 1 or more: A(z) has a root on or outside the unit circle, so 1/A(z) is "
                      "unstable", UnstableLatticeWarning, stacklevel=2)
    return k


def stepup(k):
    """The monic all-pole polynomial A_M(z) of reflection coefficients K (step-up).

    a = stepup(K) inverts stepdown: starting from A_0(z) = 1,
    A_m(z) = A_(m-1)(z) + K_m z^-1 B_(m-1)(z) with B_(m-1) the reversed
    conjugate of A_(m-1); a = [1, a1, ..., aM] in powers of z^-1. With it,
    rungstack(K, X) gives scipy.signal.lfilter(a, 1, X) and
    rungstack(K, 1, X) gives lfilter(1, a, X).

    Returns a 1-d float64 array (complex128 for complex K) of M + 1 values.

    >>> import sestet
    >>> sestet.stepup([0.75, 0.2])
    array([1. , 0.9, 0.2])
    """
    k = np.atleast_1d(np.asarray(k))
    if k.ndim != 1:
        raise ValueError("K must be a vector of reflection coefficients")
    a = np.ones(1, dtype=np.complex128 if np.iscomplexobj(k) else np.float64)
    for km in k:
        # A_m = [A_(m-1), 0] + K_m [0, B_(m-1)]
        a = np.concatenate([a, [0]]) + km * np.concatenate([[0], _reversed_conjugate(a)])
    return a


def laddertaps(b, a):
    """Ladder taps V for rungstack's IIR form from a direct-form filter b/a.

    V = laddertaps(b, a): b = [b0, ..., bL-1] (L <= M + 1) and a = [a0, ...,
    aM] in powers of z^-1 give the M + 1 taps V with
    sum over i of V_i B_(i-1)(z) = B(z)/a0, where B_(i-1)(z) =
    z^-(i-1) conj(A_(i-1)(1/conj(z))) are the backward polynomials of the
    lattice K = stepdown(a). Then rungstack(K, V, X) returns
    y = (B(z)/A(z)) X, what scipy.signal.lfilter(b, a, X) computes, and its
    zf continues the filter in the next call.

    Returns a 1-d float64 array (complex128 when b or a is complex) of
    M + 1 values. Raises ValueError when b is longer than a, or for the
    reasons of stepdown.

    >>> import numpy as np, sestet
    >>> b, a = [1.0, 0.5], [1.0, -0.9]
    >>> K, V = sestet.stepdown(a), sestet.laddertaps(b, a)
    >>> K, V
    (array([-0.9]), array([1.45, 0.5 ]))
    >>> y, g, zf = sestet.rungstack(K, V, [1.0, 0, 0])
    >>> y
    array([[1.  , 1.4 , 1.26]])
    """
    a = _polynomial(a, "a")
    b = np.atleast_1d(np.asarray(b))
    if b.ndim != 1 or b.size > a.size:
        raise ValueError("b must be a vector no longer than a")
    dtype = np.result_type(a.dtype, b.dtype, np.float64)
    remainder = np.zeros(a.size, dtype=dtype)
    remainder[:b.size] = b / a[0]
    v = np.zeros(a.size, dtype=dtype)
    # B_(i-1) has degree i - 1 and leading coefficient 1: peel the taps off
    # from the highest power down, as the step-down gives A_(i-1).
    for am, _ in _step_down(a):
        i = am.size
        v[i - 1] = remainder[i - 1]
        remainder[:i] -= v[i - 1] * _reversed_conjugate(am)
    return v

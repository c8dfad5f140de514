"""stepdown, stepup and laddertaps: rungstack on the converted filter against
scipy.signal.lfilter on the direct form."""
import warnings

import numpy as np
import pytest
import scipy.signal

import sestet
from conftest import same_bits

rng = np.random.default_rng(11)


def polynomial_with_roots(radii, complex_roots=False):
    """A monic polynomial in z^-1 with roots of the given radii, scaled by 2."""
    angles = rng.uniform(0, np.pi, len(radii))
    roots = np.asarray(radii) * np.exp(1j * angles)
    if not complex_roots:
        roots = np.concatenate([roots, np.conj(roots)])
    a = np.poly(roots)
    return 2 * (a.real if not complex_roots else a)


FILTERS = {
    "real, order 6": (rng.standard_normal(7), polynomial_with_roots([0.9, 0.5, 0.7])),
    "real, short numerator": (rng.standard_normal(3), polynomial_with_roots([0.8, 0.3])),
    "complex, order 5": (rng.standard_normal(6) + 1j * rng.standard_normal(6),
                         polynomial_with_roots([0.9, 0.2, 0.6, 0.75, 0.4], complex_roots=True)),
}


def close(ours, theirs):
    np.testing.assert_allclose(np.ravel(ours), np.ravel(theirs), rtol=1e-9, atol=1e-12)


@pytest.mark.parametrize("name", FILTERS)
class TestAgainstLfilter:
    def test_step_up_inverts_step_down(self, name):
        b, a = FILTERS[name]
        k = sestet.stepdown(a)
        assert k.shape == (a.size - 1,) and np.all(np.abs(k) < 1)  # roots inside the circle
        close(sestet.stepup(k), a / a[0])
        assert k[-1] == a[-1] / a[0]

    def test_fir_lattice_is_a_and_its_reverse(self, name):
        _, a = FILTERS[name]
        x = rng.standard_normal(300)
        f, g, _ = sestet.rungstack(sestet.stepdown(a), x)
        close(f, scipy.signal.lfilter(a / a[0], 1, x))
        close(g, scipy.signal.lfilter(np.conj(a[::-1]) / np.conj(a[0]), 1, x))

    def test_iir_lattice_ladder_is_b_over_a(self, name):
        b, a = FILTERS[name]
        x = rng.standard_normal(300)
        k, v = sestet.stepdown(a), sestet.laddertaps(b, a)
        assert v.shape == (a.size,)
        y, g, _ = sestet.rungstack(k, v, x)
        close(y, scipy.signal.lfilter(b, a, x))
        # the backward output is the all-pass reverse(conj(a))/a
        close(g, scipy.signal.lfilter(np.conj(a[::-1]), a, x))
        y, _, _ = sestet.rungstack(k, 1.0, x)
        close(y, scipy.signal.lfilter([1.0], a / a[0], x))

    def test_continuation_through_zf(self, name):
        b, a = FILTERS[name]
        x = rng.standard_normal(500)
        k, v = sestet.stepdown(a), sestet.laddertaps(b, a)
        whole = sestet.rungstack(k, v, x)
        y1, _, zf = sestet.rungstack(k, v, x[:170])
        y2, _, zf2 = sestet.rungstack(k, v, x[170:], "ic", zf)
        # Pieces give the bits of one call ...
        same_bits(np.concatenate([y1, y2], axis=1), whole[0])
        same_bits(zf2, whole[2])
        # ... and lfilter continued through its own zi gives the same signal.
        l1, zi = scipy.signal.lfilter(b, a, x[:170], zi=np.zeros(a.size - 1, dtype=np.result_type(b, a)))
        l2, _ = scipy.signal.lfilter(b, a, x[170:], zi=zi)
        close(y1, l1)
        close(y2, l2)


def test_conventions_by_hand():
    # A_1(z) = 1 + K z^-1, B_1(z) = conj(K) + z^-1
    assert np.array_equal(sestet.stepup([0.5j]), [1, 0.5j])
    assert np.array_equal(sestet.stepup([]), [1.0])
    assert sestet.stepdown([3.0]).shape == (0,)
    np.testing.assert_allclose(sestet.stepdown([2.0, 1.8, 0.4]), [0.75, 0.2])
    # b/a = (1 + 0.5 z^-1)/(1 - 0.9 z^-1): V_2 B_1 + V_1 B_0 = 1 + 0.5 z^-1, B_1 = -0.9 + z^-1
    np.testing.assert_allclose(sestet.laddertaps([1, 0.5], [1, -0.9]), [1.45, 0.5])


@pytest.mark.parametrize("call, text", [
    (lambda: sestet.stepdown([0.0, 1.0]), "nonzero leading coefficient"),
    (lambda: sestet.stepdown([]), "non-empty vector"),
    (lambda: sestet.stepdown([1.0, 0.0, 1.0]), "reflection coefficient 2 has magnitude 1"),
    (lambda: sestet.stepup(np.eye(2)), "vector of reflection coefficients"),
    (lambda: sestet.laddertaps([1, 2, 3], [1, 0.5]), "no longer than a"),
])
def test_refusals(call, text):
    with pytest.raises(ValueError, match=text):
        call()


# The stages named are those with |K_m| >= 1, lowest first; K itself is the
# same as without the warning.
@pytest.mark.parametrize("k, named", [
    ([2.0], "coefficient K_1 = 2 of"),
    ([0.5, -1.5], "coefficient K_2 = -1.5 of"),
    ([2.0, 0.5, -3.0], "coefficients K_1 = 2, K_3 = -3 of"),
    ([0.1, 0.2, -3j], "coefficient K_3 = 0-3j of"),
    ([1.5] * 7 + [0.5], "coefficients K_1 = 1.5, K_2 = 1.5, K_3 = 1.5, K_4 = 1.5, K_5 = 1.5, K_6 = 1.5, ... of"),
])
def test_stepdown_warns_naming_the_stages_of_magnitude_1_or_more(k, named):
    a = sestet.stepup(k)
    with pytest.warns(sestet.UnstableLatticeWarning) as caught:
        got = sestet.stepdown(a)
    assert len(caught) == 1 and caught[0].filename == __file__
    assert str(caught[0].message) == (f"stepdown: reflection {named} magnitude 1 or more: A(z) has a root on or "
                                      "outside the unit circle, so 1/A(z) is unstable")
    np.testing.assert_allclose(got, k, rtol=1e-12)
    assert issubclass(sestet.UnstableLatticeWarning, RuntimeWarning)


def test_stepdown_of_a_stable_polynomial_does_not_warn():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        sestet.stepdown(polynomial_with_roots([0.99, 0.5, 0.1]))
        sestet.stepdown([1.0, 0.999])


# The step-down as first written, every intermediate polynomial kept: the
# reference for the bits of stepdown and laddertaps.
def reference_step_down_all(a):
    polynomials = [a / a[0]]
    k = np.zeros(a.size - 1, dtype=a.dtype)
    for m in range(a.size - 1, 0, -1):
        am = polynomials[-1]
        k[m - 1] = am[m]
        denominator = 1 - abs(k[m - 1]) ** 2
        if denominator == 0:
            raise ValueError("a root on the unit circle")
        polynomials.append(((am - k[m - 1] * np.conj(am[::-1])) / denominator)[:m])
    return polynomials, k


def reference_laddertaps(b, a):
    polynomials, _ = reference_step_down_all(a)
    dtype = np.result_type(a.dtype, b.dtype, np.float64)
    remainder = np.zeros(a.size, dtype=dtype)
    remainder[:b.size] = b / a[0]
    v = np.zeros(a.size, dtype=dtype)
    for i in range(a.size, 0, -1):
        backward = np.conj(polynomials[a.size - i][::-1])
        v[i - 1] = remainder[i - 1]
        remainder[:i] -= v[i - 1] * backward
    return v


BIT_FILTERS = dict(FILTERS, **{
    f"butterworth, order {order}": scipy.signal.butter(order, 0.2) for order in (1, 2, 6, 12)
}, **{
    "order 0": (np.array([3.0]), np.array([2.0])),
    "chebyshev, order 9, a0 = 4": tuple(4 * c for c in scipy.signal.cheby1(9, 1, 0.3)),
    "random stable, order 40": (rng.standard_normal(20), polynomial_with_roots(rng.uniform(0, 0.95, 20))),
    "complex, order 16": (rng.standard_normal(9) + 1j * rng.standard_normal(9),
                          polynomial_with_roots(rng.uniform(0, 0.9, 16), complex_roots=True)),
    "complex numerator, real a": (rng.standard_normal(4) + 1j, polynomial_with_roots([0.5, 0.8])),
    "unstable, order 4": (rng.standard_normal(5), polynomial_with_roots([1.5, 0.4])),
})


@pytest.mark.parametrize("name", BIT_FILTERS)
def test_stepdown_and_laddertaps_keep_the_bits_of_the_full_step_down(name):
    b, a = (np.asarray(c) for c in BIT_FILTERS[name])
    a_typed = a.astype(np.complex128 if np.iscomplexobj(a) else np.float64)
    same_bits(sestet.stepdown(a), reference_step_down_all(a_typed)[1])
    same_bits(sestet.laddertaps(b, a), reference_laddertaps(b, a_typed))


def test_stepdown_and_laddertaps_memory_grows_with_the_order_not_its_square():
    # Every intermediate polynomial of order 3000 would take 36 MB.
    import tracemalloc
    a = polynomial_with_roots(rng.uniform(0, 0.5, 1500))
    tracemalloc.start()
    try:
        for convert in (lambda: sestet.stepdown(a), lambda: sestet.laddertaps([1.0], a)):
            tracemalloc.reset_peak()
            before = tracemalloc.get_traced_memory()[0]
            convert()
            assert tracemalloc.get_traced_memory()[1] - before < 40 * a.nbytes
    finally:
        tracemalloc.stop()

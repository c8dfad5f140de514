"""stepdown, stepup and laddertaps: rungstack on the converted filter against
scipy.signal.lfilter on the direct form."""
import numpy as np
import pytest
import scipy.signal

import sestet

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
        assert np.array_equal(np.concatenate([y1, y2], axis=1).view(np.uint64), whole[0].view(np.uint64))
        assert np.array_equal(zf2.view(np.uint64), whole[2].view(np.uint64))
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

"""The benchmark's numba peer (bench/lattice_numba.py) gives sestet.lattice_filter's
bits, so that its row times the same work; skipped where numba is missing."""
import os
import sys

import numpy as np
import pytest
import scipy.signal

import sestet

pytest.importorskip("numba")
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                                "bench"))
import lattice_numba  # noqa: E402

rng = np.random.default_rng(5)


def signal(shape):
    x = rng.standard_normal(shape)
    x[:3] = -0.0  # from zero state, signed zeros through every stage and the ladder
    x.flat[::97] = -0.0
    x.flat[5::101] = 0.0
    return x


def assert_same_bits(ours, theirs):
    for a, b in zip(ours, theirs):
        assert a.shape == b.shape
        assert np.array_equal(np.ascontiguousarray(a).view(np.uint64), np.ascontiguousarray(b).view(np.uint64))


@pytest.mark.parametrize("shape", [(3000,), (3000, 8), (700, 3)])
@pytest.mark.parametrize("order", [6, 8])
def test_iir_lattice_ladder(shape, order):
    b, a = scipy.signal.butter(order, 0.1)
    k, v = sestet.stepdown(a), sestet.laddertaps(b, a)
    x = signal(shape)
    # all taps either sign (a zero's sign through the ladder's sum), the bare product of one, a short ladder
    for taps in (v, -v, v[:1], v[:3]):
        assert_same_bits(sestet.lattice_filter(k, x, taps, axis=0), lattice_numba.iir(k, taps, x))


@pytest.mark.parametrize("shape", [(3000,), (3000, 8)])
def test_fir_lattice(shape):
    x = signal(shape)
    for k in (np.array([0.6, -0.4, 0.3, -0.2, 0.15, -0.1, 0.05, -0.02]), rng.uniform(-0.99, 0.99, 6)):
        assert_same_bits(sestet.lattice_filter(k, x, axis=0), lattice_numba.fir(k, x))

"""sestet.eigvalsh_tridiagonal: the host form's bits for every selection, split or not."""
import itertools
import os
import subprocess
import sys
import textwrap

import numpy as np
import pytest
import scipy.linalg

import sestet
from sestet import _kernels
from conftest import same_bits


def host(d, e, first, last, tol=None):
    """The host form's eigenvalues first..last (0-based), as a 1-d array."""
    args = [np.asarray(d, float), np.r_[0.0, np.asarray(e, float)], first + 1, last + 1]
    if tol is not None:
        args.append(tol)
    return sestet.specbisect(*args).ravel()


def wilkinson(m):
    return np.abs(np.arange(-m, m + 1.0)), np.ones(2 * m)


def glued_wilkinson(m, copies, glue):
    d, e = wilkinson(m)
    return np.tile(d, copies), np.concatenate([np.r_[e, glue]] * (copies - 1) + [e])


RNG = np.random.default_rng(19)
MATRICES = {
    "random": (RNG.uniform(-1, 1, 9), RNG.uniform(-1, 1, 8)),
    "random wide": (RNG.uniform(-1e3, 1e3, 40), RNG.uniform(-1, 1, 39)),
    "toeplitz": (np.full(8, 2.0), np.full(7, -1.0)),
    "wilkinson": wilkinson(3),
    "glued wilkinson": glued_wilkinson(3, 3, 1e-8),
    "glued wilkinson, exact copies": glued_wilkinson(2, 3, 0.0),
    "glued wilkinson, small": glued_wilkinson(1, 3, 1e-8),
    "diagonal": (np.array([3.0, -1, 7, 0.5, -4]), np.zeros(4)),
    "zero": (np.zeros(5), np.zeros(4)),
    "zero pivots": (np.zeros(6), np.ones(5)),
    "one value": (np.array([3.25]), np.zeros(0)),
    "huge, scaled": (RNG.uniform(-1, 1, 12) * 1e308, RNG.uniform(-1, 1, 11) * 1e300),
    "huge couplings, scaled": (RNG.uniform(-1, 1, 7), RNG.uniform(-1, 1, 6) * 1e160),
    "subnormal": (np.array([4e-320, -3e-321, 1e-322, 0, 5e-324]), np.array([5e-324, 0, 1e-321, 0])),
}


class TestSameBitsAsTheHostForm:
    @pytest.mark.parametrize("name", MATRICES)
    @pytest.mark.parametrize("tol", [None, 0.0, -1.0, 1e-6, np.inf, np.nan])
    def test_every_eigenvalue(self, name, tol):
        d, e = MATRICES[name]
        ours = sestet.eigvalsh_tridiagonal(d, e, tol=tol)
        same_bits(ours, host(d, e, 0, len(d) - 1, tol))

    @pytest.mark.parametrize("name", ["random", "toeplitz", "glued wilkinson", "huge, scaled"])
    def test_every_index_range(self, name):
        d, e = MATRICES[name]
        n = len(d)
        for first, last in itertools.combinations_with_replacement(range(n), 2):
            ours = sestet.eigvalsh_tridiagonal(d, e, "i", (first, last))
            same_bits(ours, host(d, e, first, last), f"range {first}..{last}")

    def test_values_select_the_index_range_of_the_counts(self):
        d, e = wilkinson(5)
        every = host(d, e, 0, len(d) - 1)
        for low, high in [(-2.0, 0.5), (0.0, 4.0), (4.5, 6.0), (-9.0, 9.0), (-np.inf, np.inf), (2.5, 2.6)]:
            inside = np.flatnonzero((every >= low) & (every < high))
            ours = sestet.eigvalsh_tridiagonal(d, e, "v", (low, high))
            expected = host(d, e, inside[0], inside[-1]) if inside.size else np.empty(0)
            same_bits(ours, expected, f"values in [{low}, {high})")

    def test_values_of_a_scaled_matrix(self):
        d, e = MATRICES["huge, scaled"]
        every = host(d, e, 0, len(d) - 1)
        ours = sestet.eigvalsh_tridiagonal(d, e, "v", ((every[1] + every[2]) / 2, (every[7] + every[8]) / 2))
        same_bits(ours, every[2:8])


class TestSplits:
    """Pieces searched apart, on threads, against the one call."""

    @pytest.mark.parametrize("name", ["random", "toeplitz", "wilkinson", "glued wilkinson, small",
                                      "zero pivots", "diagonal"])
    def test_every_partition_of_every_range(self, name):
        d, e = MATRICES[name]
        n = len(d)
        assert n <= 9, "2^(n-1) partitions of the longest range"
        for first, last in itertools.combinations_with_replacement(range(n), 2):
            expected = host(d, e, first, last)
            count = last - first + 1
            for cuts in itertools.product([False, True], repeat=count - 1):
                sizes, size = [], 1
                for cut in cuts:
                    if cut:
                        sizes.append(size)
                        size = 0
                    size += 1
                sizes.append(size)
                for workers in (1, 3):
                    ours = _kernels.eigvalsh_by_index(d, e, first, last, 0.0, workers, sizes)
                    same_bits(ours, expected, f"range {first}..{last}, pieces {sizes}, {workers} workers")

    @pytest.mark.parametrize("matrix", [
        pytest.param((RNG.uniform(-1, 1, 3000), RNG.uniform(-1, 1, 2999)), id="random"),
        pytest.param((np.full(2000, 2.0), np.full(1999, -1.0)), id="toeplitz"),
        pytest.param(wilkinson(400), id="wilkinson"),
        pytest.param(glued_wilkinson(10, 40, 1e-6), id="glued wilkinson"),
    ])
    @pytest.mark.parametrize("workers", [2, 5, 8, 16])
    def test_larger_matrices_on_threads(self, matrix, workers):
        d, e = matrix
        n = len(d)
        for first, last in [(0, 63), (n - 40, n - 1), (n // 2 - 20, n // 2 + 20)]:
            expected = host(d, e, first, last)
            same_bits(sestet.eigvalsh_tridiagonal(d, e, "i", (first, last), workers=workers), expected)
            same_bits(sestet.eigvalsh_tridiagonal(d, e, "i", (first, last), workers=1), expected)

    def test_every_eigenvalue_on_threads(self):
        d, e = glued_wilkinson(10, 5, 1e-10)
        same_bits(sestet.eigvalsh_tridiagonal(d, e, workers=4), host(d, e, 0, len(d) - 1))

    def test_values_on_threads(self):
        d, e = MATRICES["random wide"]
        ours = sestet.eigvalsh_tridiagonal(d, e, "v", (-500.0, 500.0), workers=6)
        same_bits(ours, sestet.eigvalsh_tridiagonal(d, e, "v", (-500.0, 500.0)))


class TestConventions:
    def test_agrees_with_scipy(self):
        d, e = RNG.uniform(-1, 1, 200), RNG.uniform(-1, 1, 199)
        np.testing.assert_allclose(sestet.eigvalsh_tridiagonal(d, e), scipy.linalg.eigvalsh_tridiagonal(d, e),
                                   rtol=0, atol=1e-13)
        np.testing.assert_allclose(sestet.eigvalsh_tridiagonal(d, e, "i", (10, 20)),
                                   scipy.linalg.eigvalsh_tridiagonal(d, e, "i", (10, 20)), rtol=0, atol=1e-13)

    @pytest.mark.parametrize("select, select_range", [("all", None), (0, None), ("index", (1, 3)), (2, (1, 3)),
                                                      ("value", (0.5, 3.0)), (1, (0.5, 3.0)), ("I", (1, 3))])
    def test_scipy_spellings_of_select(self, select, select_range):
        d, e = MATRICES["toeplitz"]
        short = {"all": "a", 0: "a", "index": "i", 2: "i", "I": "i", "value": "v", 1: "v"}[select]
        same_bits(sestet.eigvalsh_tridiagonal(d, e, select, select_range),
                  sestet.eigvalsh_tridiagonal(d, e, short, select_range))

    def test_float32_in_float32_out_rounded_once(self):
        d, e = MATRICES["random"]
        d32, e32 = d.astype(np.float32), e.astype(np.float32)
        ours = sestet.eigvalsh_tridiagonal(d32, e32, "i", (2, 5))
        same_bits(ours, host(d32.astype(float), e32.astype(float), 2, 5).astype(np.float32))
        assert sestet.eigvalsh_tridiagonal(d32, e).dtype == np.float64

    @pytest.mark.parametrize("dtype", [np.int8, np.int32, np.int64, np.uint16, np.uint64, bool])
    def test_integers_and_bools_are_read_as_doubles(self, dtype):
        d, e = np.array([3, 1, 0, 2, 1], dtype=dtype), np.array([1, 1, 0, 1], dtype=dtype)
        same_bits(sestet.eigvalsh_tridiagonal(d, e), host(d.astype(float), e.astype(float), 0, 4))

    def test_strided_lists_and_keywords(self):
        d, e = MATRICES["random wide"]
        expected = host(d, e, 3, 9)
        same_bits(sestet.eigvalsh_tridiagonal(np.repeat(d, 2)[::2], e.tolist(), select="i",
                                              select_range=[3, 9], tol=None, workers=None), expected)

    @pytest.mark.parametrize("args, kwargs, error, text", [
        (([1.0, 2], [1.0, 2]), {}, ValueError, "e must hold len(d) - 1 = 1 values, not 2"),
        (([[1.0, 2]], [1.0]), {}, ValueError, "d must be a 1-d array"),
        (([1.0, 2], [[1.0]]), {}, ValueError, "e must be a 1-d array"),
        (([], []), {}, ValueError, "d must hold at least one value"),
        (([1j, 2], [1.0]), {}, TypeError, "d must be an array of real numbers"),
        ((["a", "b"], [1.0]), {}, TypeError, "d must be an array of real numbers"),
        (([1.0, np.nan], [1.0]), {}, ValueError, "d must hold finite values"),
        (([1.0, 2], [np.inf]), {}, ValueError, "e must hold finite values"),
        (([1.0, 2], [1.0], "x"), {}, ValueError, "select must be 'a', 'v' or 'i'"),
        (([1.0, 2], [1.0], "i", (0, 2)), {}, ValueError, "select_range must be (lo, hi) with 0 <= lo <= hi < len(d) = 2"),
        (([1.0, 2], [1.0], "i", (1, 0)), {}, ValueError, "select_range must be (lo, hi)"),
        (([1.0, 2], [1.0], "i", (-1, 0)), {}, ValueError, "select_range must be (lo, hi)"),
        (([1.0, 2], [1.0], "i", (0.0, 1.0)), {}, TypeError, "select_range must hold two integers"),
        (([1.0, 2], [1.0], "i"), {}, ValueError, "select_range must be a pair (lo, hi)"),
        (([1.0, 2], [1.0], "v", (2.0, 1.0)), {}, ValueError, "select_range must be (vl, vu) with vl < vu"),
        (([1.0, 2], [1.0], "v", (np.nan, 1.0)), {}, ValueError, "select_range must be (vl, vu) with vl < vu"),
        (([1.0, 2], [1.0], "v", ("a", 1.0)), {}, TypeError, "select_range must hold two real numbers"),
        (([1.0, 2], [1.0]), {"tol": "x"}, TypeError, "tol must be a real number or None"),
        (([1.0, 2], [1.0]), {"workers": 0}, ValueError, "workers must be a positive count"),
        (([1.0, 2], [1.0]), {"workers": 1.5}, TypeError, "workers must be an integer or None"),
    ])
    def test_refusals_name_the_argument(self, args, kwargs, error, text):
        with pytest.raises(error) as raised:
            sestet.eigvalsh_tridiagonal(*args, **kwargs)
        assert text in str(raised.value)


def test_ctrl_c_ends_a_long_call_within_a_second():
    # Run apart, so the signal reaches nothing but the call.
    program = textwrap.dedent("""
        import os, signal, threading, time
        import numpy as np, sestet
        rng = np.random.default_rng(1)
        d, e = rng.uniform(-1, 1, 200000), rng.uniform(-1, 1, 199999)
        for workers in (1, 4):
            sent = []
            def interrupt():
                sent.append(time.perf_counter())
                os.kill(os.getpid(), signal.SIGINT)
            threading.Timer(0.5, interrupt).start()
            try:
                sestet.eigvalsh_tridiagonal(d, e, "i", (0, 5000), workers=workers)
                print("finished")
            except KeyboardInterrupt:
                print("interrupted", time.perf_counter() - sent[0], threading.active_count())
    """)
    done = subprocess.run([sys.executable, "-c", program], capture_output=True, text=True, timeout=120,
                          env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)))
    lines = done.stdout.split("\n")[:2]
    assert len(lines) == 2, done.stdout + done.stderr
    for line in lines:
        word, delay, threads = line.split()
        assert word == "interrupted"
        assert float(delay) < 1.0
        assert threads == "1"

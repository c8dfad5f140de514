"""dft_bins(method="accurate"): the 32-bit build's bits on the goldens of
tests/binprobe (so 32-bit and 64-bit hosts agree), values within 1e-14 of
the signal's norm against mpmath and numpy.fft, exact reduction of the
bins, and the driver's axes, batches, threads and types."""
import os
import sys
from fractions import Fraction

import numpy as np
import pytest

import sestet
from conftest import ROOT, same_bits

sys.path.insert(0, os.path.join(ROOT, "bench"))
from splitmix import unit  # noqa: E402

GOLDENS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "binprobe",
                       "accurate_goldens.txt")


def plane(seed, count):
    """accurate_signal.h's generator: -1 + 2 u, u from splitmix64(seed, k)."""
    return -1.0 + 2.0 * unit(seed, count)


def goldens():
    rows = []
    with open(GOLDENS, encoding="utf-8") as text:
        for line in text:
            if line.startswith("#"):
                continue
            n, complex_, first_bin, b, re, im, bits_re, bits_im = line.split()
            rows.append((int(n), complex_ == "1", int(first_bin), float.fromhex(b),
                         complex(float(re), float(im)), int(bits_re, 16), int(bits_im, 16)))
    return rows


def signal(n, complex_):
    x = plane(301, n)
    return x + 1j * plane(302, n) if complex_ else x


def test_goldens_give_the_32_bit_bits_and_their_accuracy():
    checked = 0
    for n, complex_, first_bin, b, reference, bits_re, bits_im in goldens():
        frequency = b - first_bin
        if Fraction(frequency) != Fraction(b) - first_bin:
            continue  # not the same frequency once numbered from 0
        x = signal(n, complex_)
        y = sestet.dft_bins(x, [frequency], method="accurate")[0]
        case = f"N={n} complex={complex_} bin={b} numbered from {first_bin}"
        same_bits(y, np.array([bits_re, bits_im], dtype=np.uint64).view(np.complex128)[0], case)
        assert abs(y - reference) <= 1e-14 * np.linalg.norm(x), case
        checked += 1
    assert checked > 0


def test_against_mpmath_for_complex_blocks_and_fractional_bins():
    mp = pytest.importorskip("mpmath")
    mp.mp.prec = 120
    rng = np.random.default_rng(23)
    n = 700
    x = rng.standard_normal((3, n)) + 1j * rng.standard_normal((3, n))
    bins = np.concatenate([rng.uniform(-n, 2 * n, 6), [0.25, n / 2 - 0.125, n - 1e-3, 1e-9]])
    y = sestet.dft_bins(x, bins, axis=1, workers=2, method="accurate")
    assert y.shape == (3, len(bins)) and y.dtype == np.complex128
    for row, values in zip(x, y):
        for b, value in zip(bins, values):
            theta = 2 * mp.pi * mp.mpf(b) / n
            total = mp.fsum(mp.mpc(v.real, v.imag) * mp.expj(-theta * k) for k, v in enumerate(row))
            reference = complex(total * mp.expj(theta * n))
            assert abs(value - reference) <= 1e-14 * np.linalg.norm(row), b


@pytest.mark.parametrize("n", [2**16, 1000000])
def test_whole_bins_as_accurate_as_an_fft(n):
    x = np.random.default_rng(n).uniform(-1, 1, n)
    whole = np.array([0, 1, 2, n // 4, n // 2 - 1, n // 2, n // 2 + 1, n // 3, n - 2, n - 1])
    y = sestet.dft_bins(x, whole.astype(float), method="accurate")
    error = np.abs(y - np.fft.fft(x)[whole]).max() / np.linalg.norm(x)
    assert error <= (1e-14 if n <= 2**16 else 1e-13)


def test_equivalent_bins_give_the_same_bits():
    n = 1000
    x = signal(n, True)
    bins = np.array([1.0, 1.25, n / 2 - 0.5, n / 2, n - 0.125])
    y = sestet.dft_bins(x, bins, method="accurate")
    for shifted in (bins + n, bins - 3 * n, bins + 1e6 * n):
        same_bits(sestet.dft_bins(x, shifted, method="accurate"), y)


def test_batches_axes_threads_and_types_keep_each_blocks_bits():
    rng = np.random.default_rng(5)
    x = rng.standard_normal((300, 6))
    bins = [0.0, 3.5, 150.0, 299.0]
    y = sestet.dft_bins(x, bins, method="accurate", workers=3)
    for column in range(6):
        alone = sestet.dft_bins(np.ascontiguousarray(x[:, column]), bins, method="accurate")
        same_bits(y[:, column], alone)
    np.testing.assert_array_equal(sestet.dft_bins(x.T, bins, axis=1, method="accurate"), y.T)
    single = sestet.dft_bins(x.astype(np.float32), bins, method="accurate")
    assert single.dtype == np.complex64
    wide = sestet.dft_bins(x.astype(np.float32).astype(np.float64), bins, method="accurate")
    np.testing.assert_array_equal(single, wide.astype(np.complex64))
    assert sestet.dft_bins(x, [], method="accurate").shape == (0, 6)


def test_a_tone_at_its_bin_stays_within_a_few_ulp_of_its_value():
    # A tone's blocks add up in phase, so an error repeated from block to
    # block (a drifting turn or frequency) grows with N here, where a random
    # signal would average it out.
    n = 2**18
    k = np.arange(n)
    for b in (1, 3, n // 8 + 5, n // 4, n // 3, n // 2 - 1, n - 2):
        x = np.cos(2 * np.pi * b * k / n + 0.3) + 0.5 * np.sin(2 * np.pi * (b + 0.5) * k / n)
        bins = np.array([b, b + 1.0, (b + n // 3) % n])
        reference = np.fft.fft(x)[bins.astype(int)]
        error = np.abs(sestet.dft_bins(x, bins, method="accurate") - reference).max()
        assert error <= 4e-16 * np.abs(reference).max() + 1e-15 * np.linalg.norm(x), b

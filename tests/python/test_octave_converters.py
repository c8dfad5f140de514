"""The Octave converters stepdown, stepup and laddertaps against the Python ones on the same
random filters: the same bits for real coefficients, the same values to rounding for complex ones
(numpy and Octave round a complex division differently)."""
import os
import shutil

import numpy as np
import pytest

import sestet
from conftest import run_child, same_bits

rng = np.random.default_rng(21)


def random_filter(order, is_complex):
    k = rng.uniform(-0.95, 0.95, order)
    if is_complex:
        k = k * np.exp(1j * rng.uniform(0, 2 * np.pi, order))
    a = sestet.stepup(k) * rng.uniform(0.5, 3)
    b = rng.standard_normal(rng.integers(0, order + 2))
    if is_complex:
        b = b + 1j * rng.standard_normal(b.size)
    return k, a, b


def octave_vector(v):
    """v as an Octave expression with its exact bits."""
    def plane(x):
        return "hex2num({" + ", ".join(f"'{np.float64(e).tobytes()[::-1].hex()}'" for e in x) + "})"
    if v.size == 0:
        return "zeros(1, 0)"
    if np.iscomplexobj(v):
        return f"complex({plane(v.real)}, {plane(v.imag)}).'"
    return f"{plane(v)}.'"


def from_hex(text):
    return np.frombuffer(bytes.fromhex(text), dtype=">f8").astype(np.float64)


@pytest.fixture(scope="module")
def octave():
    octave_cli = shutil.which("octave-cli")
    folder = os.environ.get("SESTET_OCTAVE_DIR", "")
    if not octave_cli or not os.path.isfile(os.path.join(folder, "stepdown.m")):
        pytest.skip("the Octave converters are not built")

    def run(calls):
        """Each call's result from Octave, as its real and imaginary planes."""
        lines = [f"addpath('{folder}');"]
        for call in calls:
            lines.append(f"r = {call}; printf('%s|%s\\n', reshape(num2hex(real(r))', 1, []), "
                         "reshape(num2hex(imag(r))', 1, []));")
        done = run_child([octave_cli, "--quiet", "--norc", "--no-history", "--no-window-system",
                          "--eval", "\n".join(lines)])
        assert done.returncode == 0, done.stderr
        results = []
        for line in done.stdout.splitlines():
            re, im = line.split("|")
            results.append(from_hex(re) + 1j * from_hex(im) if im.strip("0") else from_hex(re))
        return results
    return run


@pytest.mark.parametrize("is_complex", [False, True], ids=["real", "complex"])
def test_octave_gives_what_python_gives(octave, is_complex):
    filters = [random_filter(order, is_complex) for order in [1, 2, 3, 5, 8, 12] * 4]
    calls, expected = [], []
    for k, a, b in filters:
        calls += [f"stepdown({octave_vector(a)})", f"stepup({octave_vector(k)})",
                  f"laddertaps({octave_vector(b)}, {octave_vector(a)})"]
        expected += [sestet.stepdown(a), sestet.stepup(k), sestet.laddertaps(b, a)]
    for call, ours, theirs in zip(calls, octave(calls), expected):
        assert ours.shape == theirs.shape, call
        if is_complex:
            # The step-down amplifies rounding by its conditioning, up to about 1e-11 here.
            np.testing.assert_allclose(ours, theirs, rtol=0, atol=1e-9 * np.abs(theirs).max(), err_msg=call)
        else:
            # Bit for bit: -0 and 0 differ.
            same_bits(ours, theirs, call)

"""Finds the sestet package the build made (<build>/python) and the 32-bit tools,
and runs child processes with a time limit of their own."""
import os
import subprocess
import sys

import numpy as np
import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

# Run by CTest, PYTHONPATH names the build's package; run by hand, the
# default build folder.
if not any(os.path.isdir(os.path.join(p, "sestet")) for p in sys.path if p):
    sys.path.insert(0, os.path.join(ROOT, "build", "python"))


def tool(variable, default):
    path = os.environ.get(variable, os.path.join(ROOT, "build", "bin", default))
    if not os.access(path, os.X_OK):
        pytest.skip(f"{default} is not built ({path})")
    return path


@pytest.fixture(scope="session")
def mexcall():
    return tool("SESTET_MEXCALL", "mexcall")


@pytest.fixture(scope="session")
def argvalues():
    return tool("SESTET_ARGVALUES", "argvalues")


def run_child(command, *, timeout=300, **options):
    """subprocess.run with its output captured as text and a time limit: a
    child that hangs fails its test, named, instead of running into the
    limit CTest sets for the whole file."""
    options.setdefault("capture_output", True)
    options.setdefault("text", True)
    try:
        return subprocess.run(command, timeout=timeout, **options)
    except subprocess.TimeoutExpired as expired:
        hung = expired
    shown = " ".join(str(part) for part in command)
    said = [part.decode(errors="replace") if isinstance(part, bytes) else part or ""
            for part in (hung.stdout, hung.stderr)]
    pytest.fail(f"hung: {shown[:200]} was still running after {timeout} s\n"
                f"its stdout so far: {said[0][-2000:]}\nits stderr so far: {said[1][-2000:]}", pytrace=False)


def same_bits(got, expected, note=""):
    """Asserts that got holds expected's values to the bit: the dtype, the
    shape and every stored byte, so a NaN's payload, -0's sign and both parts
    of a complex value count. Tuples and lists (a call's several results)
    compare item by item; note, when given, heads the failure message."""
    head = f"{note}: " if note else ""
    if isinstance(got, (tuple, list)) or isinstance(expected, (tuple, list)):
        count = lambda results: f"{len(results)} results" if isinstance(results, (tuple, list)) else "one array"
        if count(got) != count(expected):
            raise AssertionError(f"{head}{count(got)}, expected {count(expected)}")
        for index, (g, e) in enumerate(zip(got, expected)):
            same_bits(g, e, f"{head}result {index}")
        return
    got, expected = np.asarray(got), np.asarray(expected)
    if got.dtype != expected.dtype or got.shape != expected.shape:
        raise AssertionError(f"{head}{got.dtype} {got.shape}, expected {expected.dtype} {expected.shape}")
    got_bytes, expected_bytes = got.tobytes(), expected.tobytes()
    if got_bytes == expected_bytes:
        return
    # Each element's bytes a row, to name the elements that differ.
    rows = lambda data: np.frombuffer(data, np.uint8).reshape(-1, got.dtype.itemsize)
    differ = np.flatnonzero((rows(got_bytes) != rows(expected_bytes)).any(axis=1))
    at = tuple(int(i) for i in np.unravel_index(differ[0], got.shape))
    shown = lambda value: f"{value!r} (bytes {value.tobytes().hex()})"
    raise AssertionError(f"{head}{differ.size} of {got.size} values differ in their bits, the first at {at}: "
                         f"{shown(got[at])}, expected {shown(expected[at])}")

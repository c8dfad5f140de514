"""Every listed call through sestet and through the 32-bit modules (mexcall --json).

The calls are those of the Octave agreement test and of agreement_calls.txt
here, one "NARGOUT NAME(ARG, ...)" a line. Each ARG is read by mexcall's own
reader (argvalues), so both hosts get inputs of the same bits. rungstack,
cyclefind, specbisect and bandsweep call no C library maths and must agree
bit for bit; equitaper and binprobe call pow, log, tanh, atan, sin and cos,
which the 32-bit and 64-bit C libraries may round an ulp apart, and a
window's series spreads that to a few ulp (up to 25 at 200 dB).

Bit for bit holds for every value but one kind: where two NaNs meet in one
addition, IEEE arithmetic returns one of them, and which one is the
compiler's choice of operand order, which the 32-bit and the 64-bit builds
make differently; so a NaN result may differ in sign or payload from the
32-bit one. A NaN is still required where the 32-bit result has one.
"""
import json
import os
import warnings

import numpy as np
import pytest
import scipy.sparse

import sestet
from sestet import _gathered
from conftest import run_child

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
CALL_FILES = [
    os.environ.get("SESTET_OCTAVE_CALLS", os.path.join(ROOT, "tests", "octave", "agreement_calls.txt")),
    os.path.join(HERE, "agreement_calls.txt"),
]
EXACT = set(_gathered.EXACT)
MAX_ULP = 32


def split_arguments(text):
    """Splits at commas outside brackets, parentheses and strings; a quote
    right after a value transposes, anywhere else it starts a string."""
    args, depth, in_string, start, i = [], 0, False, 0, 0
    while i < len(text):
        c = text[i]
        if in_string:
            if c == "'":
                if i + 1 < len(text) and text[i + 1] == "'":
                    i += 1
                else:
                    in_string = False
        elif c == "'":
            in_string = i == 0 or not (text[i - 1].isalnum() or text[i - 1] in "_)]}'.")
        elif c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif c == "," and depth == 0:
            args.append(text[start:i].strip())
            start = i + 1
        i += 1
    if text[start:].strip():
        args.append(text[start:].strip())
    return args


def read_calls():
    calls = []
    for path in CALL_FILES:
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                line = line.strip()
                if not line or line.startswith("#"):
                    continue
                count, call = line.split(None, 1)
                name, rest = call.split("(", 1)
                calls.append(pytest.param(int(count), name, split_arguments(rest[:-1]),
                                          id=f"{os.path.basename(os.path.dirname(path))}:{number}"))
    return calls


def plane(hexes, dtype):
    bits = {1: np.uint8, 2: np.uint16, 4: np.uint32, 8: np.uint64}[np.dtype(dtype).itemsize]
    return np.array([int(h, 16) for h in hexes], dtype=bits).view(dtype)


def numpy_value(value):
    """A value of mexcall's JSON form as the numpy input that carries the same bits."""
    dims = value["dims"]
    kind = value["class"]
    if kind == "char":
        assert len(dims) == 2 and dims[0] <= 1, "only rows of text are passed as str"
        return "".join(chr(c) for c in plane(value["real"], np.uint16))
    dtype = {"double": np.float64, "int32": np.int32, "logical": np.bool_}[kind]
    real = plane(value["real"], dtype)
    if value["complex"]:
        array = np.empty(real.size, dtype=np.complex128)
        array.real = real
        array.imag = plane(value["imag"], dtype)
    else:
        array = real
    array = array.reshape(dims, order="F")
    return scipy.sparse.csc_matrix(array) if value["sparse"] else array


def run(command):
    done = run_child(command)
    assert done.returncode in (0, 1), f"{command[0]} failed ({done.returncode}): {done.stderr}"
    return json.loads(done.stdout)


def sestet_call(name, nargout, inputs):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            outputs = getattr(sestet, name)(*inputs, nargout=nargout)
            error = None
        except sestet.Refusal as refusal:
            outputs, error = None, str(refusal)
    shown = [str(w.message) for w in caught if issubclass(w.category, sestet.ModuleWarning)]
    if outputs is not None and nargout <= 1:
        outputs = [outputs]
    return outputs, error, shown


def ulp_distance(a, b):
    """Distance in representable doubles between equal-signed bit patterns."""
    a = a.view(np.int64).astype(object)
    b = b.view(np.int64).astype(object)
    key = lambda x: x if x >= 0 else -(x & 0x7FFFFFFFFFFFFFFF)
    return np.array([abs(key(x) - key(y)) for x, y in zip(a, b)], dtype=object)


def compare_plane(ours, hexes, label, exact):
    theirs = plane(hexes, np.float64)
    ours = np.ascontiguousarray(ours.ravel(order="F"))
    differ = (ours.view(np.uint64) != theirs.view(np.uint64)) & ~(np.isnan(ours) & np.isnan(theirs))
    if not differ.any():
        return
    distance = ulp_distance(ours[differ], theirs[differ])
    assert not exact and max(distance) <= MAX_ULP, (
        f"{label}: {differ.sum()} of {ours.size} values differ, by up to {max(distance)} ulp")


@pytest.mark.parametrize("nargout, name, args", read_calls())
def test_same_results_as_the_32_bit_modules(mexcall, argvalues, nargout, name, args):
    inputs = [numpy_value(v) for v in run([argvalues] + args)]
    host = run([mexcall, "--json", "-n", str(nargout), name] + args)
    outputs, error, shown = sestet_call(name, nargout, inputs)

    assert host["faults"] == []
    assert error == host["error"]
    assert shown == host["warnings"]
    if error is not None:
        return
    assert len(outputs) == len(host["outputs"])
    for slot, (ours, theirs) in enumerate(zip(outputs, host["outputs"]), 1):
        if theirs is None:
            assert ours is None
            continue
        label = f"output {slot}"
        assert theirs["class"] == "double" and ours.dtype.kind in "fc"
        assert list(ours.shape) == theirs["dims"], label
        assert np.iscomplexobj(ours) == theirs["complex"], label
        compare_plane(ours.real, theirs["real"], label + " (real part)", name in EXACT)
        if theirs["complex"]:
            compare_plane(ours.imag, theirs["imag"], label + " (imaginary part)", name in EXACT)

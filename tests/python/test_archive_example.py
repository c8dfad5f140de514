"""examples/archive_filter.py at a small size: the file it writes has the
bits of one in-memory call on the whole signal, the user's own signal.npy
if there is one, which it refuses, unchanged, when it is of another kind."""
import os
import re
import signal
import subprocess
import sys

import numpy as np
import pytest

pytest.importorskip("distributed")

import sestet  # noqa: E402
from conftest import same_bits  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.environ.get("SESTET_EXAMPLES", os.path.join(HERE, "..", "..", "examples"))

# Far longer than a run takes, on a slow machine too: only for a run that hangs.
RUN_SECONDS = 300


def run_example(folder, *options):
    """The example on folder (its local cluster at its own default memory
    limit), failing the test, with what it said, if it hangs. Its workers
    are in its process group, which goes with it."""
    command = [sys.executable, os.path.join(EXAMPLES, "archive_filter.py"), "--chunk", "30000",
               "--dir", str(folder), *options]
    with subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                          start_new_session=True,
                          env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))) as child:
        try:
            stdout, stderr = child.communicate(timeout=RUN_SECONDS)
        except subprocess.TimeoutExpired:
            os.killpg(child.pid, signal.SIGKILL)
            stdout, stderr = child.communicate()
            pytest.fail(f"hung: {' '.join(command)} was still running after {RUN_SECONDS} s\n"
                        f"its stdout: {stdout[-2000:]}\nits stderr: {stderr[-2000:]}", pytrace=False)
    return subprocess.CompletedProcess(command, child.returncode, stdout, stderr)


def filtered_in_memory(signal):
    sys.path.insert(0, EXAMPLES)
    try:
        from archive_filter import lowpass
    finally:
        sys.path.remove(EXAMPLES)
    k, v = lowpass()
    return sestet.lattice_filter(k, signal, v, axis=0)[0]


# name, the signal.npy there before (None: none), --size, the samples filtered
SIGNALS = [
    ("made", None, "8M", 131072),
    ("the user's, of another size", lambda rng: rng.standard_normal((50000, 8)), "8M", 50000),
    ("the user's, channel-major", lambda rng: np.asfortranarray(rng.standard_normal((40000, 8))), "1M", 40000),
]


@pytest.mark.parametrize("make, size, samples", [c[1:] for c in SIGNALS], ids=[c[0] for c in SIGNALS])
def test_archive_filter_writes_the_bits_of_one_call(tmp_path, make, size, samples):
    signal_path = tmp_path / "signal.npy"
    if make is not None:
        np.save(signal_path, make(np.random.default_rng(4)))
        before = signal_path.read_bytes()
    done = run_example(tmp_path, "--size", size)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith(f"wrote {tmp_path / 'filtered.npy'}: {samples} samples x 8 channels"), done.stdout
    if make is not None:
        assert signal_path.read_bytes() == before
    expected = filtered_in_memory(np.load(signal_path))
    got = np.load(tmp_path / "filtered.npy")
    assert got.shape == expected.shape == (samples, 8)
    same_bits(got, expected)
    assert sorted(os.listdir(tmp_path)) == ["filtered.npy", "signal.npy"]


# name, the signal.npy there, what the refusal says
UNUSABLE_SIGNALS = [
    ("float32", lambda: np.ones((1000, 8), np.float32), r"holds float32 values of shape \(1000, 8\)"),
    ("seven channels", lambda: np.ones((1000, 7)), r"holds float64 values of shape \(1000, 7\)"),
    ("one channel, 1-d", lambda: np.ones(1000), r"holds float64 values of shape \(1000,\)"),
]


@pytest.mark.parametrize("make, message", [c[1:] for c in UNUSABLE_SIGNALS], ids=[c[0] for c in UNUSABLE_SIGNALS])
def test_archive_filter_refuses_a_signal_it_cannot_use_and_leaves_it(tmp_path, make, message):
    signal_path = tmp_path / "signal.npy"
    np.save(signal_path, make())
    before = signal_path.read_bytes()
    done = run_example(tmp_path, "--size", "1M")
    assert done.returncode == 2, (done.returncode, done.stdout, done.stderr)
    assert f"{signal_path} " in done.stderr and re.search(message, done.stderr), done.stderr
    assert signal_path.read_bytes() == before
    assert os.listdir(tmp_path) == ["signal.npy"]

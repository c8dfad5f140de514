"""examples/archive_filter.py at a small size: the file it writes has the
bits of one in-memory call on the whole signal."""
import os
import subprocess
import sys

import numpy as np
import pytest

pytest.importorskip("distributed")

import sestet  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.environ.get("SESTET_EXAMPLES", os.path.join(HERE, "..", "..", "examples"))


def test_archive_filter_writes_the_bits_of_one_call(tmp_path):
    done = subprocess.run(
        [sys.executable, os.path.join(EXAMPLES, "archive_filter.py"), "--size", "8M", "--chunk", "30000",
         "--memory-limit", "256MB", "--dir", str(tmp_path)],
        capture_output=True, text=True, env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)))
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith(f"wrote {tmp_path / 'filtered.npy'}: 131072 samples x 8 channels")
    assert "spill" not in done.stderr.lower() and "memory" not in done.stderr.lower(), done.stderr

    sys.path.insert(0, EXAMPLES)
    from archive_filter import lowpass
    k, v = lowpass()
    expected, _ = sestet.lattice_filter(k, np.load(tmp_path / "signal.npy"), v, axis=0)
    got = np.load(tmp_path / "filtered.npy")
    assert got.shape == expected.shape
    assert np.array_equal(got.view(np.uint64), expected.view(np.uint64))

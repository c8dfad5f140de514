"""The examples: window_spectrum.py writes its picture, the others check their own results."""
import os
import sys

import pytest
from conftest import run_child

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.environ.get("SESTET_EXAMPLES", os.path.join(HERE, "..", "..", "examples"))


def test_window_spectrum_writes_a_png(tmp_path):
    picture = tmp_path / "spectrum.png"
    done = run_child(
        [sys.executable, os.path.join(EXAMPLES, "window_spectrum.py"), "-n", "33", "-r", "80",
         "-o", str(picture)],
        env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path), MPLBACKEND="Agg"))
    assert done.returncode == 0, done.stderr
    assert done.stdout == f"wrote {picture}\n"
    assert picture.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_every_side_lobe_of_the_drawn_spectrum_reaches_minus_r_db():
    sys.path.insert(0, EXAMPLES)
    import numpy as np
    import sestet
    from window_spectrum import spectrum_db

    frequency, db = spectrum_db(sestet.equitaper(33, 80).ravel())
    peaks = [db[i] for i in range(1, db.size - 1) if db[i - 1] < db[i] >= db[i + 1]]
    side_lobes = np.array(peaks[:-1])  # the last rises to the edge of the grid
    assert side_lobes.size >= 10
    assert np.all(np.abs(side_lobes + 80) < 0.5)  # equal ripple at -r dB, grid-sampled


@pytest.mark.parametrize("script, arguments, expected", [
    ("stereo_blocks.py", [], "1440000 stereo samples in 352 blocks of 4096: bit for bit one call"),
    ("stereo_blocks.py", ["-s", "0.5", "-b", "1000"], "24000 stereo samples in 24 blocks of 1000: bit for bit"),
    ("tone_detector.py", [], "10000 blocks: 10000 keys decoded right"),
])
def test_numpy_style_examples_check_themselves(script, arguments, expected):
    done = run_child([sys.executable, os.path.join(EXAMPLES, script)] + arguments, env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)))
    assert done.returncode == 0, done.stdout + done.stderr
    assert done.stdout.startswith(expected)

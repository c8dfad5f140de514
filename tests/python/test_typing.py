"""The type stubs: a user's code type-checks against them, and they match the package (stubtest)."""
import os
import sys
import textwrap

import pytest

import sestet
from conftest import run_child

pytest.importorskip("mypy")

PACKAGE_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(sestet.__file__)))
USE = textwrap.dedent("""
    from typing import Any

    import numpy as np
    import numpy.typing as npt
    import sestet

    y, zf = sestet.lattice_filter([0.5, -0.3], np.ones((10, 2)), axis=0, workers=2)
    y2, g, zf2 = sestet.lattice_filter([0.5], np.ones(10), [1.0], zi=zf[:1, 0], return_backward=True)
    stream = sestet.LatticeFilter([0.5], [1.0])
    block: npt.NDArray[np.inexact[Any]] = stream.filter(np.ones(4), out=None)
    state = stream.state
    stream.reset()
    window: npt.NDArray[np.float64] = sestet.chebwin(8, 50.0, sym=False)
    values = sestet.dft_bins(np.ones((8, 3)), [0, 1], axis=0, workers=-1)
    x = sestet.solve_tridiagonal([2.0, 2.0], [1.0], [1.0, 1.0])
    low: npt.NDArray[np.floating[Any]] = sestet.eigvalsh_tridiagonal([2.0, 2.0], [1.0], "i", (0, 0), workers=2)
    near = sestet.eigvalsh_tridiagonal([2.0, 2.0], [1.0], select="v", select_range=(0.5, 1.5), tol=1e-9)
    period, count = sestet.shortest_period([1, 2, 1], axis=0)
    host = sestet.rungstack([0.5], [1.0, 2.0], nargout=1)
    version: str = sestet.__version__
""")


def mypy(*args, cwd):
    return run_child([sys.executable, "-m", *args], cwd=cwd,
                     env=dict(os.environ, MYPYPATH=PACKAGE_ROOT, PYTHONPATH=PACKAGE_ROOT))


def test_user_code_checks_strictly(tmp_path):
    (tmp_path / "use.py").write_text(USE)
    done = mypy("mypy", "--strict", "--cache-dir", str(tmp_path / "cache"), "use.py", cwd=tmp_path)
    assert done.returncode == 0, done.stdout + done.stderr


def test_wrong_calls_are_caught(tmp_path):
    (tmp_path / "wrong.py").write_text("import sestet\nsestet.lattice_filter([0.5], [1.0], 1.0, 2.0)\n"
                                       "sestet.chebwin(8, 50.0, True, 1)\n")
    done = mypy("mypy", "--cache-dir", str(tmp_path / "cache"), "wrong.py", cwd=tmp_path)
    assert done.returncode == 1 and done.stdout.count("error:") == 2, done.stdout


def test_stubs_match_the_package(tmp_path):
    done = mypy("mypy.stubtest", "sestet", cwd=tmp_path)
    assert done.returncode == 0, done.stdout + done.stderr

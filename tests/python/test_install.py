"""pip install --no-build-isolation, offline, into a fresh virtual environment."""
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "bindings", "python", "tools"))
import gather  # noqa: E402
from conftest import run_child  # noqa: E402

# What the package's build reads: the package folder, the host, the frame,
# the module list, the version and the modules.
PARTS = ["bindings/python", "host", "frame"] + [name for name, _ in gather.modules(ROOT)]


def test_pip_installs_the_package_and_it_runs_outside_the_tree(tmp_path):
    # A copy of the tree, so the build leaves nothing in the sources.
    tree = tmp_path / "tree"
    for part in PARTS:
        shutil.copytree(os.path.join(ROOT, part), tree / part,
                        ignore=shutil.ignore_patterns("build", "*.egg-info", "__pycache__"))
    for name in ("modules.txt", "VERSION"):
        shutil.copy(os.path.join(ROOT, name), tree / name)
    environment = tmp_path / "env"
    assert run_child([sys.executable, "-m", "venv", "--system-site-packages", str(environment)]).returncode == 0
    python = str(environment / "bin" / "python")
    clean = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PIP_INDEX_URL")}
    done = run_child([python, "-m", "pip", "install", "--no-build-isolation", "--no-index",
                      "--quiet", str(tree / "bindings" / "python")], timeout=900, env=clean, cwd=tmp_path)
    assert done.returncode == 0, done.stdout + done.stderr
    done = run_child(
        [python, "-c", "import sestet; w = sestet.equitaper(64, 80); print(sestet.__file__, w.shape, w.max())"],
        env=clean, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    where, shape = done.stdout.split(" ", 1)
    assert where.startswith(str(environment)) and shape == "(64, 1) 1.0\n"
    # The installed metadata: the project's version and licence.
    done = run_child(
        [python, "-c", "import sestet, importlib.metadata as m; d = m.metadata('sestet');"
                       "print(sestet.__version__, d['Version'], d['License'])"],
        env=clean, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    with open(os.path.join(ROOT, "VERSION"), encoding="utf-8") as f:
        version = f.read().strip()
    assert done.stdout == f"{version} {version} MIT\n"
    # The numpy-style layer's extension and the stubs came along.
    done = run_child(
        [python, "-c", "import os, sestet; y, zf = sestet.lattice_filter([0.5], [1.0, 2.0]); "
                       "here = os.path.dirname(sestet.__file__); "
                       "print(y.tolist(), os.path.exists(os.path.join(here, 'py.typed')), "
                       "os.path.exists(os.path.join(here, '_filters.pyi')))"],
        env=clean, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout == "[1.0, 2.5] True True\n"

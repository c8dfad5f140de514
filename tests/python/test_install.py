"""pip install --no-build-isolation, offline, into a fresh virtual environment."""
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "bindings", "python", "tools"))
import gather  # noqa: E402

# What the package's build reads: the package folder, the host, the frame,
# the module list and the modules.
PARTS = ["bindings/python", "host", "frame"] + [name for name, _ in gather.modules(ROOT)]


def test_pip_installs_the_package_and_it_runs_outside_the_tree(tmp_path):
    # A copy of the tree, so the build leaves nothing in the sources.
    tree = tmp_path / "tree"
    for part in PARTS:
        shutil.copytree(os.path.join(ROOT, part), tree / part,
                        ignore=shutil.ignore_patterns("build", "*.egg-info", "__pycache__"))
    shutil.copy(os.path.join(ROOT, "modules.txt"), tree / "modules.txt")
    environment = tmp_path / "env"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(environment)], check=True)
    python = str(environment / "bin" / "python")
    clean = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PIP_INDEX_URL")}
    done = subprocess.run([python, "-m", "pip", "install", "--no-build-isolation", "--no-index",
                           "--quiet", str(tree / "bindings" / "python")],
                          capture_output=True, text=True, env=clean, cwd=tmp_path)
    assert done.returncode == 0, done.stdout + done.stderr
    done = subprocess.run(
        [python, "-c", "import sestet; w = sestet.equitaper(64, 80); print(sestet.__file__, w.shape, w.max())"],
        capture_output=True, text=True, env=clean, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    where, shape = done.stdout.split(" ", 1)
    assert where.startswith(str(environment)) and shape == "(64, 1) 1.0\n"

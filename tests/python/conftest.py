"""Finds the sestet package the build made (<build>/python) and the 32-bit tools,
and runs child processes with a time limit of their own."""
import os
import subprocess
import sys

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

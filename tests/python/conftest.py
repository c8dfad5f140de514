"""Finds the sestet package the build made (<build>/python) and the 32-bit tools."""
import os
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

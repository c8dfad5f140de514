"""One version, in VERSION, reported alike by sestet, its pip metadata, the Octave package and mexcall."""
import os
import re
import sys

import pytest

import sestet
from conftest import run_child

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


@pytest.fixture(scope="module")
def version():
    with open(os.path.join(ROOT, "VERSION"), encoding="utf-8") as f:
        text = f.read()
    assert re.fullmatch(r"\d+\.\d+\.\d+\n", text), repr(text)
    return text.strip()


def test_the_package_reports_it(version):
    assert sestet.__version__ == version


def test_the_pip_metadata_carries_it_and_the_licence(version, tmp_path):
    # egg_info writes the metadata pip installs, without building anything.
    done = run_child([sys.executable, "setup.py", "-q", "egg_info", "--egg-base", str(tmp_path)],
                     cwd=os.path.join(ROOT, "bindings", "python"))
    assert done.returncode == 0, done.stdout + done.stderr
    with open(tmp_path / "sestet.egg-info" / "PKG-INFO", encoding="utf-8") as f:
        metadata = f.read()
    assert f"\nVersion: {version}\n" in metadata
    assert "\nLicense: MIT\n" in metadata


def test_the_octave_package_carries_it(version):
    description = os.environ.get("SESTET_OCTAVE_DESCRIPTION")
    if not description or not os.path.isfile(description):
        pytest.skip("the Octave package is not built")
    with open(description, encoding="utf-8") as f:
        assert f"\nVersion: {version}\n" in f.read()


def test_mexcall_reports_it_when_it_can(version, mexcall):
    done = run_child([mexcall, "--version"])
    if done.returncode != 0:
        pytest.skip("this mexcall has no --version")
    assert re.search(rf"(^|\s){re.escape(version)}\s*$", done.stdout), done.stdout

"""Builds the site with one Sphinx builder, warnings as errors, for CTest.

usage: build_docs.py BUILDER OUTPUT_DIR

Exit status 77 (CTest's skip) when Sphinx, numpydoc, MyST or matplotlib is
missing; otherwise sphinx-build's, run in a child process under a time limit.
"""
import importlib.util
import os
import subprocess
import sys

LIMIT = 240  # seconds; the whole site builds in a few


def main():
    builder, output = sys.argv[1:]
    missing = [name for name in ("sphinx", "numpydoc", "myst_parser", "matplotlib")
               if importlib.util.find_spec(name) is None]
    if missing:
        print(f"build_docs.py: skipped, {sys.executable} lacks {', '.join(missing)}")
        return 77
    source = os.path.dirname(os.path.abspath(__file__))
    command = [sys.executable, "-m", "sphinx", "-W", "--keep-going", "-E", "-q", "-b", builder,
               "-d", os.path.join(output, ".doctrees"), source, output]
    try:
        return subprocess.run(command, timeout=LIMIT).returncode
    except subprocess.TimeoutExpired:
        print(f"build_docs.py: sphinx-build -b {builder} took more than {LIMIT} s", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())

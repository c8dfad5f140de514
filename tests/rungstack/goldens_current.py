#!/usr/bin/env python3
"""Fails when a checked-in golden file no longer is what reference_lattice.py writes:
data/arithmetic.txt, and with --octave tests/octave/data/rungstack_goldens.txt."""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def written(*args):
    return subprocess.run([sys.executable, os.path.join(HERE, "reference_lattice.py"), *args],
                          check=True, capture_output=True, text=True).stdout


stale = []
for path, args in (("tests/rungstack/data/arithmetic.txt", ()),
                   ("tests/octave/data/rungstack_goldens.txt", ("--octave",))):
    with open(os.path.join(ROOT, path), encoding="utf-8") as f:
        if f.read() != written(*args):
            stale.append(path)
            command = " ".join(["reference_lattice.py", *args])
            print(f"{path} is not what {command} writes: regenerate it", file=sys.stderr)
sys.exit(1 if stale else 0)

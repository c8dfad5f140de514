#!/usr/bin/env python3
"""Fails when a checked-in golden no longer is what reference_lattice.py writes:
data/arithmetic.txt whole, and the block pasted into tests/octave/rungstack_test.m."""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def written(*args):
    return subprocess.run([sys.executable, os.path.join(HERE, "reference_lattice.py"), *args],
                          check=True, capture_output=True, text=True).stdout


with open(os.path.join(HERE, "data", "arithmetic.txt"), encoding="utf-8") as f:
    stale = f.read() != written()
with open(os.path.join(ROOT, "tests", "octave", "rungstack_test.m"), encoding="utf-8") as f:
    stale_octave = written("--octave") not in f.read()
for name, bad in (("tests/rungstack/data/arithmetic.txt", stale),
                  ("the golden block of tests/octave/rungstack_test.m", stale_octave)):
    if bad:
        print(f"{name} is not what reference_lattice.py writes: regenerate it", file=sys.stderr)
sys.exit(1 if stale or stale_octave else 0)

#!/usr/bin/env python3
"""Stereo audio through a Butterworth low-pass, block by block, as a stream would arrive.

usage: stereo_blocks.py [-s SECONDS] [-b BLOCK]

A 6th-order Butterworth b/a (scipy.signal.butter) becomes rungstack's
lattice-ladder (sestet.stepdown, sestet.laddertaps); sestet.LatticeFilter
carries the stages' state from block to block, each block written into its
slice of one output array. The blocks, joined, are checked bit for bit
against one lattice_filter call on the whole signal, and against
scipy.signal.lfilter to rounding.
"""
import argparse
import sys

import numpy as np
import scipy.signal

import sestet

RATE = 48_000


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-s", "--seconds", type=float, default=30.0)
    parser.add_argument("-b", "--block", type=int, default=4096)
    args = parser.parse_args()

    b, a = scipy.signal.butter(6, 4000, fs=RATE)
    k, v = sestet.stepdown(a), sestet.laddertaps(b, a)
    samples = int(args.seconds * RATE)
    t = np.arange(samples) / RATE
    # Left: a 440 Hz tone and noise; right: a sweep.
    rng = np.random.default_rng(0)
    stereo = np.stack([np.sin(2 * np.pi * 440 * t) + 0.1 * rng.standard_normal(samples),
                       scipy.signal.chirp(t, 20, t[-1], 20_000)], axis=1)

    stream = sestet.LatticeFilter(k, v, axis=0)  # blocks of (samples, channels)
    filtered = np.empty(stereo.shape, order="F")  # each channel's samples contiguous, as out= wants
    for start in range(0, samples, args.block):
        block = slice(start, start + args.block)
        stream.filter(stereo[block], out=filtered[block])

    whole, _ = sestet.lattice_filter(k, stereo, v, axis=0)
    same = np.array_equal(filtered.view(np.uint64), whole.view(np.uint64))
    error = np.max(np.abs(filtered - scipy.signal.lfilter(b, a, stereo, axis=0)))
    blocks = -(-samples // args.block)
    print(f"{samples} stereo samples in {blocks} blocks of {args.block}: "
          f"{'bit for bit one call' if same else 'DIFFERENT from one call'}; "
          f"lfilter differs by at most {error:.1e}")
    return 0 if same and error < 1e-9 else 1


if __name__ == "__main__":
    sys.exit(main())

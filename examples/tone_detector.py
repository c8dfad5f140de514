#!/usr/bin/env python3
"""Telephone keypad tones found in 10,000 blocks of 205 samples, all in one call.

usage: tone_detector.py [-n BLOCKS]

The classic DTMF detector: at 8 kHz, a block of 205 samples and the 8
frequencies of the keypad's rows and columns, whose nearest DFT bins are
18, 20, 22, 24 (697 ... 941 Hz) and 31, 34, 38, 42 (1209 ... 1633 Hz). Each
block holds one key's two tones in noise; sestet.dft_bins evaluates the 8
bins of every block at once (the blocks are the columns of one array), and
the strongest row and column bin of each block name its key. The decoded
keys are checked against the keys sent, and a few blocks bit for bit
against sestet.binprobe.
"""
import argparse
import sys

import numpy as np

import sestet

RATE, N = 8000, 205
ROWS, COLUMNS = [697, 770, 852, 941], [1209, 1336, 1477, 1633]
KEYS = ["123A", "456B", "789C", "*0#D"]
BINS = np.array([18, 20, 22, 24, 31, 34, 38, 42], dtype=float)


def keypad_blocks(keys, rng):
    """One column of N samples per key: its row and column tones, in noise."""
    t = np.arange(N)[:, None] / RATE
    rows = np.array([ROWS[r] for r, _ in keys])
    columns = np.array([COLUMNS[c] for _, c in keys])
    return (np.sin(2 * np.pi * rows * t) + np.sin(2 * np.pi * columns * t)
            + 0.5 * rng.standard_normal((N, len(keys))))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-n", "--blocks", type=int, default=10_000)
    args = parser.parse_args()

    rng = np.random.default_rng(7)
    keys = [(int(r), int(c)) for r, c in rng.integers(0, 4, (args.blocks, 2))]
    x = keypad_blocks(keys, rng)  # (205, blocks)

    power = np.abs(sestet.dft_bins(x, BINS, axis=0, workers=-1)) ** 2  # (8, blocks)
    found = list(zip(np.argmax(power[:4], axis=0).tolist(), np.argmax(power[4:], axis=0).tolist()))
    right = sum(f == k for f, k in zip(found, keys))

    sample = range(0, args.blocks, max(1, args.blocks // 7))
    values = sestet.dft_bins(x, BINS)
    same = all(np.array_equal(values[:, j].view(np.uint64),
                              sestet.binprobe(x[:, [j]], BINS + 1).ravel().view(np.uint64)) for j in sample)
    print(f"{args.blocks} blocks: {right} keys decoded right; first keys "
          + "".join(KEYS[r][c] for r, c in found[:12])
          + f"; binprobe's bits: {'yes' if same else 'NO'}")
    return 0 if right == args.blocks and same else 1


if __name__ == "__main__":
    sys.exit(main())

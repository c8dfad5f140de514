#!/usr/bin/python3
"""Writes accurate_goldens.txt: the accurate kernel's cases with their values
to 30 digits from mpmath, and the 32-bit build's output bits.

    accurate_goldens.py BUILD/bin/accurate_bits > accurate_goldens.txt

Each line: N, complex (0/1), firstBin, bin (hex float), reference real and
imaginary parts, the kernel's bits of both parts. The signal is the one of
accurate_signal.h; the reference is e^(j theta N) sum_k x[k] e^(-j theta k),
theta = 2 pi (b - firstBin) / N, summed in 160-bit arithmetic.
"""
import subprocess
import sys

import mpmath as mp

MASK = (1 << 64) - 1


def plane(seed, count):
    values = []
    for k in range(count):
        z = (seed + (k + 1) * 0x9E3779B97F4A7C15) & MASK
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        z ^= z >> 31
        values.append(-1.0 + 2.0 * ((z >> 11) * 2.0**-53))
    return values


def bins_for(n):
    """Whole bins at and around frequency 0 and N/2, quarter bins, fractional
    ones near the edges and mid-band, and bins far from 1 ... N + 1."""
    whole = [1, 2, 3, n // 4 + 1, n // 2, n // 2 + 1, n // 2 + 2, n, n + 1, 3 * n + 2, -n + 3]
    fractional = [1.5, 1.25, 0.999, n / 2 + 1.5, n / 2 + 0.75, n + 0.75, n / 3 + 1.1, -2.5,
                  n / 5 + 0.3, 1e5 * n + 1.375]
    return sorted(set(float(b) for b in whole + fractional))


def reference(x, n, first_bin, b):
    v = mp.mpf(b) - first_bin
    turn = mp.expj(-2 * mp.pi * v / n)
    total, w = mp.mpc(0), mp.mpc(1)
    for value in x:
        total += value * w
        w *= turn
    return total * mp.expj(2 * mp.pi * v)


def main():
    mp.mp.prec = 160
    cases = []
    for n in (1, 2, 3, 8, 255, 256, 257, 1000, 4096, 65536):
        for complex_ in ((0, 1) if n <= 4096 else (0,)):
            for first_bin in (1, 0):
                if first_bin == 0 and n not in (3, 257, 4096):
                    continue
                for b in bins_for(n):
                    cases.append((n, complex_, first_bin, b))
    text = "".join(f"{n} {c} {f} {b.hex()}\n" for n, c, f, b in cases)
    bits = subprocess.run([sys.argv[1]], input=text, capture_output=True, text=True,
                          check=True).stdout.split("\n")
    print("# N complex firstBin bin reference-re reference-im bits-re bits-im")
    signals = {}
    for (n, c, f, b), line in zip(cases, bits):
        if (n, c) not in signals:
            re = plane(301, n)
            signals[(n, c)] = [mp.mpc(r, i) for r, i in zip(re, plane(302, n))] if c else re
        y = reference(signals[(n, c)], n, f, b)
        print(f"{n} {c} {f} {b.hex()} {mp.nstr(y.real, 30)} {mp.nstr(y.imag, 30)} {line}")


if __name__ == "__main__":
    main()

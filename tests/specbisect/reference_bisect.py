#!/usr/bin/env python3
"""An independent transcription of the bisection in Python's IEEE doubles.

Prints the bits of the golden cases in specbisect_test.cpp, and for each
whether resetting hi per eigenvalue or dropping the bound refinement would
change them (so each behaviour is pinned by at least one case).
"""
import struct

EPS = 2.0 ** -52


def count(d, e, esq, x):
    q, s = 1.0, 0
    for i in range(len(d)):
        v = esq[i] / q if q != 0.0 else abs(e[i]) / EPS
        q = (d[i] - x) - v
        if q < 0.0:
            s += 1
    return s


def bisect(d, e, m1, m2, tol=None, carry=True, refine=True):
    n = len(d)
    esq = [0.0] + [e[i] * e[i] for i in range(1, n)]
    gmin, gmax = d[n - 1] - abs(e[n - 1]), abs(e[n - 1]) + d[n - 1]
    for i in range(n - 1):
        h = abs(e[i]) + abs(e[i + 1])
        gmin = d[i] - h if d[i] - h < gmin else gmin
        gmax = d[i] + h if d[i] + h > gmax else gmax
    default = EPS * gmax if gmax > -gmin else (-gmin) * EPS
    t = tol if tol is not None and tol > 0 else default
    upper, lower = [0.0] * n, [0.0] * n
    for j in range(m1, m2 + 1):
        upper[j - 1], lower[j - 1] = gmax, gmin
    hi = gmax
    for k in range(m2, m1 - 1, -1):
        lo = gmin
        for j in range(k, m1 - 1, -1):
            if lower[j - 1] > gmin:
                lo = lower[j - 1]
                break
        if not carry:
            hi = gmax
        if hi > upper[k - 1]:
            hi = upper[k - 1]
        while True:
            mid = (lo + hi) * 0.5
            if hi - lo <= (abs(hi) + abs(lo)) * (EPS + EPS) + t or mid in (lo, hi):
                upper[k - 1] = (hi + lo) * 0.5
                break
            s = count(d, e, esq, mid)
            if s >= k:
                hi = mid
            else:
                lo = mid
                if not refine:
                    continue
                if s < m1:
                    lower[m1 - 1] = mid
                else:
                    lower[s] = mid
                    if upper[s - 1] > mid:
                        upper[s - 1] = mid
    return [upper[j - 1] for j in range(m1, m2 + 1)]


def bits(x):
    return "0x%016x" % struct.unpack("<Q", struct.pack("<d", x))[0]


CASES = [
    ([3.0, 0.5, -1.5], [0.0, 3.0, 0.0], 1, 2, None),
    ([-4.0, -2.0, -2.5], [0.0, 1.5, -3.0], 1, 3, None),
    ([2.0] * 8, [0.0] + [-1.0] * 7, 1, 8, None),
    ([0.0] * 5, [0.0] + [1.0] * 4, 1, 5, None),
    ([1.5, -2.0, 0.25, 4.0, 3.0], [0.5, 1.0, -0.75, 2.0, 0.125], 2, 4, 1e-6),
]

if __name__ == "__main__":
    for d, e, m1, m2, tol in CASES:
        r = bisect(d, e, m1, m2, tol)
        print(d, e, m1, m2, tol)
        print("   ", ", ".join(bits(x) for x in r))
        print("    hi reset changes it:", bisect(d, e, m1, m2, tol, carry=False) != r,
              "; no refinement changes it:", bisect(d, e, m1, m2, tol, refine=False) != r)

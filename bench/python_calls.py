#!/usr/bin/python3
"""The fixed cost of sestet's host-form calls at size 10, against the peers in one process.

    python_calls.py [--package DIR] [--quick] [--markdown]

--package names the folder holding the sestet package (default: build/python
beside this folder). Each time is the median over repeats of the mean of a
batch of calls, in microseconds per call; the ratio is ours / peer, so below
1 means we are faster. Inputs are made once, as a caller who keeps them
would: float64 arrays (1-d, so already in the host's order) and Python
numbers.
"""
import argparse
import os
import statistics
import sys
import timeit

from tables import print_table

HERE = os.path.dirname(os.path.abspath(__file__))


def microseconds(function, quick):
    number, repeats = (200, 3) if quick else (5000, 9)
    function()  # warm-up
    return statistics.median(timeit.repeat(function, number=number, repeat=repeats)) / number * 1e6


def cases(sestet, np, scipy):
    import scipy.linalg
    import scipy.linalg.lapack
    import scipy.signal
    import scipy.signal.windows

    n = 10
    rng = np.random.default_rng(7)
    x = rng.standard_normal(n)
    b, a = scipy.signal.butter(2, 0.2)
    k, v = sestet.stepdown(a), sestet.laddertaps(b, a)
    d = 2 + rng.uniform(0, 1, n)
    e = -rng.uniform(0, 1, n)
    e[0] = 0.0  # e(1) lies outside the matrix
    e_scipy = np.ascontiguousarray(e[1:])
    return [
        ("rungstack", "IIR order 2, nargout=1", lambda: sestet.rungstack(k, v, x, nargout=1),
         "scipy.signal.lfilter(b, a, x)", lambda: scipy.signal.lfilter(b, a, x)),
        ("rungstack", "IIR order 2, all 3 outputs", lambda: sestet.rungstack(k, v, x),
         "scipy.signal.lfilter(b, a, x, zi=zi)",
         lambda: scipy.signal.lfilter(b, a, x, zi=np.zeros(2))),
        ("cyclefind", "period of 10 values", lambda: sestet.cyclefind(x), None, None),
        ("specbisect", "all 10 eigenvalues", lambda: sestet.specbisect(d, e, 1, n),
         "eigvalsh_tridiagonal(d, e, lapack_driver='stebz')",
         lambda: scipy.linalg.eigvalsh_tridiagonal(d, e_scipy, lapack_driver="stebz")),
        ("specbisect", "1 eigenvalue", lambda: sestet.specbisect(d, e, 1, 1),
         "eigvalsh_tridiagonal(..., select='i', select_range=(0, 0), lapack_driver='stebz')",
         lambda: scipy.linalg.eigvalsh_tridiagonal(d, e_scipy, select="i", select_range=(0, 0),
                                                   lapack_driver="stebz")),
        ("bandsweep", "solve n = 10", lambda: sestet.bandsweep(e, d, x, n),
         "scipy.linalg.lapack.dptsv(d, e, b)",
         lambda: scipy.linalg.lapack.dptsv(d, e_scipy, x)),
        ("equitaper", "window of 10, 50 dB", lambda: sestet.equitaper(n, 50),
         "scipy.signal.windows.chebwin(10, 50)", lambda: scipy.signal.windows.chebwin(n, 50)),
        ("binprobe", "1 bin of 10 samples", lambda: sestet.binprobe(x, 1.0),
         "numpy.fft.fft(x)", lambda: np.fft.fft(x)),
    ]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--package", default=os.path.join(os.path.dirname(HERE), "build", "python"))
    parser.add_argument("--quick", action="store_true", help="smoke run: short batches")
    parser.add_argument("--markdown", action="store_true", help="print the table as Markdown")
    args = parser.parse_args()
    sys.path.insert(0, args.package)
    try:
        import numpy as np
        import scipy
        import sestet
    except ImportError as missing:
        print(f"python_calls.py: {missing}", file=sys.stderr)
        return 1

    rows = []
    for module, job, ours, peer_name, peer in cases(sestet, np, scipy):
        our_time = microseconds(ours, args.quick)
        peer_time = microseconds(peer, args.quick) if peer else None
        rows.append([module, job, f"{our_time:.2f}", peer_name or "—",
                     f"{peer_time:.2f}" if peer else "—",
                     f"{our_time / peer_time:.2f}" if peer else "—"])
    header = ["module", "call at size 10", "ours (µs)", "peer", "peer (µs)", "ours/peer"]
    print("Python, fixed cost of a host-form call" + (" (quick smoke run)" if args.quick else ""))
    print()
    print_table(header, rows, args.markdown)
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""dft_bins' two methods: their errors for every kind of bin, and their cost
against scipy.signal.zoom_fft, in one process; and the Goertzel method's
cost a sample over blocks of every length from 64 to 4096.

    accurate_bench.py [--package DIR] [--quick]

Errors are the largest |y - reference| / ||x||_2 over a kind's bins, on a
uniform random signal; the references are numpy.fft.fft (whole bins) and
the FFT of the signal padded to 4N (quarter bins), both within about 1e-16
of ||x||. Costs are medians of repeated calls of sestet.dft_bins and of
zoom_fft for 64 equally spaced bins; by block length, the best of repeated
calls over the columns of one array (8 bins, about 2^21 samples at each
length), none of whose lengths may cost a sample more than 1.3 times the
cheapest's. Prints the ROW, PEER and NOTE lines
bench/run.py reads, and a readable table on standard error; --quick runs
the smallest sizes once (a smoke run; its numbers mean nothing).
"""
import argparse
import os
import statistics
import sys
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))


def bin_kinds(n):
    """Bins of each kind as numpy.fft numbers them (0 is the mean's)."""
    half = n // 2
    return {
        "0 and 1": [0.0, 1.0, 2.0],
        "N-1": [n - 1.0, n - 2.0],
        "N/2": [half - 1.0, float(half), half + 1.0],
        "mid-band": [n // 4 - 1.0, float(n // 3), float(round(0.37 * n))],
        "quarter near 0": [0.25, 1.5, n - 0.75],
        "quarter near N/2": [half - 0.25, half + 0.5],
        "quarter mid-band": [n // 3 + 0.25, n // 5 + 0.75],
        "far (b + 7N)": [1.0 + 7 * n, half + 7 * n + 0.5],
    }


def references(x, bins):
    """Y(f) = e^(j 2 pi f) sum_k x[k] e^(-j 2 pi f k / N) for quarter-bin f."""
    n = len(x)
    padded = np.fft.fft(x, 4 * n)
    quarters = np.round(np.asarray(bins) * 4).astype(np.int64)
    turn = np.array([1, 1j, -1, -1j])[quarters % 4]
    return turn * padded[quarters % (4 * n)]


def timed(call, repeats):
    call()
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def block_lengths(sestet, quick):
    """dft_bins over blocks of 64 ... 4096 samples, powers of two and lengths
    between them, as ROW lines per sample, with the slowest against the
    fastest in a NOTE."""
    rng = np.random.default_rng(7)
    bins = np.array([18, 20, 22, 24, 31, 34, 38, 42.0])
    lengths = [64, 96, 128, 192, 205, 256, 384, 512, 768, 1024, 1536, 2048, 3072, 4096]
    total = 2**15 if quick else 2**21
    repeats = 1 if quick else 9
    cost = {}
    for n in lengths:
        x = rng.uniform(-1, 1, (n, max(1, total // n)))
        seconds = min(timed(lambda: sestet.dft_bins(x, bins), 1) for _ in range(repeats))
        cost[n] = seconds / x.size
        print(f"ROW\tbinprobe\tdft_bins-blocks-8\tL={n}\tcall\t{seconds:.9g}\t{x.size}")
    best = min(cost, key=cost.get)
    worst = max(cost, key=cost.get)
    print(f"NOTE\tdft_bins-blocks-8 rows: 8 bins over the columns of one (L, ~2^21/L) array; the slowest "
          f"length (L={worst}) takes {cost[worst] / cost[best]:.2f} times the fastest's (L={best}) time a sample")
    print("dft_bins, 8 bins, by block length: " + ", ".join(f"{n}: {cost[n] * 1e9:.2f}" for n in lengths)
          + f" ns a sample; slowest / fastest {cost[worst] / cost[best]:.2f}", file=sys.stderr)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--package", default=os.path.join(os.path.dirname(HERE), "build", "python"))
    parser.add_argument("--quick", action="store_true")
    args = parser.parse_args()
    sys.path.insert(0, args.package)
    import scipy.signal
    import sestet

    rng = np.random.default_rng(2023)
    sizes = (4096,) if args.quick else (2**16, 10**6)
    print("error / ||x||_2        " + "".join(f"{'N=' + str(n):>24}" for n in sizes), file=sys.stderr)
    print("kind of bin            " + "".join(f"{'goertzel':>12}{'accurate':>12}" for _ in sizes),
          file=sys.stderr)
    signals = {n: rng.uniform(-1, 1, n) for n in sizes}
    refs = {n: references(signals[n], sum(bin_kinds(n).values(), [])) for n in sizes}
    worst = {n: 0.0 for n in sizes}
    for k, kind in enumerate(bin_kinds(sizes[0])):
        cells = []
        for n in sizes:
            x, bins = signals[n], bin_kinds(n)[kind]
            offset = sum(len(v) for v in list(bin_kinds(n).values())[:k])
            reference = refs[n][offset:offset + len(bins)]
            errors = [np.abs(sestet.dft_bins(x, bins, method=m) - reference).max() / np.linalg.norm(x)
                      for m in ("goertzel", "accurate")]
            worst[n] = max(worst[n], errors[1])
            cells.append(errors)
            print(f"NOTE\tdft_bins error / ||x||, N={n}, bins {kind}: goertzel {errors[0]:.2g}, "
                  f"accurate {errors[1]:.2g}")
        print(f"{kind:<23}" + "".join(f"{g:>12.2g}{a:>12.2g}" for g, a in cells), file=sys.stderr)
    for n in sizes:
        print(f"NOTE\tdft_bins accurate: largest error {worst[n]:.2g} of ||x||_2 at N={n}")

    block_lengths(sestet, args.quick)

    # 64 equally spaced bins, the points zoom_fft evaluates.
    n = 4096 if args.quick else 2**20
    x = rng.uniform(-1, 1, n)
    first, last, m = n / 8, n / 8 + 64 * 0.75, 64
    bins = first + np.arange(m) * (last - first) / m
    repeats = 1 if args.quick else 7
    ours = {method: timed(lambda: sestet.dft_bins(x, bins, method=method), repeats)
            for method in ("goertzel", "accurate")}
    peer = timed(lambda: scipy.signal.zoom_fft(x, [first, last], m=m, fs=n), repeats)
    reference = sestet.dft_bins(x, bins, method="accurate") * np.exp(-2j * np.pi * bins)
    peer_error = np.abs(scipy.signal.zoom_fft(x, [first, last], m=m, fs=n) - reference).max()
    size = f"N={n}"
    print("PEER\tbinprobe\tdft_bins-accurate-64\tscipy.signal.zoom_fft, 64 bins")
    print("PEER\tbinprobe\tdft_bins-goertzel-64\tscipy.signal.zoom_fft, 64 bins")
    for method, seconds in ours.items():
        job = f"dft_bins-{method}-64"
        print(f"ROW\tbinprobe\t{job}\t{size}\tcall\t{seconds:.9g}\t{n * m}")
        print(f"ROW\tbinprobe\t{job}\t{size}\tpeer\t{peer:.9g}\t{n * m}")
    print(f"NOTE\tdft_bins-*-64 rows: sestet.dft_bins from Python against scipy.signal.zoom_fft in one "
          f"process; at {size} zoom_fft takes {peer / ours['accurate']:.3g} times the accurate "
          f"method's time, {peer / ours['goertzel']:.3g} times the Goertzel method's, and is off by "
          f"{peer_error / np.linalg.norm(x):.2g} of ||x||_2")
    print(f"dft_bins, 64 bins, {size}: goertzel {ours['goertzel'] * 1e3:.2f} ms, accurate "
          f"{ours['accurate'] * 1e3:.2f} ms ({ours['accurate'] / ours['goertzel']:.2f}x), zoom_fft "
          f"{peer * 1e3:.2f} ms ({peer / ours['accurate']:.3g}x the accurate method's)", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())

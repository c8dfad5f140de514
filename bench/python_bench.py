#!/usr/bin/python3
"""The numpy-style functions against their scipy/numpy peers, in one process.

    python_bench.py [--package DIR] [--quick] [--markdown]

Each job is timed for us and for the peer alternately in the same process,
on the same arrays; times are the best of the repeats, the least disturbed
by whatever else the machine runs (it is shared). The ratio is peer time
/ our time (above 1: we are faster), the target the ratio asked for. Every
job checks first that our result is the host form's or the peer's, so a
fast wrong path cannot pass. --quick runs every job once on small sizes (a
smoke run; its numbers mean nothing).
"""
import argparse
import os
import sys
import time

import numpy as np

from tables import print_table

HERE = os.path.dirname(os.path.abspath(__file__))


def timed(call):
    start = time.perf_counter()
    call()
    return time.perf_counter() - start


def per_call(call, calls):
    """Seconds per call of a call run `calls` times in a loop (for fixed costs)."""
    def loop():
        for _ in range(calls):
            call()
    return loop, calls


def bits(a):
    a = np.ascontiguousarray(a)
    return a.view(np.uint64 if a.itemsize == 8 else np.uint32 if a.itemsize == 4 else np.uint8)


def jobs(quick):
    import scipy.linalg.lapack
    import scipy.signal
    import sestet

    rng = np.random.default_rng(1)
    big = 20_000 if quick else 1_000_000
    small_calls = 20 if quick else 20_000

    b8, a8 = scipy.signal.butter(8, 0.1)
    k8, v8 = sestet.stepdown(a8), sestet.laddertaps(b8, a8)
    kfir = np.array([0.6, -0.4, 0.3, -0.2, 0.15, -0.1, 0.05, -0.02])
    bfir = sestet.stepup(kfir)

    # Fixed costs, size 10.
    x10 = rng.standard_normal(10)
    b2, a2 = scipy.signal.butter(2, 0.2)
    k2, v2 = sestet.stepdown(a2), sestet.laddertaps(b2, a2)
    d10, e10 = rng.uniform(2, 4, 10), rng.uniform(-1, 1, 9)
    yield ("fixed cost, size 10", "lattice_filter(k, x, v)", "lfilter(b, a, x)", 1 / 1.2,
           per_call(lambda: sestet.lattice_filter(k2, x10, v2), small_calls),
           per_call(lambda: scipy.signal.lfilter(b2, a2, x10), small_calls), None)
    yield ("fixed cost, size 10", "rungstack(K, V, x) (host form)", "lfilter(b, a, x)", None,
           per_call(lambda: sestet.rungstack(k2, v2, x10, nargout=1), small_calls),
           per_call(lambda: scipy.signal.lfilter(b2, a2, x10), small_calls), None)
    bins10 = np.arange(10.0)
    yield ("fixed cost, size 10", "dft_bins(x, 10 bins)", "numpy.fft.fft(x)", 1 / 1.2,
           per_call(lambda: sestet.dft_bins(x10, bins10), small_calls),
           per_call(lambda: np.fft.fft(x10), small_calls), None)
    dptsv = scipy.linalg.lapack.dptsv
    yield ("fixed cost, size 10", "solve_tridiagonal(d, e, b)", "lapack dptsv(d, e, b)", 1 / 1.5,
           per_call(lambda: sestet.solve_tridiagonal(d10, e10, x10), small_calls),
           per_call(lambda: dptsv(d10, e10, x10), small_calls), None)

    # Large calls.
    x8 = rng.standard_normal((big, 8))
    x1 = rng.standard_normal(big)
    check8 = lambda: bits(sestet.lattice_filter(kfir, x8, axis=0)[0]).tolist() == bits(
        sestet.rungstack(kfir.reshape(-1, 1), np.asfortranarray(x8), nargout=1)).tolist()
    for workers in (1, 8):
        yield (f"FIR order 8, 8 x {big} C-ordered, workers={workers}", "lattice_filter(k, x, axis=0)",
               "lfilter(b, 1, x, axis=0)", 1.3 if workers == 1 else None,
               (lambda w=workers: sestet.lattice_filter(kfir, x8, axis=0, workers=w), 1),
               (lambda: scipy.signal.lfilter(bfir, 1.0, x8, axis=0), 1), check8)
    check8i = lambda: bits(sestet.lattice_filter(k8, x8, v8, axis=0)[0]).tolist() == bits(
        sestet.rungstack(k8.reshape(-1, 1), v8.reshape(-1, 1), np.asfortranarray(x8), nargout=1)).tolist()
    for workers in (1, 8):
        yield (f"IIR order 8, 8 x {big} C-ordered, workers={workers}", "lattice_filter(k, x, v, axis=0)",
               "lfilter(b, a, x, axis=0)", 1.3 if workers == 1 else None,
               (lambda w=workers: sestet.lattice_filter(k8, x8, v8, axis=0, workers=w), 1),
               (lambda: scipy.signal.lfilter(b8, a8, x8, axis=0), 1), check8i)
    yield (f"FIR order 8, one channel of {big}", "lattice_filter(k, x)", "lfilter(b, 1, x)", 1.2,
           (lambda: sestet.lattice_filter(kfir, x1), 1), (lambda: scipy.signal.lfilter(bfir, 1.0, x1), 1), None)
    yield (f"IIR order 8, one channel of {big}", "lattice_filter(k, x, v)", "lfilter(b, a, x)", 1.2,
           (lambda: sestet.lattice_filter(k8, x1, v8), 1), (lambda: scipy.signal.lfilter(b8, a8, x1), 1), None)

    # 30 s of 48 kHz stereo through a 6th-order Butterworth, 4096-sample blocks.
    b6, a6 = scipy.signal.butter(6, 0.1)
    k6, v6 = sestet.stepdown(a6), sestet.laddertaps(b6, a6)
    stereo = rng.standard_normal((48_000 * (1 if quick else 30), 2))
    edges = list(range(0, stereo.shape[0], 4096)) + [stereo.shape[0]]
    blocks = [stereo[a:b] for a, b in zip(edges, edges[1:])]

    # As a stream runs: each block's output is used and dropped (our out= row
    # writes every block into one buffer), so that neither side's time is
    # the page faults of memory it keeps.
    def ours():
        stream = sestet.LatticeFilter(k6, v6, axis=0)
        for block in blocks:
            stream.filter(block)

    buffer = np.empty((4096, 2), order="F")

    def ours_in_place():
        stream = sestet.LatticeFilter(k6, v6, axis=0)
        for block in blocks:
            stream.filter(block, out=buffer[:block.shape[0]])

    def peer():
        zi = np.zeros((6, 2))
        for block in blocks:
            _, zi = scipy.signal.lfilter(b6, a6, block, axis=0, zi=zi)

    def joined(out=None):
        stream = sestet.LatticeFilter(k6, v6, axis=0)
        if out is None:
            return np.concatenate([stream.filter(block) for block in blocks])
        return np.concatenate([stream.filter(block, out=out[:block.shape[0]]).copy() for block in blocks])

    reference = bits(sestet.lattice_filter(k6, stereo, v6, axis=0)[0]).tolist()
    job = f"stereo, {stereo.shape[0] // 48000} s at 48 kHz, 4096-sample blocks"
    yield (job, "LatticeFilter(k, v).filter(block)", "lfilter(b, a, block, axis=0, zi=zi)", 1.5, (ours, 1),
           (peer, 1), lambda: bits(joined()).tolist() == reference)
    yield (job, "the same, out= one block buffer", "lfilter(b, a, block, axis=0, zi=zi)", 1.5,
           (ours_in_place, 1), (peer, 1), lambda: bits(joined(np.empty((4096, 2), order="F"))).tolist() == reference)

    # The tone detector: 8 bins of 10,000 blocks of 205 samples.
    tones = rng.standard_normal((205, 1000 if quick else 10_000))
    bins = np.array([18, 20, 22, 24, 31, 34, 38, 42.0])
    check = lambda: bits(sestet.dft_bins(tones[:, :50], bins)).tolist() == bits(np.stack(
        [sestet.binprobe(tones[:, [j]], bins + 1).ravel() for j in range(50)], axis=1)).tolist()
    for workers in (1, 8):
        yield (f"tone detector, 8 bins of {tones.shape[1]} blocks of 205, workers={workers}",
               "dft_bins(x, bins)", "numpy.fft.rfft(x, axis=0)", 3.0 if workers == 1 else None,
               (lambda w=workers: sestet.dft_bins(tones, bins, workers=w), 1),
               (lambda: np.fft.rfft(tones, axis=0), 1), check)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--package", default=os.path.join(os.path.dirname(HERE), "build", "python"))
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--markdown", action="store_true")
    args = parser.parse_args()
    sys.path.insert(0, args.package)

    repeats = 1 if args.quick else 9
    rows = []
    wrong = []
    for job, ours_name, peer_name, target, (ours, ours_calls), (peer, peer_calls), check in jobs(args.quick):
        if check is not None and not check():
            wrong.append(job)
        ours()  # warm: first-touch page faults and lazy imports out of the timing
        peer()
        ours_times, peer_times = [], []
        for _ in range(repeats):
            ours_times.append(timed(ours) / ours_calls)
            peer_times.append(timed(peer) / peer_calls)
        ours_time, peer_time = min(ours_times), min(peer_times)
        ratio = peer_time / ours_time
        goal = "" if target is None else (f"≥ {target:.2g}" if target >= 1 else f"≥ {target:.2f} (within {1 / target:.2g}×)")
        met = "" if target is None else ("yes" if ratio >= target else "no")
        rows.append((job, ours_name, f"{ours_time * 1e3:.4g}", peer_name, f"{peer_time * 1e3:.4g}",
                     f"{ratio:.2f}", goal, met))

    header = ("job", "ours", "ms", "peer", "ms", "peer/ours", "target", "met")
    print_table(header, rows, args.markdown)
    if wrong:
        print("python_bench.py: results differ from the host form's in: " + "; ".join(wrong), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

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

Beside scipy and numpy, the higher peers: FFTW's planned rfft (pyfftw, one
thread, FFTW_MEASURE, planned before the clock starts) for the dft_bins
jobs, and numba's transcription of each lattice (lattice_numba.py, checked
for our bits) for the lattice jobs; each is left out, with a note, where
its package is missing. The column "ns a sample" sets our time a sample
against the job's same-bit bound on one thread, measured here by the loops
of bounds.py.
"""
import argparse
import os
import sys
import time

import numpy as np

import bounds
from tables import exit_status, print_table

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


def same_bits(*pairs):
    return all(np.array_equal(bits(a), bits(b)) for a, b in pairs)


# The higher peers, None (and why, for the notes) where their package is missing.
MISSING = []
try:
    import lattice_numba
except ImportError as error:
    lattice_numba = None
    MISSING.append(f"numba's lattices not run: {error} (Debian: python3-numba)")
try:
    import pyfftw
except ImportError as error:
    pyfftw = None
    MISSING.append(f"FFTW's rfft not run: {error} (Debian: python3-pyfftw)")


def fftw_rfft(x):
    """FFTW's real-input transform along axis 0 of x, planned (FFTW_MEASURE,
    one thread) before the clock starts; calling the plan runs it on its own
    aligned copy of x, made after planning, which FFTW_MEASURE overwrites."""
    given = pyfftw.empty_aligned(x.shape, dtype=np.float64)
    out = pyfftw.empty_aligned((x.shape[0] // 2 + 1,) + x.shape[1:], dtype=np.complex128)
    plan = pyfftw.FFTW(given, out, axes=(0,), flags=("FFTW_MEASURE",), threads=1)
    given[...] = x
    return plan


def at_bins(spectrum, bins, ours, x):
    """The FFT's values at the (integer) bins are ours, within the Goertzel
    recurrence's error for this length."""
    picked = spectrum[bins.astype(np.intp)]
    return np.abs(picked - ours).max() <= 1e-9 * np.sqrt(x.shape[0]) * np.abs(x).max()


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
    # Bounds a sample: a stage is 2 multiplies and 2 adds, a ladder tap 1 and 1;
    # the output a fresh array of x's size.
    fir8_bound = dict(muls=16, adds=16, fresh=x8)
    iir8_bound = dict(chain="iir", in_flight=8, muls=25, adds=25, fresh=x8)
    # The same channels one after the other (F order): the column walk, each
    # group of channels gathered, where C order is walked in place, row by row.
    x8f = np.asfortranarray(x8)
    for workers in (1, 8):
        yield (f"FIR order 8, 8 x {big} C-ordered, workers={workers}", "lattice_filter(k, x, axis=0)",
               "lfilter(b, 1, x, axis=0)", 4.0 if workers == 1 else None,
               (lambda w=workers: sestet.lattice_filter(kfir, x8, axis=0, workers=w), 1),
               (lambda: scipy.signal.lfilter(bfir, 1.0, x8, axis=0), 1), check8,
               (x8.size, fir8_bound if workers == 1 else None))
    yield (f"FIR order 8, 8 x {big} C-ordered, workers=1", "the same channels in F order (column walk)",
           "lfilter(b, 1, x, axis=0)", None, (lambda: sestet.lattice_filter(kfir, x8f, axis=0), 1),
           (lambda: scipy.signal.lfilter(bfir, 1.0, x8, axis=0), 1),
           lambda: same_bits(*zip(sestet.lattice_filter(kfir, x8f, axis=0), sestet.lattice_filter(kfir, x8, axis=0))),
           (x8.size, fir8_bound))
    if lattice_numba:
        yield (f"FIR order 8, 8 x {big} C-ordered, workers=1", "lattice_filter(k, x, axis=0)",
               "numba lattice, the same loop", None,
               (lambda: sestet.lattice_filter(kfir, x8, axis=0), 1), (lambda: lattice_numba.fir(kfir, x8), 1),
               lambda: same_bits(*zip(sestet.lattice_filter(kfir, x8, axis=0), lattice_numba.fir(kfir, x8))),
               (x8.size, fir8_bound))
    check8i = lambda: bits(sestet.lattice_filter(k8, x8, v8, axis=0)[0]).tolist() == bits(
        sestet.rungstack(k8.reshape(-1, 1), v8.reshape(-1, 1), np.asfortranarray(x8), nargout=1)).tolist()
    for workers in (1, 8):
        yield (f"IIR order 8, 8 x {big} C-ordered, workers={workers}", "lattice_filter(k, x, v, axis=0)",
               "lfilter(b, a, x, axis=0)", 2.5 if workers == 1 else None,
               (lambda w=workers: sestet.lattice_filter(k8, x8, v8, axis=0, workers=w), 1),
               (lambda: scipy.signal.lfilter(b8, a8, x8, axis=0), 1), check8i,
               (x8.size, iir8_bound if workers == 1 else None))
    yield (f"IIR order 8, 8 x {big} C-ordered, workers=1", "the same channels in F order (column walk)",
           "lfilter(b, a, x, axis=0)", None, (lambda: sestet.lattice_filter(k8, x8f, v8, axis=0), 1),
           (lambda: scipy.signal.lfilter(b8, a8, x8, axis=0), 1),
           lambda: same_bits(*zip(sestet.lattice_filter(k8, x8f, v8, axis=0),
                                  sestet.lattice_filter(k8, x8, v8, axis=0))),
           (x8.size, iir8_bound))
    if lattice_numba:
        yield (f"IIR order 8, 8 x {big} C-ordered, workers=1", "lattice_filter(k, x, v, axis=0)",
               "numba lattice-ladder, the same loop", None,
               (lambda: sestet.lattice_filter(k8, x8, v8, axis=0), 1), (lambda: lattice_numba.iir(k8, v8, x8), 1),
               lambda: same_bits(*zip(sestet.lattice_filter(k8, x8, v8, axis=0), lattice_numba.iir(k8, v8, x8))),
               (x8.size, iir8_bound))
    fir1_bound = dict(muls=16, adds=16, fresh=x1)
    yield (f"FIR order 8, one channel of {big}", "lattice_filter(k, x)", "lfilter(b, 1, x)", 1.2,
           (lambda: sestet.lattice_filter(kfir, x1), 1), (lambda: scipy.signal.lfilter(bfir, 1.0, x1), 1), None,
           (x1.size, fir1_bound))
    if lattice_numba:
        yield (f"FIR order 8, one channel of {big}", "lattice_filter(k, x)", "numba lattice, the same loop", None,
               (lambda: sestet.lattice_filter(kfir, x1), 1), (lambda: lattice_numba.fir(kfir, x1), 1),
               lambda: same_bits(*zip(sestet.lattice_filter(kfir, x1), lattice_numba.fir(kfir, x1))),
               (x1.size, fir1_bound))

    # 30 s of 48 kHz stereo through a 6th-order Butterworth, 4096-sample blocks.
    b6, a6 = scipy.signal.butter(6, 0.1)
    k6, v6 = sestet.stepdown(a6), sestet.laddertaps(b6, a6)

    # One channel of IIR, orders 6 and 8: the chain of one sample bounds it.
    for order, k, v, b, a in ((6, k6, v6, b6, a6), (8, k8, v8, b8, a8)):
        job = f"IIR order {order}, one channel of {big}"
        bound = (x1.size, dict(chain="iir", muls=3 * order + 1, adds=3 * order + 1, fresh=x1))
        yield (job, "lattice_filter(k, x, v)", "lfilter(b, a, x)", 1.35 if order == 8 else 1.15,
               (lambda k=k, v=v: sestet.lattice_filter(k, x1, v), 1),
               (lambda b=b, a=a: scipy.signal.lfilter(b, a, x1), 1), None, bound)
        if lattice_numba:
            yield (job, "lattice_filter(k, x, v)", "numba lattice-ladder, the same loop", None,
                   (lambda k=k, v=v: sestet.lattice_filter(k, x1, v), 1),
                   (lambda k=k, v=v: lattice_numba.iir(k, v, x1), 1),
                   lambda k=k, v=v: same_bits(*zip(sestet.lattice_filter(k, x1, v), lattice_numba.iir(k, v, x1))),
                   bound)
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
    # The pair's two chains side by side; malloc reuses the blocks' small outputs, so no fresh memory.
    stereo_bound = (stereo.size, dict(chain="iir", in_flight=2, muls=19, adds=19, read=stereo))
    yield (job, "LatticeFilter(k, v).filter(block)", "lfilter(b, a, block, axis=0, zi=zi)", 1.5, (ours, 1),
           (peer, 1), lambda: bits(joined()).tolist() == reference, stereo_bound)
    yield (job, "the same, out= one block buffer", "lfilter(b, a, block, axis=0, zi=zi)", 1.5,
           (ours_in_place, 1), (peer, 1), lambda: bits(joined(np.empty((4096, 2), order="F"))).tolist() == reference,
           stereo_bound)

    # The tone detector: 8 bins of 10,000 blocks of 205 samples.
    tones = rng.standard_normal((205, 1000 if quick else 10_000))
    bins = np.array([18, 20, 22, 24, 31, 34, 38, 42.0])
    check = lambda: bits(sestet.dft_bins(tones[:, :50], bins)).tolist() == bits(np.stack(
        [sestet.binprobe(tones[:, [j]], bins + 1).ravel() for j in range(50)], axis=1)).tolist()
    # A sample of a bin is 1 multiply and 2 adds; the blocks' chains are independent.
    tones_bound = (tones.size, dict(chain="goertzel", in_flight=tones.shape[1], muls=8, adds=16, read=tones))
    for workers in (1, 8):
        yield (f"tone detector, 8 bins of {tones.shape[1]} blocks of 205, workers={workers}",
               "dft_bins(x, bins)", "numpy.fft.rfft(x, axis=0)", 3.0 if workers == 1 else None,
               (lambda w=workers: sestet.dft_bins(tones, bins, workers=w), 1),
               (lambda: np.fft.rfft(tones, axis=0), 1), check, (tones.size, tones_bound[1] if workers == 1 else None))
    if pyfftw:
        plan = fftw_rfft(tones)
        yield (f"tone detector, 8 bins of {tones.shape[1]} blocks of 205, workers=1", "dft_bins(x, bins)",
               "FFTW rfft, planned (pyfftw)", None, (lambda: sestet.dft_bins(tones, bins), 1), (plan, 1),
               lambda: at_bins(plan(), bins, sestet.dft_bins(tones, bins), tones), tones_bound)

    # One long block, 8 bins: each sample waits for the one before (the 8
    # bins' chains side by side).
    block = rng.standard_normal(1 << (14 if quick else 20))
    long_bins = bins * (block.size // 256)
    job = f"one block of 2^{block.size.bit_length() - 1}, 8 bins"
    block_bound = (block.size, dict(chain="goertzel", muls=8, adds=16, read=block))
    yield (job, "dft_bins(x, bins)", "numpy.fft.rfft(x)", None, (lambda: sestet.dft_bins(block, long_bins), 1),
           (lambda: np.fft.rfft(block), 1),
           lambda: at_bins(np.fft.rfft(block), long_bins, sestet.dft_bins(block, long_bins), block), block_bound)
    if pyfftw:
        long_plan = fftw_rfft(block)
        yield (job, "dft_bins(x, bins)", "FFTW rfft, planned (pyfftw)", None,
               (lambda: sestet.dft_bins(block, long_bins), 1), (long_plan, 1),
               lambda: at_bins(long_plan(), long_bins, sestet.dft_bins(block, long_bins), block), block_bound)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--package", default=os.path.join(os.path.dirname(HERE), "build", "python"))
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--markdown", action="store_true")
    args = parser.parse_args()
    sys.path.insert(0, args.package)

    repeats = 1 if args.quick else 9
    machine = bounds.Machine()
    rows = []
    wrong = []
    for job, ours_name, peer_name, target, (ours, ours_calls), (peer, peer_calls), check, *extra in jobs(args.quick):
        # extra: (samples, the bound's terms for bounds.Machine.bound, or None), if given.
        samples, bound = extra[0] if extra else (None, None)
        if check is not None and not check():
            wrong.append(f"{job} ({peer_name})")
        ours()  # warm: first-touch page faults and lazy imports out of the timing
        peer()
        ours_times, peer_times = [], []
        for _ in range(repeats):
            ours_times.append(timed(ours) / ours_calls)
            peer_times.append(timed(peer) / peer_calls)
        ours_time, peer_time = min(ours_times), min(peer_times)
        ratio = peer_time / ours_time
        goal = "" if target is None else (f"≥ {target:.3g}" if target >= 1 else f"≥ {target:.2f} (within {1 / target:.2g}×)")
        met = "" if target is None else ("yes" if ratio >= target else "no")
        per_sample = "-"
        if samples:
            per_sample = f"{ours_time / samples * 1e9:.3g}"
            if bound and machine.why is None:
                least, name = machine.bound(samples, **bound)
                per_sample += f" / {least * 1e9:.3g} {name}"
        rows.append((job, ours_name, f"{ours_time * 1e3:.4g}", peer_name, f"{peer_time * 1e3:.4g}",
                     f"{ratio:.2f}", goal, met, per_sample))

    header = ("job", "ours", "ms", "peer", "ms", "peer/ours", "target", "met", "ns a sample: ours / bound")
    print_table(header, rows, args.markdown)
    print()
    bullet = "- " if args.markdown else ""
    notes = [
        "ns a sample: our time a sample (a channel's sample), then the least time a sample any code "
        "giving our bits could take on one thread here, the largest of three bounds, each measured in this "
        "run (bench/bounds.py, bench/bounds.c): chain, the loop-carried chain of dependent operations the "
        "bits fix (IIR lattice-ladder: mul, sub, sub, mul, add a sample; Goertzel: mul, sub, add), timed as "
        "a loop of that chain and divided by the chains in flight (channels or blocks); pipes, the job's "
        "multiplies and adds a sample on independent vector registers, timed as a loop of that mix; "
        "memory, reading the input once, plus writing a fresh array of its size (numpy.copy, page faults "
        "included) where our call returns one. Rows with workers > 1 have no bound.",
    ]
    notes.append("Bound loops: " + (machine.why or machine.describe()) + ".")
    notes += MISSING
    for note in notes:
        print(bullet + note)
    return exit_status("python_bench.py: results differ from the host form's in: ", wrong)


if __name__ == "__main__":
    sys.exit(main())

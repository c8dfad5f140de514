#!/usr/bin/python3
"""The peers a user would pick instead of each module, timed on the same data.

The data are regenerated from the generator of bench/benchdata.h (splitmix64 of
seed and index, vectorised over numpy uint64), so they are the same bits the
benchmark programs hand to the modules; --data prints their checksums for
bench/run.py to compare with bench_calls --data.

Rows are printed in the format of benchdata.h, with the path given by --path:
"peer" for a plain run, "peer-nofault" when the caller has set
GLIBC_TUNABLES so that malloc reuses the peers' freed blocks (no page faults).
A FAULTS line after each row gives the minor page faults per timed call.

    peers.py [--quick] [--data] [--path peer|peer-nofault]
"""
import argparse
import contextlib
import io
import os
import resource
import sys
import time

import numpy as np
import scipy.linalg
import scipy.linalg.lapack
import scipy.signal
import scipy.signal.windows

from splitmix import unit


class Data:
    """uniform() of benchdata.h; with report set, prints each array's checksum."""

    def __init__(self, report):
        self.report = report

    def uniform(self, seed, count, lo, hi):
        values = lo + (hi - lo) * unit(seed, count)
        if self.report:
            bits = values.view(np.uint64)
            with np.errstate(over="ignore"):
                plain = int(bits.sum(dtype=np.uint64))
                weighted = int((bits * (np.arange(count, dtype=np.uint64) + np.uint64(1))).sum(
                    dtype=np.uint64))
            print(f"DATA\t{seed},{count},{lo:.17g},{hi:.17g}\t{count}\t{plain:016x}\t{weighted:016x}")
        return values


def lattice_polynomials(k):
    """Forward and backward polynomials A_m, B_m (m = 0..M) of the lattice K:
    A_m = A_{m-1} + K_m z^-1 B_{m-1},  B_m = conj(K_m) A_{m-1} + z^-1 B_{m-1}."""
    a = [np.ones(1, dtype=k.dtype)]
    b = [np.ones(1, dtype=k.dtype)]
    for km in k:
        a_shift = np.concatenate([a[-1], [0]])
        b_shift = np.concatenate([[0], b[-1]])
        a.append(a_shift + km * b_shift)
        b.append(np.conj(km) * a_shift + b_shift)
    return a, b


def iir_coefficients(k, v):
    """Direct form of the lattice-ladder: y = (sum_i V_i B_{i-1}) / A_M  x."""
    a, b = lattice_polynomials(k)
    numerator = np.zeros(len(k) + 1, dtype=np.result_type(k, v))
    for i, vi in enumerate(v):
        numerator[:len(b[i])] += vi * b[i]
    return numerator, a[-1]


def rungstack_job(data, job, samples, channels):
    k = data.uniform(101, 8, -0.9, 0.9)
    x = data.uniform(103, samples * channels, -1, 1)
    if job.startswith("cfir"):
        k = k + 1j * data.uniform(104, 8, -0.3, 0.3)
        x = x + 1j * data.uniform(105, samples * channels, -1, 1)
    # Column c of the S-by-C matrix is x[c*S:(c+1)*S], as the host stores it.
    x = x.reshape(channels, samples).T
    if job.startswith("iir"):
        numerator, denominator = iir_coefficients(k, data.uniform(102, 9, -1, 1))
        name = "lfilter, IIR order 8"
    else:
        numerator, denominator = lattice_polynomials(k)[0][-1], np.ones(1)
        name = "lfilter, complex FIR 9 taps" if job.startswith("cfir") else "lfilter, FIR 9 taps"
    if channels > 1:
        name += ", 8 columns"
    return name, lambda: scipy.signal.lfilter(numerator, denominator, x, axis=0)


def binprobe_job(data, n):
    x = data.uniform(201, n, -1, 1)
    return "numpy.fft.fft, all N bins", lambda: np.fft.fft(x)


def specbisect_job(data, job, n, m1, m2):
    if job == "all-toeplitz":
        d, e = np.full(n, 2.0), np.full(n - 1, -1.0)
    else:
        d, e = data.uniform(301, n, -1, 1), data.uniform(302, n - 1, -1, 1)
    return ("dstebz (eigvalsh_tridiagonal)",
            lambda: scipy.linalg.eigvalsh_tridiagonal(
                d, e, select="i", select_range=(m1 - 1, m2 - 1), lapack_driver="stebz"))


def bandsweep_job(data, n):
    b = 4 + data.uniform(401, n, 0, 1)
    e = data.uniform(402, n - 1, -1, 1)
    r = data.uniform(403, n, -1, 1)

    def solve():
        result = scipy.linalg.lapack.dptsv(b, e, r)
        if result[3] != 0:
            raise RuntimeError("dptsv failed")
        return result

    return "dptsv", solve


def equitaper_job(n):
    return "chebwin", lambda: scipy.signal.windows.chebwin(n, 100)


# (module, job, size, smallest, elements, make(data) -> (peer name, work))
JOBS = []
for job in ("fir-1ch", "iir-1ch", "cfir-1ch"):
    for samples in (1000, 1000000):
        JOBS.append(("rungstack", job, str(samples), samples == 1000, samples,
                     lambda d, job=job, s=samples: rungstack_job(d, job, s, 1)))
for job in ("fir-8ch", "iir-8ch"):
    for samples in (1000, 125000):
        JOBS.append(("rungstack", job, f"8x{samples}", samples == 1000, 8 * samples,
                     lambda d, job=job, s=samples: rungstack_job(d, job, s, 8)))
for job, n, bins in (("bins-64", 1024, 64), ("bins-64", 65536, 64), ("bins-8", 65536, 8),
                     ("bins-1", 65536, 1)):
    JOBS.append(("binprobe", job, f"N={n}", n == 1024 or bins < 64, n * bins,
                 lambda d, n=n: binprobe_job(d, n)))
for job, n, m1, m2 in (("all-random", 200, 1, 200), ("all-random", 2000, 1, 2000),
                       ("all-toeplitz", 2000, 1, 2000), ("smallest10", 100000, 1, 10)):
    JOBS.append(("specbisect", job, str(n), n == 200, m2 - m1 + 1,
                 lambda d, job=job, n=n, m1=m1, m2=m2: specbisect_job(d, job, n, m1, m2)))
for n in (1000, 1000000):
    JOBS.append(("bandsweep", "pd", str(n), n == 1000, n, lambda d, n=n: bandsweep_job(d, n)))
for n in (1024, 4096, 65536, 1000000):
    JOBS.append(("equitaper", "r100", str(n), n == 1024, n, lambda d, n=n: equitaper_job(n)))


def measure(work, budget):
    """The median of enough calls after a warm-up call, which also tells how
    many, and the minor page faults per timed call."""
    start = time.perf_counter()
    work()
    probe = time.perf_counter() - start
    repeats = int(max(5, min(1001, budget / probe if probe > 0 else 1001)))
    samples = []
    faults = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
    for _ in range(repeats):
        start = time.perf_counter()
        work()
        samples.append(time.perf_counter() - start)
    faults = resource.getrusage(resource.RUSAGE_SELF).ru_minflt - faults
    samples.sort()
    return samples[len(samples) // 2], faults / repeats


def blas_in_use():
    """Which BLAS (and, for OpenBLAS, which core) serves numpy and scipy."""
    try:
        import threadpoolctl
        pools = [p for p in threadpoolctl.threadpool_info() if p.get("user_api") == "blas"]
        if pools:
            return "; ".join(
                f"{p.get('internal_api')} {p.get('version')} core {p.get('architecture')}, "
                f"{p.get('num_threads')} threads ({p.get('filepath')})" for p in pools)
    except ImportError:
        pass
    # No BLAS pool threadpoolctl knows (the reference BLAS has no core to choose):
    # name the libraries mapped into this process, and numpy's build configuration.
    with open("/proc/self/maps") as maps:
        loaded = sorted({line.split()[-1] for line in maps
                         if ("blas" in line or "lapack" in line) and "/" in line})
    config = io.StringIO()
    with contextlib.redirect_stdout(config):
        np.show_config()
    libraries = [line.strip() for line in config.getvalue().splitlines()
                 if line.strip().startswith("libraries")]
    loaded = [path for path in loaded if "dist-packages" not in path and "site-packages" not in path]
    return (f"no OpenBLAS core (threadpoolctl reports no BLAS pool); loaded: "
            f"{', '.join(loaded) or 'none'}; numpy.show_config: "
            f"{libraries[0] if libraries else 'unknown'}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true", help="smoke run: smallest sizes only")
    parser.add_argument("--data", action="store_true", help="print data checksums, time nothing")
    parser.add_argument("--path", default="peer", choices=("peer", "peer-nofault"))
    args = parser.parse_args()
    quick = args.quick or os.environ.get("BENCH_QUICK", "0") not in ("", "0")
    budget = 0.01 if quick else 0.2
    data = Data(args.data)

    if not args.data:
        print(f"INFO\tblas\t{blas_in_use()}")
        print("INFO\tlegend\tlfilter is scipy.signal.lfilter on the direct form of the same "
              "lattice (step-up of K; the IIR numerator from the ladder V on the backward "
              "polynomials), along axis 0 of the S-by-8 matrix for 8 columns; dstebz is "
              "scipy.linalg.eigvalsh_tridiagonal(select='i', lapack_driver='stebz'); dptsv is "
              "scipy.linalg.lapack.dptsv; chebwin is scipy.signal.windows.chebwin(n, 100)")
        print(f"INFO\tnumpy\tnumpy {np.__version__}, scipy {scipy.__version__}, "
              f"GLIBC_TUNABLES={os.environ.get('GLIBC_TUNABLES', '(unset)')}")
    for module, job, size, smallest, elements, make in JOBS:
        if quick and not smallest:
            continue
        name, work = make(data)
        if args.data:
            continue
        print(f"PEER\t{module}\t{job}\t{name}")
        seconds, faults = measure(work, budget)
        print(f"FAULTS\t{module}\t{job}\t{size}\t{args.path}\t{faults:.1f}")
        print(f"ROW\t{module}\t{job}\t{size}\t{args.path}\t{seconds:.9g}\t{elements:.17g}",
              flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())

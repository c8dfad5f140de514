#!/usr/bin/python3
"""eigvalsh_tridiagonal on threads against one thread and scipy, in one process.

    eigen_bench.py [--package DIR] [--quick | --full] [--markdown] [--order N] [--count K]

The K smallest eigenvalues of a random symmetric tridiagonal matrix of order
N (d and e uniform in [-1, 1]; by default N = 10^6, K = 500, under a
minute on two cores; --full: K = 10^4, 12 minutes on two free cores, half
an hour on a busy machine, each of the two runs of ours timed once), with workers=1 and workers=8, and
scipy.linalg.eigvalsh_tridiagonal (LAPACK stebz) on the K/100 smallest
only, its time per eigenvalue scaled up to K.
Times are seconds per call; ratios are the other time / ours with 8
workers; processor seconds are those of all threads. Before the table: workers=8 must give workers=1's bits, and the
20 smallest must be the host form's, sestet.specbisect(d, [0, e], 1, 20).
--quick: N = 10^5, K = 200 (a smoke run).
"""
import argparse
import os
import sys
import time

import numpy as np

from tables import exit_status, print_table

HERE = os.path.dirname(os.path.abspath(__file__))


def timed(call):
    """Wall-clock seconds, processor seconds of all the process's threads, and the result."""
    start, processor = time.perf_counter(), time.process_time()
    result = call()
    return time.perf_counter() - start, time.process_time() - processor, result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--package", default=os.path.join(os.path.dirname(HERE), "build", "python"))
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--full", action="store_true", help="the 10^4 smallest (about half an hour)")
    parser.add_argument("--markdown", action="store_true")
    parser.add_argument("--order", type=int)
    parser.add_argument("--count", type=int)
    args = parser.parse_args()
    sys.path.insert(0, args.package)
    import scipy.linalg
    import sestet

    n = args.order or (100_000 if args.quick else 1_000_000)
    count = args.count or (200 if args.quick else 10_000 if args.full else 500)
    rng = np.random.default_rng(1)
    d, e = rng.uniform(-1, 1, n), rng.uniform(-1, 1, n - 1)
    last = count - 1

    single, single_cpu, one = timed(lambda: sestet.eigvalsh_tridiagonal(d, e, "i", (0, last), workers=1))
    threaded, threaded_cpu, eight = timed(lambda: sestet.eigvalsh_tridiagonal(d, e, "i", (0, last), workers=8))
    sample = max(1, count // 100)
    peer, peer_cpu, theirs = timed(lambda: scipy.linalg.eigvalsh_tridiagonal(d, e, "i", (0, sample - 1)))
    peer, peer_cpu = peer * count / sample, peer_cpu * count / sample

    wrong = []
    if eight.tobytes() != one.tobytes():
        wrong.append("workers=8 differs from workers=1")
    head = min(20, count)
    if one[:head].tobytes() != sestet.specbisect(d, np.r_[0.0, e], 1, head).ravel().tobytes():
        wrong.append("workers=1 differs from the host form")
    if np.abs(theirs - one[:sample]).max() > 1e-12:
        wrong.append("scipy's eigenvalues are not ours")

    job = f"the {count} smallest of order {n}"
    rows = [(job, "eigvalsh_tridiagonal, workers=8", f"{threaded:.4g}", f"{threaded_cpu:.4g}", "1.00", ""),
            (job, "eigvalsh_tridiagonal, workers=1", f"{single:.4g}", f"{single_cpu:.4g}", f"{single / threaded:.2f}",
             "≥ 6 on ≥ 8 cores"),
            (job, f"scipy eigvalsh_tridiagonal (stebz; {sample} timed, scaled)", f"{peer:.4g}", f"{peer_cpu:.4g}",
             f"{peer / threaded:.2f}", "")]
    header = ("job", "call", "s", "processor s", "s / ours with 8 workers", "target")
    print_table(header, rows, args.markdown)
    # On a busy machine the threads get fewer than 8 processors: then the
    # processor time tells what the split costs, and what 8 free ones would give.
    usable = len(os.sched_getaffinity(0))
    print(f"{usable} of {os.cpu_count()} processors usable, load average {os.getloadavg()[0]:.1f} at the end; the split's work: "
          f"{threaded_cpu / single_cpu:.3f} of one thread's, so on 8 free processors about "
          f"{8 * single_cpu / threaded_cpu:.1f} times as fast")
    return exit_status("eigen_bench.py: ", wrong)


if __name__ == "__main__":
    sys.exit(main())

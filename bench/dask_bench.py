#!/usr/bin/python3
"""sestet.dask on a local cluster against one process running the in-memory call.

    dask_bench.py [--quick] [--samples N] [--eigen-n N] [--eigenvalues M] [--repeats R] [--dir DIR]

Jobs (each on a fresh cluster of worker processes, one thread each):
- fir: 8 channels x N samples, order-8 FIR lattice, from a C-ordered .npy
  file to a .npy file, on 4 workers (chunks of whole rows, filtered side by
  side along time) against sestet.lattice_filter on the memory-mapped file
  followed by numpy.save;
- iir: the same through an order-8 Butterworth lattice-ladder, 8 channel
  chunks (chained along time, parallel across channels), to a
  channel-major (Fortran-ordered) file; then again from a channel-major
  copy of the signal;
- eigen: eigenvalues 1 ... M of a random n = N matrix, split over 4 workers
  against the same call on 1 worker.
Filter jobs take each side's best of --repeats runs (default 3). Each
job's result is checked bit for bit against the in-memory call. The
workers import the package before the clock starts. Peak memory is the
largest VmHWM of any worker (its imports included).
"""
import argparse
import importlib
import os
import sys
import tempfile
import time

import numpy as np
import scipy.signal
from distributed import Client, LocalCluster

import sestet
import sestet.dask

CHANNELS = 8


def cluster(workers):
    return LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, host="127.0.0.1",
                        dashboard_address=None, memory_limit="2GB")


def warm_up(client):
    """Has every worker import the package before the clock starts, as a
    long-running cluster's workers have (the first task would otherwise pay
    for the import, a few tenths of a second)."""
    client.run(importlib.import_module, "sestet.dask")


def peak_megabytes():
    """The process's peak resident memory (VmHWM: ru_maxrss would carry the
    parent's peak across fork and exec)."""
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return float("nan")


def write_signal(path, samples, order="C", block=1 << 20):
    signal = np.lib.format.open_memmap(path, mode="w+", dtype=np.float64, shape=(samples, CHANNELS),
                                       fortran_order=order == "F")
    rng = np.random.default_rng(22)
    for start in range(0, samples, block):
        signal[start:start + block] = rng.standard_normal((min(block, samples - start), CHANNELS))
    signal.flush()


def quiet_start(*outputs):
    """Removes the last run's outputs and writes every dirty page back, so
    that no run pays for another's write-back (the largest variation in
    these times, up to seconds)."""
    for path in outputs:
        if os.path.exists(path):
            os.remove(path)
    os.sync()


def filter_job(name, k, v, signal_path, chunks, order, workers, folder, repeats):
    """Each side's best of `repeats` runs: the one process's time varies the
    most with the machine's other work."""
    out_dask = os.path.join(folder, f"{name}-dask.npy")
    out_memory = os.path.join(folder, f"{name}-memory.npy")
    dask_seconds = []
    with cluster(workers) as local, Client(local) as client:
        warm_up(client)
        for _ in range(repeats):
            x = sestet.dask.from_npy(signal_path, chunks=chunks)
            quiet_start(out_dask)
            start = time.perf_counter()
            sestet.dask.to_npy(out_dask, sestet.dask.lattice_filter(k, x, v, axis=0)[0], order=order)
            dask_seconds.append(time.perf_counter() - start)
        peak = max(client.run(peak_megabytes).values())

    memory_seconds, call_seconds = [], []
    for _ in range(repeats):
        y = None  # the last run's output is freed before the next one allocates
        quiet_start(out_memory)
        start = time.perf_counter()
        y, _ = sestet.lattice_filter(k, np.load(signal_path, mmap_mode="r"), v, axis=0)
        call_seconds.append(time.perf_counter() - start)
        np.save(out_memory, y)
        memory_seconds.append(time.perf_counter() - start)
    same = np.array_equal(np.load(out_dask, mmap_mode="r").view(np.uint64), y.view(np.uint64))
    del y
    quiet_start(out_dask, out_memory)
    chunk_mb = np.prod(chunks) * 8 / 2**20
    return (name, min(dask_seconds), min(memory_seconds), min(call_seconds), same,
            f"peak {peak:.0f} MB a worker, chunks {chunks[0]} x {chunks[1]} ({chunk_mb:.0f} MB)")


def eigen_job(n, count, workers):
    rng = np.random.default_rng(19)
    d, e = rng.standard_normal(n), rng.standard_normal(n - 1)
    seconds, results = [], []
    for w in (workers, 1):
        with cluster(w) as local, Client(local) as client:
            warm_up(client)
            start = time.perf_counter()
            results.append(sestet.dask.eigvalsh_tridiagonal(d, e, "i", (0, count - 1), pieces=w).compute())
            seconds.append(time.perf_counter() - start)
    same = np.array_equal(results[0].view(np.uint64), results[1].view(np.uint64))
    expected = sestet.eigvalsh_tridiagonal(d, e, "i", (0, count - 1)) if n * count <= 10**8 else None
    if expected is not None:
        same = same and np.array_equal(results[0].view(np.uint64), expected.view(np.uint64))
    return ("eigen", seconds[0], seconds[1], None, same,
            f"eigenvalues 1..{count} of n = {n}; {workers} index ranges against 1")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true", help="a smoke run at small sizes")
    parser.add_argument("--samples", type=int, default=25_000_000, help="samples per channel")
    parser.add_argument("--eigen-n", type=int, default=1_000_000)
    parser.add_argument("--eigenvalues", type=int, default=400)
    parser.add_argument("--workers", type=int, default=4)
    parser.add_argument("--repeats", type=int, default=3, help="runs of each filter job's two sides (the best counts)")
    parser.add_argument("--dir", default=None, help="where the .npy files go (default: a temporary folder)")
    # What run.py passes every Python benchmark: the package comes through
    # PYTHONPATH (the workers need it too), and the table is always Markdown.
    parser.add_argument("--package", help=argparse.SUPPRESS)
    parser.add_argument("--markdown", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.quick:
        args.samples, args.eigen_n, args.eigenvalues, args.repeats = 200_000, 20_000, 16, 1

    k_fir = sestet.stepdown(np.r_[1.0, np.random.default_rng(8).uniform(-0.3, 0.3, 8)])
    b, a = scipy.signal.butter(8, 0.1)
    k_iir, v_iir = sestet.stepdown(a), sestet.laddertaps(b, a)
    rows = min(args.samples, 1 << 19)
    rows_iir = min(args.samples, 1 << 22)

    with tempfile.TemporaryDirectory(dir=args.dir) as folder:
        signal_path = os.path.join(folder, "signal.npy")
        write_signal(signal_path, args.samples)
        jobs = [filter_job("fir", k_fir, None, signal_path, (rows, CHANNELS), "C", args.workers, folder, args.repeats),
                filter_job("iir", k_iir, v_iir, signal_path, (rows_iir, 1), "F", args.workers, folder, args.repeats)]
        # The same signal stored channel by channel: each channel chunk then
        # reads only its own samples, not every row they sit in.
        os.remove(signal_path)
        write_signal(signal_path, args.samples, "F")
        jobs.append(filter_job("iir, channel-major file", k_iir, v_iir, signal_path, (rows_iir, 1), "F",
                               args.workers, folder, args.repeats))
    jobs.append(eigen_job(args.eigen_n, args.eigenvalues, args.workers))

    print(f"sestet.dask, {args.workers} local worker processes against one process"
          + (" (quick smoke run)" if args.quick else ""))
    print(f"fir, iir: 8 channels x {args.samples} samples ({args.samples * CHANNELS * 8 / 2**30:.2f} GiB), "
          ".npy file to .npy file; one process: lattice_filter on the memory map, then numpy.save")
    print("| job | dask | one process | ratio | one process, call alone | bits equal | notes |")
    print("|---|---:|---:|---:|---:|---|---|")
    failed = False
    for name, dask_seconds, one_seconds, call_seconds, same, notes in jobs:
        call = "-" if call_seconds is None else f"{call_seconds:.2f} s"
        print(f"| {name} | {dask_seconds:.2f} s | {one_seconds:.2f} s | {one_seconds / dask_seconds:.2f} | "
              f"{call} | {'yes' if same else 'NO'} | {notes} |")
        failed = failed or not same
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

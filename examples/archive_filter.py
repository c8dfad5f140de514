"""Filters an 8-channel archive larger than any worker's memory, exactly.

    archive_filter.py [--size 2G] [--memory-limit 512MB] [--workers 4]
                      [--scheduler tcp://HOST:8786] [--dir DIR]

The signal is a .npy file of float64 samples, (samples, 8), C-ordered as
numpy writes it (made, of random data, when DIR has none of that size). It
goes through an 8th-order Butterworth low-pass as rungstack's IIR
lattice-ladder, chained along time and parallel across channels, on a local
cluster of worker processes, each with the given memory limit, or on the
cluster of a running scheduler. The result goes to filtered.npy beside the
signal, with the bits of one in-memory sestet.lattice_filter call on the
whole signal. With --scheduler, every worker must see DIR at the same path.
"""
import argparse
import os
import time

import numpy as np
import scipy.signal
from distributed import Client, LocalCluster

import sestet
import sestet.dask

CHANNELS = 8


def size_in_bytes(text):
    units = {"": 1, "K": 2**10, "M": 2**20, "G": 2**30}
    number = text.upper().rstrip("B").rstrip("I")
    return int(float(number[:-1]) * units[number[-1]] if number[-1] in units else float(number))


def make_signal(path, samples, block=1 << 20):
    """Random data written block by block, never all in memory."""
    signal = np.lib.format.open_memmap(path, mode="w+", dtype=np.float64, shape=(samples, CHANNELS))
    rng = np.random.default_rng(2026)
    for start in range(0, samples, block):
        signal[start:start + block] = rng.standard_normal((min(block, samples - start), CHANNELS))
    signal.flush()


def lowpass():
    b, a = scipy.signal.butter(8, 0.1)
    return sestet.stepdown(a), sestet.laddertaps(b, a)


def filter_archive(signal_path, output_path, chunk_samples):
    k, v = lowpass()
    # Two channels a chunk: four chains side by side, each a time series of
    # chunks carrying the filter state from one to the next.
    x = sestet.dask.from_npy(signal_path, chunks=(chunk_samples, 2))
    y, _ = sestet.dask.lattice_filter(k, x, v, axis=0)
    # Fortran order: each chunk's channels land in contiguous stretches of the file.
    return sestet.dask.to_npy(output_path, y, order="F")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--size", default="2G", help="the signal's size in bytes (2G, 64M, ...)")
    parser.add_argument("--memory-limit", default="512MB", help="each local worker's memory limit")
    parser.add_argument("--workers", type=int, default=4, help="local worker processes")
    parser.add_argument("--scheduler", help="a running scheduler's address instead of a local cluster")
    parser.add_argument("--chunk", type=int, default=1 << 20, help="samples per chunk")
    parser.add_argument("--dir", default=".", help="where signal.npy and filtered.npy live")
    args = parser.parse_args()

    samples = size_in_bytes(args.size) // (8 * CHANNELS)
    signal_path = os.path.join(args.dir, "signal.npy")
    output_path = os.path.join(args.dir, "filtered.npy")
    if not os.path.exists(signal_path) or np.load(signal_path, mmap_mode="r").shape != (samples, CHANNELS):
        make_signal(signal_path, samples)

    if args.scheduler:
        client = Client(args.scheduler)
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               memory_limit=args.memory_limit, host="127.0.0.1", dashboard_address=None)
        client = Client(cluster)
    with client:
        start = time.perf_counter()
        filter_archive(signal_path, output_path, args.chunk)
        seconds = time.perf_counter() - start
    print(f"wrote {output_path}: {samples} samples x {CHANNELS} channels in {seconds:.1f} s")


if __name__ == "__main__":
    main()

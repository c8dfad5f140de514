"""Filters an 8-channel archive larger than any worker's memory, exactly.

    archive_filter.py [--size 2G] [--memory-limit 512MB] [--workers 4]
                      [--scheduler tcp://HOST:8786] [--dir DIR]

The signal is DIR/signal.npy, float64 samples of 8 channels, (samples, 8),
C-ordered as numpy writes it or channel-major: the one already there,
whatever --size says, or where there is none a new one of random data of
that size. A signal.npy of another kind is refused (exit status 2). It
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
    """Random data written block by block, never all in memory, under
    another name until it is whole: a run cut short must leave no
    signal.npy that a later run would take for the user's."""
    partial = path + ".partial"
    rng = np.random.default_rng(2026)
    with open(partial, "wb") as f:
        np.lib.format.write_array_header_1_0(
            f, {"descr": np.lib.format.dtype_to_descr(np.dtype(np.float64)), "fortran_order": False,
                "shape": (samples, CHANNELS)})
        for start in range(0, samples, block):
            f.write(rng.standard_normal((min(block, samples - start), CHANNELS)).tobytes())
    os.replace(partial, path)


def existing_samples(signal_path):
    """The samples of the signal.npy already there (None when there is
    none); ValueError unless it is float64 samples of the 8 channels."""
    if not os.path.lexists(signal_path):
        return None
    try:
        x = sestet.dask.from_npy(signal_path, chunks=-1)
    except OSError as error:
        raise ValueError(f"{signal_path} cannot be read: {error}") from None
    if x.dtype != np.float64 or x.ndim != 2 or x.shape[1] != CHANNELS:
        raise ValueError(f"{signal_path} holds {x.dtype} values of shape {x.shape}, "
                         f"not float64 samples of {CHANNELS} channels (samples, {CHANNELS})")
    return x.shape[0]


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
    parser.add_argument("--size", default="2G",
                        help="the size in bytes (2G, 64M, ...) of a signal made where DIR has none")
    parser.add_argument("--memory-limit", default="512MB", help="each local worker's memory limit")
    parser.add_argument("--workers", type=int, default=4, help="local worker processes")
    parser.add_argument("--scheduler", help="a running scheduler's address instead of a local cluster")
    parser.add_argument("--chunk", type=int, default=1 << 20, help="samples per chunk")
    parser.add_argument("--dir", default=".", help="where signal.npy and filtered.npy live")
    args = parser.parse_args()

    signal_path = os.path.join(args.dir, "signal.npy")
    output_path = os.path.join(args.dir, "filtered.npy")
    try:
        samples = existing_samples(signal_path)
    except ValueError as error:
        parser.exit(2, f"{parser.prog}: {error}\n")
    if samples is None:
        samples = size_in_bytes(args.size) // (8 * CHANNELS)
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

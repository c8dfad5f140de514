"""Same-bit bounds for python_bench.py, measured on this machine.

A job's bound is the largest of three lower bounds, each measured by a loop
of bounds.c (built here with the system's C compiler) or numpy:

- chain: the loop-carried chain the job's bits fix (the IIR lattice-ladder's
  mul, sub, sub, mul, add; Goertzel's mul, sub, add), one iteration a
  sample, divided by the chains the job has in flight (its channels or
  blocks);
- pipes: the job's multiplies and adds a sample on independent vector
  registers, as wide as the kernels go (AVX2's 4 doubles where the processor
  has it, else SSE2's 2), enough chains of each to fill the pipes;
- memory: reading the input once, and for a job with an output of the
  input's size, numpy.copy of it (a fresh array, its page faults included,
  as our call returns one).

Each loop is timed as the best of several runs, on one thread.
"""
import ctypes
import os
import shutil
import subprocess
import tempfile
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))


def best(call, repeats=7):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return min(times)


def has_avx2():
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("flags"):
                    return "avx2" in line.split()
    except OSError:
        pass
    return False


class Machine:
    """The measured rates; None when no C compiler is at hand (why says why)."""

    def __init__(self):
        self.why = None
        compiler = shutil.which("cc") or shutil.which("gcc")
        if compiler is None:
            self.why = "no C compiler to build bench/bounds.c"
            return
        self.lanes = 4 if has_avx2() else 2
        self.width = "AVX2" if self.lanes == 4 else "SSE2"
        folder = tempfile.mkdtemp(prefix="sestet-bounds-")
        try:
            library = os.path.join(folder, "bounds.so")
            flags = ["-O2", "-ffp-contract=off", "-fno-tree-vectorize", "-shared", "-fPIC",
                     f"-DLANES={self.lanes}"] + (["-mavx2"] if self.lanes == 4 else [])
            done = subprocess.run([compiler, *flags, "-o", library, os.path.join(HERE, "bounds.c")],
                                  capture_output=True, text=True, timeout=120)
            if done.returncode != 0:
                self.why = f"bench/bounds.c did not build: {done.stderr.strip()[:200]}"
                return
            self.lib = ctypes.CDLL(library)
        finally:
            shutil.rmtree(folder, ignore_errors=True)  # the loaded library stays mapped
        i64, dbl, ptr = ctypes.c_int64, ctypes.c_double, ctypes.c_void_p
        for name, args in (("iir_chain", [i64] + [dbl] * 6), ("goertzel_chain", [i64, ptr, i64, dbl]),
                           ("pipes_1_1", [i64, dbl, dbl, dbl]), ("pipes_1_2", [i64, dbl, dbl, dbl]),
                           ("read_once", [ptr, i64])):
            getattr(self.lib, name).argtypes = args
            getattr(self.lib, name).restype = dbl
        n = 2_000_000
        self.iir_chain = best(lambda: self.lib.iir_chain(n, 0.3, 0.5, 1.0, 0.25, 0.5, 0.1)) / n
        x = np.random.default_rng(3).uniform(-1, 1, 4096)
        self._keep = x
        self.goertzel_chain = best(
            lambda: self.lib.goertzel_chain(n, x.ctypes.data, x.size - 1, 1.9)) / n
        # Per multiply (and its one or two adds) on one register of `lanes` doubles.
        self.pipe_1_1 = best(lambda: self.lib.pipes_1_1(n, 1.0, 1.0, 0.0)) / (7 * n)
        self.pipe_1_2 = best(lambda: self.lib.pipes_1_2(n, 1.0, 1.0, 0.0)) / (4 * n)

    def bound(self, samples, chain=None, in_flight=1, muls=0, adds=0, read=None, fresh=None):
        """(seconds a sample, which bound) for a job of `samples` samples."""
        terms = {}
        if chain is not None:
            terms["chain"] = {"iir": self.iir_chain, "goertzel": self.goertzel_chain}[chain] / in_flight
        if muls or adds:
            if adds == muls:
                per = self.pipe_1_1
            elif adds == 2 * muls:
                per = self.pipe_1_2
            else:
                raise ValueError(f"no pipes loop for {muls} multiplies to {adds} adds")
            terms[f"pipes {self.width}"] = muls * per / self.lanes
        if fresh is not None:
            terms["memory"] = best(lambda: np.copy(fresh), 5) / samples
        elif read is not None:
            flat = np.ascontiguousarray(read).ravel()
            terms["memory"] = best(lambda: self.lib.read_once(flat.ctypes.data, flat.size), 5) / samples
        name = max(terms, key=terms.get)
        return terms[name], name

    def describe(self):
        return (f"chains: IIR {self.iir_chain * 1e9:.3g} ns, Goertzel {self.goertzel_chain * 1e9:.3g} ns "
                f"an iteration; pipes ({self.width}, {self.lanes} doubles a register): "
                f"{self.pipe_1_1 * 1e9:.3g} ns a multiply and add, {self.pipe_1_2 * 1e9:.3g} ns a "
                f"multiply and two adds")

"""splitmix64 of seed and index, vectorised over numpy uint64: the generator of
bench/benchdata.h and tests/binprobe/accurate_signal.h, so that Python draws
the bits the C++ programs draw."""
import numpy as np


def splitmix64(seed, count):
    """The generator's outputs for indices 0 .. count-1 of seed."""
    with np.errstate(over="ignore"):
        z = np.uint64(seed) + (np.arange(count, dtype=np.uint64) + np.uint64(1)) * np.uint64(
            0x9E3779B97F4A7C15)
        z = (z ^ (z >> np.uint64(30))) * np.uint64(0xBF58476D1CE4E5B9)
        z = (z ^ (z >> np.uint64(27))) * np.uint64(0x94D049BB133111EB)
        return z ^ (z >> np.uint64(31))


def unit(seed, count):
    """Doubles in [0, 1): each output's top 53 bits times 2^-53."""
    return (splitmix64(seed, count) >> np.uint64(11)).astype(np.float64) * 2.0**-53

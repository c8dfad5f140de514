"""DFT bins, the Dolph-Chebyshev window and periods in numpy's style."""

import numbers

import numpy as np

from . import _kernels
from ._arguments import refuse_text

__all__ = ["dft_bins", "chebwin", "shortest_period"]


def dft_bins(x, bins, *, axis=0, workers=None, method="goertzel"):
    """DFT values of blocks of x at the given frequencies, by Goertzel's recurrence or accurately.

    y = dft_bins(x, bins): x is one block (1-d) or a batch of blocks, each
    along `axis` (the columns of a 2-d x by default); bins are frequencies
    in cycles per block, numpy.fft's indices (0 the mean's, fractional
    values allowed). y has x's shape with len(bins) along the axis and is
    complex128, complex64 for float32 or complex64 x. For integer bins, y is
    numpy.fft.fft(x, axis=axis) at those indices. At a fractional bin b it is
    binprobe's value, exp(2j*pi*b) times the DTFT of the block of N samples
    at the angle 2*pi*b/N, sum(x[n] * exp(-2j*pi*b*n/N)), by both methods;
    the factor is 1 at whole bins, and it makes bins b and b + N agree.
    Every block's values are bit for bit sestet.binprobe(block, bins + 1),
    binprobe counting bins from 1.

    workers (as in scipy.fft) computes blocks on that many threads, with the
    same bits.

    method="goertzel" (the default) is binprobe's recurrence, whose error
    grows with the block length, most near frequency 0 and half the
    sampling rate (up to 6e-6 of the block's norm at 10**6 samples). method=
    "accurate" reduces each bin exactly (bins b and b + N give the same
    bits) and sums blocks of 128 samples directly, with twiddles and turns
    from exact phases and sines of its own: its error stays near an FFT's
    (below 1e-14 of the block's norm up to 10**6 samples), and its bits are
    the same on every host. For long blocks it costs about the same as the
    Goertzel method (64 bins of 2**20 samples: 0.9 to 1.0 times); for short
    ones its per-bin set-up makes it several times dearer (64 bins of 1024
    samples: about six times).

    >>> import numpy as np, sestet
    >>> sestet.dft_bins([1.0, 2, 3, 4], [0, 1])
    array([10.+0.j, -2.+2.j])
    """
    refuse_text(x=x, bins=bins)
    if method == "goertzel":
        return _kernels.dft_bins(x, bins, axis, workers)
    if method == "accurate":
        return _kernels.dft_bins_accurate(x, bins, axis, workers)
    raise ValueError(f"method must be 'goertzel' or 'accurate', not {method!r}")


def chebwin(M, at, sym=True):
    """The Dolph-Chebyshev window of M samples, side lobes `at` dB below the main lobe.

    As scipy.signal.windows.chebwin: sym=True gives the symmetric window
    (for filter design), sym=False the periodic one (for spectral analysis:
    the symmetric window of M + 1 samples without its last). The window's
    largest value is 1. Bit for bit sestet.equitaper(M, abs(at)), as a 1-d
    array: a negative `at` means its magnitude, as in scipy (the host form
    equitaper gives NaN inside the window for one). at=inf (or -inf) gives
    the limit the windows reach, to rounding, from about 3083 dB up: the
    binomial window binom(M - 1, i) scaled to a largest value of 1 (scipy
    gives NaN for inf). at=nan gives NaN inside and 1 at both ends.

    >>> import sestet
    >>> sestet.chebwin(5, 50)
    array([0.20549422, 0.70104634, 1.        , 0.70104634, 0.20549422])
    """
    # Any other `at` goes to the kernel's float argument as given, to be refused there.
    if isinstance(at, numbers.Real) or (isinstance(at, np.ndarray) and at.dtype.kind in "biuf"):
        at = abs(at)
    return _kernels.chebwin(M, at, sym)


def shortest_period(x, *, axis=0, workers=None):
    """The shortest period of each sequence of x along `axis`, and how often it fits.

    period, count = shortest_period(x): p is the smallest shift under which
    the sequence repeats itself (its length when none does) and count its
    length / p, possibly fractional. Both have x's shape without the axis
    (numpy scalars for 1-d x), float32 for float32 x, else float64. Values
    are compared as stored, so -0 differs from 0 and NaNs by their bits.
    Bit for bit sestet.cyclefind on each sequence.

    >>> import sestet
    >>> sestet.shortest_period([1, 2, 3, 1, 2, 3, 1])
    (3.0, 2.3333333333333335)
    """
    refuse_text(x=x)
    return _kernels.shortest_period(x, axis, workers)

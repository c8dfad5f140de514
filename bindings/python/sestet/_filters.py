"""Lattice filtering in scipy.signal's style: lattice_filter and LatticeFilter."""

import numpy as np

from . import _kernels
from ._arguments import refuse_text

__all__ = ["lattice_filter", "LatticeFilter", "lattice_lanes"]


def lattice_filter(k, x, v=None, *, zi=None, axis=-1, workers=None, return_backward=False):
    """Filter x through rungstack's lattice: FIR with k alone, IIR lattice-ladder with v.

    y, zf = lattice_filter(k, x)               FIR lattice: y = A_M(z) x
    y, zf = lattice_filter(k, x, v)            IIR: y = sum_i v[i] B_i(z)/A_M(z) x
    y, g, zf = lattice_filter(..., return_backward=True)

    k holds the M lattice (reflection) coefficients, v the 1 to M + 1 ladder
    taps (sestet.stepdown and sestet.laddertaps give both from b, a). x is
    filtered along `axis`, every other index a channel of its own. zi has
    x's shape with M along the axis (zeros when None); zf is the stages'
    state after the last sample, in the same shape, always float64, and is
    accepted back as zi: filtering a signal in blocks, each block's zf the
    next one's zi, gives the bits of one call on the whole signal.

    axis=-1 is scipy.signal.lfilter's default, and LatticeFilter's: a
    (samples, channels) array, such as stereo audio, needs axis=0.

    y and g have x's shape and are float32 for float32 x (computed in
    double and rounded once), else float64; integer and bool x are read as
    double. Any complex k, v, zi or x makes the run complex: complex128
    results (complex64 for complex64 or float32 x) and a complex128 zf. Each channel's samples are contiguous in them,
    except where real float64 x has its channels side by side, as a
    C-ordered (samples, channels) array filtered along axis=0 has: each row
    (a sample of every channel) is then filtered where it lies, and y and g
    are laid out alike, C-ordered for that array. The bits are those of
    sestet.rungstack on the same channels, in either layout. g, the last stage's
    backward output, is returned only when asked for.

    workers (as in scipy.fft: None is 1, -1 every processor) filters
    channels on that many threads, with the same bits. The GIL is released,
    and Ctrl-C stops the call within a fraction of a second.

    >>> import numpy as np, sestet
    >>> y, zf = sestet.lattice_filter([0.5, -0.3], [1.0, 2, 3, 4])
    >>> y
    array([1.  , 2.35, 3.4 , 4.45])
    >>> zf
    array([4., 5.])
    """
    refuse_text(k=k, x=x, v=v, zi=zi)
    return _kernels.lattice_filter(k, x, v, zi, axis, workers, return_backward, None, None)



def lattice_lanes():
    """The widest lanes lattice_filter's real kernels run in on this processor.

    'avx512' (eight channels to an AVX-512 register), 'avx2' (four) or
    'sse2' (two, every x86-64 processor), asked of the processor at each
    call (cpuid, no answer kept). A real run of four channels or more takes
    these lanes for groups of channels (what a group leaves over takes the
    next narrower); one channel, complex runs and lattices of more than 64
    stages take the same SSE2 path on every processor. Every variant gives
    the same bits.

    >>> import sestet
    >>> sestet.lattice_lanes() in ("avx512", "avx2", "sse2")
    True
    """
    return _kernels.lattice_lanes()

class LatticeFilter:
    """rungstack's lattice as a stream: blocks in, filtered blocks out.

    f = LatticeFilter(k)             FIR lattice
    f = LatticeFilter(k, v)          IIR lattice-ladder
    f = LatticeFilter(k, v, axis=0)  blocks of (samples, channels)
    y = f.filter(block)

    Each block is filtered along `axis`, every other index a channel of its
    own. The default, -1, is lattice_filter's and scipy.signal.lfilter's, so
    that the stream and the one call read an array alike; blocks of
    (samples, channels), as audio arrives, need axis=0. Blocks may have any
    length, but every block keeps the first one's channels. The outputs of the blocks, joined, are bit for bit one
    lattice_filter call on the whole signal. filter(block, out=y) writes y
    in place (of the block's shape, float64, or float32 for float32 blocks,
    each channel's samples contiguous); otherwise each block's output is a
    new array laid out as lattice_filter lays out y, the only allocation
    per block; an `out` that shares memory
    with the block or the state is refused (ValueError). `state` is a copy
    of the stages' state (lattice_filter's zf, None before the first
    block), which later blocks leave as it is, and reset() starts again
    from zero state. A block interrupted by Ctrl-C leaves the state
    undefined: reset() before going on.

    >>> import numpy as np, sestet
    >>> f = sestet.LatticeFilter([0.5, -0.3])
    >>> np.concatenate([f.filter([1.0, 2]), f.filter([3.0, 4])])
    array([1.  , 2.35, 3.4 , 4.45])
    """

    __slots__ = ("_k", "_v", "_axis", "_workers", "_state")

    def __init__(self, k, v=None, *, axis=-1, workers=None):
        refuse_text(k=k, v=v)
        # Copies, in the kernels' types, so that no block converts them
        # again; converted and refused as lattice_filter does.
        self._k = _kernels.lattice_coefficients(k, "k")
        self._v = None if v is None else _kernels.lattice_coefficients(v, "v")
        if not hasattr(type(axis), "__index__"):
            raise TypeError("axis must be an integer")
        self._axis = axis  # checked against each block's dimensions by the kernel
        self._workers = workers
        self._state = None
        # The other checks, once, on an empty block.
        _kernels.lattice_filter(self._k, np.empty(0), self._v, None, 0, workers, False, None, None)

    @property
    def state(self):
        """A copy of the stages' state after the last block (None before the first)."""
        return None if self._state is None else self._state.copy(order="A")

    def reset(self):
        self._state = None

    def filter(self, block, *, out=None):
        refuse_text(block=block)
        if self._state is None:
            y, self._state = _kernels.lattice_filter(self._k, block, self._v, None, self._axis, self._workers,
                                                     False, None, out)
            return y
        return _kernels.lattice_filter(self._k, block, self._v, None, self._axis, self._workers, False,
                                       self._state, out)[0]

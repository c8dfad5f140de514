"""sestet: six numerical modules from numpy, compiled in-process.

In numpy's and scipy's style, each calling the modules' kernels directly:

  lattice_filter, LatticeFilter   rungstack's lattice (scipy.signal.lfilter)
  lattice_lanes                   the widest lanes its kernels run in here
  dft_bins                        binprobe's DFT bins (numpy.fft.fft at some bins)
  chebwin                         equitaper's window (scipy.signal.windows.chebwin)
  solve_tridiagonal               bandsweep's solve (scipy.linalg.solveh_banded)
  eigvalsh_tridiagonal            specbisect's eigenvalues (scipy.linalg.eigvalsh_tridiagonal)
  shortest_period                 cyclefind's periods

In the modules' own calling form:

  rungstack   FIR lattice and IIR lattice-ladder filtering, with initial and
              final conditions
  cyclefind   the shortest period of every sequence in an array
  specbisect  eigenvalues m1..m2 of a symmetric tridiagonal matrix
  bandsweep   the L*D*L' solve of a symmetric tridiagonal system
  equitaper   the Dolph-Chebyshev window
  binprobe    DFT values at 1-based, possibly fractional bins

Each takes its host's calling form, rungstack(K, V, X, 'ic', zi) say, and
nargout= to ask for outputs; results are bit for bit those of the 32-bit
modules (equitaper and binprobe within a few ulp, where the C libraries'
maths differ). stepdown, stepup and laddertaps convert a direct-form filter
b/a to rungstack's lattice and back; stepdown warns UnstableLatticeWarning
(a RuntimeWarning) for a reflection coefficient of magnitude 1 or more.

Refusals raise Refusal (a ValueError), warnings are ModuleWarning (a
RuntimeWarning), both with the module's exact text; a failed allocation
raises MemoryError; HostError (a RuntimeError) reports a module that broke
the host's rules.

>>> import sestet
>>> sestet.equitaper(64, 80).shape
(64, 1)
"""

from . import _modules
from ._eigen import eigvalsh_tridiagonal
from ._filters import LatticeFilter, lattice_filter, lattice_lanes
from ._host import HostError, ModuleWarning, Refusal
from ._linalg import solve_tridiagonal
from ._spectral import chebwin, dft_bins, shortest_period
from ._version import __version__
from .lattice import UnstableLatticeWarning, laddertaps, stepdown, stepup

# One function per module of the tree's list.
globals().update({name: getattr(_modules, name) for name in _modules.MODULES})

__all__ = ["lattice_filter", "LatticeFilter", "lattice_lanes", "dft_bins", "chebwin", "solve_tridiagonal", "eigvalsh_tridiagonal",
           "shortest_period", *_modules.MODULES,
           "stepdown", "stepup", "laddertaps", "Refusal", "ModuleWarning", "HostError",
           "UnstableLatticeWarning"]

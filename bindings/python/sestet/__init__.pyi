from ._eigen import eigvalsh_tridiagonal as eigvalsh_tridiagonal
from ._filters import LatticeFilter as LatticeFilter, lattice_filter as lattice_filter, lattice_lanes as lattice_lanes
from ._host import HostError as HostError, ModuleWarning as ModuleWarning, Refusal as Refusal
from ._linalg import solve_tridiagonal as solve_tridiagonal
from ._modules import (bandsweep as bandsweep, binprobe as binprobe, cyclefind as cyclefind,
                       equitaper as equitaper, rungstack as rungstack, specbisect as specbisect)
from ._spectral import chebwin as chebwin, dft_bins as dft_bins, shortest_period as shortest_period
from .lattice import (UnstableLatticeWarning as UnstableLatticeWarning, laddertaps as laddertaps,
                      stepdown as stepdown, stepup as stepup)

__version__: str
__all__ = ["lattice_filter", "LatticeFilter", "lattice_lanes", "dft_bins", "chebwin", "solve_tridiagonal", "eigvalsh_tridiagonal",
           "shortest_period",
           "rungstack", "cyclefind", "specbisect", "bandsweep", "equitaper", "binprobe",
           "stepdown", "stepup", "laddertaps", "Refusal", "ModuleWarning", "HostError", "UnstableLatticeWarning"]

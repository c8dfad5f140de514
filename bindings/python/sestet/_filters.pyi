from typing import Any, Literal, Optional, Tuple, overload

import numpy as np
import numpy.typing as npt

_Array = npt.NDArray[np.inexact[Any]]

@overload
def lattice_filter(k: npt.ArrayLike, x: npt.ArrayLike, v: Optional[npt.ArrayLike] = ..., *,
                   zi: Optional[npt.ArrayLike] = ..., axis: int = ..., workers: Optional[int] = ...,
                   return_backward: Literal[False] = ...) -> Tuple[_Array, _Array]: ...
@overload
def lattice_filter(k: npt.ArrayLike, x: npt.ArrayLike, v: Optional[npt.ArrayLike] = ..., *,
                   zi: Optional[npt.ArrayLike] = ..., axis: int = ..., workers: Optional[int] = ...,
                   return_backward: Literal[True]) -> Tuple[_Array, _Array, _Array]: ...

def lattice_lanes() -> str: ...

class LatticeFilter:
    def __init__(self, k: npt.ArrayLike, v: Optional[npt.ArrayLike] = ..., *, axis: int = ...,
                 workers: Optional[int] = ...) -> None: ...
    # A copy: later blocks leave it as it is.
    @property
    def state(self) -> Optional[_Array]: ...
    def reset(self) -> None: ...
    def filter(self, block: npt.ArrayLike, *, out: Optional[_Array] = ...) -> _Array: ...

from typing import Any, Literal, Optional, Tuple, overload

import numpy as np
import numpy.typing as npt

_Array = npt.NDArray[np.floating[Any]]

@overload
def lattice_filter(k: npt.ArrayLike, x: npt.ArrayLike, v: Optional[npt.ArrayLike] = ..., *,
                   zi: Optional[npt.ArrayLike] = ..., axis: int = ..., workers: Optional[int] = ...,
                   return_backward: Literal[False] = ...) -> Tuple[_Array, npt.NDArray[np.float64]]: ...
@overload
def lattice_filter(k: npt.ArrayLike, x: npt.ArrayLike, v: Optional[npt.ArrayLike] = ..., *,
                   zi: Optional[npt.ArrayLike] = ..., axis: int = ..., workers: Optional[int] = ...,
                   return_backward: Literal[True]) -> Tuple[_Array, _Array, npt.NDArray[np.float64]]: ...

class LatticeFilter:
    def __init__(self, k: npt.ArrayLike, v: Optional[npt.ArrayLike] = ..., *,
                 workers: Optional[int] = ...) -> None: ...
    @property
    def state(self) -> Optional[npt.NDArray[np.float64]]: ...
    def reset(self) -> None: ...
    def filter(self, block: npt.ArrayLike, *, out: Optional[_Array] = ...) -> _Array: ...

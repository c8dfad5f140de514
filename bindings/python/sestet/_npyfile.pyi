from os import PathLike
from typing import Any, List, NamedTuple, Optional, Sequence, Set, Tuple, Union

import dask.array as da
import numpy as np

_Path = Union[str, "PathLike[str]"]

class Layout(NamedTuple):
    shape: Tuple[int, ...]
    dtype: np.dtype[Any]
    fortran_order: bool
    offset: int

def from_npy(path: _Path, chunks: Any) -> da.Array: ...
def to_npy(path: _Path, array: da.Array, order: str = ...) -> str: ...
def files_read_by(array: Any) -> Set[str]: ...
def regions(array: da.Array, rows: Sequence[slice], columns: Sequence[slice]) -> Optional[da.Array]: ...
def chunk_ranges(chunks: Sequence[int]) -> List[slice]: ...

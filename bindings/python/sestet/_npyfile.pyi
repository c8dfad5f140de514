from os import PathLike
from typing import Any, Mapping, NamedTuple, Optional, Set, Tuple, Union

import dask.array as da
import numpy as np

_Path = Union[str, "PathLike[str]"]

class Layout(NamedTuple):
    shape: Tuple[int, ...]
    dtype: np.dtype[Any]
    fortran_order: bool
    offset: int

class BlockRead(NamedTuple):
    path: str
    rows: slice
    columns: slice
    layout: Layout

def from_npy(path: _Path, chunks: Any) -> da.Array: ...
def to_npy(path: _Path, array: da.Array, order: str = ...) -> str: ...
def files_read_by(array: Any) -> Set[str]: ...
def block_reader(graph: Mapping[Any, Any], key: Any) -> Optional[BlockRead]: ...
def read_task(read: BlockRead) -> Tuple[Any, ...]: ...

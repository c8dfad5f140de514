from typing import Any, Literal, Optional, Sequence, Union

import numpy as np
import numpy.typing as npt

__all__ = ["eigvalsh_tridiagonal"]

def eigvalsh_tridiagonal(d: npt.ArrayLike, e: npt.ArrayLike,
                         select: Union[Literal["a", "v", "i", "all", "value", "index", 0, 1, 2], str] = ...,
                         select_range: Optional[Sequence[float]] = ..., *, tol: Optional[float] = ...,
                         workers: Optional[int] = ...) -> npt.NDArray[np.floating[Any]]: ...

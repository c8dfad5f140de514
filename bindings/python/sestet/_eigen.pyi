from typing import Any, Optional, Tuple, Union

import numpy as np
import numpy.typing as npt

__all__ = ["eigvalsh_tridiagonal"]

def eigvalsh_tridiagonal(d: npt.ArrayLike, e: npt.ArrayLike, select: Union[str, int] = ...,
                         select_range: Optional[Tuple[Any, Any]] = ..., *, tol: Optional[float] = ...,
                         workers: Optional[int] = ...) -> npt.NDArray[np.floating[Any]]: ...

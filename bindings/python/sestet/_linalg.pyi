from typing import Any, Optional

import numpy as np
import numpy.typing as npt

def solve_tridiagonal(d: npt.ArrayLike, e: npt.ArrayLike, b: npt.ArrayLike, *,
                      workers: Optional[int] = ...) -> npt.NDArray[np.floating[Any]]: ...

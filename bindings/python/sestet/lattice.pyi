from typing import Any

import numpy as np
import numpy.typing as npt

__all__ = ["stepdown", "stepup", "laddertaps"]

def stepdown(a: npt.ArrayLike) -> npt.NDArray[np.inexact[Any]]: ...
def stepup(k: npt.ArrayLike) -> npt.NDArray[np.inexact[Any]]: ...
def laddertaps(b: npt.ArrayLike, a: npt.ArrayLike) -> npt.NDArray[np.inexact[Any]]: ...

"""Checks the numpy-style functions make before the kernels see their arguments."""

import numpy as np


def refuse_text(**arguments):
    """TypeError for a str or bytes given where numbers belong.

    numpy.asarray makes a 0-d array of one, which the kernels would refuse
    for its shape (a ValueError) before they look at its type.
    """
    for name, value in arguments.items():
        if isinstance(value, (str, bytes)):
            raise TypeError(f"{name} must be an array of numbers, not {type(value).__name__}")
        if isinstance(value, np.ndarray) and value.ndim == 0 and value.dtype.kind in "SU":
            raise TypeError(f"{name} must be an array of numbers, not a 0-d array of {value.dtype.str}")

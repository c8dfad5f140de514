#!/usr/bin/python3
# Writes the .npy fixtures with numpy itself (run in this folder; numpy 1.24).
import numpy as np

special = np.array([[0.0, -0.0, np.inf], [-np.inf, 5e-324, 1.5]])
special_nan = special.copy()
special_nan.view(np.uint64)[1, 2] = 0x7FF8000000000001  # a NaN with a payload
np.save("f8_c.npy", special_nan)                        # C order
np.save("f8_f.npy", np.asfortranarray(special_nan))     # Fortran order
np.save("c16.npy", np.array([[1 + 2j, -0.0 - 1j], [3.5 + 0j, np.inf - 4j]]))
np.save("i4.npy", np.array([[-2147483648, 2147483647, 0], [1, -1, 7]], dtype="<i4"))
np.save("b1.npy", np.array([True, False, True]))
np.save("f8_3d.npy", np.arange(24.0).reshape(2, 3, 4))
np.save("scalar.npy", np.float64(-2.5))
np.save("empty.npy", np.zeros((0, 3)))
with open("v2.npy", "wb") as f:
    np.lib.format.write_array(f, np.array([1.0, 2.0, 3.0]), version=(2, 0))
np.save("i8.npy", np.array([1, 2], dtype="<i8"))
np.save("f8_be.npy", np.array([1.0, 2.0], dtype=">f8"))

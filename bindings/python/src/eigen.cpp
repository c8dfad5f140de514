#include "kernels.h"

void bindEigen(pybind11::module_ &) {}

/*
 * Builds the extension by having each area add its functions to one shared module object.
 */
#include "kernels.h"

PYBIND11_MODULE(_kernels, module) {
    module.doc() = "The modules' kernels on numpy arrays; the functions of sestet call these.";
    bindLattice(module);
    bindSpectral(module);
    bindTridiagonal(module);
    bindPeriod(module);
    bindEigen(module);
}

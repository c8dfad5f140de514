// The numpy-style layer's extension, sestet._kernels: the modules' kernels
// called directly on numpy arrays. One bind function per area, each in its
// own file, each adding its functions to the module.
#ifndef SESTET_KERNELS_H
#define SESTET_KERNELS_H

#include <pybind11/pybind11.h>

void bindLattice(pybind11::module_ &module);      // lattice.cpp: lattice_filter's run
void bindSpectral(pybind11::module_ &module);     // spectral.cpp: dft_bins, chebwin
void bindTridiagonal(pybind11::module_ &module);  // tridiagonal.cpp: solve_tridiagonal
void bindPeriod(pybind11::module_ &module);       // period.cpp: shortest_period
void bindEigen(pybind11::module_ &module);        // eigen.cpp: tridiagonal eigenvalues

#endif

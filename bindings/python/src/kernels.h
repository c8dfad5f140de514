// The numpy-style layer's extension, sestet._kernels: the modules' kernels
// called directly on numpy arrays. Each area's functions live in its own
// file; kernels.cpp binds them all, in one table.
#ifndef SESTET_KERNELS_H
#define SESTET_KERNELS_H

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sestet {

namespace py = pybind11;

// lattice.cpp: rungstack's lattice.
py::tuple latticeFilter(py::handle k, py::handle x, py::handle v, py::handle zi, py::handle axis,
                        py::handle workers, bool backward, py::handle state, py::handle out);
py::array latticeCoefficients(py::handle values, const std::string &name);
// The widest lanes the real lattice kernels run in here, asked now: "avx512", "avx2" or "sse2".
std::string latticeLanes();

// spectral.cpp: binprobe's Goertzel kernels and equitaper's window.
py::array dftBins(py::handle x, py::handle bins, py::handle axis, py::handle workers);
py::array chebwin(py::handle length, double at, bool sym);

// accurate.cpp: binprobe's accurate kernels.
py::array dftBinsAccurate(py::handle x, py::handle bins, py::handle axis, py::handle workers);

// Whether the kernels run at AVX2 width: cpuHasAvx2(), asked once a process,
// since asking costs as much as a short call (binprobe/goertzel.h).
bool avx2Lanes();

// tridiagonal.cpp: bandsweep's solve.
py::array solveTridiagonalOf(py::handle d, py::handle e, py::handle b, py::handle workers);

// period.cpp: cyclefind's kernel.
py::tuple shortestPeriod(py::handle x, py::handle axis, py::handle workers);

// eigen.cpp: specbisect's bisection, its pieces, their schedule and check.
py::array eigvalshByIndex(py::handle d, py::handle e, py::handle first, py::object last, double tol,
                          py::handle workers, py::object pieces);
py::tuple eigvalshPiece(py::handle d, py::handle e, py::handle first, py::handle last, double tol);
std::vector<int32_t> eigvalshPieceSizes(py::handle count, py::handle pieces);
bool eigvalshPiecesAgree(const py::array_t<double, py::array::c_style | py::array::forcecast> &points,
                         const py::array_t<int32_t, py::array::c_style | py::array::forcecast> &counts);
py::array eigvalshByValue(py::handle d, py::handle e, double low, double high, double tol, py::handle workers);

}  // namespace sestet

#endif

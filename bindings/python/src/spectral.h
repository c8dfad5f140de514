// dft_bins' driver, shared by its methods: the arguments' checks, the blocks
// along the axis, the threads and the result's layout are one; only the
// evaluation of a tile of blocks differs.
#ifndef SESTET_SPECTRAL_H
#define SESTET_SPECTRAL_H

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <functional>

// A tile of blocks' values at every bin: block b's count samples at
// re + b step (and im + b step, im null for real blocks), its values into
// yr + b binCount, yi + b binCount.
using TileBins = std::function<void(const double *re, const double *im, int32_t count, std::ptrdiff_t step,
                                    int32_t blocks, double *yr, double *yi)>;

// A method's evaluations of a tile: of blocks one after another, as above,
// and, where the method has it (else empty), of real blocks side by side in
// rows, block b's sample n at re[n step + b].
struct TileEvaluation {
    TileBins blocks;
    TileBins rows;
};

// A method: from the caller's bins (frequencies in cycles per block, 0 the
// mean's) and the block length, its evaluations; called once per call,
// before any thread starts.
using BinMethod = std::function<TileEvaluation(const double *bins, int32_t binCount, int32_t count)>;

pybind11::array dftBinsBy(pybind11::handle x, pybind11::handle bins, pybind11::handle axis,
                          pybind11::handle workers, const BinMethod &method);

#endif

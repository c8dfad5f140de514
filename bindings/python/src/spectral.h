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

// A tile of real blocks side by side in rows: block b's sample n at
// x[n rowStep + b], its value at bin p into yr[b outStep + p binStep],
// yi[b outStep + p binStep].
using RowBins = std::function<void(const double *x, int32_t count, std::ptrdiff_t rowStep, int32_t blocks,
                                   double *yr, double *yi, std::ptrdiff_t outStep, std::ptrdiff_t binStep)>;

// A method's evaluations of a tile: of blocks one after another, and, where
// the method has it (else empty), of blocks in rows.
struct TileEvaluation {
    TileBins blocks;
    RowBins rows;
};

// A method: from the caller's bins (frequencies in cycles per block, 0 the
// mean's) and the block length, its evaluations; called once per call,
// before any thread starts.
using BinMethod = std::function<TileEvaluation(const double *bins, int32_t binCount, int32_t count)>;

pybind11::array dftBinsBy(pybind11::handle x, pybind11::handle bins, pybind11::handle axis,
                          pybind11::handle workers, const BinMethod &method);

#endif

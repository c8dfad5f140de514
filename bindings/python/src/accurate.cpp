// dft_bins' accurate method: binprobe's accurate kernels, which take the
// caller's bins as they are (numbered from 0) and reduce them exactly.
#include "kernels.h"
#include "spectral.h"
#include "binprobe/accurate.h"

#include <cstddef>
#include <vector>

namespace py = pybind11;

namespace {

TileEvaluation accurateBins(const double *bins, int32_t binCount, int32_t) {
    std::vector<double> frequencies(bins, bins + binCount);
    const auto kernel = sestet::avx2Lanes() ? accurateAvx2 : accurateSse2;
    const TileBins blocks = [frequencies, kernel](const double *re, const double *im, int32_t count,
                                                  std::ptrdiff_t step, int32_t blocks, double *yr, double *yi) {
        const int32_t binCount = (int32_t)frequencies.size();
        for (int32_t b = 0; b < blocks; ++b) {
            // Offsets in 64 bits: a tile's values may pass 2^31.
            const std::ptrdiff_t at = b * step, to = (std::ptrdiff_t)b * binCount;
            kernel(re + at, im ? im + at : nullptr, count, frequencies.data(), binCount, 0, yr + to, yi + to);
        }
    };
    return {blocks, {}};
}

}  // namespace

py::array sestet::dftBinsAccurate(py::handle x, py::handle bins, py::handle axis, py::handle workers) {
    return dftBinsBy(x, bins, axis, workers, accurateBins);
}

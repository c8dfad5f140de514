// solve_tridiagonal: bandsweep's L*D*L' solve on numpy arrays, one
// right-hand side per column.
#include "arrays.h"
#include "kernels.h"
#include "parallel.h"
#include "bandsweep/solve.h"

#include <atomic>
#include <cfloat>
#include <string>
#include <vector>

namespace py = pybind11;
using namespace sestet;

namespace {

// Columns per piece.
const std::ptrdiff_t pieceColumns = 16;

// Handed to solveTridiagonal as its callback, with zeroPivot as the context. Pieces on several
// threads may call it at once, hence the atomic; the flag only goes from false to true, so the
// order of calls does not matter.
void noteZeroPivot(void *context) { static_cast<std::atomic<bool> *>(context)->store(true); }

}  // namespace

// Every column is solved in double against the same d and e, which the pieces only read. A float64
// result is solved straight into x, a float32 one through a scratch column.
py::array sestet::solveTridiagonalOf(py::handle dIn, py::handle eIn, py::handle bIn, py::handle workersIn) {
    const Doubles d = vectorOf(dIn, "d", "a 1-d array, the diagonal");
    const Doubles e = vectorOf(eIn, "e", "a 1-d array, the off-diagonal");
    const int32_t n = lengthOf(d.size, "d");
    // An empty d needs an empty e, not one of length -1.
    if (e.size != (n > 0 ? n - 1 : 0))
        throw py::value_error("e must hold len(d) - 1 = " + std::to_string(n > 0 ? n - 1 : 0) + " values, not " +
                              std::to_string(e.size));
    const py::array b = asArray(bIn, "b");
    const Element element = elementOf(b, "b");
    // The dimension count is tested first, so shape(0) is not asked of a 0-d b.
    if ((b.ndim() != 1 && b.ndim() != 2) || b.shape(0) != n)
        throw py::value_error("b must have shape (" + std::to_string(n) + ",) or (" + std::to_string(n) +
                              ", k), not " + shapeText(shapeOf(b)));
    const int workers = workersOf(workersIn);
    const bool single = element == Element::float32;
    const std::vector<py::ssize_t> shape = shapeOf(b);
    py::array x = emptyArray(resultType(single), shape, channelMajorStrides(shape, 0));
    // From here on n >= 1 and there is at least one column; the scratch size 2n - 1 below relies
    // on it, as it would wrap around for n = 0.
    if (x.size() == 0) return x;
    const Channels columns = channelsOf(b, 0);
    // b and x have the same shape, so index c names the same column in both lists.
    const Channels results = channelsOf(x, 0);
    const std::ptrdiff_t count = (std::ptrdiff_t)columns.starts.size();

    const char *data = static_cast<const char *>(b.data());
    char *out = static_cast<char *>(x.mutable_data());
    // In place only where every double lies on its boundary; an unaligned
    // view is copied a column at a time.
    const bool inPlace = element == Element::float64 && (columns.step == 8 || n == 1) && alignedTo(b, alignof(double));
    std::atomic<bool> zeroPivot{false};
    runPieces((count + pieceColumns - 1) / pieceColumns, workers, [&](std::ptrdiff_t piece, Stop &) {
        // Reused by the piece's columns and shared with no other piece; n = 4 takes 7 doubles.
        const Scratch work(2 * (std::size_t)n - 1);
        const Scratch r(inPlace ? 0 : (std::size_t)n), solution(single ? (std::size_t)n : 0);
        const std::ptrdiff_t last = std::min(count, (piece + 1) * pieceColumns);
        for (std::ptrdiff_t c = piece * pieceColumns; c < last; ++c) {
            const char *column = data + columns.starts[(std::size_t)c];
            if (!inPlace) readDoubles(element, column, columns.step, n, r.data());
            char *to = out + results.starts[(std::size_t)c];
            solveTridiagonal(e.data, d.data, inPlace ? reinterpret_cast<const double *>(column) : r.data(), n,
                             DBL_EPSILON, work.data(), single ? solution.data() : reinterpret_cast<double *>(to),
                             noteZeroPivot, &zeroPivot);
            if (single) writeValues(true, to, solution.data(), n);
        }
    });
    // Raised once, after all pieces are done, however many columns met a zero pivot. PyErr_WarnEx
    // returns nonzero when the caller's warning filters turn the warning into an exception; that
    // is passed on and x is dropped.
    if (zeroPivot) {
        const py::object category = py::module_::import("sestet._host").attr("ModuleWarning");
        if (PyErr_WarnEx(category.ptr(), "Matrix is singular to working precision.  Results may be inaccurate.", 1) != 0)
            throw py::error_already_set();
    }
    return x;
}

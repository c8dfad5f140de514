// shortest_period: cyclefind's kernel on numpy arrays, one sequence per
// index of the other dimensions.
#include "arrays.h"
#include "kernels.h"
#include "parallel.h"
#include "cyclefind/period.h"

#include <string>
#include <vector>

namespace py = pybind11;
using namespace sestet;

namespace {

// Sequences per piece of work: 130 sequences make three pieces, of 64, 64 and 2.
const std::ptrdiff_t pieceSequences = 64;

}  // namespace

// Returns a pair, the periods and the repetition counts, each shaped like x without the axis. Each
// sequence is solved in double, and its two results are stored in x's precision class: float32 for
// float32 input, else float64.
py::tuple sestet::shortestPeriod(py::handle xIn, py::handle axisIn, py::handle workersIn) {
    const py::array x = asArray(xIn, "x");
    if (x.ndim() == 0) throw py::value_error("x must have at least one dimension");
    const Element element = elementOf(x, "x");
    const int axis = axisOf(axisIn, x.ndim());
    const int workers = workersOf(workersIn);
    const bool single = element == Element::float32;
    const int32_t length = lengthOf(x.shape(axis), "x");

    std::vector<py::ssize_t> shape = shapeOf(x);
    // A 1-d x leaves an empty shape, which still stands for one result.
    shape.erase(shape.begin() + axis);
    std::vector<py::ssize_t> strides(shape.size());
    // C-order strides counted in elements: shape (2, 3) gives {3, 1}. The results must be packed
    // this way, because sequence s is written at byte s * size below.
    for (std::size_t d = shape.size(), running = 1; d-- > 0;) {
        strides[d] = (py::ssize_t)running;
        running = (std::size_t)sizeProduct((std::ptrdiff_t)running, shape[d]);
    }
    py::array periods = emptyArray(resultType(single), shape, strides);
    py::array counts = emptyArray(resultType(single), shape, strides);
    char *periodData = static_cast<char *>(periods.mutable_data());
    char *countData = static_cast<char *>(counts.mutable_data());
    const char *data = static_cast<const char *>(x.data());
    const Channels sequences = channelsOf(x, axis);
    const std::ptrdiff_t total = (std::ptrdiff_t)sequences.starts.size();
    const std::ptrdiff_t size = single ? 4 : 8;
    // In place only where every double lies on its boundary; an unaligned
    // view is copied a sequence at a time.
    const bool inPlace = element == Element::float64 && (sequences.step == 8 || length <= 1) &&
                         alignedTo(x, alignof(double));

    runPieces((total + pieceSequences - 1) / pieceSequences, workers, [&](std::ptrdiff_t piece, Stop &stop) {
        // Scratch belongs to the piece, so no two threads share it. Lengths up to 2 get no border
        // array, and periodOf is then passed null.
        std::vector<int32_t> border(length > 2 ? (std::size_t)length : 0);
        std::vector<double> values(inPlace ? 0 : (std::size_t)length);
        const std::ptrdiff_t last = std::min(total, (piece + 1) * pieceSequences);
        // A requested stop is noticed between sequences; the results not reached stay unwritten.
        for (std::ptrdiff_t s = piece * pieceSequences; s < last && !stop.requested(); ++s) {
            const char *sequence = data + sequences.starts[(std::size_t)s];
            if (!inPlace) readDoubles(element, sequence, sequences.step, length, values.data());
            // An empty sequence keeps this value: period 0 and 0 repetitions.
            PeriodResult result = {0.0, 0.0};
            if (length > 0)
                result = periodOf(inPlace ? reinterpret_cast<const double *>(sequence) : values.data(), length,
                                  border.empty() ? nullptr : border.data());
            writeValues(single, periodData + s * size, &result.period, 1);
            writeValues(single, countData + s * size, &result.repetitions, 1);
        }
    });
    // Indexing a 0-d array with an empty tuple yields a NumPy scalar, so a 1-d x gives two
    // scalars.
    if (shape.empty()) return py::make_tuple(periods[py::tuple()], counts[py::tuple()]);
    return py::make_tuple(periods, counts);
}

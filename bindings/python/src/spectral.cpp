// dft_bins and chebwin: binprobe's Goertzel kernels and equitaper's window
// on numpy arrays.
#include "arrays.h"
#include "kernels.h"
#include "parallel.h"
#include "binprobe/goertzel.h"
#include "equitaper/window.h"

#include <math.h>

#include <algorithm>
#include <complex>
#include <string>
#include <vector>

namespace py = pybind11;
using namespace sestet;

namespace {

// Blocks gathered per piece: a tile of neighbouring blocks is read row by
// row when the blocks are columns, so each cache line is read once.
const std::ptrdiff_t tileBlocks = 64;

// Writes count complex values side by side at to, which must have room for all of them. The
// kernels work in double whatever the input, so for T = float this is where results are rounded.
template <class T>
void interleave(const double *re, const double *im, std::ptrdiff_t count, char *to) {
    std::complex<T> *out = reinterpret_cast<std::complex<T> *>(to);
    for (std::ptrdiff_t p = 0; p < count; ++p) out[p] = std::complex<T>((T)re[p], (T)im[p]);
}

// Checks the arguments, lays out the result, then has runPieces work through the blocks a tile at
// a time. The array handles are used before the pieces start; the pieces themselves touch only raw
// pointers, shared read-only tables and their own buffers, and each writes its own blocks of y.
py::array dftBins(py::handle xIn, py::handle binsIn, py::ssize_t axisIn, py::handle workersIn) {
    const py::array x = asArray(xIn, "x");
    if (x.ndim() == 0) throw py::value_error("x must have at least one dimension");
    // A complex signal is read as its two planes, each a real array.
    const bool isComplex = x.dtype().kind() == 'c';
    const char *expected = "numbers (float, complex, integer or bool)";
    Element element;
    if (isComplex) {
        const py::ssize_t size = x.dtype().itemsize();
        // Each part is later read in place as a plain double or float, so explicitly big-endian
        // data and other item sizes, such as a 32-byte long double complex, are refused.
        if ((size != 16 && size != 8) || x.dtype().byteorder() == '>')
            throw py::type_error(std::string("x must be an array of ") + expected + ", not " + typeName(x));
        element = size == 16 ? Element::float64 : Element::float32;
    } else {
        element = elementOf(x, "x", expected);
    }
    const bool single = element == Element::float32;
    const int axis = axisOf(axisIn, x.ndim());
    const int workers = workersOf(workersIn);

    // binprobe counts bins from 1: bin 1 is the mean's.
    Doubles bins = vectorOf(binsIn, "bins", "a 1-d array of frequencies");
    std::vector<double> hostBins((std::size_t)bins.size);
    for (std::ptrdiff_t p = 0; p < bins.size; ++p) hostBins[(std::size_t)p] = bins.data[p] + 1.0;
    const int32_t binCount = lengthOf(bins.size, "bins");

    const Channels blocks = channelsOf(x, axis);
    const int32_t count = lengthOf(blocks.samples, "x");
    // Rules out a division by zero in omega0. An empty axis with no bins is still allowed and
    // leaves through the early return below.
    if (count == 0 && binCount > 0) throw py::value_error("x must not be empty along the axis when bins are given");
    // 8 atan(1) is 2 pi, so omega0 is the angle between neighbouring bins: a count of 8 gives pi /
    // 4.
    const double omega0 = binCount > 0 ? (8.0 * atan(1.0)) / count : 0.0;

    std::vector<py::ssize_t> shape = shapeOf(x);
    // The result keeps x's shape except along the axis: (3, 100) with axis 1 and 5 bins gives (3,
    // 5).
    shape[(std::size_t)axis] = bins.size;
    const std::vector<py::ssize_t> strides = channelMajorStrides(shape, axis);
    const py::ssize_t itemsize = single ? 8 : 16;
    std::vector<py::ssize_t> byteStrides(strides.size());
    // channelMajorStrides counts in elements, while numpy wants bytes. The layout keeps one
    // block's bins adjacent, which the write through interleave relies on.
    for (std::size_t d = 0; d < strides.size(); ++d) byteStrides[d] = strides[d] * itemsize;
    py::array y(single ? py::dtype::of<std::complex<float>>() : py::dtype::of<std::complex<double>>(), shape,
                byteStrides);
    char *out = static_cast<char *>(y.mutable_data());
    const char *data = static_cast<const char *>(x.data());
    const std::ptrdiff_t blockCount = (std::ptrdiff_t)blocks.starts.size();
    // Past this point there is at least one bin, one block and, by the check above, one sample, so
    // the pointers taken to the first elements below are valid.
    if (binCount == 0 || blockCount == 0) return y;

    const std::ptrdiff_t partOffset = x.dtype().itemsize() / 2;  // the imaginary plane's
    // Rounded up so that a partial tile is counted: 130 blocks make 3 tiles, the last holding 2.
    const std::ptrdiff_t tiles = (blockCount + tileBlocks - 1) / tileBlocks;
    runPieces(tiles, workers, [&](std::ptrdiff_t tile, Stop &) {
        const std::ptrdiff_t first = tile * tileBlocks;
        const std::ptrdiff_t size = std::min(tileBlocks, blockCount - first);
        // Allocated per tile, so pieces running at once share no scratch. For a real signal im
        // stays empty and is not indexed.
        std::vector<double> re((std::size_t)(size * count)), im(isComplex ? re.size() : 0);
        std::vector<double> yr((std::size_t)binCount), yi((std::size_t)binCount);
        withElement(element, [&](auto type) {
            typedef decltype(type) T;
            for (std::ptrdiff_t n = 0; n < count; ++n)
                for (std::ptrdiff_t b = 0; b < size; ++b) {
                    const char *at = data + blocks.starts[(std::size_t)(first + b)] + n * blocks.step;
                    // Turns strided samples into contiguous blocks: with count 4, sample 1 of the
                    // tile's block 2 goes to index 9.
                    re[(std::size_t)(b * count + n)] = valueAt<T>(at);
                    if (isComplex) im[(std::size_t)(b * count + n)] = valueAt<T>(at + partOffset);
                }
        });
        for (std::ptrdiff_t b = 0; b < size; ++b) {
            if (isComplex)
                goertzelComplex(&re[(std::size_t)(b * count)], &im[(std::size_t)(b * count)], count, hostBins.data(),
                                binCount, omega0, yr.data(), yi.data());
            else
                goertzelReal(&re[(std::size_t)(b * count)], count, hostBins.data(), binCount, omega0, yr.data(),
                             yi.data());
            // Blocks follow one another in y in the order of blocks.starts, binCount values apart,
            // so this offset has to agree with the strides given to y.
            char *to = out + (first + b) * binCount * itemsize;
            if (single)
                interleave<float>(yr.data(), yi.data(), binCount, to);
            else
                interleave<double>(yr.data(), yi.data(), binCount, to);
        }
    });
    return y;
}

py::array chebwin(py::handle lengthIn, double at, bool sym) {
    if (!PyLong_Check(lengthIn.ptr()) && !PyObject_HasAttrString(lengthIn.ptr(), "__index__"))
        throw py::type_error("M must be an integer");
    const long long length = py::int_(py::reinterpret_borrow<py::object>(lengthIn)).cast<long long>();
    if (length < 0) throw py::value_error("M must be a non-negative integer, not " + std::to_string(length));
    // The periodic window is the symmetric one a sample longer, that sample dropped.
    const long long n = sym || length <= 1 ? length : length + 1;
    if (n > INT32_MAX) throw py::value_error("M is too large: at most 2147483646");
    py::array_t<double> w((py::ssize_t)n);
    // Half the window, the middle sample included: n = 9 gives half = 5 and 3 divisors. Up to n =
    // 4 there are none, and fillWindow is passed null.
    const int32_t half = (int32_t)(n / 2 + n % 2);
    std::vector<double> divisors(half > 2 ? (std::size_t)(half - 2) : 0);
    if (half > 2) fillDivisors(divisors.data(), half - 2);
    {
        py::gil_scoped_release release;
        fillWindow(w.mutable_data(), (int32_t)n, at, divisors.empty() ? nullptr : divisors.data());
    }
    if (n == length) return std::move(w);
    // The slice is a view, so the array one sample longer stays alive behind the returned one.
    return w[py::slice(0, (py::ssize_t)length, 1)].cast<py::array>();
}

}  // namespace

void bindSpectral(py::module_ &module) {
    module.def("dft_bins", &dftBins, py::arg("x"), py::arg("bins"), py::arg("axis"), py::arg("workers"),
               "binprobe over blocks along an axis; sestet.dft_bins documents it.");
    module.def("chebwin", &chebwin, py::arg("M"), py::arg("at"), py::arg("sym"),
               "equitaper's window; sestet.chebwin documents it.");
}

// dft_bins and chebwin: binprobe's Goertzel kernels and equitaper's window
// on numpy arrays.
#include "arrays.h"
#include "kernels.h"
#include "parallel.h"
#include "spectral.h"
#include "binprobe/goertzel.h"
#include "cpu.h"
#include "equitaper/window.h"

#include <math.h>

#include <algorithm>
#include <complex>
#include <optional>
#include <string>
#include <vector>

namespace py = pybind11;
using namespace sestet;

namespace {

// Blocks gathered per piece: a tile of neighbouring blocks is read row by
// row when the blocks are columns, so each cache line is read once, and
// copied as it lies, in rows, where the method walks rows (a row of blocks
// is one load there), else block by block. Long blocks make smaller tiles,
// down to one block, so that a tile's samples as doubles stay within
// tileValues where they can.
const std::ptrdiff_t tileBlocks = 64;
const std::ptrdiff_t tileValues = std::ptrdiff_t(1) << 24;
// A tile in rows: some 2^13 samples (in the second-level cache), at least
// tileBlocks and a multiple of eight blocks (an AVX-512 register's) where the
// blocks are short; short blocks make wide tiles, so
// that a tile's fixed costs (its bins' angles, its scratch) stay small
// against its samples (blocks of 64: 1.11 ns a sample in tiles of 64 blocks).
const std::ptrdiff_t rowTileValues = std::ptrdiff_t(1) << 13;

// The distance between neighbouring blocks (or rows) in a tile's scratch, of
// `count` doubles each: an odd number of 64-byte cache lines, so that the
// lines of a tile spread over every cache set. Blocks a power of two apart
// share a few sets and evict each other as the tile is filled and as a pass
// reads several blocks side by side (lengths 128 ... 4096 took 2 to 6 times
// as long a sample); so would rows, whose lines a pass reads a row apart.
std::ptrdiff_t oddLinesStride(std::ptrdiff_t count) {
    const std::ptrdiff_t lines = (count + 7) / 8;
    return 8 * (lines % 2 ? lines : lines + 1);
}

}  // namespace

py::array dftBinsBy(py::handle xIn, py::handle binsIn, py::handle axisIn, py::handle workersIn,
                    const BinMethod &method) {
    const py::array x = asArray(xIn, "x");
    if (x.ndim() == 0) throw py::value_error("x must have at least one dimension");
    // A complex signal is read as its two planes, each a real array.
    const bool complexX = isComplex(x);
    const char *expected = "numbers (float, complex, integer or bool)";
    const Element element = complexX ? partsOf(x, "x", expected) : elementOf(x, "x", expected);
    const bool single = element == Element::float32;
    const int axis = axisOf(axisIn, x.ndim());
    const int workers = workersOf(workersIn);

    Doubles bins = vectorOf(binsIn, "bins", "a 1-d array of frequencies");
    const std::ptrdiff_t binCount = bins.size;
    const std::ptrdiff_t count = lengthOf(x.shape(axis), "x");
    if (count == 0 && binCount > 0) throw py::value_error("x must not be empty along the axis when bins are given");

    std::vector<py::ssize_t> shape = shapeOf(x);
    shape[(std::size_t)axis] = bins.size;
    const std::vector<py::ssize_t> strides = channelMajorStrides(shape, axis);
    const py::ssize_t itemsize = single ? 8 : 16;
    py::array y = emptyArray(resultType(single, true), shape, strides);
    // No values to compute: no block is looked at.
    if (y.size() == 0) return y;
    char *out = static_cast<char *>(y.mutable_data());
    const char *data = static_cast<const char *>(x.data());
    const Channels blocks = channelsOf(x, axis);
    const std::ptrdiff_t blockCount = (std::ptrdiff_t)blocks.starts.size();

    const TileEvaluation evaluate = method(bins.data, (int32_t)binCount, (int32_t)count);
    const std::ptrdiff_t partOffset = x.dtype().itemsize() / 2;  // the imaginary plane's
    // A lone block of real doubles next to each other is read where it lies;
    // blocks side by side are copied, the user's layout may alias.
    const bool inPlace = element == Element::float64 && !complexX && blocks.step == (std::ptrdiff_t)sizeof(double) &&
                         alignedTo(x, alignof(double));
    // Real blocks whose samples are not neighbours are copied as they lie, a
    // row of the tile at a time, where the method walks rows.
    const bool byRows = evaluate.rows && !complexX && blocks.step != x.dtype().itemsize();
    const std::ptrdiff_t perTile =
        byRows ? std::max<std::ptrdiff_t>(1, std::min(std::max(tileBlocks, rowTileValues / count / 8 * 8),
                                                      tileValues / count))
               : std::max<std::ptrdiff_t>(1, std::min(tileBlocks, tileValues / count));
    const std::ptrdiff_t tiles = (blockCount + perTile - 1) / perTile;
    runPieces(tiles, workers, [&](std::ptrdiff_t tile, Stop &) {
        const std::ptrdiff_t first = tile * perTile;
        const std::ptrdiff_t size = std::min(perTile, blockCount - first);
        if (size == 1 && inPlace) {
            const Scratch yr((std::size_t)binCount), yi((std::size_t)binCount);
            const double *block = reinterpret_cast<const double *>(data + blocks.starts[(std::size_t)first]);
            evaluate.blocks(block, nullptr, (int32_t)count, count, 1, yr.data(), yi.data());
            writeComplex(single, out + first * binCount * itemsize, yr.data(), yi.data(), binCount);
            return;
        }
        // block b's sample n at re[b stride + n], or in rows at re[n stride + b]; rows of
        // a narrow tile (long blocks) lie next to each other, too close to share cache
        // sets, and padded would multiply the scratch
        const std::ptrdiff_t stride =
            byRows ? (size < tileBlocks ? size : oddLinesStride(size)) : oddLinesStride(count);
        const Scratch re((std::size_t)(byRows ? count * stride : size * stride)),
            im(complexX ? (std::size_t)(size * stride) : 0);
        // (complex128 values from rows are written in place)
        const std::size_t yValues = byRows && !single ? 0 : (std::size_t)(size * binCount);
        const Scratch yr(yValues), yi(yValues);
        // Whether the tile's blocks in rows start an element apart, as the
        // columns of a C-ordered matrix do.
        bool adjacent = byRows;
        for (std::ptrdiff_t b = 1; b < size && adjacent; ++b)
            adjacent = blocks.starts[(std::size_t)(first + b)] - blocks.starts[(std::size_t)first] ==
                       b * x.dtype().itemsize();
        withElement(element, [&](auto type) {
            typedef decltype(type) T;
            const auto copy = [&](std::ptrdiff_t b, std::ptrdiff_t n) {
                const char *at = data + blocks.starts[(std::size_t)(first + b)] + n * blocks.step;
                re.data()[byRows ? n * stride + b : b * stride + n] = valueAt<T>(at);
                if (complexX) im.data()[b * stride + n] = valueAt<T>(at + partOffset);
            };
            // Along the memory: a block at a time when its samples are
            // neighbours, else a row of the tile at a time.
            if (blocks.step == x.dtype().itemsize()) {
                for (std::ptrdiff_t b = 0; b < size; ++b)
                    for (std::ptrdiff_t n = 0; n < count; ++n) copy(b, n);
            } else if (adjacent) {
                // A tile's row is one run of memory, read along it: a row some
                // rows on is asked for a cache line at a time (see below).
                const std::ptrdiff_t ahead = 8, itemsize = x.dtype().itemsize();
                const char *tileAt = data + blocks.starts[(std::size_t)first];
                for (std::ptrdiff_t n = 0; n < count; ++n) {
                    const char *row = tileAt + n * blocks.step;
                    if (n + ahead < count)
                        for (std::ptrdiff_t at = 0; at < size * itemsize; at += 64)
                            __builtin_prefetch(row + ahead * blocks.step + at);
                    double *to = re.data() + n * stride;
                    for (std::ptrdiff_t b = 0; b < size; ++b) to[b] = valueAt<T>(row + b * itemsize);
                }
            } else {
                // Rows of a tile lie far apart, too far for the processor to
                // fetch ahead by itself: ask for the row some rows on.
                const std::ptrdiff_t ahead = 8;
                for (std::ptrdiff_t n = 0; n < count; ++n) {
                    if (n + ahead < count)
                        for (std::ptrdiff_t b = 0; b < size; b += 4)
                            __builtin_prefetch(data + blocks.starts[(std::size_t)(first + b)] +
                                               (n + ahead) * blocks.step);
                    for (std::ptrdiff_t b = 0; b < size; ++b) copy(b, n);
                }
            }
        });
        char *to = out + first * binCount * itemsize;
        if (byRows && !single) {
            // straight into the complex128 result: block b's bins at to + b binCount, each (re, im)
            double *values = reinterpret_cast<double *>(to);
            evaluate.rows(re.data(), (int32_t)count, stride, (int32_t)size, values, values + 1, 2 * binCount, 2);
            return;
        }
        if (byRows)
            evaluate.rows(re.data(), (int32_t)count, stride, (int32_t)size, yr.data(), yi.data(), binCount, 1);
        else
            evaluate.blocks(re.data(), complexX ? im.data() : nullptr, (int32_t)count, stride, (int32_t)size,
                            yr.data(), yi.data());
        writeComplex(single, to, yr.data(), yi.data(), size * binCount);
    });
    return y;
}

namespace {

// The widest rows kernel here, asked once a process (asking costs as much as
// a short call).
GoertzelRows *rowsKernel() {
    static GoertzelRows *const widest = goertzelRealRowsWidest();
    return widest;
}

// binprobe's Goertzel kernels; binprobe counts bins from 1: bin 1 is the mean's.
TileEvaluation goertzelBins(const double *bins, int32_t binCount, int32_t count) {
    std::vector<double> hostBins((std::size_t)binCount);
    for (int32_t p = 0; p < binCount; ++p) hostBins[(std::size_t)p] = bins[p] + 1.0;
    const double omega0 = binCount > 0 ? (8.0 * atan(1.0)) / count : 0.0;
    const bool avx2 = avx2Lanes();
    const RowBins rows = [hostBins, omega0](const double *re, int32_t samples, std::ptrdiff_t rowStep,
                                            int32_t blocks, double *yr, double *yi, std::ptrdiff_t outStep,
                                            std::ptrdiff_t binStep) {
        rowsKernel()(re, samples, rowStep, blocks, hostBins.data(), (int32_t)hostBins.size(), omega0, yr, yi,
                     outStep, binStep);
    };
    const TileBins byBlock = [hostBins, omega0, avx2](const double *re, const double *im, int32_t samples,
                                                      std::ptrdiff_t step, int32_t blocks, double *yr, double *yi) {
        const int32_t binCount = (int32_t)hostBins.size();
        if (im) {
            const auto complex = avx2 ? goertzelComplexAvx2 : goertzelComplexSse2;
            for (int32_t b = 0; b < blocks; ++b)
                complex(re + b * step, im + b * step, samples, hostBins.data(), binCount, omega0,
                        yr + (std::ptrdiff_t)b * binCount, yi + (std::ptrdiff_t)b * binCount);
        } else {
            (avx2 ? goertzelRealBlocksAvx2 : goertzelRealBlocksSse2)(re, samples, step, blocks, hostBins.data(),
                                                                      binCount, omega0, yr, yi, binCount);
        }
    };
    return {byBlock, rows};
}

}  // namespace

py::array sestet::dftBins(py::handle x, py::handle bins, py::handle axis, py::handle workers) {
    return dftBinsBy(x, bins, axis, workers, goertzelBins);
}

py::array sestet::chebwin(py::handle lengthIn, double at, bool sym) {
    const std::optional<long long> given = integerOf(lengthIn, "M");
    if (given ? *given < 0 : integerText(lengthIn)[0] == '-')
        throw py::value_error("M must be a non-negative integer, not " + integerText(lengthIn));
    if (!given) throw py::value_error("M is too large: at most 2147483646");
    const long long length = *given;
    // The periodic window is the symmetric one a sample longer, that sample dropped.
    const long long n = sym || length <= 1 ? length : length + 1;
    if (n > INT32_MAX) throw py::value_error("M is too large: at most 2147483646");
    py::array_t<double> w((py::ssize_t)n);
    const int32_t half = (int32_t)(n / 2 + n % 2);
    std::vector<double> divisors(half > 2 ? (std::size_t)(half - 2) : 0);
    if (half > 2) fillDivisors(divisors.data(), half - 2);
    {
        py::gil_scoped_release release;
        fillWindow(w.mutable_data(), (int32_t)n, at, divisors.empty() ? nullptr : divisors.data());
    }
    if (n == length) return std::move(w);
    return w[py::slice(0, (py::ssize_t)length, 1)].cast<py::array>();
}

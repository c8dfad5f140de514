// lattice_filter: rungstack's fast kernels on numpy arrays of any layout.
//
// The signal is walked as channels (every index of the other dimensions) of
// samples along the axis, a chunk of samples at a time, the stage delays
// carried from chunk to chunk in the final-conditions array itself. The
// kernels keep the whole state there between calls (the IIR buffer's last
// value is written before it is read), so chunks, blocks and channel groups
// give the bits of one call on the whole signal.
//
// Channels run in groups side by side (the kernels' lanes): a group is read
// in place when its channels' samples are contiguous float64 and evenly
// spaced, else gathered into a cache-sized buffer, and its outputs go
// through such a buffer, except a lone channel's, which the kernel writes
// where they belong.
#include "arrays.h"
#include "kernels.h"
#include "parallel.h"
#include "rungstack/kernels.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace py = pybind11;
using namespace sestet;

namespace {

// Samples per kernel call: a group's buffers stay in the second-level cache,
// and a signal is checked for often enough. Even, so that the FIR kernel's
// two-sample steps never leave an odd sample in the middle of a signal.
const int32_t chunkSamples = 4096;
// Channels per group, as measured (8 channels of 10^6 samples): the FIR
// lattice gains up to four, two registers of two; the IIR recurrence is
// latency-bound and the pair's lanes come free, while four run out of
// registers.
const int32_t firGroupLimit = 4;
const int32_t iirGroupLimit = 2;

struct Run {
    const double *k;
    int32_t stages;
    const double *v;  // null for the FIR lattice
    int32_t taps;
    Element element;
    Channels x;
    const char *xData;
    Channels y, g;  // g.starts empty when g is not asked for
    char *yData, *gData;
    bool single;
    double *state;  // channel c's M delays at c * stages
    int32_t groupSize;
};

bool aligned(const void *p) { return reinterpret_cast<std::uintptr_t>(p) % alignof(double) == 0; }

// The offsets' common spacing in doubles, or -1 when there is none.
std::ptrdiff_t evenSpacing(const std::vector<std::ptrdiff_t> &starts, std::ptrdiff_t first, int32_t count) {
    if (count == 1) return 0;
    const std::ptrdiff_t spacing = starts[(std::size_t)first + 1] - starts[(std::size_t)first];
    if (spacing % (std::ptrdiff_t)sizeof(double) != 0) return -1;
    for (int32_t c = 2; c < count; ++c)
        if (starts[(std::size_t)(first + c)] - starts[(std::size_t)(first + c - 1)] != spacing) return -1;
    return spacing / (std::ptrdiff_t)sizeof(double);
}

// Channels first ... first + count - 1, chunk by chunk.
void runGroup(const Run &run, std::ptrdiff_t first, int32_t count, Stop &stop) {
    const int32_t samples = (int32_t)run.x.samples;
    const std::size_t scratch = (std::size_t)count * (std::size_t)std::min(samples, chunkSamples);
    const bool hasG = !run.g.starts.empty();

    // In place where the kernel can walk the layout: every channel's samples
    // contiguous float64, the channels evenly spaced.
    const bool xInPlace = run.element == Element::float64 && run.x.step == (std::ptrdiff_t)sizeof(double) &&
                          aligned(run.xData) && evenSpacing(run.x.starts, first, count) >= 0;
    const std::ptrdiff_t xSpacing = xInPlace ? evenSpacing(run.x.starts, first, count) : 0;
    // Outputs straight into the result when the kernel's layout is the result's.
    const bool direct = count == 1 && !run.single;
    std::vector<double> xBuffer(xInPlace ? 0 : scratch);
    std::vector<double> yBuffer(direct ? 0 : scratch);
    std::vector<double> gBuffer(direct && hasG ? 0 : scratch);
    std::vector<double> w(run.v ? (std::size_t)run.stages + 1 : 0);
    double *state = run.state + first * run.stages;

    for (int32_t n0 = 0; n0 < samples; n0 += chunkSamples) {
        const int32_t chunk = std::min(chunkSamples, samples - n0);
        ChannelWalk walk;
        walk.channels = count;
        walk.kStep = 0;
        const double *x;
        if (xInPlace) {
            x = reinterpret_cast<const double *>(run.xData + run.x.starts[(std::size_t)first]) + n0;
            walk.xStep = xSpacing;
        } else {
            for (int32_t c = 0; c < count; ++c)
                readDoubles(run.element, run.xData + run.x.starts[(std::size_t)(first + c)] + n0 * run.x.step,
                            run.x.step, chunk, xBuffer.data() + (std::ptrdiff_t)c * chunk);
            x = xBuffer.data();
            walk.xStep = chunk;
        }
        double *y = direct ? reinterpret_cast<double *>(run.yData + run.y.starts[(std::size_t)first]) + n0
                           : yBuffer.data();
        double *g = direct && hasG ? reinterpret_cast<double *>(run.gData + run.g.starts[(std::size_t)first]) + n0
                                   : gBuffer.data();
        if (run.v)
            iirLatticeLadderReal(run.k, run.stages, run.v, run.taps, x, chunk, walk, state, w.data(), y, g);
        else
            firLatticeReal(run.k, run.stages, x, chunk, walk, state, y, g);
        if (!direct) {
            const std::ptrdiff_t size = run.single ? 4 : 8;
            for (int32_t c = 0; c < count; ++c) {
                writeValues(run.single, run.yData + run.y.starts[(std::size_t)(first + c)] + n0 * size,
                            y + (std::ptrdiff_t)c * chunk, chunk);
                if (hasG)
                    writeValues(run.single, run.gData + run.g.starts[(std::size_t)(first + c)] + n0 * size,
                                g + (std::ptrdiff_t)c * chunk, chunk);
            }
        }
        if (stop.requested()) return;
    }
}

// Laid out as channelMajorStrides lays out a new result.
bool isChannelMajor(const py::array &array, int axis) {
    const Channels channels = channelsOf(array, axis);
    const std::ptrdiff_t size = array.dtype().itemsize();
    if (channels.samples > 1 && channels.step != size) return false;
    for (std::size_t c = 0; c < channels.starts.size(); ++c)
        if (channels.starts[c] != (std::ptrdiff_t)c * channels.samples * size) return false;
    return true;
}

// A result of x's shape and the given dtype: a new one, channel after
// channel, or `out` when it fits.
py::array resultFor(py::handle out, const std::vector<py::ssize_t> &shape, int axis, bool single, const char *name) {
    if (out.is_none()) return emptyArray(single, shape, channelMajorStrides(shape, axis));
    if (!py::isinstance<py::array>(out)) throw py::type_error(std::string(name) + " must be a numpy array");
    py::array array = py::reinterpret_borrow<py::array>(out);
    const py::ssize_t size = single ? 4 : 8;
    if (shapeOf(array) != shape || !array.dtype().is(resultType(single)) ||
        (shape[(std::size_t)axis] > 1 && array.strides(axis) != size) || !array.writeable() || !aligned(array.data()))
        throw py::value_error(std::string(name) + " must be a writeable " + (single ? "float32" : "float64") +
                              " array of shape " + shapeText(shape) +
                              " whose samples along the axis are contiguous");
    return array;
}

py::tuple latticeFilter(py::handle kIn, py::handle xIn, py::handle vIn, py::handle ziIn, py::ssize_t axisIn,
                        py::handle workersIn, bool backward, py::handle stateIn, py::handle outIn) {
    const Doubles k = vectorOf(kIn, "k", "a 1-d array of lattice coefficients");
    if (k.size == 0) throw py::value_error("k must not be empty");
    if (k.size > INT32_MAX) throw py::value_error("k is too long");
    Doubles v;
    if (!vIn.is_none()) {
        v = vectorOf(vIn, "v", "a 1-d array of ladder taps");
        if (v.size == 0 || v.size > k.size + 1)
            throw py::value_error("v must hold 1 to len(k) + 1 = " + std::to_string(k.size + 1) +
                                  " ladder taps, not " + std::to_string(v.size));
    }
    const py::array x = asArray(xIn, "x");
    if (x.ndim() == 0) throw py::value_error("x must have at least one dimension");
    Run run;
    run.element = elementOf(x, "x");
    const int axis = axisOf(axisIn, x.ndim());
    const int workers = workersOf(workersIn);
    run.single = run.element == Element::float32;
    run.stages = (int32_t)k.size;
    run.k = k.data;
    run.v = vIn.is_none() ? nullptr : v.data;
    run.taps = (int32_t)v.size;
    run.x = channelsOf(x, axis);
    run.xData = static_cast<const char *>(x.data());
    lengthOf(run.x.samples, "x");
    const std::ptrdiff_t channels = (std::ptrdiff_t)run.x.starts.size();

    const std::vector<py::ssize_t> shape = shapeOf(x);
    std::vector<py::ssize_t> stateShape = shape;
    stateShape[(std::size_t)axis] = k.size;

    // The final conditions: the given state, updated in place, or a new
    // array seeded from zi (zeros without it). Always float64: the delays
    // carry on exactly into the next call.
    py::array zf;
    if (!stateIn.is_none()) {
        zf = py::reinterpret_borrow<py::array>(stateIn);
        if (!zf.dtype().is(py::dtype::of<double>()) || shapeOf(zf) != stateShape || !zf.writeable() ||
            !isChannelMajor(zf, axis))
            throw py::value_error("the state does not fit this block: blocks must keep their channels and axis");
    } else {
        zf = emptyArray(false, stateShape, channelMajorStrides(stateShape, axis));
        double *delays = static_cast<double *>(zf.mutable_data());
        if (ziIn.is_none()) {
            std::fill(delays, delays + channels * k.size, 0.0);
        } else {
            const py::array zi = asArray(ziIn, "zi");
            const Element element = elementOf(zi, "zi");
            if (shapeOf(zi) != stateShape)
                throw py::value_error("zi must have shape " + shapeText(stateShape) +
                                      " (x's shape with len(k) along the axis), not " + shapeText(shapeOf(zi)));
            const Channels ziChannels = channelsOf(zi, axis);
            for (std::ptrdiff_t c = 0; c < channels; ++c)
                readDoubles(element, static_cast<const char *>(zi.data()) + ziChannels.starts[(std::size_t)c],
                            ziChannels.step, k.size, delays + c * k.size);
        }
    }
    run.state = static_cast<double *>(zf.mutable_data());

    py::array y = resultFor(outIn, shape, axis, run.single, "out");
    run.y = channelsOf(y, axis);
    run.yData = static_cast<char *>(y.mutable_data());
    py::array g;
    run.gData = nullptr;
    if (backward) {
        g = emptyArray(run.single, shape, channelMajorStrides(shape, axis));
        run.g = channelsOf(g, axis);
        run.gData = static_cast<char *>(g.mutable_data());
    }

    // Groups of channels, at least as many as there are workers where there
    // are enough channels.
    const std::ptrdiff_t perWorker = (channels + workers - 1) / workers;
    const std::ptrdiff_t limit = run.v ? iirGroupLimit : firGroupLimit;
    run.groupSize = (int32_t)std::max<std::ptrdiff_t>(1, std::min(limit, perWorker));
    const std::ptrdiff_t groups = (channels + run.groupSize - 1) / run.groupSize;
    if (run.x.samples > 0)
        runPieces(groups, workers, [&](std::ptrdiff_t piece, Stop &stop) {
            const std::ptrdiff_t first = piece * run.groupSize;
            runGroup(run, first, (int32_t)std::min<std::ptrdiff_t>(run.groupSize, channels - first), stop);
        });
    if (backward) return py::make_tuple(y, g, zf);
    return py::make_tuple(y, zf);
}

}  // namespace

void bindLattice(py::module_ &module) {
    module.def("lattice_filter", &latticeFilter, py::arg("k"), py::arg("x"), py::arg("v"), py::arg("zi"),
               py::arg("axis"), py::arg("workers"), py::arg("return_backward"), py::arg("state"), py::arg("out"),
               "rungstack's lattice over numpy arrays: (y, zf) or (y, g, zf). sestet.lattice_filter documents it.");
}

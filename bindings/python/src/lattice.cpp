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
//
// Real float64 channels that lie side by side (a C-ordered (n, C) signal
// filtered along axis 0: each row holds a sample of every channel) are
// walked where they lie instead, one pass over each row with its channels
// in lanes (the kernels' row walk), no gather; the new results are laid out
// alike, their channels side by side in each row (C order for that signal).
//
// The lanes are the widest this processor has (AVX-512, AVX2 or SSE2),
// asked once a process: asking costs as much as a short call (frame/cpu.h).
#include "arrays.h"
#include "kernels.h"
#include "parallel.h"
#include "rungstack/kernels.h"

#include <algorithm>
#include <complex>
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
// lattice gains up to four, two registers of two (or one AVX2 register); the
// IIR recurrence is latency-bound and the pair's lanes come free, while four
// run out of SSE2 registers (but fill one AVX2 register).
const int32_t firGroupLimit = 4;
const int32_t iirGroupLimit = 2;

LatticeLanes processLanes() {
    static const LatticeLanes lanes = latticeLanesHere();
    return lanes;
}

struct Run {
    const double *k, *kIm;  // kIm, vIm null for real coefficients
    int32_t stages;
    const double *v, *vIm;  // v null for the FIR lattice
    int32_t taps;
    bool complex;         // the run's values, states and results
    bool complexX;        // x's values, read from two parts
    Element element;      // of x, or of each of its parts
    Channels x;
    const char *xData;
    Channels y, g;  // g.starts empty when g is not asked for
    char *yData, *gData;
    bool single;
    double *state;  // channel c's M delays at c * stages
    int32_t groupSize;
    LatticeLanes lanes;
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
    // contiguous float64 on their boundaries (the spacing keeps the first
    // channel's), the channels evenly spaced.
    const bool xInPlace = run.element == Element::float64 && run.x.step == (std::ptrdiff_t)sizeof(double) &&
                          aligned(run.xData + run.x.starts[(std::size_t)first]) &&
                          evenSpacing(run.x.starts, first, count) >= 0;
    const std::ptrdiff_t xSpacing = xInPlace ? evenSpacing(run.x.starts, first, count) : 0;
    // Outputs straight into the result when the kernel's layout is the
    // result's: one channel, or a signal of one chunk whose channels lie one
    // after the other (a block of a stream, say).
    const auto laidOutForKernel = [&](const Channels &channels) {
        return count == 1 || (samples <= chunkSamples && evenSpacing(channels.starts, first, count) == samples);
    };
    const bool direct = !run.single && laidOutForKernel(run.y) && (!hasG || laidOutForKernel(run.g));
    const Scratch xBuffer(xInPlace ? 0 : scratch);
    const Scratch yBuffer(direct ? 0 : scratch);
    const Scratch gBuffer(direct && hasG ? 0 : scratch);
    const Scratch w(run.v ? (std::size_t)run.stages + 1 : 0);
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
            iirLatticeLadderReal(run.k, run.stages, run.v, run.taps, x, chunk, walk, state, w.data(), y, g, run.lanes);
        else
            firLatticeReal(run.k, run.stages, x, chunk, walk, state, y, g, run.lanes);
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

// Whether the run's channels lie side by side where the row walk reads
// them: real float64 values on their boundaries, channel c at c doubles
// from the first, rows of samples at least as far apart as a row's values.
bool liesInRows(const Run &run, std::ptrdiff_t channels) {
    if (run.complex || run.element != Element::float64 || channels < 2 || run.stages > fastStagesLimit)
        return false;
    const std::ptrdiff_t size = (std::ptrdiff_t)sizeof(double);
    if (!aligned(run.xData + run.x.starts[0]) || run.x.step % size != 0 || run.x.step < channels * size)
        return false;
    for (std::ptrdiff_t c = 1; c < channels; ++c)
        if (run.x.starts[(std::size_t)c] != run.x.starts[0] + c * size) return false;
    return true;
}

// Element strides of a new result laid out as liesInRows reads x: the
// channels (as channelsOf counts them) side by side, a row per sample.
std::vector<py::ssize_t> channelMinorStrides(const std::vector<py::ssize_t> &shape, int axis) {
    std::vector<py::ssize_t> strides(shape.size());
    py::ssize_t running = 1;
    for (std::size_t d = shape.size(); d-- > 0;) {
        if ((int)d == axis) continue;
        strides[d] = running;
        running = sizeProduct(running, shape[d]);
    }
    strides[(std::size_t)axis] = running;
    return strides;
}

// Channels first ... first + count - 1 of rows that lie as liesInRows says,
// and results laid out by channelMinorStrides, chunk by chunk.
void runRows(const Run &run, std::ptrdiff_t first, int32_t count, std::ptrdiff_t channels, Stop &stop) {
    const int32_t samples = (int32_t)run.x.samples;
    const double *x = reinterpret_cast<const double *>(run.xData + run.x.starts[0]) + first;
    double *y = reinterpret_cast<double *>(run.yData) + first;
    double *g = run.gData ? reinterpret_cast<double *>(run.gData) + first : nullptr;
    const RowWalk walk = {count, run.x.step / (std::ptrdiff_t)sizeof(double), channels};
    double *state = run.state + first * run.stages;
    for (int32_t n0 = 0; n0 < samples; n0 += chunkSamples) {
        const int32_t chunk = std::min(chunkSamples, samples - n0);
        const std::ptrdiff_t xAt = n0 * walk.xRow, outAt = n0 * walk.outRow;
        if (run.v)
            iirLatticeLadderRealRows(run.k, run.stages, run.v, run.taps, x + xAt, chunk, walk, state, y + outAt,
                                     g ? g + outAt : nullptr, run.lanes);
        else
            firLatticeRealRows(run.k, run.stages, x + xAt, chunk, walk, state, y + outAt, g ? g + outAt : nullptr,
                               run.lanes);
        if (stop.requested()) return;
    }
}

// The complex forms: x is read into two planes, the delays kept in two
// planes for the group and written back to the interleaved final
// conditions at the end, the outputs interleaved on the way out.
void runComplexGroup(const Run &run, std::ptrdiff_t first, int32_t count, Stop &stop) {
    const int32_t samples = (int32_t)run.x.samples, stages = run.stages;
    const std::size_t scratch = (std::size_t)count * (std::size_t)std::min(samples, chunkSamples);
    const bool hasG = !run.g.starts.empty();
    const Scratch xr(scratch), xi(run.complexX ? scratch : 0), yr(scratch), yi(scratch), gr(scratch), gi(scratch);
    const Scratch sr((std::size_t)count * stages), si((std::size_t)count * stages);
    const Scratch wr((std::size_t)stages + 1), wi((std::size_t)stages + 1);
    std::fill(wr.data(), wr.data() + stages + 1, 0.0);
    std::fill(wi.data(), wi.data() + stages + 1, 0.0);
    std::complex<double> *delays = reinterpret_cast<std::complex<double> *>(run.state) + first * stages;
    for (std::ptrdiff_t i = 0; i < (std::ptrdiff_t)count * stages; ++i) {
        sr.data()[i] = delays[i].real();
        si.data()[i] = delays[i].imag();
    }
    const std::ptrdiff_t part = run.element == Element::float32 ? 4 : 8;  // the imaginary part's offset
    const std::ptrdiff_t size = run.single ? 8 : 16;
    const ConstPlanes k = {run.k, run.kIm}, v = {run.v, run.vIm};
    const Planes state = {sr.data(), si.data()}, w = {wr.data(), wi.data()};
    for (int32_t n0 = 0; n0 < samples; n0 += chunkSamples) {
        const int32_t chunk = std::min(chunkSamples, samples - n0);
        for (int32_t c = 0; c < count; ++c) {
            const char *from = run.xData + run.x.starts[(std::size_t)(first + c)] + n0 * run.x.step;
            readDoubles(run.element, from, run.x.step, chunk, xr.data() + (std::ptrdiff_t)c * chunk);
            if (run.complexX)
                readDoubles(run.element, from + part, run.x.step, chunk, xi.data() + (std::ptrdiff_t)c * chunk);
        }
        ChannelWalk walk;
        walk.channels = count;
        walk.kStep = 0;
        walk.xStep = chunk;
        const ConstPlanes x = {xr.data(), run.complexX ? xi.data() : nullptr};
        const Planes y = {yr.data(), yi.data()}, g = {gr.data(), gi.data()};
        if (run.v)
            iirLatticeLadderComplex(k, stages, v, run.taps, x, chunk, walk, state, w, y, g);
        else
            firLatticeComplex(k, stages, x, chunk, walk, state, y, g);
        for (int32_t c = 0; c < count; ++c) {
            const std::ptrdiff_t at = (std::ptrdiff_t)c * chunk;
            writeComplex(run.single, run.yData + run.y.starts[(std::size_t)(first + c)] + n0 * size, y.re + at,
                         y.im + at, chunk);
            if (hasG)
                writeComplex(run.single, run.gData + run.g.starts[(std::size_t)(first + c)] + n0 * size, g.re + at,
                             g.im + at, chunk);
        }
        if (stop.requested()) break;
    }
    for (std::ptrdiff_t i = 0; i < (std::ptrdiff_t)count * stages; ++i)
        delays[i] = std::complex<double>(sr.data()[i], si.data()[i]);
}

// Coefficients in two planes, im empty for real ones.
struct ComplexVector {
    std::vector<double> re, im;
};

ComplexVector planesOf(const py::array &array, const char *name, const char *expected) {
    if (array.ndim() != 1)
        throw py::value_error(std::string(name) + " must be " + expected + ", not of shape " + shapeText(shapeOf(array)));
    ComplexVector planes;
    const std::ptrdiff_t n = lengthOf(array.shape(0), name);  // before any copy
    planes.re.resize((std::size_t)n);
    const char *data = static_cast<const char *>(array.data());
    if (isComplex(array)) {
        const Element element = partsOf(array, name, "numbers");
        planes.im.resize((std::size_t)n);
        readDoubles(element, data, array.strides(0), n, planes.re.data());
        readDoubles(element, data + array.dtype().itemsize() / 2, array.strides(0), n, planes.im.data());
    } else {
        readDoubles(elementOf(array, name, "numbers (float, complex, integer or bool)"), data, array.strides(0), n,
                    planes.re.data());
    }
    return planes;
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

// Whether the bytes two arrays span meet (numpy.may_share_memory's test).
bool mayOverlap(const py::array &a, const py::array &b) {
    const auto span = [](const py::array &array) {
        const char *low = static_cast<const char *>(array.data()), *high = low;
        for (py::ssize_t d = 0; d < array.ndim(); ++d) {
            if (array.shape(d) == 0) return std::make_pair(low, low);
            const std::ptrdiff_t reach = (array.shape(d) - 1) * array.strides(d);
            (reach < 0 ? low : high) += reach;
        }
        return std::make_pair(low, high + array.itemsize());
    };
    const auto sa = span(a), sb = span(b);
    return sa.first < sb.second && sb.first < sa.second;
}

// A result of x's shape and the given dtype: a new one, channel after
// channel, or `out` when it fits.
py::array resultFor(py::handle out, const std::vector<py::ssize_t> &shape, int axis, const py::dtype &dtype,
                    const char *name) {
    if (out.is_none()) return emptyArray(dtype, shape, channelMajorStrides(shape, axis));
    if (!py::isinstance<py::array>(out)) throw py::type_error(std::string(name) + " must be a numpy array");
    py::array array = py::reinterpret_borrow<py::array>(out);
    // The results are stored as doubles (floats for float32), a complex
    // value's parts each on its own boundary.
    const std::size_t alignment = (std::size_t)(dtype.kind() == 'c' ? dtype.itemsize() / 2 : dtype.itemsize());
    if (shapeOf(array) != shape || !array.dtype().is(dtype) ||
        (shape[(std::size_t)axis] > 1 && array.strides(axis) != dtype.itemsize()) || !array.writeable() ||
        !aligned(array.data()) || !alignedTo(array, alignment))
        throw py::value_error(std::string(name) + " must be a writeable " + py::str(py::handle(dtype)).cast<std::string>() +
                              " array of shape " + shapeText(shape) +
                              " whose samples along the axis are contiguous, its values aligned");
    return array;
}

}  // namespace

py::tuple sestet::latticeFilter(py::handle kIn, py::handle xIn, py::handle vIn, py::handle ziIn, py::handle axisIn,
                                py::handle workersIn, bool backward, py::handle stateIn, py::handle outIn) {
    const char *kExpected = "a 1-d array of lattice coefficients", *vExpected = "a 1-d array of ladder taps";
    const py::array kArray = asArray(kIn, "k");
    const bool hasV = !vIn.is_none(), hasZi = !ziIn.is_none();
    const py::array vArray = hasV ? asArray(vIn, "v") : py::array();
    const py::array x = asArray(xIn, "x");
    const py::array ziArray = hasZi ? asArray(ziIn, "zi") : py::array();
    if (x.ndim() == 0) throw py::value_error("x must have at least one dimension");
    Run run;
    run.complexX = isComplex(x);
    run.complex = run.complexX || isComplex(kArray) || (hasV && isComplex(vArray)) || (hasZi && isComplex(ziArray)) ||
                  (!stateIn.is_none() && isComplex(py::reinterpret_borrow<py::array>(stateIn)));
    // Real coefficients are used in place; complex runs take both planes.
    Doubles k, v;
    ComplexVector kPlanes, vPlanes;
    if (run.complex) {
        kPlanes = planesOf(kArray, "k", kExpected);
        k.size = (std::ptrdiff_t)kPlanes.re.size();
        if (hasV) {
            vPlanes = planesOf(vArray, "v", vExpected);
            v.size = (std::ptrdiff_t)vPlanes.re.size();
        }
    } else {
        k = vectorOf(kArray, "k", kExpected);
        if (hasV) v = vectorOf(vArray, "v", vExpected);
    }
    if (k.size == 0) throw py::value_error("k must not be empty");
    if (hasV && (v.size == 0 || v.size > k.size + 1))
        throw py::value_error("v must hold 1 to len(k) + 1 = " + std::to_string(k.size + 1) + " ladder taps, not " +
                              std::to_string(v.size));
    const char *xExpected = run.complex ? "numbers (float, complex, integer or bool)"
                                        : "real numbers (float64, float32, integer or bool)";
    run.element = run.complexX ? partsOf(x, "x", xExpected) : elementOf(x, "x", xExpected);
    const int axis = axisOf(axisIn, x.ndim());
    const int workers = workersOf(workersIn);
    run.single = run.element == Element::float32;
    run.stages = (int32_t)k.size;
    run.taps = (int32_t)v.size;
    if (run.complex) {
        run.k = kPlanes.re.data();
        run.kIm = kPlanes.im.empty() ? nullptr : kPlanes.im.data();
        run.v = hasV ? vPlanes.re.data() : nullptr;
        run.vIm = vPlanes.im.empty() ? nullptr : vPlanes.im.data();
    } else {
        run.k = k.data;
        run.kIm = run.vIm = nullptr;
        run.v = hasV ? v.data : nullptr;
    }
    lengthOf(x.shape(axis), "x");
    run.x = channelsOf(x, axis);
    run.xData = static_cast<const char *>(x.data());
    const std::ptrdiff_t channels = (std::ptrdiff_t)run.x.starts.size();

    const std::vector<py::ssize_t> shape = shapeOf(x);
    std::vector<py::ssize_t> stateShape = shape;
    stateShape[(std::size_t)axis] = k.size;

    // The final conditions: the given state, updated in place, or a new
    // array seeded from zi (zeros without it). Always double (complex for a
    // complex run): the delays carry on exactly into the next call.
    const py::dtype stateType = resultType(false, run.complex);
    const std::ptrdiff_t planes = run.complex ? 2 : 1;
    py::array zf;
    if (!stateIn.is_none()) {
        zf = py::reinterpret_borrow<py::array>(stateIn);
        if (!zf.dtype().is(stateType) || shapeOf(zf) != stateShape || !zf.writeable() || !aligned(zf.data()) ||
            !isChannelMajor(zf, axis))
            throw py::value_error("the state does not fit this block: blocks must keep their channels and axis");
        // The delays change as the block is read and y written.
        if (mayOverlap(zf, x)) throw py::value_error("the state must not share memory with the block");
        if (!outIn.is_none() && py::isinstance<py::array>(outIn) &&
            mayOverlap(zf, py::reinterpret_borrow<py::array>(outIn)))
            throw py::value_error("out must not share memory with the state");
    } else {
        zf = emptyArray(stateType, stateShape, channelMajorStrides(stateShape, axis));
        double *delays = static_cast<double *>(zf.mutable_data());
        if (!hasZi) {
            std::fill(delays, delays + planes * channels * k.size, 0.0);
        } else {
            if (shapeOf(ziArray) != stateShape)
                throw py::value_error("zi must have shape " + shapeText(stateShape) +
                                      " (x's shape with len(k) along the axis), not " + shapeText(shapeOf(ziArray)));
            const bool complexZi = isComplex(ziArray);
            const Element element = complexZi ? partsOf(ziArray, "zi", "numbers") : elementOf(ziArray, "zi", xExpected);
            const Channels ziChannels = channelsOf(ziArray, axis);
            const char *data = static_cast<const char *>(ziArray.data());
            std::vector<double> part((std::size_t)k.size);
            for (std::ptrdiff_t c = 0; c < channels; ++c) {
                const char *from = data + ziChannels.starts[(std::size_t)c];
                double *to = delays + planes * c * k.size;
                if (!run.complex) {
                    readDoubles(element, from, ziChannels.step, k.size, to);
                    continue;
                }
                // Interleaved: real parts at even places, imaginary at odd.
                readDoubles(element, from, ziChannels.step, k.size, part.data());
                for (std::ptrdiff_t m = 0; m < k.size; ++m) to[2 * m] = part[(std::size_t)m];
                if (complexZi) readDoubles(element, from + ziArray.dtype().itemsize() / 2, ziChannels.step, k.size, part.data());
                for (std::ptrdiff_t m = 0; m < k.size; ++m) to[2 * m + 1] = complexZi ? part[(std::size_t)m] : 0.0;
            }
        }
    }
    run.state = static_cast<double *>(zf.mutable_data());

    // Rows walked in place where the channels lie side by side and the
    // results are new.
    const std::ptrdiff_t perWorker = (channels + workers - 1) / workers;
    const bool rows = outIn.is_none() && run.x.samples > 0 && liesInRows(run, channels);
    const auto resultStrides = [&] { return rows ? channelMinorStrides(shape, axis) : channelMajorStrides(shape, axis); };
    run.lanes = processLanes();

    const py::dtype type = resultType(run.single, run.complex);
    py::array y = outIn.is_none() ? emptyArray(type, shape, resultStrides()) : resultFor(outIn, shape, axis, type, "out");
    if (!outIn.is_none() && mayOverlap(x, y)) throw py::value_error("out must not share memory with the block");
    run.y = channelsOf(y, axis);
    run.yData = static_cast<char *>(y.mutable_data());
    py::array g;
    run.gData = nullptr;
    if (backward) {
        g = emptyArray(type, shape, resultStrides());
        run.g = channelsOf(g, axis);
        run.gData = static_cast<char *>(g.mutable_data());
    }

    if (rows) {
        // Pieces of whole groups of four channels, as many as there are
        // workers where there are enough channels; of whole cache lines of a
        // row (eight channels) where each worker has that many.
        const std::ptrdiff_t piece =
            workers == 1 ? channels : perWorker >= 8 ? (perWorker + 7) / 8 * 8 : (perWorker + 3) / 4 * 4;
        runPieces((channels + piece - 1) / piece, workers, [&](std::ptrdiff_t p, Stop &stop) {
            const std::ptrdiff_t first = p * piece;
            runRows(run, first, (int32_t)std::min<std::ptrdiff_t>(piece, channels - first), channels, stop);
        });
        if (backward) return py::make_tuple(y, g, zf);
        return py::make_tuple(y, zf);
    }

    // Groups of channels, at least as many as there are workers where there
    // are enough channels.
    // AVX2 runs the IIR's four channels in one register, AVX-512 eight of either.
    const std::ptrdiff_t limit = run.lanes >= latticeAvx512                ? 8
                                 : run.v && run.lanes < latticeAvx2 ? iirGroupLimit
                                                                    : firGroupLimit;
    run.groupSize = (int32_t)std::max<std::ptrdiff_t>(1, std::min(limit, perWorker));
    const std::ptrdiff_t groups = (channels + run.groupSize - 1) / run.groupSize;
    if (run.x.samples > 0)
        runPieces(groups, workers, [&](std::ptrdiff_t piece, Stop &stop) {
            const std::ptrdiff_t first = piece * run.groupSize;
            const int32_t count = (int32_t)std::min<std::ptrdiff_t>(run.groupSize, channels - first);
            if (run.complex)
                runComplexGroup(run, first, count, stop);
            else
                runGroup(run, first, count, stop);
        });
    if (backward) return py::make_tuple(y, g, zf);
    return py::make_tuple(y, zf);
}

std::string sestet::latticeLanes() { return latticeLanesName(latticeLanesHere()); }

// k or v as lattice_filter reads them, with its refusals: a new float64
// array, complex128 for complex values.
py::array sestet::latticeCoefficients(py::handle values, const std::string &name) {
    const bool isK = name == "k";
    const char *label = isK ? "k" : "v";
    const char *expected = isK ? "a 1-d array of lattice coefficients" : "a 1-d array of ladder taps";
    const py::array array = asArray(values, label);
    if (!isComplex(array)) {
        const Doubles real = vectorOf(array, label, expected);
        py::array_t<double> copy(real.size);
        std::copy(real.data, real.data + real.size, copy.mutable_data());
        return std::move(copy);
    }
    const ComplexVector planes = planesOf(array, label, expected);
    py::array copy(resultType(false, true), std::vector<py::ssize_t>{(py::ssize_t)planes.re.size()});
    writeComplex(false, static_cast<char *>(copy.mutable_data()), planes.re.data(), planes.im.data(),
                 (std::ptrdiff_t)planes.re.size());
    return copy;
}

// The numpy-style functions' argument conventions, written once.
//
// - Anything numpy.asarray takes is an argument; float64, float32, every
//   integer type and bool are read as doubles, in place where the kernel can
//   walk the array's strides, otherwise converted once.
// - float32 data gives float32 results, computed in double and rounded once
//   on the way out; everything else gives float64.
// - Complex and other types raise TypeError, a wrong shape ValueError, both
//   naming the argument and what it should be.
#ifndef SESTET_ARRAYS_H
#define SESTET_ARRAYS_H

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sestet {

namespace py = pybind11;

// The element types read as doubles, by numpy's type number.
enum class Element { float64, float32, int8, int16, int32, int64, uint8, uint16, uint32, uint64, boolean };

inline std::string typeName(const py::array &array) { return py::str(array.dtype()).cast<std::string>(); }

// numpy.asarray(value), through numpy's C interface, numpy's own error
// raised when it cannot; the host-form layer takes its arrays this way too.
inline py::array numpyArray(py::handle value) {
    using api = py::detail::npy_api;
    PyObject *array = api::get().PyArray_FromAny_(value.ptr(), nullptr, 0, 0, api::NPY_ARRAY_ENSUREARRAY_, nullptr);
    if (!array) throw py::error_already_set();
    return py::reinterpret_steal<py::array>(array);
}

// The numpy-style layer's argument: numpy's error becomes a TypeError naming it.
inline py::array asArray(py::handle value, const char *name) {
    py::array array;
    try {
        array = numpyArray(value);
    } catch (py::error_already_set &) {
        throw py::type_error(std::string(name) + " must be an array of real numbers");
    }
    // Bytes in the other order are put in this machine's, once.
    if (array.dtype().byteorder() == '>') array = array.attr("astype")(array.dtype().attr("newbyteorder")("="));
    return array;
}

inline Element elementOf(const py::array &array, const char *name,
                         const char *expected = "real numbers (float64, float32, integer or bool)") {
    const py::dtype dtype = array.dtype();
    const char kind = dtype.kind();
    const py::ssize_t size = dtype.itemsize();
    {
        if (kind == 'f' && size == 8) return Element::float64;
        if (kind == 'f' && size == 4) return Element::float32;
        if (kind == 'b') return Element::boolean;
        if (kind == 'i' || kind == 'u') {
            const bool s = kind == 'i';
            switch (size) {
            case 1: return s ? Element::int8 : Element::uint8;
            case 2: return s ? Element::int16 : Element::uint16;
            case 4: return s ? Element::int32 : Element::uint32;
            case 8: return s ? Element::int64 : Element::uint64;
            default: break;
            }
        }
    }
    throw py::type_error(std::string(name) + " must be an array of " + expected + ", not " + typeName(array));
}

// f(T()) with T the element's C type.
template <class F>
inline void withElement(Element element, F &&f) {
    switch (element) {
    case Element::float64: f(double()); break;
    case Element::float32: f(float()); break;
    case Element::int8: f(int8_t()); break;
    case Element::int16: f(int16_t()); break;
    case Element::int32: f(int32_t()); break;
    case Element::int64: f(int64_t()); break;
    case Element::uint8: f(uint8_t()); break;
    case Element::uint16: f(uint16_t()); break;
    case Element::uint32: f(uint32_t()); break;
    case Element::uint64: f(uint64_t()); break;
    case Element::boolean: f(bool()); break;
    }
}

// A complex array's parts, each read as a real array of this element type.
inline Element partsOf(const py::array &array, const char *name, const char *expected) {
    const py::ssize_t size = array.dtype().itemsize();
    if (array.dtype().kind() != 'c' || (size != 16 && size != 8))
        throw py::type_error(std::string(name) + " must be an array of " + expected + ", not " + typeName(array));
    return size == 16 ? Element::float64 : Element::float32;
}

inline bool isComplex(const py::array &array) { return array.dtype().kind() == 'c'; }

// a * b for sizes and counts, or MemoryError when the product overflows:
// nothing that large can be allocated.
inline std::ptrdiff_t sizeProduct(std::ptrdiff_t a, std::ptrdiff_t b) {
    std::ptrdiff_t product;
    if (__builtin_mul_overflow(a, b, &product)) throw std::bad_alloc();
    return product;
}

// Whether every element of the array lies on an `alignment` boundary: its
// start and every stride that moves (numpy's ALIGNED flag, for any alignment).
inline bool alignedTo(const py::array &array, std::size_t alignment) {
    std::uintptr_t bits = reinterpret_cast<std::uintptr_t>(array.data());
    for (py::ssize_t d = 0; d < array.ndim(); ++d) {
        if (array.shape(d) == 0) return true;
        if (array.shape(d) > 1) bits |= (std::uintptr_t)array.strides(d);
    }
    return bits % alignment == 0;
}

template <class T>
inline double valueAt(const char *from) {
    T value;
    __builtin_memcpy(&value, from, sizeof value);
    return (double)value;
}

// count values from `from`, step bytes apart, as doubles.
inline void readDoubles(Element element, const char *from, std::ptrdiff_t step, std::ptrdiff_t count, double *to) {
    withElement(element, [&](auto type) {
        typedef decltype(type) T;
        for (std::ptrdiff_t i = 0; i < count; ++i) to[i] = valueAt<T>(from + i * step);
    });
}

inline py::dtype resultType(bool single, bool complex = false) {
    if (complex) return single ? py::dtype::of<std::complex<float>>() : py::dtype::of<std::complex<double>>();
    return single ? py::dtype::of<float>() : py::dtype::of<double>();
}

// count doubles into contiguous result values at `to`: float64, or float32
// rounded once.
inline void writeValues(bool single, char *to, const double *values, std::ptrdiff_t count) {
    if (single) {
        float *out = reinterpret_cast<float *>(to);
        for (std::ptrdiff_t i = 0; i < count; ++i) out[i] = (float)values[i];
    } else {
        __builtin_memcpy(to, values, (std::size_t)count * sizeof(double));
    }
}

// Doubles left unfilled: buffers the kernels write before they read them.
class Scratch {
public:
    explicit Scratch(std::size_t count)
        : values_(count ? static_cast<double *>(std::malloc(bytesFor(count))) : nullptr) {
        if (count && !values_) throw std::bad_alloc();
    }
    double *data() const { return values_.get(); }

private:
    static std::size_t bytesFor(std::size_t count) {
        std::size_t bytes;
        if (__builtin_mul_overflow(count, sizeof(double), &bytes)) throw std::bad_alloc();
        return bytes;
    }
    struct Free {
        void operator()(double *p) const { std::free(p); }
    };
    std::unique_ptr<double, Free> values_;
};

// count values as complex results at `to`, from their two planes.
template <class T>
inline void writeComplexAs(char *to, const double *re, const double *im, std::ptrdiff_t count) {
    std::complex<T> *out = reinterpret_cast<std::complex<T> *>(to);
    for (std::ptrdiff_t i = 0; i < count; ++i) out[i] = std::complex<T>((T)re[i], (T)im[i]);
}
inline void writeComplex(bool single, char *to, const double *re, const double *im, std::ptrdiff_t count) {
    if (single)
        writeComplexAs<float>(to, re, im, count);
    else
        writeComplexAs<double>(to, re, im, count);
}

// A dimension's length as the kernels count: at most 2^31 - 1.
inline int32_t lengthOf(py::ssize_t length, const char *name) {
    if (length > std::numeric_limits<int32_t>::max())
        throw py::value_error(std::string(name) + " is too long: at most 2147483647 values along the axis");
    return (int32_t)length;
}

// A vector of coefficients (k, v, bins, d, e): used in place when it is
// contiguous float64, else converted once.
struct Doubles {
    const double *data = nullptr;
    std::ptrdiff_t size = 0;
    py::array array;              // keeps the values alive
    std::vector<double> storage;  // the converted values
};

inline Doubles vectorOf(py::handle value, const char *name, const char *expected = "1-d") {
    Doubles out;
    out.array = asArray(value, name);
    const py::array &array = out.array;
    if (array.ndim() != 1)
        throw py::value_error(std::string(name) + " must be " + expected + ", not of shape " +
                              py::str(array.attr("shape")).cast<std::string>());
    const Element element = elementOf(array, name);
    // Refused before any copy: the kernels count these in 32 bits.
    out.size = lengthOf(array.shape(0), name);
    if (element == Element::float64 && (array.strides(0) == sizeof(double) || out.size <= 1) &&
        alignedTo(array, alignof(double))) {
        out.data = static_cast<const double *>(array.data());
    } else {
        out.storage.resize((std::size_t)out.size);
        readDoubles(element, static_cast<const char *>(array.data()), array.strides(0), out.size, out.storage.data());
        out.data = out.storage.data();
    }
    return out;
}

// An integer argument: int, numpy integers, bool, anything with __index__
// (TypeError naming it otherwise). Nothing when it lies beyond long long:
// out of every range here, which the caller refuses in its own words,
// showing the value through integerText.
inline std::optional<long long> integerOf(py::handle value, const char *name, const char *what = "an integer") {
    if (!PyIndex_Check(value.ptr())) throw py::type_error(std::string(name) + " must be " + what);
    const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
    if (!index) throw py::error_already_set();
    int overflow = 0;
    const long long result = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
    if (overflow != 0) return std::nullopt;
    if (result == -1 && PyErr_Occurred()) throw py::error_already_set();
    return result;
}

// An integer argument as Python writes it, for messages (integerOf has checked it).
inline std::string integerText(py::handle value) {
    return py::str(py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()))).cast<std::string>();
}

inline int axisOf(py::handle axisIn, py::ssize_t ndim, const char *name = "axis") {
    const std::optional<long long> axis = integerOf(axisIn, name);
    if (!axis || *axis < -ndim || *axis >= ndim)
        throw py::value_error(std::string(name) + " " + integerText(axisIn) + " is out of bounds for an array of " +
                              std::to_string(ndim) + " dimension" + (ndim == 1 ? "" : "s"));
    return (int)(*axis < 0 ? *axis + ndim : *axis);
}

// workers as scipy.fft takes it: None is 1, -1 every processor, -2 all but one, ...
inline int workersOf(py::handle workers) {
    if (workers.is_none()) return 1;
    if (PyBool_Check(workers.ptr())) throw py::type_error("workers must be an integer or None");
    const std::optional<long long> given = integerOf(workers, "workers", "an integer or None");
    if (!given) throw py::value_error("workers " + integerText(workers) + " is out of range for a count of threads");
    const long long processors = (long long)std::thread::hardware_concurrency();
    if (*given == 0 || (*given < 0 && processors + 1 + *given < 1))
        throw py::value_error("workers must be a positive count, or negative for all processors but -workers - 1, not " +
                              integerText(workers));
    const long long count = *given;
    if (count > 0) return count > 4096 ? 4096 : (int)count;
    return (int)(processors + 1 + count);
}

// The array of the given shape and dtype, with the given strides in
// elements, left unfilled: the kernels write every value.
inline py::array emptyArray(const py::dtype &dtype, const std::vector<py::ssize_t> &shape,
                            const std::vector<py::ssize_t> &elementStrides) {
    std::vector<py::ssize_t> strides(elementStrides.size());
    for (std::size_t i = 0; i < strides.size(); ++i) strides[i] = sizeProduct(elementStrides[i], dtype.itemsize());
    return py::array(dtype, shape, strides);
}

// An array seen as channels of samples along one axis, the channels in C
// order over the other dimensions: where each starts (bytes from data) and
// the step between its samples (bytes).
struct Channels {
    std::vector<std::ptrdiff_t> starts;
    std::ptrdiff_t step = 0;
    std::ptrdiff_t samples = 0;
};

inline Channels channelsOf(const py::array &array, int axis) {
    Channels channels;
    const py::ssize_t ndim = array.ndim();
    channels.samples = array.shape(axis);
    channels.step = array.strides(axis);
    std::ptrdiff_t count = 1;
    for (py::ssize_t d = 0; d < ndim; ++d)
        if (d != axis) count = sizeProduct(count, array.shape(d));
    channels.starts.resize((std::size_t)count);
    for (std::ptrdiff_t c = 0; c < count; ++c) {
        std::ptrdiff_t rest = c, start = 0;
        for (py::ssize_t d = ndim - 1; d >= 0; --d) {
            if (d == axis) continue;
            start += (rest % array.shape(d)) * array.strides(d);
            rest /= array.shape(d);
        }
        channels.starts[(std::size_t)c] = start;
    }
    return channels;
}

// Element strides of a result of this shape whose channels (as channelsOf
// counts them) lie one after the other, each one's samples contiguous.
inline std::vector<py::ssize_t> channelMajorStrides(const std::vector<py::ssize_t> &shape, int axis) {
    std::vector<py::ssize_t> strides(shape.size());
    py::ssize_t running = shape[(std::size_t)axis];
    strides[(std::size_t)axis] = 1;
    for (std::size_t d = shape.size(); d-- > 0;) {
        if ((int)d == axis) continue;
        strides[d] = running;
        running = sizeProduct(running, shape[d]);
    }
    return strides;
}

inline std::string shapeText(const std::vector<py::ssize_t> &shape) {
    std::string text = "(";
    for (std::size_t i = 0; i < shape.size(); ++i) text += (i ? ", " : "") + std::to_string(shape[i]);
    return text + (shape.size() == 1 ? ",)" : ")");
}

inline std::vector<py::ssize_t> shapeOf(const py::array &array) {
    return std::vector<py::ssize_t>(array.shape(), array.shape() + array.ndim());
}

}  // namespace sestet

#endif

// The numpy host layer: numpy arrays in, one call through the stand-in host's
// call path (its plain build), numpy arrays out.
//
// Inputs: a float64 array that is Fortran-ordered, aligned and in native byte
// order is lent to the call as it is; anything else is converted once into
// such an array (complex values into two of them, the host's separate
// planes). int32, bool and str become int32, logical and char arrays, so the
// modules' own refusals apply to them.
#include "arrays.h"
#include "mexhost/harness.h"
#include "parallel.h"
#include "plain.h"

#include <pybind11/complex.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace py = pybind11;

// Every module's gateway, compiled with its mexFunction renamed;
// gateways.inc holds one SESTET_GATEWAY(name) for each, from the module list.
extern "C" {
#define SESTET_GATEWAY(name) void sestet_gateway_##name(int, mxArray *[], int, const mxArray *[]);
#include "gateways.inc"
#undef SESTET_GATEWAY
const char *mexVersion(void);
}

namespace {

struct Entry {
    const char *name;
    mexhost::Gateway gateway;
};

const Entry gateways[] = {
#define SESTET_GATEWAY(name) {#name, sestet_gateway_##name},
#include "gateways.inc"
#undef SESTET_GATEWAY
};

// The package's own classes, created once at import.
PyObject *refusalClass = nullptr;
PyObject *warningClass = nullptr;
PyObject *hostErrorClass = nullptr;

mexhost::Gateway gatewayOf(const std::string &name) {
    for (const Entry &entry : gateways)
        if (name == entry.name) return entry.gateway;
    throw py::value_error("sestet: no module named '" + name + "'");
}

// The most outputs a call may ask for, as mexcall allows.
constexpr int maxNargout = 32;

// numpy's shape as the host's sizes: 0-d is 1x1, 1-d a row. Checked before
// anything is converted, so an array too large for the host costs nothing.
std::vector<int32_t> hostDims(py::ssize_t ndim, const py::ssize_t *shape) {
    std::vector<int32_t> dims;
    if (ndim == 0) dims = {1, 1};
    if (ndim == 1) dims.push_back(1);
    long long count = 1;
    bool tooLarge = false;
    for (py::ssize_t k = 0; k < ndim; ++k) {
        const py::ssize_t d = shape[k];
        if (d > INT32_MAX || (count != 0 && (count *= d) > INT32_MAX)) tooLarge = true;
        dims.push_back(static_cast<int32_t>(std::min<py::ssize_t>(d, INT32_MAX)));
        if (d == 0) count = 0;
    }
    if (tooLarge)
        throw py::value_error("sestet: an array of more than 2147483647 elements does not fit the host");
    return dims;
}

std::vector<int32_t> hostDims(const py::array &array) { return hostDims(array.ndim(), array.shape()); }

const py::detail::npy_api &npy() { return py::detail::npy_api::get(); }

// `array` as an aligned, Fortran-ordered, native array of numpy type
// `typeNumber`: the array itself when it already is one, else one converted
// copy (numpy.require(array, dtype, ('F', 'A'))).
py::array required(const py::handle &array, int typeNumber) {
    using api = py::detail::npy_api;
    // FromAny takes over the reference to the descriptor.
    PyObject *converted = npy().PyArray_FromAny_(
        array.ptr(), npy().PyArray_DescrFromType_(typeNumber), 0, 0,
        api::NPY_ARRAY_F_CONTIGUOUS_ | api::NPY_ARRAY_ALIGNED_ | api::NPY_ARRAY_FORCECAST_, nullptr);
    if (!converted) throw py::error_already_set();
    return py::reinterpret_steal<py::array>(converted);
}

mexhost::Value lent(mxClassID classId, const std::vector<int32_t> &dims, const py::array &plane,
                    std::vector<py::object> &keep) {
    mexhost::Value value;
    value.classId = classId;
    value.dims = dims;
    value.lentReal = static_cast<const unsigned char *>(plane.data());
    keep.push_back(plane);
    return value;
}

mexhost::Value textValue(const py::handle &text) {
    py::object bytes = py::reinterpret_steal<py::object>(
        PyUnicode_AsEncodedString(text.ptr(), "utf-16-le", "surrogatepass"));
    if (!bytes) throw py::error_already_set();
    const std::string codes = py::bytes(bytes);
    const auto count = static_cast<int32_t>(codes.size() / 2);
    mexhost::Value value;
    value.classId = mxCHAR_CLASS;
    value.dims = {count == 0 ? 0 : 1, count};
    value.real.assign(codes.begin(), codes.end());
    return value;
}

[[noreturn]] void refuseDtype(const py::array &array) {
    throw py::type_error("sestet: a module cannot take an array of dtype " +
                         std::string(py::str(array.dtype())));
}

// The host's class of a numpy array's values, and the numpy type they are
// converted to: int32, bool and str keep their own class, every other
// number becomes double.
struct HostClass {
    mxClassID classId;
    int typeNumber;
    bool isComplex;
};

HostClass hostClass(const py::array &array) {
    using api = py::detail::npy_api;
    const auto *descr = py::detail::array_descriptor_proxy(py::detail::array_proxy(array.ptr())->descr);
    switch (descr->kind) {
    case 'b': return {mxLOGICAL_CLASS, api::NPY_BOOL_, false};
    case 'i':
        if (descr->elsize == 4) return {mxINT32_CLASS, api::NPY_INT32_, false};
        return {mxDOUBLE_CLASS, api::NPY_DOUBLE_, false};
    case 'u':
    case 'f': return {mxDOUBLE_CLASS, api::NPY_DOUBLE_, false};
    case 'c': return {mxDOUBLE_CLASS, api::NPY_DOUBLE_, true};
    default: refuseDtype(array);
    }
}

mexhost::Value arrayValue(const py::array &array, std::vector<py::object> &keep) {
    const char kind = py::detail::array_descriptor_proxy(py::detail::array_proxy(array.ptr())->descr)->kind;
    if (kind == 'U' && array.ndim() == 0) return textValue(array.attr("item")());
    const HostClass host = hostClass(array);
    const std::vector<int32_t> dims = hostDims(array);
    if (!host.isComplex) return lent(host.classId, dims, required(array, host.typeNumber), keep);
    mexhost::Value value = lent(host.classId, dims, required(array.attr("real"), host.typeNumber), keep);
    const py::array imag = required(array.attr("imag"), host.typeNumber);
    value.isComplex = true;
    value.lentImag = static_cast<const unsigned char *>(imag.data());
    keep.push_back(imag);
    return value;
}

// Indices of a scipy.sparse matrix (int32 or int64), as the host's.
std::vector<int32_t> indices(const py::handle &object) {
    const py::array array = required(object, py::detail::npy_api::NPY_INT64_);
    const auto *data = static_cast<const int64_t *>(array.data());
    std::vector<int32_t> values(static_cast<std::size_t>(array.size()));
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (data[i] < 0 || data[i] > INT32_MAX) throw py::value_error("sestet: a sparse matrix's index is out of range");
        values[i] = static_cast<int32_t>(data[i]);
    }
    return values;
}

template <typename T>
std::vector<unsigned char> bytesOf(const py::array &array) {
    const auto *data = static_cast<const unsigned char *>(array.data());
    return std::vector<unsigned char>(data, data + array.size() * sizeof(T));
}

// A sparse matrix (scipy.sparse) goes to the host as a sparse array, holding
// only its nonzeros, so modules that refuse sparse input do. It is read from
// its compressed columns, in memory proportional to what it stores (stored
// duplicates summed, as a dense copy would).
mexhost::Value sparseValue(const py::handle &matrix) {
    py::object csc = matrix.attr("tocsc")();
    if (!csc.attr("has_canonical_format").cast<bool>()) {
        csc = csc.attr("copy")();
        csc.attr("sum_duplicates")();
    }
    const py::array data = sestet::numpyArray(csc.attr("data"));
    const HostClass host = hostClass(data);
    if (host.classId != mxDOUBLE_CLASS && host.classId != mxLOGICAL_CLASS)
        throw py::type_error("sestet: a sparse matrix must hold double or bool values");
    mexhost::Value value;
    value.classId = host.classId;
    const py::tuple shapeTuple = csc.attr("shape");
    const py::ssize_t shape[2] = {shapeTuple[0].cast<py::ssize_t>(), shapeTuple[1].cast<py::ssize_t>()};
    value.dims = hostDims(2, shape);
    value.isSparse = true;
    value.isComplex = host.isComplex;
    if (host.isComplex) {
        value.real = bytesOf<double>(required(data.attr("real"), host.typeNumber));
        value.imag = bytesOf<double>(required(data.attr("imag"), host.typeNumber));
    } else if (host.classId == mxDOUBLE_CLASS) {
        value.real = bytesOf<double>(required(data, host.typeNumber));
    } else {
        value.real = bytesOf<bool>(required(data, host.typeNumber));
    }
    value.sparseRows = indices(csc.attr("indices"));
    value.sparseColumnStarts = indices(csc.attr("indptr"));
    return value;
}

bool isSparseMatrix(const py::handle &object) {
    return py::hasattr(object, "tocsc") && py::hasattr(object, "toarray") && py::hasattr(object, "nnz");
}

mexhost::Value inputValue(const py::handle &object, std::vector<py::object> &keep) {
    if (npy().PyArray_Check_(object.ptr())) return arrayValue(py::reinterpret_borrow<py::array>(object), keep);
    // A Python float, or an int within int64, is the double numpy would make
    // of it, without an array on the way.
    if (PyFloat_CheckExact(object.ptr())) return mexhost::Value::scalar(PyFloat_AS_DOUBLE(object.ptr()));
    if (PyLong_CheckExact(object.ptr())) {
        int overflow = 0;
        const long long number = PyLong_AsLongLongAndOverflow(object.ptr(), &overflow);
        if (!overflow) return mexhost::Value::scalar(static_cast<double>(number));
        PyErr_Clear();
    }
    if (object.is_none()) return mexhost::Value::empty();
    if (PyUnicode_Check(object.ptr())) return textValue(object);
    if (isSparseMatrix(object)) return sparseValue(object);
    return arrayValue(sestet::numpyArray(object), keep);
}

py::dtype dtypeOf(mxClassID classId, bool isComplex) {
    switch (classId) {
    case mxDOUBLE_CLASS: return isComplex ? py::dtype::of<std::complex<double>>() : py::dtype::of<double>();
    case mxSINGLE_CLASS: return isComplex ? py::dtype::of<std::complex<float>>() : py::dtype::of<float>();
    case mxLOGICAL_CLASS: return py::dtype::of<bool>();
    case mxCHAR_CLASS: return py::dtype::of<uint16_t>();
    case mxINT8_CLASS: return py::dtype::of<int8_t>();
    case mxUINT8_CLASS: return py::dtype::of<uint8_t>();
    case mxINT16_CLASS: return py::dtype::of<int16_t>();
    case mxUINT16_CLASS: return py::dtype::of<uint16_t>();
    case mxINT32_CLASS: return py::dtype::of<int32_t>();
    case mxUINT32_CLASS: return py::dtype::of<uint32_t>();
    case mxINT64_CLASS: return py::dtype::of<int64_t>();
    case mxUINT64_CLASS: return py::dtype::of<uint64_t>();
    default: throw std::logic_error("sestet: a module created an array of a class numpy cannot hold");
    }
}

// A created array as a Fortran-ordered numpy array of the host's shape; a
// complex one as complex values, whatever its imaginary parts hold.
py::array outputArray(const mexhost::Value &value) {
    const py::dtype dtype = dtypeOf(value.classId, value.isComplex);
    std::vector<py::ssize_t> shape(value.dims.begin(), value.dims.end());
    std::vector<py::ssize_t> strides(shape.size());
    py::ssize_t stride = dtype.itemsize();
    for (std::size_t k = 0; k < shape.size(); ++k) {
        strides[k] = stride;
        stride *= shape[k];
    }
    py::array array(dtype, shape, strides);
    auto *out = static_cast<unsigned char *>(array.mutable_data());
    if (!value.isComplex) {
        if (!value.real.empty()) std::memcpy(out, value.real.data(), value.real.size());
        return array;
    }
    const std::size_t part = value.elementSize();
    const std::size_t count = value.real.size() / part;
    for (std::size_t k = 0; k < count; ++k) {
        std::memcpy(out + 2 * k * part, &value.real[k * part], part);
        std::memcpy(out + (2 * k + 1) * part, &value.imag[k * part], part);
    }
    return array;
}

[[noreturn]] void raise(PyObject *type, const std::string &text) {
    PyErr_SetString(type, text.c_str());
    throw py::error_already_set();
}

// What one call through the host gave.
struct Outcome {
    mexhost::CallResult result;
    bool arraysRefused = false;  // an array of the call could not be had
    bool blocksRefused = false;  // a heap block of the call was refused
};

// Runs on the thread that calls it, the GIL released.
Outcome run(mexhost::Gateway gateway, int nargout, const std::vector<mexhost::Value> &inputs,
            const mexhost::CallOptions &options) {
    Outcome outcome;
    const long refusedBefore = mexhost::plain::refusedBlocks();
    try {
        outcome.result = mexhost::invoke(gateway, nargout, inputs, options);
    } catch (const std::bad_alloc &) {
        outcome.arraysRefused = true;
    }
    outcome.blocksRefused = mexhost::plain::refusedBlocks() != refusedBefore;
    return outcome;
}

// Whether the call is sure to be short: its inputs hold few values and none
// of its scalars is large (a scalar can be a size, as equitaper's length or
// specbisect's index). The longest such call, every eigenvalue of a 2048-row
// matrix, takes about a third of a second; most take microseconds, less than
// handing them to a thread would cost.
bool isSmall(const std::vector<mexhost::Value> &inputs) {
    constexpr long long fewValues = 4096;
    long long values = 0;
    for (const mexhost::Value &value : inputs) {
        values += value.isCompressed() ? static_cast<long long>(value.sparseRows.size()) : value.numel();
        if (values > fewValues) return false;
        if (value.numel() == 1 && !value.isSparse) {
            const unsigned char *data = value.lentReal ? value.lentReal : value.real.data();
            double scalar = 0;
            if (value.classId == mxDOUBLE_CLASS) std::memcpy(&scalar, data, sizeof scalar);
            if (value.classId == mxINT32_CLASS) {
                int32_t number;
                std::memcpy(&number, data, sizeof number);
                scalar = number;
            }
            if (!(std::fabs(scalar) <= fewValues)) return false;
        }
    }
    return true;
}

// One call: nargout as the host's nlhs. Returns the first slot for nargout
// 0 or 1, else a tuple of nargout arrays.
py::object call(const std::string &name, int nargout, const py::args &args, int failAllocation) {
    const mexhost::Gateway gateway = gatewayOf(name);
    if (nargout < 0 || nargout > maxNargout)
        throw py::value_error("sestet: nargout must be between 0 and " + std::to_string(maxNargout));
    std::vector<py::object> keep;  // what the lent planes belong to
    std::vector<mexhost::Value> inputs;
    inputs.reserve(args.size());
    for (const py::handle &arg : args) inputs.push_back(inputValue(arg, keep));

    mexhost::CallOptions options;
    options.failAllocation = failAllocation;
    Outcome outcome;
    if (isSmall(inputs)) {
        py::gil_scoped_release release;
        outcome = run(gateway, nargout, inputs, options);
    } else {
        // On a thread of its own, so that Ctrl-C reaches the caller: the
        // module cannot be stopped mid-call. The call owns its inputs' values;
        // `keep`, the arrays they lie in, goes with it when it is abandoned.
        const sestet::BackgroundNotes notes{
            name + " was interrupted, but a module cannot stop mid-call: it runs on in the background "
                   "until it ends, holding its inputs, and its results are dropped.",
            name + " was interrupted while it waited for an earlier interrupted call to end; it was not "
                   "started."};
        outcome = sestet::runInBackground(
            [gateway, nargout, inputs = std::move(inputs), options] { return run(gateway, nargout, inputs, options); },
            keep, notes);
    }
    const mexhost::CallResult &result = outcome.result;
    if (outcome.arraysRefused) raise(PyExc_MemoryError, name + ": out of memory for the call's arrays");

    for (const std::string &text : result.warnings)
        if (PyErr_WarnEx(warningClass, text.c_str(), 2) < 0) throw py::error_already_set();
    if (result.error) {
        // The host could not make an array, or a scratch block came back null.
        const bool memoryShort = result.hostRefused || result.allocationFailed || outcome.blocksRefused;
        raise(memoryShort ? PyExc_MemoryError : refusalClass, *result.error);
    }
    if (!result.faults.empty()) raise(hostErrorClass, name + ": " + result.faults.front());

    const std::size_t wanted = static_cast<std::size_t>(nargout < 1 ? 1 : nargout);
    py::tuple outputs(wanted);
    for (std::size_t slot = 0; slot < wanted; ++slot) {
        if (!result.outputs[slot]) {
            if (nargout == 0) return py::none();
            raise(hostErrorClass, name + ": output " + std::to_string(slot + 1) + " was not assigned");
        }
        outputs[slot] = outputArray(*result.outputs[slot]);
    }
    if (nargout <= 1) return outputs[0];
    return std::move(outputs);
}

PyObject *newClass(const char *name, PyObject *base, const char *doc) {
    PyObject *type = PyErr_NewExceptionWithDoc(name, doc, base, nullptr);
    if (!type) throw py::error_already_set();
    return type;
}

}  // namespace

PYBIND11_MODULE(_host, m) {
    m.doc() = "The modules' gateways behind the numpy host layer; use the sestet package.";
    refusalClass = newClass("sestet.Refusal", PyExc_ValueError,
                            "A module refused its arguments; the message is the module's text.");
    warningClass = newClass("sestet.ModuleWarning", PyExc_RuntimeWarning,
                            "A module's warning; the message is the module's text.");
    hostErrorClass = newClass("sestet.HostError", PyExc_RuntimeError,
                              "The host caught a module breaking the host's rules.");
    m.attr("Refusal") = py::handle(refusalClass);
    m.attr("ModuleWarning") = py::handle(warningClass);
    m.attr("HostError") = py::handle(hostErrorClass);
    m.attr("modules") = [] {
        py::list names;
        for (const Entry &entry : gateways) names.append(entry.name);
        return py::tuple(names);
    }();
    m.def("call", &call, py::arg("name"), py::arg("nargout"), py::arg("fail_allocation") = 0,
          "call(name, nargout, *args, fail_allocation=0): one gateway call.");
    m.def("mex_version", [] { return std::string(mexVersion()); },
          "The version marker the modules report to their host.");
}

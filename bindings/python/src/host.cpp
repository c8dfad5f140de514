// The numpy host layer: numpy arrays in, one call through the stand-in host's
// call path (its plain build), numpy arrays out.
//
// Inputs: a float64 array that is Fortran-ordered, aligned and in native byte
// order is lent to the call as it is; anything else is converted once into
// such an array (complex values into two of them, the host's separate
// planes). int32, bool and str become int32, logical and char arrays, so the
// modules' own refusals apply to them.
#include "mexhost/harness.h"
#include "plain.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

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

// numpy's shape as the host's sizes: 0-d is 1x1, 1-d a row.
std::vector<int32_t> hostDims(const py::array &array) {
    std::vector<int32_t> dims;
    const auto ndim = array.ndim();
    if (ndim == 0) dims = {1, 1};
    if (ndim == 1) dims.push_back(1);
    long long count = 1;
    for (py::ssize_t k = 0; k < ndim; ++k) {
        const py::ssize_t d = array.shape(k);
        count *= d;
        if (d > INT32_MAX || count > INT32_MAX)
            throw py::value_error("sestet: an array of more than 2147483647 elements does not fit the host");
        dims.push_back(static_cast<int32_t>(d));
    }
    return dims;
}

py::module_ numpy() { return py::module_::import("numpy"); }

// `array` as an aligned, Fortran-ordered, native array of `dtype`: the array
// itself when it already is one, else one converted copy.
py::array required(const py::object &array, const char *dtype) {
    return numpy().attr("require")(array, dtype, py::make_tuple("F", "A"));
}

mexhost::Value lent(mxClassID classId, const py::array &plane, std::vector<py::object> &keep) {
    mexhost::Value value;
    value.classId = classId;
    value.dims = hostDims(plane);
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

mexhost::Value arrayValue(const py::array &array, std::vector<py::object> &keep) {
    const char kind = array.dtype().kind();
    const auto itemSize = array.dtype().itemsize();
    switch (kind) {
    case 'b':
        return lent(mxLOGICAL_CLASS, required(array, "bool"), keep);
    case 'i':
        if (itemSize == 4) return lent(mxINT32_CLASS, required(array, "int32"), keep);
        return lent(mxDOUBLE_CLASS, required(array, "float64"), keep);
    case 'u':
    case 'f':
        return lent(mxDOUBLE_CLASS, required(array, "float64"), keep);
    case 'c': {
        mexhost::Value value = lent(mxDOUBLE_CLASS, required(array.attr("real"), "float64"), keep);
        const py::array imag = required(array.attr("imag"), "float64");
        value.isComplex = true;
        value.lentImag = static_cast<const unsigned char *>(imag.data());
        keep.push_back(imag);
        return value;
    }
    case 'U':
        if (array.ndim() == 0) return textValue(array.attr("item")());
        break;
    default:
        break;
    }
    throw py::type_error("sestet: a module cannot take an array of dtype " +
                         std::string(py::str(array.dtype())));
}

// A sparse matrix (scipy.sparse) goes to the host as a sparse array, holding
// only its nonzeros, so modules that refuse sparse input do.
mexhost::Value sparseValue(const py::handle &matrix) {
    std::vector<py::object> keep;
    mexhost::Value full = arrayValue(numpy().attr("asarray")(matrix.attr("toarray")()), keep);
    if (full.classId != mxDOUBLE_CLASS && full.classId != mxLOGICAL_CLASS)
        throw py::type_error("sestet: a sparse matrix must hold double or bool values");
    const std::size_t bytes = static_cast<std::size_t>(full.numel()) * full.elementSize();
    full.real.assign(full.lentReal, full.lentReal + bytes);
    if (full.isComplex) full.imag.assign(full.lentImag, full.lentImag + bytes);
    full.lentReal = full.lentImag = nullptr;
    return mexhost::Value::sparse(std::move(full));
}

bool isSparseMatrix(const py::handle &object) {
    return py::hasattr(object, "tocsc") && py::hasattr(object, "toarray") && py::hasattr(object, "nnz");
}

mexhost::Value inputValue(const py::handle &object, std::vector<py::object> &keep) {
    if (object.is_none()) return mexhost::Value::empty();
    if (PyUnicode_Check(object.ptr())) return textValue(object);
    if (isSparseMatrix(object)) return sparseValue(object);
    return arrayValue(numpy().attr("asarray")(object), keep);
}

py::dtype dtypeOf(mxClassID classId, bool isComplex) {
    switch (classId) {
    case mxDOUBLE_CLASS: return py::dtype(isComplex ? "complex128" : "float64");
    case mxSINGLE_CLASS: return py::dtype(isComplex ? "complex64" : "float32");
    case mxLOGICAL_CLASS: return py::dtype("bool");
    case mxCHAR_CLASS: return py::dtype("uint16");
    case mxINT8_CLASS: return py::dtype("int8");
    case mxUINT8_CLASS: return py::dtype("uint8");
    case mxINT16_CLASS: return py::dtype("int16");
    case mxUINT16_CLASS: return py::dtype("uint16");
    case mxINT32_CLASS: return py::dtype("int32");
    case mxUINT32_CLASS: return py::dtype("uint32");
    case mxINT64_CLASS: return py::dtype("int64");
    case mxUINT64_CLASS: return py::dtype("uint64");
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

// One call: nargout as the host's nlhs. Returns the first slot for nargout
// 0 or 1, else a tuple of nargout arrays.
py::object call(const std::string &name, int nargout, const py::args &args, int failAllocation) {
    const mexhost::Gateway gateway = gatewayOf(name);
    if (nargout < 0) throw py::value_error("sestet: nargout must be 0 or more");
    std::vector<py::object> keep;  // what the lent planes belong to
    std::vector<mexhost::Value> inputs;
    inputs.reserve(args.size());
    for (const py::handle &arg : args) inputs.push_back(inputValue(arg, keep));

    mexhost::CallOptions options;
    options.failAllocation = failAllocation;
    mexhost::CallResult result;
    long refusedBefore = 0, refusedAfter = 0;
    bool arraysRefused = false;
    {
        py::gil_scoped_release release;
        refusedBefore = mexhost::plain::refusedBlocks();
        try {
            result = mexhost::invoke(gateway, nargout, inputs, options);
        } catch (const std::bad_alloc &) {
            arraysRefused = true;  // an array of the call could not be had
        }
        refusedAfter = mexhost::plain::refusedBlocks();
    }
    if (arraysRefused) raise(PyExc_MemoryError, name + ": out of memory for the call's arrays");

    for (const std::string &text : result.warnings)
        if (PyErr_WarnEx(warningClass, text.c_str(), 2) < 0) throw py::error_already_set();
    if (result.error) {
        // The host could not make an array, or a scratch block came back null.
        const bool memoryShort =
            result.hostRefused || result.allocationFailed || refusedAfter != refusedBefore;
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

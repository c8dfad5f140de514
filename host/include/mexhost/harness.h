// The test and tool side of the host stand-in: build input arrays, load a
// module, call its gateway the way the host does, and get back everything
// the call left behind (outputs, warnings, the error, detected faults).
#pragma once

#include "mex.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mexhost {

// What a host array is besides its elements: class, dimensions,
// complexity and storage. Values and the tools' own arrays share it.
struct ArrayHeader {
    mxClassID classId = mxDOUBLE_CLASS;
    std::vector<int32_t> dims{0, 0};
    bool isComplex = false;
    bool isSparse = false;

    int32_t rows() const { return dims[0]; }
    int32_t columns() const;  // product of every dimension after the first
};

// A host array as plain data. Storage is always full and column-major;
// a sparse value is handed to the module holding only its nonzeros.
struct Value : ArrayHeader {
    std::vector<unsigned char> real;  // bytes of the real plane
    std::vector<unsigned char> imag;  // bytes of the imaginary plane, when complex
    // Planes the caller keeps alive for the length of a call, read in place of
    // `real` and `imag` when set (full arrays only); the plain host uses them
    // without a copy.
    const unsigned char *lentReal = nullptr;
    const unsigned char *lentImag = nullptr;
    // A sparse value may hold its stored values only, column by column (the
    // compressed columns of scipy.sparse, say, whose full form may not fit
    // memory): `real` and `imag` then hold one element per stored value,
    // `sparseRows` the row of each, ascending within a column, and
    // `sparseColumnStarts` where each column's values begin (columns + 1
    // entries, from 0). Stored zeros are dropped, as from the full form.
    std::vector<int32_t> sparseRows;
    std::vector<int32_t> sparseColumnStarts;

    // Doubles of any shape; complex when `im` is given (it must match `re`).
    static Value doubles(std::vector<int32_t> dims, const std::vector<double> &re);
    static Value complexDoubles(std::vector<int32_t> dims, const std::vector<double> &re,
                                const std::vector<double> &im);
    static Value scalar(double x);
    static Value row(const std::vector<double> &re);
    static Value column(const std::vector<double> &re);
    static Value matrix(int32_t rows, int32_t columns, const std::vector<double> &columnMajor);
    static Value empty(int32_t rows = 0, int32_t columns = 0);
    static Value chars(const std::string &text);
    static Value singles(std::vector<int32_t> dims, const std::vector<float> &values);
    static Value int32s(std::vector<int32_t> dims, const std::vector<int32_t> &values);
    static Value logicals(std::vector<int32_t> dims, const std::vector<bool> &values);
    // The same values held as a sparse array (double or logical only).
    static Value sparse(Value full);
    // Whether the value holds compressed columns in place of full storage.
    bool isCompressed() const { return !sparseColumnStarts.empty(); }

    int32_t numel() const;
    std::size_t elementSize() const;
    std::vector<double> re() const;  // real plane as doubles (double class only)
    std::vector<double> im() const;  // imaginary plane, empty when real
    // "6x1 complex double" style description, for messages.
    std::string describe() const;

    friend bool operator==(const Value &a, const Value &b);
    friend bool operator!=(const Value &a, const Value &b) { return !(a == b); }
};

// The class's name as the host spells it ("double", "int32", ...), or
// "unknown" for an id that names no class.
std::string className(mxClassID classId);
// Sizes as messages write them: "2x3x4".
std::string dimsText(const std::vector<int32_t> &dims);
// Dimensions as the host keeps them: at least two, and no trailing
// singleton beyond the second. A list of one size n is n-by-1, and an
// empty list 0-by-1, an array of no elements.
std::vector<int32_t> normalDims(std::vector<int32_t> dims);

struct CallOptions {
    // 1-based: the k-th scratch allocation of the call (mxMalloc and mxCalloc
    // counted together) returns null. 0 fails none.
    int failAllocation = 0;
    // Bytes the call may obtain in all, planes of created arrays and scratch
    // blocks together, as a host short of memory would allow; 0 is no limit
    // beyond what can be mapped. Past it a creator fails like the host's does
    // (the call ends with the host's error) and scratch allocation gives null.
    std::size_t memoryLimit = 0;
};

struct CallResult {
    // One entry per output slot the host provided (max(nlhs, 1)); empty
    // where the module left a slot unfilled. All empty after an error or fault.
    std::vector<std::optional<Value>> outputs;
    std::vector<std::string> warnings;      // byte for byte, in order
    std::optional<std::string> error;       // the text given to mexErrMsgTxt
    // The error is the host's own, not the module's: an array the module asked
    // for could not be made (too large to size or map, or past memoryLimit).
    // As in the host, this ends the call like an error of the module.
    bool hostRefused = false;
    std::vector<std::string> faults;        // what the host caught the module doing
    int scratchAllocations = 0;             // mxMalloc/mxCalloc calls, including a failed one
    bool allocationFailed = false;          // the requested failure was delivered

    bool completed() const { return !error && faults.empty(); }
    const Value &output(std::size_t slot = 0) const;  // throws when absent
};

using Gateway = void (*)(int, mxArray *[], int, const mxArray *[]);

// Runs one gateway call under the host's rules. Throws std::invalid_argument
// for an input whose fields disagree (its bytes, dimensions and class), and
// std::bad_alloc when the call's own lists and inputs cannot be mapped; either
// way no call took place and the host is ready for the next.
CallResult invoke(Gateway gateway, int nlhs, const std::vector<Value> &inputs,
                  const CallOptions &options = {});

// Mappings (planes, lists, scratch blocks) the host holds now, over every
// call in progress: 0 between calls.
std::size_t mappingsHeld();

// A loaded module file. Loading resolves both entry points at version "MEX".
class Module {
public:
    explicit Module(const std::string &path);  // throws std::runtime_error
    ~Module();
    Module(Module &&other) noexcept;
    Module &operator=(Module &&other) noexcept;
    Module(const Module &) = delete;
    Module &operator=(const Module &) = delete;

    const std::string &path() const { return path_; }
    const char *version() const;
    CallResult call(int nlhs, const std::vector<Value> &inputs,
                    const CallOptions &options = {}) const;

private:
    std::string path_;
    void *handle_ = nullptr;
    Gateway gateway_ = nullptr;
    const char *(*version_)() = nullptr;
};

}  // namespace mexhost

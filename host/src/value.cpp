// Building and reading plain host-array values.
#include "core.h"
#include "mexhost/harness.h"

#include <cstring>
#include <stdexcept>

namespace mexhost {
namespace {

// Copies the values in the machine's own byte order. T needs contiguous storage, which
// std::vector<bool> does not have.
template <typename T>
std::vector<unsigned char> bytesOf(const std::vector<T> &values) {
    std::vector<unsigned char> bytes(values.size() * sizeof(T));
    // An empty vector may give a null pointer, which memcpy must not get even for zero bytes.
    if (!values.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// The element count, saturated at INT64_MAX (many large dimensions overflow).
int64_t product(const std::vector<int32_t> &dims) {
    int64_t count = 1;
    for (int32_t d : dims) {
        // A zero anywhere wins, even after the count has saturated, because the loop still reaches
        // it.
        if (d == 0) return 0;
        // Once saturated, the count stays so: times 1 keeps INT64_MAX, and a larger size overflows
        // again.
        if (__builtin_mul_overflow(count, int64_t{d}, &count)) count = INT64_MAX;
    }
    return count;
}

// Checks the shape against the number of values, then returns a value with only class and
// dimensions set; the callers fill the planes. Negative sizes are refused before the product is
// taken, since -2 x -3 would otherwise match 6 values.
Value shaped(mxClassID classId, std::vector<int32_t> dims, std::size_t count) {
    if (dims.size() < 2) throw std::invalid_argument("mexhost: a value needs at least 2 dimensions");
    for (int32_t d : dims)
        if (d < 0) throw std::invalid_argument("mexhost: negative dimension");
    if (product(dims) != static_cast<int64_t>(count))
        throw std::invalid_argument("mexhost: value count does not match the dimensions");
    Value value;
    value.classId = classId;
    value.dims = std::move(dims);
    return value;
}

// Bytes at the end that do not make up a whole double are dropped.
std::vector<double> doublesOf(const std::vector<unsigned char> &bytes) {
    std::vector<double> values(bytes.size() / sizeof(double));
    if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * sizeof(double));
    return values;
}

}  // namespace

Value Value::doubles(std::vector<int32_t> dims, const std::vector<double> &re) {
    // The size is taken from the real plane, and a mismatch throws before any bytes are copied.
    Value value = shaped(mxDOUBLE_CLASS, std::move(dims), re.size());
    value.real = bytesOf(re);
    return value;
}

Value Value::complexDoubles(std::vector<int32_t> dims, const std::vector<double> &re,
                            const std::vector<double> &im) {
    // Compared here because the shape check below sees only the real plane.
    if (re.size() != im.size()) throw std::invalid_argument("mexhost: planes of different sizes");
    Value value = doubles(std::move(dims), re);
    value.isComplex = true;
    value.imag = bytesOf(im);
    return value;
}

Value Value::scalar(double x) { return doubles({1, 1}, {x}); }
Value Value::row(const std::vector<double> &re) {
    // No values give 1x0 here, and 0x1 in column below.
    return doubles({1, static_cast<int32_t>(re.size())}, re);
}
Value Value::column(const std::vector<double> &re) {
    return doubles({static_cast<int32_t>(re.size()), 1}, re);
}
// Values run down each column first: in a 2x3 matrix, row 1 of column 2 (from 0) is at 1 + 2 * 2 =
// 5.
Value Value::matrix(int32_t rows, int32_t columns, const std::vector<double> &columnMajor) {
    return doubles({rows, columns}, columnMajor);
}
// At least one size must be 0: 2x3 would call for 6 values and throws.
Value Value::empty(int32_t rows, int32_t columns) { return doubles({rows, columns}, {}); }

Value Value::chars(const std::string &text) {
    std::vector<uint16_t> codes(text.begin(), text.end());
    // Where char is signed, the copy above turns byte 0xE9 into 0xFFE9; going through unsigned
    // char stores 0x00E9. Each byte becomes one 16-bit code, with no decoding of multibyte text.
    for (std::size_t i = 0; i < text.size(); ++i) codes[i] = static_cast<unsigned char>(text[i]);
    // Empty text has the shape 0x0, not 1x0; "abc" is 1x3.
    Value value = shaped(mxCHAR_CLASS, {text.empty() ? 0 : 1, static_cast<int32_t>(text.size())},
                         text.size());
    value.real = bytesOf(codes);
    return value;
}

Value Value::singles(std::vector<int32_t> dims, const std::vector<float> &values) {
    Value value = shaped(mxSINGLE_CLASS, std::move(dims), values.size());
    value.real = bytesOf(values);
    return value;
}

Value Value::int32s(std::vector<int32_t> dims, const std::vector<int32_t> &values) {
    Value value = shaped(mxINT32_CLASS, std::move(dims), values.size());
    value.real = bytesOf(values);
    return value;
}

Value Value::logicals(std::vector<int32_t> dims, const std::vector<bool> &values) {
    Value value = shaped(mxLOGICAL_CLASS, std::move(dims), values.size());
    // std::vector<bool> packs its values and gives no pointer to them, so they are copied one by
    // one, each into a byte of 0 or 1.
    value.real.assign(values.begin(), values.end());
    return value;
}

// Only marks the value as sparse: the planes keep every element, zeros included, and the row and
// column lists are left as they came.
Value Value::sparse(Value full) {
    if (full.classId != mxDOUBLE_CLASS && full.classId != mxLOGICAL_CLASS)
        throw std::invalid_argument("mexhost: only double and logical arrays can be sparse");
    if (full.dims.size() != 2) throw std::invalid_argument("mexhost: a sparse array has 2 dimensions");
    full.isSparse = true;
    return full;
}

// All dimensions after the first are folded into the column count: 2x3x4 has 12 columns. The list
// must hold at least one dimension.
int32_t ArrayHeader::columns() const {
    return static_cast<int32_t>(product(std::vector<int32_t>(dims.begin() + 1, dims.end())));
}

int32_t Value::numel() const { return static_cast<int32_t>(product(dims)); }

std::size_t Value::elementSize() const { return core::classElementSize(classId); }

std::vector<double> Value::re() const {
    // The bytes of another class would be read as meaningless doubles, so asking is an error of
    // the caller.
    if (classId != mxDOUBLE_CLASS) throw std::logic_error("mexhost: re() of a non-double value");
    return doublesOf(real);
}

std::vector<double> Value::im() const {
    if (classId != mxDOUBLE_CLASS) throw std::logic_error("mexhost: im() of a non-double value");
    // Empty for a value without an imaginary plane.
    return doublesOf(imag);
}

std::string Value::describe() const {
    // Gives text such as "2x3 complex double".
    return dimsText(dims) + (isSparse ? " sparse" : "") + (isComplex ? " complex" : "") + " " + className(classId);
}

std::string className(mxClassID classId) {
    // Indexed by the numeric value of the class, so the order here must follow the enumeration.
    static const char *const names[] = {"unknown", "cell",  "struct", "logical", "char",  "void",
                                        "double",  "single", "int8",  "uint8",   "int16", "uint16",
                                        "int32",   "uint32", "int64", "uint64"};
    const int id = static_cast<int>(classId);
    return id >= 0 && id < 16 ? names[id] : "unknown";
}

std::string dimsText(const std::vector<int32_t> &dims) {
    std::string text;
    for (std::size_t i = 0; i < dims.size(); ++i) text += (i ? "x" : "") + std::to_string(dims[i]);
    return text;
}

// Pads to two dimensions and drops trailing ones beyond the second: {5} becomes {5, 1} and {2, 3,
// 1, 1} becomes {2, 3}, while {2, 1, 3} stays. The second loop stops at two, so {4, 1} keeps its
// 1.
std::vector<int32_t> normalDims(std::vector<int32_t> dims) {
    while (dims.size() < 2) dims.push_back(dims.empty() ? 0 : 1);
    while (dims.size() > 2 && dims.back() == 1) dims.pop_back();
    return dims;
}

// Planes are compared as bytes, not as numbers: 0.0 and -0.0 differ, and NaNs with the same bits
// are equal. Shapes must match exactly, so 0x0 and 1x0 differ though both are empty.
bool operator==(const Value &a, const Value &b) {
    return a.classId == b.classId && a.dims == b.dims && a.isComplex == b.isComplex &&
           a.isSparse == b.isSparse && a.real == b.real && a.imag == b.imag &&
           a.sparseRows == b.sparseRows && a.sparseColumnStarts == b.sparseColumnStarts;
}

}  // namespace mexhost

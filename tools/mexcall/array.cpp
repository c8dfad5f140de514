/*
 * Moves array elements between the doubles the tool computes with and the packed bytes of a host
 * value, and bounds sizes and values on the way. One switch picks the stored C type for a class,
 * and both directions run through it, so a class is either convertible both ways or refused with
 * std::invalid_argument. Storing an integer class is a plain cast, so values have to be brought
 * into range with castInPlace before toValue. Singles take a separate path on the bit level that
 * preserves NaN payloads.
 */
#include "array.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <type_traits>

namespace mexcall {
namespace {

// Replaces whatever the vector held, since it resizes and then writes from offset 0. For integer
// types the values must already be whole and in range: the cast drops fractions (2.7 becomes 2),
// and an out-of-range double or NaN is undefined behaviour.
template <typename T>
void appendAs(std::vector<unsigned char> &bytes, const std::vector<double> &values) {
    bytes.resize(values.size() * sizeof(T));
    for (std::size_t i = 0; i < values.size(); ++i) {
        if constexpr (std::is_same_v<T, float>) {
            doubleToSingle(values[i], bytes.data() + i * sizeof(T));
        } else {
            const T x = static_cast<T>(values[i]);
            std::memcpy(bytes.data() + i * sizeof(T), &x, sizeof(T));
        }
    }
}

// f(T()) for the C type a class's values are stored as; false for a class
// that stores none.
template <typename F>
bool withStoredType(mxClassID classId, F &&f) {
    // The argument passed to f matters only for its type, which callers recover with decltype.
    // Char is stored as 16-bit units and logical as single bytes.
    switch (classId) {
    case mxDOUBLE_CLASS: f(double()); return true;
    case mxSINGLE_CLASS: f(float()); return true;
    case mxINT8_CLASS: f(int8_t()); return true;
    case mxUINT8_CLASS: f(uint8_t()); return true;
    case mxINT16_CLASS: f(int16_t()); return true;
    case mxUINT16_CLASS: f(uint16_t()); return true;
    case mxINT32_CLASS: f(int32_t()); return true;
    case mxUINT32_CLASS: f(uint32_t()); return true;
    case mxINT64_CLASS: f(int64_t()); return true;
    case mxUINT64_CLASS: f(uint64_t()); return true;
    case mxCHAR_CLASS: f(uint16_t()); return true;
    case mxLOGICAL_CLASS: f(uint8_t()); return true;
    default: return false;
    }
}

std::vector<unsigned char> planeBytes(mxClassID classId, const std::vector<double> &values) {
    std::vector<unsigned char> bytes;
    if (!withStoredType(classId, [&](auto type) { appendAs<decltype(type)>(bytes, values); }))
        throw std::invalid_argument("mexcall: no plane layout for class " + className(classId));
    return bytes;
}

template <typename T>
std::vector<double> readAs(const std::vector<unsigned char> &bytes) {
    // The element count comes from the byte length, not from any dimensions; bytes short of a
    // whole element are ignored.
    std::vector<double> values(bytes.size() / sizeof(T));
    for (std::size_t i = 0; i < values.size(); ++i) {
        if constexpr (std::is_same_v<T, float>) {
            singleToDouble(bytes.data() + i * sizeof(T), values[i]);
        } else {
            T x;
            std::memcpy(&x, bytes.data() + i * sizeof(T), sizeof(T));
            // 64-bit integers beyond 2^53 may round here: 2^53 + 1 reads back as 2^53.
            values[i] = static_cast<double>(x);
        }
    }
    return values;
}

std::vector<double> planeValues(mxClassID classId, const std::vector<unsigned char> &bytes) {
    std::vector<double> values;
    if (!withStoredType(classId, [&](auto type) { values = readAs<decltype(type)>(bytes); }))
        throw std::invalid_argument("mexcall: cannot read values of class " + className(classId));
    return values;
}

// Round half away from zero, then saturate to [lo, hi]; NaN gives 0.
double roundSaturate(double x, double lo, double hi) {
    // Needs its own test because both comparisons below are false for NaN, which would then be
    // returned unchanged.
    if (std::isnan(x)) return 0.0;
    const double r = std::round(x);
    return r < lo ? lo : r > hi ? hi : r;
}

}  // namespace

void singleToDouble(const unsigned char *single, double &into) {
    uint32_t bits;
    std::memcpy(&bits, single, 4);
    const uint32_t payload = bits & 0x7fffff;
    if ((bits & 0x7f800000) == 0x7f800000 && payload != 0) {
        // A double has 52 fraction bits and a single 23, so shifting by 29 lines up their top
        // bits, including the one that marks a quiet NaN: 0x7fa00000 becomes 0x7ff4000000000000.
        const uint64_t wide = uint64_t{bits >> 31} << 63 | uint64_t{0x7ff} << 52 | uint64_t{payload} << 29;
        std::memcpy(&into, &wide, 8);
        return;
    }
    float x;
    std::memcpy(&x, single, 4);
    into = x;
}

void doubleToSingle(const double &from, unsigned char *single) {
    uint64_t bits;
    std::memcpy(&bits, &from, 8);
    if ((bits & 0x7ff0000000000000) == 0x7ff0000000000000 && (bits & 0xfffffffffffff) != 0) {
        uint32_t payload = static_cast<uint32_t>((bits & 0xfffffffffffff) >> 29);
        // With an all-ones exponent, a zero payload would encode infinity instead of NaN.
        if (payload == 0) payload = 1;
        const uint32_t narrow = static_cast<uint32_t>(bits >> 63) << 31 | 0x7f800000 | payload;
        std::memcpy(single, &narrow, 4);
        return;
    }
    const float x = static_cast<float>(from);
    std::memcpy(single, &x, 4);
}

SizeCheck checkSizes(const std::vector<int64_t> &dims) {
    int64_t nonzero = 1;  // below 2^31 before each step, so the product cannot overflow
    bool empty = false;
    for (int64_t d : dims) {
        if (d == 0) {
            empty = true;
            // Skipping the zero keeps the other sizes under the check: {0, 65536, 65536} still
            // reaches 2^32 and is sizesTooLarge, while {0, 20000000} fits although {20000000}
            // alone is tooManyElements.
            continue;
        }
        nonzero *= d;
        if (nonzero > std::numeric_limits<int32_t>::max()) return SizeCheck::sizesTooLarge;
    }
    return !empty && nonzero > maxElements ? SizeCheck::tooManyElements : SizeCheck::fits;
}

int64_t Array::numel() const {
    int64_t n = 1;
    for (int32_t d : dims) n *= d;
    return n;
}

void castInPlace(mxClassID classId, double &x) {
    switch (classId) {
    case mxSINGLE_CLASS: {
        unsigned char single[4];
        doubleToSingle(x, single);
        singleToDouble(single, x);
        break;
    }
    case mxINT8_CLASS: x = roundSaturate(x, -128.0, 127.0); break;
    case mxUINT8_CLASS: x = roundSaturate(x, 0.0, 255.0); break;
    case mxINT16_CLASS: x = roundSaturate(x, -32768.0, 32767.0); break;
    case mxUINT16_CLASS: case mxCHAR_CLASS: x = roundSaturate(x, 0.0, 65535.0); break;
    case mxINT32_CLASS: x = roundSaturate(x, -2147483648.0, 2147483647.0); break;
    case mxUINT32_CLASS: x = roundSaturate(x, 0.0, 4294967295.0); break;
    // 2^63 - 1 and 2^64 - 1 are not doubles; the nearest ones below are.
    case mxINT64_CLASS: x = roundSaturate(x, -9223372036854775808.0, 9223372036854774784.0); break;
    case mxUINT64_CLASS: x = roundSaturate(x, 0.0, 18446744073709549568.0); break;
    default: break;
    }
}

mexhost::Value toValue(const Array &array) {
    mexhost::Value value;
    // Assigning through the base reference copies just the header; the planes are converted
    // separately below.
    static_cast<mexhost::ArrayHeader &>(value) = array;
    value.real = planeBytes(array.classId, array.re);
    if (array.isComplex) value.imag = planeBytes(array.classId, array.im);
    return value;
}

Array fromValue(const mexhost::Value &value) {
    Array array;
    static_cast<mexhost::ArrayHeader &>(array) = value;
    array.re = planeValues(value.classId, value.real);
    // For a real value the imaginary plane stays empty, as Array requires.
    if (value.isComplex) array.im = planeValues(value.classId, value.imag);
    return array;
}

}  // namespace mexcall

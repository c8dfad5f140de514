// The array values mexcall works with: every element held as a double
// (exact for every class the tool builds: single, int32, logical, char),
// column-major, the imaginary parts in a plane of their own.
#pragma once

#include "mexhost/harness.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mexcall {

// More elements than this in one argument is almost surely a typing mistake;
// each argument is held three times (here, as a host value, and in the
// host's guarded copy), which has to fit a 32-bit address space.
constexpr int64_t maxElements = int64_t{1} << 24;

// Whether an argument of these sizes (each from 0 to 2^31 - 1) may be made,
// whether written in an argument or read from a file. The element bound is
// on the whole product, so an array with a zero size is empty whatever its
// other sizes; those other sizes multiplied must still fit 32 bits, as the
// host counts columns in 32 bits and every product of sizes taken later must
// stay far from overflowing.
enum class SizeCheck { fits, tooManyElements, sizesTooLarge };
SizeCheck checkSizes(const std::vector<int64_t> &dims);

struct Array : mexhost::ArrayHeader {
    std::vector<double> re;  // one value per element
    std::vector<double> im;  // same size as re when complex, else empty

    int64_t numel() const;
    bool isEmpty() const { return numel() == 0; }
    bool isScalar() const { return numel() == 1; }
};

// The host's vocabulary for classes and dimensions.
using mexhost::className;
using mexhost::dimsText;
using mexhost::normalDims;

// Rounds a value in place to what the class can hold: single rounds to
// float, integer classes and char round half away from zero and saturate
// (NaN gives 0), double and logical keep the value. In place, because a
// double returned by value passes through the x87 stack on 32-bit x86,
// which turns a signalling NaN quiet.
void castInPlace(mxClassID classId, double &x);

// A float's four bytes as a double and a double as a float's bytes, by
// their bits where a NaN is concerned: a conversion in a floating-point
// register makes a signalling NaN quiet. A NaN keeps its sign, its kind and
// the leading bits of its payload (a signalling double NaN whose payload
// lies only in the bits a float drops keeps payload 1).
void singleToDouble(const unsigned char *single, double &into);
void doubleToSingle(const double &from, unsigned char *single);

// The host value holding exactly these elements, and back.
mexhost::Value toValue(const Array &array);
Array fromValue(const mexhost::Value &value);

}  // namespace mexcall

// Values to arrays and back: the harness's inputs made host arrays for the
// call, and the created arrays a call leaves read out as values.

#include "context.h"
#include "memory.h"

#include <sys/mman.h>

#include <cstring>
#include <stdexcept>

namespace mexhost {
namespace {

using namespace detail;

// Turns harness values into the host arrays a call reads, and turns created arrays back into
// values. inputArray first runs checkInput, which checks the dimensions, the planes and, through
// checkColumns, any compressed columns, and throws std::invalid_argument through refuseInput
// naming the 1-based input. Only then does newArray add the array to the call in progress, so a
// refused input adds nothing to it. Full inputs are handed over plane by plane, while sparse ones
// are packed down to their nonzeros. valueOf goes the other way and copies the planes out.
[[noreturn]] void refuseInput(int number, const char *problem) {
    throw std::invalid_argument("mexhost: input " + std::to_string(number) + " " + problem);
}

// Compressed columns: one start per column and one past the last, from 0 up
// to the stored count, each column's rows ascending and within the array.
void checkColumns(const Value &value, int number) {
    const std::vector<int32_t> &starts = value.sparseColumnStarts;
    const std::vector<int32_t> &rows = value.sparseRows;
    // The order matters: the length test proves starts is not empty before front() and back() read
    // it. A 3-by-2 array needs 3 starts, and the last one must equal the number of stored rows.
    if (value.dims.size() != 2 || starts.size() != static_cast<std::size_t>(value.dims[1]) + 1 ||
        starts.front() != 0 || static_cast<std::size_t>(starts.back()) != rows.size())
        refuseInput(number, "holds column starts that do not fit its shape");
    for (std::size_t c = 0; c + 1 < starts.size(); ++c) {
        if (starts[c] > starts[c + 1])
            refuseInput(number, "holds column starts that go back");
        for (int32_t i = starts[c]; i < starts[c + 1]; ++i)
            if (rows[i] < 0 || rows[i] >= value.dims[0] || (i > starts[c] && rows[i] <= rows[i - 1]))
                refuseInput(number, "holds sparse rows out of order or outside the array");
    }
}

// A harness value whose fields disagree is the caller's mistake, found before
// the call starts. Returns the input's element count.
std::size_t checkInput(const Value &value, int number) {
    if (value.dims.size() < 2) refuseInput(number, "has fewer than 2 dimensions");
    for (int32_t d : value.dims)
        if (d < 0) refuseInput(number, "has a negative dimension");
    const std::size_t size = value.elementSize();
    if (size == 0) refuseInput(number, "has a class the host does not support here");
    const auto count = checkedProduct(value.dims.data(), value.dims.size(), maxCount);
    // The columns are the product of every size after the first, checked apart from the count
    // because a zero size hides the others: 0 by 65536 by 65536 has 0 elements but 2^32 columns,
    // and is refused here.
    const auto columns = checkedProduct(value.dims.data() + 1, value.dims.size() - 1, maxCount);
    if (!count) refuseInput(number, "has more elements than mwSize counts (2^31 - 1)");
    if (!columns) refuseInput(number, "has more columns than mwSize counts (2^31 - 1)");
    // This branch returns before the plane size checks below, as a lent pointer carries no length
    // to compare.
    if (value.lentReal) {
        // Lent planes hold as many elements as the dimensions say; the caller vouches for them.
        if (value.isSparse || !value.real.empty() || !value.imag.empty() ||
            value.isComplex != (value.lentImag != nullptr))
            refuseInput(number, "mixes lent and held planes");
        return *count;
    }
    if (value.lentImag) refuseInput(number, "lends an imaginary plane only");
    if (!value.isCompressed() && !value.sparseRows.empty())
        refuseInput(number, "holds sparse rows without column starts");
    if (value.isCompressed()) {
        if (!value.isSparse) refuseInput(number, "holds compressed columns but is not sparse");
        checkColumns(value, number);
    }
    // Compressed input holds one value per stored row; full input, sparse or not, holds one per
    // element of the shape.
    const std::size_t stored = value.isCompressed() ? value.sparseRows.size() : *count;
    // The division avoids a product that could overflow, and the remainder catches a partial last
    // element: for 3 doubles, 25 bytes also divide to 3 but leave 1 over.
    if (value.real.size() / size != stored || value.real.size() % size != 0)
        refuseInput(number, "holds a real plane of the wrong size");
    if (value.isComplex ? value.imag.size() != value.real.size() : !value.imag.empty())
        refuseInput(number, "holds an imaginary plane of the wrong size");
    if (value.isSparse && (value.dims.size() != 2 ||
                           (value.classId != mxDOUBLE_CLASS && value.classId != mxLOGICAL_CLASS)))
        refuseInput(number, "is sparse but not a 2-D double or logical array");
    return *count;
}

}  // namespace

namespace detail {

mxArray *inputArray(const Value &value, int number) {
    const std::size_t count = checkInput(value, number);
    const Owner owner{"input", number};
    const std::size_t size = value.elementSize();
    mxArray *array = nullptr;
    if (!value.isSparse) {
        const unsigned char *re = value.lentReal ? value.lentReal : value.real.data();
        const unsigned char *im = value.lentImag ? value.lentImag : value.imag.data();
        // Where inputs are lent, the array is made with planes of zero elements, since holdInput
        // gets the source pointer and full byte length either way.
        array = newArray(value.classId, normalDims(value.dims), value.isComplex, false,
                         memory::lendsInputs ? 0 : count, ArrayOrigin::input, owner);
        memory::holdInput(array->real, re, count * size);
        if (value.isComplex) memory::holdInput(array->imag, im, count * size);
    } else {
        // Keep only the nonzeros, column by column, of the full planes or of
        // the stored values.
        const int32_t rows = value.rows();
        const int32_t columns = value.columns();
        std::vector<mwIndex> rowOf;
        // Starts with 0 so that column c covers entries columnStart[c] up to columnStart[c + 1],
        // which gives columns + 1 entries in the end.
        std::vector<mwIndex> columnStart{0};
        std::vector<std::size_t> kept;
        const std::vector<unsigned char> zero(size, 0);
        auto isZero = [&](const std::vector<unsigned char> &plane, std::size_t k) {
            // A real array has no imaginary plane, so an absent plane counts as zero and the real
            // part alone decides.
            if (plane.empty()) return true;
            // Doubles are compared by value, not by bytes: -0.0 has a sign bit set yet is dropped,
            // while NaN is kept.
            if (value.classId == mxDOUBLE_CLASS) {
                double x;
                std::memcpy(&x, &plane[k * size], sizeof x);
                return x == 0.0;
            }
            return std::memcmp(&plane[k * size], zero.data(), size) == 0;
        };
        auto keep = [&](int32_t r, std::size_t k) {
            // A complex element stays if either part is nonzero, so both planes keep the same
            // length.
            if (!(isZero(value.real, k) && isZero(value.imag, k))) {
                rowOf.push_back(r);
                kept.push_back(k);
            }
        };
        for (int32_t c = 0; c < columns; ++c) {
            if (value.isCompressed()) {
                // Here k indexes the stored values, not positions in the full shape. Stored zeros
                // are dropped as well, so the result may hold fewer entries than the input.
                for (int32_t k = value.sparseColumnStarts[c]; k < value.sparseColumnStarts[c + 1]; ++k)
                    keep(value.sparseRows[k], static_cast<std::size_t>(k));
            } else {
                for (int32_t r = 0; r < rows; ++r) keep(r, static_cast<std::size_t>(c) * rows + r);
            }
            // Closes column c, also when it kept nothing. For a 3-by-2 array with columns 5, 0, 7
            // and 0, 0, 2, kept becomes 0, 2, 5, rowOf 0, 2, 2 and columnStart 0, 2, 3.
            columnStart.push_back(static_cast<mwIndex>(kept.size()));
        }
        // Made only now because the planes are sized to exactly the number of kept elements.
        array = newArray(value.classId, normalDims(value.dims), value.isComplex, true,
                         kept.size(), ArrayOrigin::input, owner);
        for (std::size_t i = 0; i < kept.size(); ++i) {
            std::memcpy(array->real.data + i * size, &value.real[kept[i] * size], size);
            if (value.isComplex)
                std::memcpy(array->imag.data + i * size, &value.imag[kept[i] * size], size);
        }
        array->sparseRows = std::move(rowOf);
        array->sparseColumns = std::move(columnStart);
    }
    array->inputNumber = number;
    // Must follow the copies above, which write into these planes.
    memory::protect(array->real, PROT_READ);
    if (array->isComplex) memory::protect(array->imag, PROT_READ);
    return array;
}

namespace {

// Into fresh heap, asked for huge pages before the first byte is touched.
void copyPlane(std::vector<unsigned char> &plane, const GuardedBlock &block) {
    plane.reserve(block.bytes);
    memory::adviseHugePages(plane.data(), block.bytes);
    plane.assign(block.data, block.data + block.bytes);
}

}  // namespace

// The copy does not depend on the call's memory, so it outlives the call. Sparse structure is not
// carried over; createArray makes only full arrays, and collect refuses inputs found in output
// slots.
Value valueOf(const mxArray &array) {
    Value value;
    value.classId = array.classId;
    value.dims.assign(array.dims.begin(), array.dims.end());
    value.isComplex = array.isComplex;
    copyPlane(value.real, array.real);
    if (array.isComplex) copyPlane(value.imag, array.imag);
    return value;
}

}  // namespace detail
}  // namespace mexhost

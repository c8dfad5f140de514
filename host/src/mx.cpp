// libmx.so: the array operations, as the modules see them.
#include "core.h"

#include <cfloat>
#include <cstdint>
#include <cstring>

using mexhost::core::elementCount;

namespace {

// Value of the stored element at position 0, converted from the array's class.
double firstValue(const mxArray *array) {
    if (elementCount(array) == 0) return 0.0;
    if (array->isSparse && (array->sparseColumns.size() < 2 || array->sparseColumns[1] == 0 ||
                            array->sparseRows[0] != 0))
        return 0.0;
    const unsigned char *p = array->real.data;
    switch (array->classId) {
    case mxDOUBLE_CLASS: { double v; std::memcpy(&v, p, 8); return v; }
    case mxSINGLE_CLASS: { float v; std::memcpy(&v, p, 4); return v; }
    case mxINT64_CLASS: { int64_t v; std::memcpy(&v, p, 8); return static_cast<double>(v); }
    case mxUINT64_CLASS: { uint64_t v; std::memcpy(&v, p, 8); return static_cast<double>(v); }
    case mxINT32_CLASS: { int32_t v; std::memcpy(&v, p, 4); return v; }
    case mxUINT32_CLASS: { uint32_t v; std::memcpy(&v, p, 4); return v; }
    case mxINT16_CLASS: { int16_t v; std::memcpy(&v, p, 2); return v; }
    case mxUINT16_CLASS: case mxCHAR_CLASS: { uint16_t v; std::memcpy(&v, p, 2); return v; }
    case mxINT8_CLASS: return static_cast<int8_t>(*p);
    default: return *p;
    }
}

}  // namespace

extern "C" {

void *mxCalloc(size_t count, size_t elementSize) {
    if (elementSize != 0 && count > SIZE_MAX / elementSize) return mexhost::core::allocateScratch(SIZE_MAX, true);  // refused as too large
    return mexhost::core::allocateScratch(count * elementSize, true);
}

void *mxMalloc(size_t bytes) { return mexhost::core::allocateScratch(bytes, false); }

void mxFree(void *block) { mexhost::core::freeScratch(block); }

mxArray *mxCreateDoubleMatrix(mwSize rows, mwSize columns, mxComplexity complexity) {
    const mwSize dims[2] = {rows, columns};
    return mexhost::core::createArray(mxDOUBLE_CLASS, 2, dims, complexity == mxCOMPLEX);
}

mxArray *mxCreateNumericArray(mwSize dimensionCount, const mwSize *dimensions,
                              mxClassID classId, mxComplexity complexity) {
    return mexhost::core::createArray(classId, dimensionCount, dimensions, complexity == mxCOMPLEX);
}

void mxDestroyArray(mxArray *array) { mexhost::core::destroyArray(array); }

double *mxGetPr(const mxArray *array) { return reinterpret_cast<double *>(array->real.data); }

double *mxGetPi(const mxArray *array) {
    return array->isComplex ? reinterpret_cast<double *>(array->imag.data) : nullptr;
}

size_t mxGetM(const mxArray *array) { return static_cast<size_t>(array->dims[0]); }

size_t mxGetN(const mxArray *array) {
    size_t columns = 1;
    for (size_t i = 1; i < array->dims.size(); ++i) columns *= static_cast<size_t>(array->dims[i]);
    return columns;
}

size_t mxGetNumberOfElements(const mxArray *array) { return elementCount(array); }

mwSize mxGetNumberOfDimensions(const mxArray *array) {
    return static_cast<mwSize>(array->dims.size());
}

const mwSize *mxGetDimensions(const mxArray *array) { return array->dims.data(); }

bool mxIsDouble(const mxArray *array) { return array->classId == mxDOUBLE_CLASS; }
bool mxIsComplex(const mxArray *array) { return array->isComplex; }
bool mxIsSparse(const mxArray *array) { return array->isSparse; }
bool mxIsEmpty(const mxArray *array) { return elementCount(array) == 0; }
bool mxIsChar(const mxArray *array) { return array->classId == mxCHAR_CLASS; }

double mxGetScalar(const mxArray *array) { return firstValue(array); }

double mxGetEps(void) { return DBL_EPSILON; }

}  // extern "C"

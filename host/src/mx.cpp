// libmx.so: the array operations, as the modules see them.
#include "core.h"

#include <cfloat>
#include <cstdint>
#include <cstring>

using mexhost::core::breach;
using mexhost::core::elementCount;
using mexhost::core::liveArray;

namespace {

// Value of the stored element at position 0, converted from the array's class.
double firstValue(const mxArray *array) {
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

// Every operation on an array first checks that the handle is a live array
// of this call: anything else ends the call with a fault, where a real host
// would read whatever lies there.

// The complexity is one of the two the interface names. Read as bytes: a
// value outside the enumeration may not even be loaded as one.
bool isComplexity(const mxComplexity &complexity, const char *operation) {
    int raw;
    std::memcpy(&raw, &complexity, sizeof raw);
    if (raw != mxREAL && raw != mxCOMPLEX)
        breach(operation, " with a complexity that is neither mxREAL nor mxCOMPLEX");
    return raw == mxCOMPLEX;
}

// Likewise a class outside the enumeration ends the call before it is used.
mxClassID knownClass(const mxClassID &classId) {
    int raw;
    std::memcpy(&raw, &classId, sizeof raw);
    if (raw < mxUNKNOWN_CLASS || raw > mxUINT64_CLASS)
        breach("array created with a class the host does not support here");
    return static_cast<mxClassID>(raw);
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
    const bool isComplex = isComplexity(complexity, "mxCreateDoubleMatrix");
    const mwSize dims[2] = {rows, columns};
    return mexhost::core::createArray(mxDOUBLE_CLASS, 2, dims, isComplex);
}

mxArray *mxCreateNumericArray(mwSize dimensionCount, const mwSize *dimensions,
                              mxClassID classId, mxComplexity complexity) {
    const bool isComplex = isComplexity(complexity, "mxCreateNumericArray");
    return mexhost::core::createArray(knownClass(classId), dimensionCount, dimensions, isComplex);
}

void mxDestroyArray(mxArray *array) { mexhost::core::destroyArray(array); }

// Of an array of another class, the plane's raw bytes, as the host gives them
// (reading them as doubles runs into the guard soon enough).
double *mxGetPr(const mxArray *array) {
    return reinterpret_cast<double *>(liveArray(array, "mxGetPr").real.data);
}

double *mxGetPi(const mxArray *array) {
    const mxArray &a = liveArray(array, "mxGetPi");
    return a.isComplex ? reinterpret_cast<double *>(a.imag.data) : nullptr;
}

size_t mxGetM(const mxArray *array) {
    return static_cast<size_t>(liveArray(array, "mxGetM").dims[0]);
}

// Within size_t: the host makes no array whose column count exceeds mwSize.
size_t mxGetN(const mxArray *array) {
    const mxArray &a = liveArray(array, "mxGetN");
    size_t columns = 1;
    for (size_t i = 1; i < a.dims.size(); ++i) columns *= static_cast<size_t>(a.dims[i]);
    return columns;
}

size_t mxGetNumberOfElements(const mxArray *array) {
    return elementCount(&liveArray(array, "mxGetNumberOfElements"));
}

mwSize mxGetNumberOfDimensions(const mxArray *array) {
    return static_cast<mwSize>(liveArray(array, "mxGetNumberOfDimensions").dims.size());
}

// A guarded, read-only copy: writing it or reading past it is a fault.
const mwSize *mxGetDimensions(const mxArray *array) {
    return reinterpret_cast<const mwSize *>(liveArray(array, "mxGetDimensions").dimList.data);
}

bool mxIsDouble(const mxArray *array) { return liveArray(array, "mxIsDouble").classId == mxDOUBLE_CLASS; }
bool mxIsComplex(const mxArray *array) { return liveArray(array, "mxIsComplex").isComplex; }
bool mxIsSparse(const mxArray *array) { return liveArray(array, "mxIsSparse").isSparse; }
bool mxIsEmpty(const mxArray *array) { return elementCount(&liveArray(array, "mxIsEmpty")) == 0; }
bool mxIsChar(const mxArray *array) { return liveArray(array, "mxIsChar").classId == mxCHAR_CLASS; }

// The host's documentation excludes empty arrays: the value it would give
// is undefined, so asking is a fault.
double mxGetScalar(const mxArray *array) {
    const mxArray &a = liveArray(array, "mxGetScalar");
    if (elementCount(&a) == 0) breach("mxGetScalar", a, "which is empty");
    return firstValue(&a);
}

double mxGetEps(void) { return DBL_EPSILON; }

}  // extern "C"

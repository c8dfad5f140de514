// cyclefind: the shortest period of every sequence that runs along an array's
// first non-singleton dimension, and how many times that period fits into it.
//
//   p = cyclefind(X)
//   [p, count] = cyclefind(X)
//
// Period 1 means every value numerically equals the first (+0 equals -0, a
// NaN equals nothing). Any longer period compares the stored 8-byte values
// exactly. The count may be fractional: r / j + (n + 1) for period j with n + 1
// whole blocks and r values left over.
#include "mex.h"

#include <stdint.h>
#include <string.h>

namespace {

// Where the sequences lie: `length` consecutive stored values each, `count`
// of them, along dimension `workedDimension` (0-based).
struct SequenceLayout {
    int32_t workedDimension;
    int32_t length;
    int32_t count;
};

struct PeriodResult {
    double period;
    double repetitions;
};

SequenceLayout layoutOf(const mwSize *dimensions, int32_t dimensionCount, int32_t elementCount) {
    SequenceLayout layout = {0, elementCount, 1};
    int32_t longDimensions = 0;
    for (int32_t d = dimensionCount - 1; d >= 0; --d) {
        if ((int32_t)dimensions[d] > 1) {
            layout.workedDimension = d;
            ++longDimensions;
        }
    }
    // A vector or a single value is one sequence, however it is oriented.
    if (longDimensions > 1) {
        layout.length = (int32_t)dimensions[layout.workedDimension];
        layout.count = elementCount / layout.length;
    }
    return layout;
}

uint64_t storedBytes(const double *x, int32_t i) {
    uint64_t bytes;
    memcpy(&bytes, x + i, sizeof bytes);
    return bytes;
}

bool allNumericallyEqual(const double *x, int32_t length) {
    for (int32_t i = 1; i < length; ++i)
        if (!(x[i] == x[0])) return false;
    return true;
}

// The smallest j with 2 <= j < length such that every x[i], i >= j, has the
// same stored bytes as x[i - j]; length when there is none. Such a j is a
// period of the byte sequence, and the periods are length - b for its borders
// b, so the shortest comes from the longest proper border of the whole
// sequence. border[i] is the longest proper border of x[0..i]; the scan is
// linear because a border grows by at most one per value.
int32_t shortestBytePeriod(const double *x, int32_t length, int32_t *border) {
    border[0] = 0;
    for (int32_t i = 1; i < length; ++i) {
        const uint64_t value = storedBytes(x, i);
        int32_t k = border[i - 1];
        while (k > 0 && storedBytes(x, k) != value) k = border[k - 1];
        if (storedBytes(x, k) == value) ++k;
        border[i] = k;
    }
    int32_t period = length - border[length - 1];
    // Every multiple of a period, up to the length, is a period as well.
    if (period == 1) period = 2;
    return period < length ? period : length;
}

PeriodResult periodOf(const double *x, int32_t length, int32_t *border) {
    PeriodResult result;
    if (allNumericallyEqual(x, length)) {
        result.period = 1.0;
        result.repetitions = (double)length;
        return result;
    }
    // Two values that differ have no shorter period to try.
    const int32_t j = length > 2 ? shortestBytePeriod(x, length, border) : length;
    result.period = (double)j;
    result.repetitions = 1.0;
    if (j < length) {
        const int32_t r = (length - j) % j;
        const int32_t n = (length - j - r) / j;
        // count = r / j + (n + 1)
        result.repetitions = (double)r / (double)j + (double)(n + 1);
    }
    return result;
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    if (nrhs != 1) mexErrMsgTxt("Incorrect number of input arguments.");
    const mxArray *input = prhs[0];
    // A sparse array holds only its nonzeros, not the full column-major values
    // the search reads.
    if (!mxIsDouble(input) || mxIsComplex(input) || mxIsSparse(input))
        mexErrMsgTxt("Input sequence must be real, double-precision numbers.");
    if (nlhs > 2) mexErrMsgTxt("Too many return arguments.");

    const int32_t dimensionCount = (int32_t)mxGetNumberOfDimensions(input);
    const mwSize *dimensions = mxGetDimensions(input);
    const int32_t elementCount = (int32_t)mxGetNumberOfElements(input);
    const SequenceLayout layout = layoutOf(dimensions, dimensionCount, elementCount);

    mwSize *outputDimensions = (mwSize *)mxMalloc((size_t)dimensionCount * sizeof(mwSize));
    if (!outputDimensions) mexErrMsgTxt("Allocation failure.");
    // The border table is taken before the outputs exist, so that nothing can
    // fail after they do. Sequences of one or two values never need it.
    int32_t *border = 0;
    if (elementCount > 0 && layout.length > 2) {
        border = (int32_t *)mxMalloc((size_t)layout.length * sizeof(int32_t));
        if (!border) mexErrMsgTxt("Allocation failure.");
    }

    for (int32_t d = 0; d < dimensionCount; ++d) outputDimensions[d] = dimensions[d];
    outputDimensions[layout.workedDimension] = 1;
    plhs[0] = mxCreateNumericArray(dimensionCount, outputDimensions, mxDOUBLE_CLASS, mxREAL);
    if (nlhs > 1)
        plhs[1] = mxCreateNumericArray(dimensionCount, outputDimensions, mxDOUBLE_CLASS, mxREAL);
    mxFree(outputDimensions);

    // The outputs of an empty input stay as created.
    if (mxIsEmpty(input)) return;

    const double *values = mxGetPr(input);
    double *periods = mxGetPr(plhs[0]);
    double *repetitions = nlhs > 1 ? mxGetPr(plhs[1]) : 0;
    for (int32_t s = 0; s < layout.count; ++s) {
        const PeriodResult result = periodOf(values + s * layout.length, layout.length, border);
        periods[s] = result.period;
        if (repetitions) repetitions[s] = result.repetitions;
    }
    if (border) mxFree(border);
}

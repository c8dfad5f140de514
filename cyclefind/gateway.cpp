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
#include "mexargs.h"
#include "period.h"

#include <stdint.h>

namespace {

// Where the sequences lie: `length` consecutive stored values each, `count`
// of them, along dimension `workedDimension` (0-based).
struct SequenceLayout {
    int32_t workedDimension;
    int32_t length;
    int32_t count;
};

SequenceLayout layoutOf(const mwSize *dimensions, int32_t dimensionCount, int32_t elements) {
    SequenceLayout layout = {0, elements, 1};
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
        layout.count = elements / layout.length;
    }
    return layout;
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
    const int32_t elements = elementCount(input);
    const SequenceLayout layout = layoutOf(dimensions, dimensionCount, elements);

    mwSize *outputDimensions = (mwSize *)mxMalloc((size_t)dimensionCount * sizeof(mwSize));
    if (!outputDimensions) mexErrMsgTxt("Allocation failure.");
    // The border table is taken before the outputs exist, so that nothing can
    // fail after they do. Sequences of one or two values never need it.
    int32_t *border = 0;
    if (elements > 0 && layout.length > 2) {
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

// Initial conditions of rungstack: the 'ic' flag, the checks on the
// conditions, and seeding the final-conditions array (the running state).
#include "rungstack.h"

#include "mex.h"

#include <stdint.h>

namespace {

// Output 3 from one plane of the conditions: a single value everywhere; a
// vector into every channel's column; otherwise the first state.count values.
void seedPlane(double *state, const double *conditions, ArgShape k, ArgShape x,
               ArgShape conditionShape, StateSize size) {
    if (conditionShape.isScalar) {
        for (int64_t i = 0; i < size.count; ++i) state[i] = conditions[0];
        return;
    }
    if (conditionShape.isVector && (x.isMatrix || k.isMatrix)) {
        for (int32_t c = 0; c < size.columns; ++c, state += size.rows)
            for (int32_t r = 0; r < size.rows; ++r) state[r] = conditions[r];
        return;
    }
    for (int64_t i = 0; i < size.count; ++i) state[i] = conditions[i];
}

}  // namespace

bool validateInitialConditions(int nrhs, const mxArray *prhs[], const mxArray *conditions,
                               ArgShape k, ArgShape v, ArgShape x, ArgShape *conditionShape) {
    // Sizes as the host gives them, so that no product of two of them
    // overflows: counts are 64-bit.
    const uint64_t rows = mxGetM(conditions);
    const uint64_t columns = mxGetN(conditions);

    if (!mxIsChar(prhs[nrhs - 2])) mexErrMsgTxt("Must specify 'ic' when using initial conditions");

    const uint64_t count = rows * columns;
    *conditionShape = shapeOf(conditions);
    const bool isGiven = !mxIsEmpty(conditions);

    if (conditionShape->isComplex && isGiven && !k.isComplex && !v.isComplex && !x.isComplex)
        mexErrMsgTxt("Must have a complex filter or signal when initial conditions are complex");

    const mxArray *lattice = prhs[0];
    const uint64_t latticeRows = mxGetM(lattice);
    const uint64_t latticeColumns = mxGetN(lattice);
    if (conditionShape->isVector) {
        if (latticeRows == 1 || latticeColumns == 1) {
            if (count != (uint64_t)mxGetNumberOfElements(lattice))
                mexErrMsgTxt("Lattice coefficients and initial conditions must have equal dimensions.");
        } else if (count != latticeRows) {
            mexErrMsgTxt("Length of initial conditions must equal number of rows in lattice filter matrix.");
        }
    } else if (isGiven && !conditionShape->isScalar) {
        // A match in one dimension passes the dimension test, but seeding
        // reads one value per state entry, so a matrix holding fewer is
        // refused as well rather than read past its end.
        const uint64_t stateCount = (uint64_t)k.length * (uint64_t)(x.isMatrix ? x.columns : k.columns);
        if ((rows != latticeRows && columns != latticeColumns) || count < stateCount)
            mexErrMsgTxt("Lattice filter matrix and initial condition matrix must have equal dimensions.");
    }

    if (!mxIsDouble(conditions) || mxIsSparse(conditions) || mxGetNumberOfDimensions(conditions) > 2)
        mexErrMsgTxt("Initial conditions must be a double precision 2-D array.");
    return isGiven;
}

void seedInitialConditions(const mxArray *conditions, mxArray *finalConditions, ArgShape k,
                           ArgShape x, ArgShape conditionShape, StateSize state) {
    seedPlane(mxGetPr(finalConditions), mxGetPr(conditions), k, x, conditionShape, state);
    if (state.isComplex && conditionShape.isComplex)
        seedPlane(mxGetPi(finalConditions), mxGetPi(conditions), k, x, conditionShape, state);
}

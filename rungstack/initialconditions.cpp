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
        for (int32_t i = 0; i < size.count; ++i) state[i] = conditions[0];
        return;
    }
    if (conditionShape.isVector && (x.isMatrix || k.isMatrix)) {
        for (int32_t c = 0; c < size.columns; ++c)
            for (int32_t r = 0; r < size.rows; ++r) state[c * size.rows + r] = conditions[r];
        return;
    }
    for (int32_t i = 0; i < size.count; ++i) state[i] = conditions[i];
}

}  // namespace

bool validateInitialConditions(int nrhs, const mxArray *prhs[], const mxArray *conditions,
                               ArgShape k, ArgShape v, ArgShape x, ArgShape *conditionShape) {
    const int32_t rows = (int32_t)mxGetM(conditions);
    const int32_t columns = (int32_t)mxGetN(conditions);

    if (!mxIsChar(prhs[nrhs - 2])) mexErrMsgTxt("Must specify 'ic' when using initial conditions");

    const int32_t count = rows * columns;
    conditionShape->isComplex = mxIsComplex(conditions);
    conditionShape->isScalar = count == 1;
    conditionShape->isVector = !conditionShape->isScalar && (rows == 1 || columns == 1);
    const bool isGiven = !mxIsEmpty(conditions);

    if (conditionShape->isComplex && isGiven && !k.isComplex && !v.isComplex && !x.isComplex)
        mexErrMsgTxt("Must have a complex filter or signal when initial conditions are complex");

    const mxArray *lattice = prhs[0];
    const int32_t latticeRows = (int32_t)mxGetM(lattice);
    const int32_t latticeColumns = (int32_t)mxGetN(lattice);
    if (conditionShape->isVector) {
        if (latticeRows == 1 || latticeColumns == 1) {
            if (count != (int32_t)mxGetNumberOfElements(lattice))
                mexErrMsgTxt("Lattice coefficients and initial conditions must have equal dimensions.");
        } else if (count != latticeRows) {
            mexErrMsgTxt("Length of initial conditions must equal number of rows in lattice filter matrix.");
        }
    } else if (isGiven && !conditionShape->isScalar) {
        // A match in one dimension passes the dimension test, but seeding
        // reads one value per state entry, so a matrix holding fewer is
        // refused as well rather than read past its end.
        const int32_t stateCount = k.length * (x.isMatrix ? x.columns : k.columns);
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

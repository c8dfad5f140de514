// rungstack: FIR lattice and IIR lattice-ladder filtering of one or more
// channels, from zero or given initial conditions.
//
//   [f, g, zf] = rungstack(K, X)                  FIR lattice
//   [y, g, zf] = rungstack(K, V, X)               IIR lattice-ladder
//   [f, g, zf] = rungstack(K, X, 'ic', zi)
//   [y, g, zf] = rungstack(K, V, X, 'ic', zi)
#include "rungstack.h"

#include "mex.h"

#include <stdint.h>

namespace {

// Double, full, non-empty and at most two-dimensional, tested in that order.
bool isFilterArray(const mxArray *array) {
    return mxIsDouble(array) && !mxIsSparse(array) && !mxIsEmpty(array) &&
           mxGetNumberOfDimensions(array) <= 2;
}

ArgShape argShapeOf(const mxArray *array) {
    const int32_t rows = (int32_t)mxGetM(array);
    const int32_t columns = (int32_t)mxGetN(array);
    ArgShape shape = {};
    shape.isRow = rows == 1;
    shape.length = shape.isRow ? columns : rows;
    shape.columns = shape.isRow ? 1 : columns;
    shape.isMatrix = rows != 1 && columns != 1;
    shape.isComplex = mxIsComplex(array);
    return shape;
}

ArgShape ladderShapeOf(const mxArray *array) {
    ArgShape shape = argShapeOf(array);
    shape.isScalar = shape.length == 1;
    return shape;
}

int32_t larger(int32_t a, int32_t b) { return a > b ? a : b; }

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    if (nrhs > 5) mexErrMsgTxt("Too many input arguments.");
    if (nrhs < 2) mexErrMsgTxt("Too few input arguments.");
    if (nlhs > 3) mexErrMsgTxt("Too many output arguments.");

    const bool isIir = nrhs == 3 || nrhs == 5;
    if (isIir && !isFilterArray(prhs[2]))
        mexErrMsgTxt("Data array (X) must be a double precision 2-D array.");
    if (!isFilterArray(prhs[0]))
        mexErrMsgTxt("Lattice filter coefficients (K) must be a double precision 2-D array.");
    if (!isFilterArray(prhs[1]))
        mexErrMsgTxt(isIir ? "Ladder filter coefficients (V) must be a double precision 2-D array."
                           : "Data array (X) must be a double precision 2-D array.");

    const ArgShape k = argShapeOf(prhs[0]);
    ArgShape v = {};
    ArgShape x;
    if (isIir) {
        v = ladderShapeOf(prhs[1]);
        x = argShapeOf(prhs[2]);
    } else {
        x = argShapeOf(prhs[1]);
    }

    if (isIir && !v.isScalar) {
        if (k.columns != 1 || v.columns != 1)
            mexErrMsgTxt("Lattice and ladder coefficients must be vectors for IIR lattice-ladders.");
    } else if (x.columns != 1 && k.columns != 1 && x.columns != k.columns) {
        mexErrMsgTxt("Lattice filter and input data must have the same number of columns for matrix inputs.");
    }
    if (v.length > k.length + 1) mexErrMsgTxt("For IIR lattice-ladders, length(V) must be <= 1+length(K).");

    const mxArray *conditions = nrhs > 3 ? prhs[nrhs - 1] : nullptr;
    ArgShape conditionShape = {};
    bool hasConditions = false;
    if (conditions)
        hasConditions = validateInitialConditions(nrhs, prhs, conditions, k, v, x, &conditionShape);

    RunSize run;
    run.samples = x.length;
    run.channels = larger(v.columns, larger(k.columns, x.columns));
    StateSize state;
    state.rows = k.length;
    state.columns = x.isMatrix ? x.columns : k.columns;
    state.count = state.rows * state.columns;
    state.isComplex = k.isComplex || v.isComplex || x.isComplex;

    const mxComplexity complexity = state.isComplex ? mxCOMPLEX : mxREAL;
    const bool rowOutputs = x.isRow && run.channels == 1;
    const int32_t outputRows = rowOutputs ? 1 : run.samples;
    const int32_t outputColumns = rowOutputs ? run.samples : run.channels;
    // The host provides max(nlhs, 1) slots; the kernels write all three
    // outputs, so those beyond the provided slots are private to this call.
    mxArray *outputs[3];
    outputs[0] = mxCreateDoubleMatrix(outputRows, outputColumns, complexity);
    outputs[1] = mxCreateDoubleMatrix(outputRows, outputColumns, complexity);
    outputs[2] = mxCreateDoubleMatrix(state.rows, state.columns, complexity);

    if (hasConditions) seedInitialConditions(conditions, outputs[2], k, x, conditionShape, state);

    if (!isIir && !state.isComplex) firLatticeReal(outputs, prhs, run, k, x, isIir);
    if (!isIir && state.isComplex) firLatticeComplex(outputs, prhs, run, k, x, isIir);
    if (isIir && !state.isComplex) iirLatticeLadderReal(outputs, prhs, run, k, v, x, isIir);
    if (isIir && state.isComplex) iirLatticeLadderComplex(outputs, prhs, run, k, v, x, isIir);

    const int provided = nlhs > 1 ? nlhs : 1;
    for (int slot = 0; slot < 3; ++slot) {
        if (slot < provided)
            plhs[slot] = outputs[slot];
        else
            mxDestroyArray(outputs[slot]);
    }
}

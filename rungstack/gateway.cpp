// rungstack: FIR lattice and IIR lattice-ladder filtering of one or more
// channels, from zero or given initial conditions.
//
//   [f, g, zf] = rungstack(K, X)                  FIR lattice
//   [y, g, zf] = rungstack(K, V, X)               IIR lattice-ladder
//   [f, g, zf] = rungstack(K, X, 'ic', zi)
//   [y, g, zf] = rungstack(K, V, X, 'ic', zi)
//
// The gateway checks the arguments, creates the outputs and hands the kernels
// the planes and columns they work on.
#include "rungstack.h"

#include "kernels.h"
#include "mex.h"
#include "mexargs.h"

#include <stddef.h>
#include <stdint.h>

namespace {

// Double, full, non-empty and at most two-dimensional, tested in that order.
bool isFilterArray(const mxArray *array) {
    return isFullDouble(array) && !mxIsEmpty(array) &&
           mxGetNumberOfDimensions(array) <= 2;
}

int32_t larger(int32_t a, int32_t b) { return a > b ? a : b; }

ConstPlanes planesOf(const mxArray *array) {
    ConstPlanes planes = {mxGetPr(array), mxGetPi(array)};
    return planes;
}

Planes planesOf(mxArray *array) {
    Planes planes = {mxGetPr(array), mxGetPi(array)};
    return planes;
}

}  // namespace

ArgShape shapeOf(const mxArray *array) {
    const size_t rows = mxGetM(array);
    const size_t columns = mxGetN(array);
    ArgShape shape = {};
    shape.isRow = rows == 1;
    shape.length = (int32_t)(shape.isRow ? columns : rows);
    shape.columns = (int32_t)(shape.isRow ? 1 : columns);
    shape.isMatrix = rows != 1 && columns != 1;
    shape.isComplex = mxIsComplex(array);
    shape.isScalar = rows == 1 && columns == 1;
    shape.isVector = !shape.isScalar && (rows == 1 || columns == 1);
    return shape;
}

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

    const mxArray *kArray = prhs[0];
    const mxArray *vArray = isIir ? prhs[1] : nullptr;
    const mxArray *xArray = isIir ? prhs[2] : prhs[1];
    const ArgShape k = shapeOf(kArray);
    const ArgShape x = shapeOf(xArray);
    ArgShape v = {};  // the FIR forms have none: no taps, no columns, real
    if (vArray) v = shapeOf(vArray);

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
    state.count = (int64_t)state.rows * state.columns;  // rows x columns, in 64 bits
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

    // Channel c reads column c of K and of X when they have several, else
    // their only column.
    ChannelWalk walk;
    walk.channels = run.channels;
    walk.kStep = k.columns == 1 ? 0 : k.length;
    walk.xStep = x.columns == 1 ? 0 : x.length;
    const Planes out1 = planesOf(outputs[0]);
    const Planes out2 = planesOf(outputs[1]);
    const Planes out3 = planesOf(outputs[2]);
    const ConstPlanes kPlanes = planesOf(kArray);
    const ConstPlanes xPlanes = planesOf(xArray);
    if (!isIir) {
        if (state.isComplex)
            firLatticeComplex(kPlanes, k.length, xPlanes, run.samples, walk, out3, out1, out2);
        else
            firLatticeReal(kPlanes.re, k.length, xPlanes.re, run.samples, walk, out3.re, out1.re,
                               out2.re);
    } else {
        const ConstPlanes vPlanes = planesOf(vArray);
        // w_0 ... w_M, both planes one after the other in a complex run.
        double *buffer = (double *)mxCalloc((size_t)k.length + 1, state.isComplex ? 2 * sizeof(double)
                                                                               : sizeof(double));
        if (!buffer) mexErrMsgTxt("Failed to allocate internal buffer.");
        if (state.isComplex) {
            const Planes w = {buffer, buffer + k.length + 1};
            iirLatticeLadderComplex(kPlanes, k.length, vPlanes, v.length, xPlanes, run.samples, walk,
                                        out3, w, out1, out2);
        } else {
            iirLatticeLadderReal(kPlanes.re, k.length, vPlanes.re, v.length, xPlanes.re, run.samples,
                                     walk, out3.re, buffer, out1.re, out2.re);
        }
        mxFree(buffer);
    }

    const int provided = nlhs > 1 ? nlhs : 1;
    for (int slot = 0; slot < 3; ++slot) {
        if (slot < provided)
            plhs[slot] = outputs[slot];
        else
            mxDestroyArray(outputs[slot]);
    }
}

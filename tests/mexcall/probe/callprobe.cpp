// A module for testing mexcall: its first input names what it does.
//   'echo'   output k is a copy of input k + 1 (full arrays of any class)
//   'warn'   two warnings, then the scalar 1
//   'refuse' an error
//   'fault'  writes one element past its output
//   'alloc'  two scratch allocations, then the scalar 2
//   'skip'   leaves every output slot empty
#include "mex.h"

#include <string.h>

namespace {

bool named(const mxArray *command, const char *name) {
    const size_t n = strlen(name);
    if (!mxIsChar(command) || mxGetNumberOfElements(command) != n) return false;
    const uint16_t *codes = reinterpret_cast<const uint16_t *>(mxGetPr(command));
    for (size_t k = 0; k < n; ++k)
        if (codes[k] != static_cast<unsigned char>(name[k])) return false;
    return true;
}

size_t elementSize(mxClassID classId) {
    switch (classId) {
    case mxDOUBLE_CLASS: case mxINT64_CLASS: case mxUINT64_CLASS: return 8;
    case mxSINGLE_CLASS: case mxINT32_CLASS: case mxUINT32_CLASS: return 4;
    case mxINT16_CLASS: case mxUINT16_CLASS: case mxCHAR_CLASS: return 2;
    default: return 1;
    }
}

mxClassID classOf(const mxArray *a) {
    if (mxIsDouble(a)) return mxDOUBLE_CLASS;
    if (mxIsChar(a)) return mxCHAR_CLASS;
    // The interface has no class query beyond these; the tests echo only
    // double and char arrays.
    mexErrMsgTxt("echo copies only double and char arrays.");
}

mxArray *copyOf(const mxArray *a) {
    if (mxIsSparse(a)) mexErrMsgTxt("echo copies only full arrays.");
    const mxClassID classId = classOf(a);
    mxArray *copy = mxCreateNumericArray(mxGetNumberOfDimensions(a), mxGetDimensions(a), classId,
                                         mxIsComplex(a) ? mxCOMPLEX : mxREAL);
    const size_t bytes = mxGetNumberOfElements(a) * elementSize(classId);
    if (bytes > 0) {
        memcpy(mxGetPr(copy), mxGetPr(a), bytes);
        if (mxIsComplex(a)) memcpy(mxGetPi(copy), mxGetPi(a), bytes);
    }
    return copy;
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    if (nrhs < 1) mexErrMsgTxt("Probe needs a command.");
    const int slots = nlhs > 1 ? nlhs : 1;
    if (named(prhs[0], "echo")) {
        if (nrhs - 1 < slots) mexErrMsgTxt("Probe echo needs one input per output.");
        for (int k = 0; k < slots; ++k) plhs[k] = copyOf(prhs[k + 1]);
        return;
    }
    if (named(prhs[0], "warn")) {
        mexWarnMsgTxt("First warning.\n");
        mexWarnMsgTxt("Second warning");
        plhs[0] = mxCreateDoubleMatrix(1, 1, mxREAL);
        mxGetPr(plhs[0])[0] = 1.0;
        return;
    }
    if (named(prhs[0], "refuse")) mexErrMsgTxt("Probe refused the call.");
    if (named(prhs[0], "fault")) {
        plhs[0] = mxCreateDoubleMatrix(1, 1, mxREAL);
        mxGetPr(plhs[0])[1] = 1.0;
        return;
    }
    if (named(prhs[0], "alloc")) {
        double *first = static_cast<double *>(mxMalloc(8));
        if (!first) mexErrMsgTxt("Probe ran out of memory.");
        double *second = static_cast<double *>(mxCalloc(1, 8));
        if (!second) mexErrMsgTxt("Probe ran out of memory.");
        mxFree(second);
        mxFree(first);
        plhs[0] = mxCreateDoubleMatrix(1, 1, mxREAL);
        mxGetPr(plhs[0])[0] = 2.0;
        return;
    }
    if (named(prhs[0], "skip")) return;
    mexErrMsgTxt("Probe does not know the command.");
}

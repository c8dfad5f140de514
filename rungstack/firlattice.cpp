// FIR lattice kernels of rungstack, and the plane fetchers all kernels use.
#include "rungstack.h"

#include "mex.h"

void getRealPlanes(mxArray *plhs[], const mxArray *prhs[], double **output1, double **output2,
                   double **k, double **v, double **x, double **finalConditions, bool isIir) {
    *output1 = mxGetPr(plhs[0]);
    *output2 = mxGetPr(plhs[1]);
    *k = mxGetPr(prhs[0]);
    *finalConditions = mxGetPr(plhs[2]);
    if (isIir) {
        *v = mxGetPr(prhs[1]);
        *x = mxGetPr(prhs[2]);
    } else {
        *x = mxGetPr(prhs[1]);
    }
}

void getImagPlanes(mxArray *plhs[], const mxArray *prhs[], double **output1, double **output2,
                   double **k, double **v, double **x, double **finalConditions, bool isIir) {
    *output1 = mxGetPi(plhs[0]);
    *output2 = mxGetPi(plhs[1]);
    *k = mxGetPi(prhs[0]);
    *finalConditions = mxGetPi(plhs[2]);
    if (isIir) {
        *v = mxGetPi(prhs[1]);
        *x = mxGetPi(prhs[2]);
    } else {
        *x = mxGetPi(prhs[1]);
    }
}

void firLatticeReal(mxArray *[], const mxArray *[], RunSize, ArgShape, ArgShape, bool) {}

void firLatticeComplex(mxArray *[], const mxArray *[], RunSize, ArgShape, ArgShape, bool) {}

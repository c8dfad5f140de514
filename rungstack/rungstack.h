// The lattice filter module's records and the functions its files share.
#ifndef RUNGSTACK_H
#define RUNGSTACK_H

#include "mex.h"

#include <stdint.h>

// The shape of one argument, as the gateway reads it.
struct ArgShape {
    int32_t length;   // N for a 1-by-N array, otherwise M
    int32_t columns;  // 1 for a 1-by-N array, otherwise N
    bool isRow;
    bool isMatrix;
    bool isComplex;
    bool isScalar;
    bool isVector;
};

struct RunSize {
    int32_t samples;   // per channel
    int32_t channels;
};

// The final-conditions array, output 3.
struct StateSize {
    int32_t rows;
    int32_t columns;
    int32_t count;
    bool isComplex;
};

// Initial conditions: checks the flag and the conditions (the last input),
// fills the conditions' shape; true when conditions are given (not empty).
bool validateInitialConditions(int nrhs, const mxArray *prhs[], const mxArray *conditions,
                               ArgShape k, ArgShape v, ArgShape x, ArgShape *conditionShape);
void seedInitialConditions(const mxArray *conditions, mxArray *finalConditions, ArgShape k,
                           ArgShape x, ArgShape conditionShape, StateSize state);

// The planes of outputs 1 and 2, K, V (IIR only), X and output 3. V is taken
// from input 2 and X from input 3 when isIir, otherwise X from input 2 and V
// is left as it was.
void getRealPlanes(mxArray *plhs[], const mxArray *prhs[], double **output1, double **output2,
                   double **k, double **v, double **x, double **finalConditions, bool isIir);
void getImagPlanes(mxArray *plhs[], const mxArray *prhs[], double **output1, double **output2,
                   double **k, double **v, double **x, double **finalConditions, bool isIir);

void firLatticeReal(mxArray *plhs[], const mxArray *prhs[], RunSize run, ArgShape k, ArgShape x,
                    bool isIir);
void firLatticeComplex(mxArray *plhs[], const mxArray *prhs[], RunSize run, ArgShape k,
                       ArgShape x, bool isIir);
void iirLatticeLadderReal(mxArray *plhs[], const mxArray *prhs[], RunSize run, ArgShape k,
                          ArgShape v, ArgShape x, bool isIir);
void iirLatticeLadderComplex(mxArray *plhs[], const mxArray *prhs[], RunSize run, ArgShape k,
                             ArgShape v, ArgShape x, bool isIir);

#endif

// The lattice filter module's records and the functions its gateway files share.
#ifndef RUNGSTACK_H
#define RUNGSTACK_H

#include "kernels.h"
#include "mex.h"

#include <stdint.h>

// The shape of one argument, filled alike for K, V, X and the conditions.
struct ArgShape {
    int32_t length;   // N for a 1-by-N array, otherwise M
    int32_t columns;  // 1 for a 1-by-N array, otherwise N
    bool isRow;       // M is 1
    bool isMatrix;    // M is not 1 and N is not 1
    bool isComplex;
    bool isScalar;    // M and N are 1
    bool isVector;    // not a single value, and M or N is 1
};

struct RunSize {
    int32_t samples;   // per channel
    int32_t channels;
};

// The final-conditions array, output 3. Its count is 64-bit: rows times
// columns of two 32-bit sizes may pass 2^31.
struct StateSize {
    int32_t rows;
    int32_t columns;
    int64_t count;
    bool isComplex;
};

ArgShape shapeOf(const mxArray *array);

// Initial conditions: checks the flag and the conditions (the last input),
// fills the conditions' shape; true when conditions are given (not empty).
bool validateInitialConditions(int nrhs, const mxArray *prhs[], const mxArray *conditions,
                               ArgShape k, ArgShape v, ArgShape x, ArgShape *conditionShape);
void seedInitialConditions(const mxArray *conditions, mxArray *finalConditions, ArgShape k,
                           ArgShape x, ArgShape conditionShape, StateSize state);

#endif

// What gateways check of their arguments, written once: the class test,
// the host's sizes converted at the boundary, and reading an index.
#ifndef MEXARGS_H
#define MEXARGS_H

#include "mex.h"

#include <math.h>
#include <stdint.h>

// Double and full. A sparse array holds only its nonzeros, not the
// column-major values a kernel reads; a sparse scalar that stores no
// nonzero has no value in its plane at all.
static inline bool isFullDouble(const mxArray *array) { return mxIsDouble(array) && !mxIsSparse(array); }

// The host's element count, converted once (the host's sizes are 32-bit).
static inline int32_t elementCount(const mxArray *array) { return (int32_t)mxGetNumberOfElements(array); }

// Refuses with "Argument N of function NAME should be a full double array."
// unless argument N (1-based, prhs[N - 1]) is one.
static inline void requireFullDouble(const mxArray *const prhs[], int n, const char *function) {
    if (isFullDouble(prhs[n - 1])) return;
    char text[128];
    int at = 0;
    const char *parts[] = {"Argument ", 0, " of function ", function, " should be a full double array."};
    char digits[12];
    int count = 0;
    for (int rest = n; rest > 0 || count == 0; rest /= 10) digits[count++] = (char)('0' + rest % 10);
    for (int p = 0; p < 5; ++p) {
        if (!parts[p]) {
            while (count > 0 && at < (int)sizeof text - 1) text[at++] = digits[--count];
            continue;
        }
        for (const char *c = parts[p]; *c && at < (int)sizeof text - 1; ++c) text[at++] = *c;
    }
    text[at] = '\0';
    mexErrMsgTxt(text);
}

// An index argument's value: its first element, or NaN when it is empty
// and has none to read, so that it fails every range test in its turn.
static inline double indexValue(const mxArray *array) { return elementCount(array) > 0 ? mxGetScalar(array) : NAN; }

// Truncates toward zero into *index when the value has an int32 truncation
// at all; NaN and values beyond the int32 range have none.
static inline bool truncateIndex(double value, int32_t *index) {
    if (!(value > -2147483649.0 && value < 2147483648.0)) return false;
    *index = (int32_t)value;
    return true;
}

#endif

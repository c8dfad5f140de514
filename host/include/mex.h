/* The extension interface that modules compile against: array operations
 * (libmx.so) and gateway services (libmex.so) of the 32-bit host.
 *
 * Sizes are signed 32-bit integers here. Module code converts them at the
 * boundary, so the same sources also build against hosts whose mwSize is
 * wider. */
#ifndef MEXHOST_MEX_H
#define MEXHOST_MEX_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mxArray_tag mxArray;
typedef int32_t mwSize;
typedef int32_t mwIndex;

typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

typedef enum {
    mxUNKNOWN_CLASS = 0,
    mxCELL_CLASS = 1,
    mxSTRUCT_CLASS = 2,
    mxLOGICAL_CLASS = 3,
    mxCHAR_CLASS = 4,
    mxVOID_CLASS = 5,
    mxDOUBLE_CLASS = 6,
    mxSINGLE_CLASS = 7,
    mxINT8_CLASS = 8,
    mxUINT8_CLASS = 9,
    mxINT16_CLASS = 10,
    mxUINT16_CLASS = 11,
    mxINT32_CLASS = 12,
    mxUINT32_CLASS = 13,
    mxINT64_CLASS = 14,
    mxUINT64_CLASS = 15
} mxClassID;

/* libmex.so */
void mexErrMsgTxt(const char *message) __attribute__((noreturn));
void mexWarnMsgTxt(const char *message);

/* libmx.so: memory of one call */
void *mxCalloc(size_t count, size_t elementSize);
void *mxMalloc(size_t bytes);
void mxFree(void *block);

/* libmx.so: creating and destroying arrays */
mxArray *mxCreateDoubleMatrix(mwSize rows, mwSize columns, mxComplexity complexity);
mxArray *mxCreateNumericArray(mwSize dimensionCount, const mwSize *dimensions,
                              mxClassID classId, mxComplexity complexity);
void mxDestroyArray(mxArray *array);

/* libmx.so: reading arrays */
double *mxGetPr(const mxArray *array);
double *mxGetPi(const mxArray *array);
size_t mxGetM(const mxArray *array);
size_t mxGetN(const mxArray *array);
size_t mxGetNumberOfElements(const mxArray *array);
mwSize mxGetNumberOfDimensions(const mxArray *array);
const mwSize *mxGetDimensions(const mxArray *array);
bool mxIsDouble(const mxArray *array);
bool mxIsComplex(const mxArray *array);
bool mxIsSparse(const mxArray *array);
bool mxIsEmpty(const mxArray *array);
bool mxIsChar(const mxArray *array);
double mxGetScalar(const mxArray *array);
double mxGetEps(void);

/* What every module defines. */
void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);

#ifdef __cplusplus
}
#endif

#endif

// The host's inner working, shared by libmexhost (the call machinery) and the
// thin libmx/libmex front ends the modules link against.
#pragma once

#include "mex.h"

#include <cstddef>
#include <vector>

// One mapping per plane: the data ends exactly where a no-access guard page
// starts, so the first byte past a plane faults.
struct GuardedBlock {
    unsigned char *mapping = nullptr;
    std::size_t mapLength = 0;
    unsigned char *data = nullptr;
    std::size_t bytes = 0;
};

enum class ArrayOrigin { input, created };

struct mxArray_tag {
    mxClassID classId = mxDOUBLE_CLASS;
    bool isComplex = false;
    bool isSparse = false;
    std::vector<mwSize> dims;
    GuardedBlock dimList;  // what mxGetDimensions gives: read-only, guarded
    GuardedBlock real;
    GuardedBlock imag;
    std::vector<mwIndex> sparseRows;     // row of each stored value
    std::vector<mwIndex> sparseColumns;  // column starts, columns + 1 entries
    ArrayOrigin origin = ArrayOrigin::created;
    int inputNumber = 0;  // 1-based, inputs only
    bool destroyed = false;
};

namespace mexhost::core {

std::size_t classElementSize(mxClassID classId);
std::size_t elementCount(const mxArray *array);

// The array behind a handle a module passed to `operation`; a handle that is
// no live array of this call ends the call with a fault.
const mxArray &liveArray(const mxArray *array, const char *operation);

void *allocateScratch(std::size_t bytes, bool zeroed);
void freeScratch(void *block);
mxArray *createArray(mxClassID classId, mwSize dimensionCount, const mwSize *dimensions,
                     bool isComplex);
void destroyArray(mxArray *array);
[[noreturn]] void raiseError(const char *message);
void addWarning(const char *message);
// A fault that leaves the call able to go on (a bad free, say).
void recordFault(const char *what);
// A breach of the interface's contract after which nothing the module does
// can be trusted: recorded (`what` followed by `more`), and the call ends.
[[noreturn]] void breach(const char *what, const char *more = nullptr);
// The same, naming the array: "OPERATION of input 2, CONDITION".
[[noreturn]] void breach(const char *operation, const mxArray &array, const char *condition);

}  // namespace mexhost::core

// The operations the modules call through libmx and libmex that make and
// release memory: created arrays and scratch blocks.

#include "context.h"
#include "memory.h"

#include <sys/mman.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mexhost {
namespace {

using namespace detail;

// Whether `bytes` more fit the call's memory limit; counts them when they do.
bool obtain(std::size_t bytes) {
    if (current->memoryLimit == 0) return true;
    if (bytes > current->memoryLimit - current->memoryObtained) return false;
    current->memoryObtained += bytes;
    return true;
}

std::string planeName(const char *plane, Owner owner) {
    return std::string("the ") + plane + " plane of " + owner.name();
}

}  // namespace

namespace detail {

std::optional<std::size_t> checkedProduct(const mwSize *sizes, std::size_t count, std::size_t limit) {
    std::size_t product = 1;
    bool tooLarge = false;
    for (std::size_t i = 0; i < count; ++i) {
        const auto size = static_cast<std::size_t>(sizes[i]);
        if (size == 0) return 0;  // an empty array holds nothing, whatever the other sizes
        if (tooLarge || __builtin_mul_overflow(product, size, &product) || product > limit)
            tooLarge = true;
    }
    if (tooLarge) return std::nullopt;
    return product;
}

mxArray *newArray(mxClassID classId, std::vector<mwSize> dims, bool isComplex, bool isSparse,
                  std::size_t storedCount, ArrayOrigin origin, Owner owner) {
    current->arrays.push_back(std::make_unique<mxArray>());
    mxArray *array = current->arrays.back().get();
    array->classId = classId;
    array->isComplex = isComplex;
    array->isSparse = isSparse;
    array->dims = std::move(dims);
    array->origin = origin;
    // Plain memory shows the sizes themselves, which stay put for the call.
    array->dimList = memory::viewOf(reinterpret_cast<const unsigned char *>(array->dims.data()),
                                    array->dims.size() * sizeof(mwSize), alignof(mwSize));
    addRegions(array->dimList, [&] { return "the dimension list of " + owner.name(); });
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(storedCount, core::classElementSize(classId), &bytes))
        throw std::bad_alloc();
    array->real = memory::map(bytes);
    addRegions(array->real, [&] { return planeName("real", owner); });
    if (isComplex) {
        array->imag = memory::map(bytes);
        addRegions(array->imag, [&] { return planeName("imaginary", owner); });
    }
    return array;
}

}  // namespace detail

namespace core {

using namespace detail;

std::size_t classElementSize(mxClassID classId) {
    switch (classId) {
    case mxDOUBLE_CLASS: case mxINT64_CLASS: case mxUINT64_CLASS: return 8;
    case mxSINGLE_CLASS: case mxINT32_CLASS: case mxUINT32_CLASS: return 4;
    case mxCHAR_CLASS: case mxINT16_CLASS: case mxUINT16_CLASS: return 2;
    case mxLOGICAL_CLASS: case mxINT8_CLASS: case mxUINT8_CLASS: return 1;
    default: return 0;
    }
}

std::size_t elementCount(const mxArray *array) {
    std::size_t count = 1;
    for (mwSize d : array->dims) count *= static_cast<std::size_t>(d);
    return count;
}

void *allocateScratch(std::size_t bytes, bool zeroed) {
    if (!current) {
        std::fputs("mexhost: scratch allocation outside a gateway call\n", stderr);
        std::abort();
    }
    const int number = ++current->allocations;
    if (number == current->failAllocation) {
        current->allocationFailed = true;
        return nullptr;
    }
    // Memory short (or a request no address space can hold) gives null, as
    // the host promises.
    if (bytes > SIZE_MAX / 4 || !obtain(bytes)) return nullptr;
    GuardedBlock block;
    try {
        block = memory::map(bytes);
        current->scratch.push_back({block, number});
    } catch (const std::bad_alloc &) {
        memory::unmap(block);
        return nullptr;
    }
    // A block from mxMalloc is filled with a pattern, so code relying on
    // fresh memory being zero is caught.
    std::memset(block.data, zeroed ? 0 : 0xA5, bytes);
    addRegions(block, [&] { return "scratch block " + std::to_string(number); });
    return block.data;
}

void freeScratch(void *pointer) {
    if (!pointer) return;
    for (ScratchBlock &block : current->scratch) {
        if (block.block.data != pointer) continue;
        if (block.freed) {
            recordFault(("scratch block " + std::to_string(block.number) + " released twice").c_str());
            return;
        }
        block.freed = true;
        markFreed(block.block, [&] { return "scratch block " + std::to_string(block.number); });
        return;
    }
    recordFault("mxFree of an address that is no scratch block of this call");
}

namespace {

// The host cannot make the array: it ends the call with its own error, as
// the host does when memory for an array cannot be had. Nothing of C++ may
// be alive in this frame at the jump.
[[noreturn]] void refuseArray(mxClassID classId, mwSize dimensionCount, const mwSize *dimensions,
                              bool isComplex) {
    {
        Value shape;
        shape.classId = classId;
        shape.dims.assign(dimensions, dimensions + dimensionCount);
        shape.isComplex = isComplex;
        current->error = "Out of memory: the host cannot make a " + shape.describe() + " array.";
    }
    current->errorRaised = true;
    current->hostRefused = true;
    abortCall();
}

}  // namespace

mxArray *createArray(mxClassID classId, mwSize dimensionCount, const mwSize *dimensions,
                     bool isComplex) {
    if (dimensionCount < 0 || (dimensionCount > 0 && !dimensions))
        breach("array created with an invalid dimension list");
    for (mwSize i = 0; i < dimensionCount; ++i)
        if (dimensions[i] < 0) breach("array created with a negative size");
    if (classElementSize(classId) == 0) breach("array created with a class the host does not support here");
    // Every size is checked: the element count and the column count must fit
    // mwSize, and count * element size (twice when complex) the address space
    // and the call's memory limit.
    const auto n = static_cast<std::size_t>(dimensionCount);
    const auto count = checkedProduct(dimensions, n, maxCount);
    const auto columns = n > 0 ? checkedProduct(dimensions + 1, n - 1, maxCount) : std::optional<std::size_t>(1);
    std::size_t bytes = 0;
    bool refused = !count || !columns ||
                   __builtin_mul_overflow(*count, classElementSize(classId), &bytes) ||
                   __builtin_mul_overflow(bytes, std::size_t{isComplex ? 2u : 1u}, &bytes) ||
                   !obtain(bytes);
    mxArray *array = nullptr;
    if (!refused) {
        try {
            const int number = static_cast<int>(current->arrays.size()) + 1;
            array = newArray(classId, normalDims(std::vector<mwSize>(dimensions, dimensions + n)),
                             isComplex, false, *count, ArrayOrigin::created, Owner{"created array", number});
        } catch (const std::bad_alloc &) {
            refused = true;
        }
    }
    if (refused) refuseArray(classId, dimensionCount, dimensions, isComplex);
    return array;
}

void destroyArray(mxArray *array) {
    if (!array) return;
    for (const auto &owned : current->arrays) {
        if (owned.get() != array) continue;
        if (owned->origin == ArrayOrigin::input) {
            recordFault(("mxDestroyArray of input " + std::to_string(owned->inputNumber)).c_str());
        } else if (owned->destroyed) {
            recordFault("an array destroyed twice");
        } else {
            owned->destroyed = true;
            const auto destroyed = [] { return std::string("a destroyed array"); };
            markFreed(owned->real, destroyed);
            if (owned->isComplex) markFreed(owned->imag, destroyed);
            markFreed(owned->dimList, destroyed);
        }
        return;
    }
    recordFault("mxDestroyArray of an address that is no array of this call");
}

}  // namespace core
}  // namespace mexhost

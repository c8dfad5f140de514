// The call machinery of the host stand-in.
//
// Every plane, scratch block, the input list and the output slots live in
// mappings of their own that end at a no-access guard page. Inputs and the
// input list are made read-only for the call. A fault in any of these is
// turned into a recorded fault instead of a crash: the signal handler jumps
// back to the call site, and the host reclaims the call as after an error.
// mexErrMsgTxt takes the same jump, so nothing after it in the module runs.
//
// Built with MEXHOST_GUARDS=0 (the in-process build for Python), the same
// call path runs over plain heap blocks: no guard pages, no protection, no
// signal handlers (a library must not take over its process's signals), and
// inputs are used in place. Errors still leave the gateway by the jump.

#include "core.h"

#include "mexhost/harness.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#ifndef MEXHOST_GUARDS
#define MEXHOST_GUARDS 1
#endif
#if !MEXHOST_GUARDS
#include "plain.h"
#endif

namespace mexhost {
namespace {

std::atomic<std::size_t> mappings{0};

#if MEXHOST_GUARDS
std::size_t pageSize() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

// `alignment` is 8 for planes and scratch (doubles), the pointer size for the
// slot and input lists, so that one entry past their end is in the guard.
// A length no address space holds is refused like one memory cannot give.
GuardedBlock mapGuarded(std::size_t bytes, std::size_t alignment = 8) {
    const std::size_t page = pageSize();
    if (bytes > SIZE_MAX - alignment) throw std::bad_alloc();
    const std::size_t rounded = (bytes + alignment - 1) / alignment * alignment;
    const std::size_t dataPages = rounded / page + (rounded % page != 0);
    GuardedBlock block;
    // (dataPages + 2) * page: the data pages between two guard pages.
    if (__builtin_add_overflow(dataPages, std::size_t{2}, &block.mapLength) ||
        __builtin_mul_overflow(block.mapLength, page, &block.mapLength))
        throw std::bad_alloc();
    void *mapping = mmap(nullptr, block.mapLength, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) throw std::bad_alloc();
    block.mapping = static_cast<unsigned char *>(mapping);
    if (dataPages > 0 &&
        mprotect(block.mapping + page, dataPages * page, PROT_READ | PROT_WRITE) != 0) {
        munmap(mapping, block.mapLength);
        throw std::bad_alloc();
    }
    block.data = block.mapping + page + dataPages * page - rounded;
    block.bytes = bytes;
    ++mappings;
    return block;
}

void unmap(GuardedBlock &block) {
    if (block.mapping) {
        munmap(block.mapping, block.mapLength);
        --mappings;
    }
    block = GuardedBlock{};
}

void protect(const GuardedBlock &block, int protection) {
    const std::size_t page = pageSize();
    const std::size_t dataLength = block.mapLength - 2 * page;
    if (dataLength > 0) mprotect(block.mapping + page, dataLength, protection);
}
#else
GuardedBlock mapGuarded(std::size_t bytes, std::size_t = 8) { return plain::heapBlock(bytes); }
void unmap(GuardedBlock &block) { plain::release(block); }
void protect(const GuardedBlock &, int) {}
using plain::lentBlock;
#endif

enum class RegionKind { plane, guard, freed };

// What an address belongs to, so a fault can be named.
struct Region {
    const unsigned char *begin;
    const unsigned char *end;
    RegionKind kind;
    std::string owner;  // "the real plane of input 2", "scratch block 3", ...
};

struct ScratchBlock {
    GuardedBlock block;
    int number;  // 1-based allocation number
    bool freed = false;
};

// Everything one call obtained. Destroying it releases every mapping, so a
// call that ends in any way, a throw during setup included, leaves none.
struct CallContext {
    CallContext() = default;
    CallContext(const CallContext &) = delete;
    CallContext &operator=(const CallContext &) = delete;
    ~CallContext() {
        for (auto &array : arrays) {
            unmap(array->dimList);
            unmap(array->real);
            unmap(array->imag);
        }
        for (ScratchBlock &block : scratch) unmap(block.block);
    }

    sigjmp_buf jump;
    int failAllocation = 0;
    int allocations = 0;
    bool allocationFailed = false;
    std::size_t memoryLimit = 0;     // 0: none
    std::size_t memoryObtained = 0;  // planes of created arrays and scratch
    bool hostRefused = false;
    std::vector<std::unique_ptr<mxArray>> arrays;  // inputs first, then created ones
    std::vector<ScratchBlock> scratch;
    std::vector<Region> regions;
    std::vector<std::string> warnings;
    std::vector<std::string> faults;
    std::string error;
    bool errorRaised = false;
    // Written by the signal handler; a fixed buffer, since it cannot allocate.
    char signalFault[256] = {};
};

// Per thread, so that calls on several threads at once each have their own.
thread_local CallContext *current = nullptr;

// The call `current` names for exactly the life of this object.
class ActiveCall {
public:
    explicit ActiveCall(CallContext &context) {
        if (current) throw std::logic_error("mexhost: gateway calls do not nest");
        current = &context;
    }
    ~ActiveCall() { current = nullptr; }
    ActiveCall(const ActiveCall &) = delete;
    ActiveCall &operator=(const ActiveCall &) = delete;
};

[[noreturn]] void abortCall() { siglongjmp(current->jump, 1); }

// Records a breach of the contract; the caller then ends the call, once its
// own strings are gone (a jump would leak them).
void breachText(std::string text) { current->faults.push_back(std::move(text)); }

// Whether `bytes` more fit the call's memory limit; counts them when they do.
bool obtain(std::size_t bytes) {
    if (current->memoryLimit == 0) return true;
    if (bytes > current->memoryLimit - current->memoryObtained) return false;
    current->memoryObtained += bytes;
    return true;
}

#if MEXHOST_GUARDS
void addRegions(const GuardedBlock &block, const std::string &owner) {
    const std::size_t page = pageSize();
    const unsigned char *dataEnd = block.mapping + block.mapLength - page;
    current->regions.push_back({block.mapping, block.mapping + page, RegionKind::guard, owner});
    current->regions.push_back({dataEnd, dataEnd + page, RegionKind::guard, owner});
    current->regions.push_back({block.mapping + page, dataEnd, RegionKind::plane, owner});
}

void markFreed(const GuardedBlock &block, const std::string &owner) {
    for (Region &region : current->regions)
        if (region.begin >= block.mapping && region.end <= block.mapping + block.mapLength)
            region.kind = RegionKind::freed, region.owner = owner;
    protect(block, PROT_NONE);
}

void describeSignal(int signalNumber, const void *address) {
    const auto *at = static_cast<const unsigned char *>(address);
    const char *what = signalNumber == SIGSEGV ? "memory fault"
                     : signalNumber == SIGBUS  ? "bus error"
                     : signalNumber == SIGFPE  ? "arithmetic exception"
                                               : "illegal instruction";
    if (signalNumber == SIGSEGV || signalNumber == SIGBUS) {
        for (const Region &region : current->regions) {
            if (at < region.begin || at >= region.end) continue;
            switch (region.kind) {
            case RegionKind::plane:
                std::snprintf(current->signalFault, sizeof current->signalFault,
                              "write to %s, which is read-only", region.owner.c_str());
                return;
            case RegionKind::guard:
                std::snprintf(current->signalFault, sizeof current->signalFault,
                              "access outside %s", region.owner.c_str());
                return;
            case RegionKind::freed:
                std::snprintf(current->signalFault, sizeof current->signalFault,
                              "access to %s after it was released", region.owner.c_str());
                return;
            }
        }
    }
    std::snprintf(current->signalFault, sizeof current->signalFault, "%s at address %p", what,
                  address);
}

void onSignal(int signalNumber, siginfo_t *info, void *) {
    describeSignal(signalNumber, info->si_addr);
    siglongjmp(current->jump, 2);
}

// Catches the module's faults for the length of one call.
class SignalGuard {
public:
    SignalGuard() : altStack_(1 << 16) {
        stack_t stack{};
        stack.ss_sp = altStack_.data();
        stack.ss_size = altStack_.size();
        sigaltstack(&stack, &oldStack_);
        struct sigaction action {};
        action.sa_sigaction = onSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(signals_); ++i)
            sigaction(signals_[i], &action, &old_[i]);
    }
    ~SignalGuard() {
        for (std::size_t i = 0; i < std::size(signals_); ++i) sigaction(signals_[i], &old_[i], nullptr);
        sigaltstack(&oldStack_, nullptr);
    }
    SignalGuard(const SignalGuard &) = delete;
    SignalGuard &operator=(const SignalGuard &) = delete;

private:
    static constexpr int signals_[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
    struct sigaction old_[4] {};
    stack_t oldStack_{};
    std::vector<char> altStack_;
};
#else
void addRegions(const GuardedBlock &, const std::string &) {}
void markFreed(const GuardedBlock &, const std::string &) {}
// No signal handlers here. The guard keeps the host usable when memory runs
// short for an array the module creates, whose std::bad_alloc leaves the
// gateway and the host: it releases what the call holds and forgets the call.
class SignalGuard {
public:
    SignalGuard() : exceptions_(std::uncaught_exceptions()) {}
    ~SignalGuard() {
        if (std::uncaught_exceptions() == exceptions_) return;
        for (auto &array : current->arrays) {
            unmap(array->real);
            unmap(array->imag);
        }
        for (ScratchBlock &block : current->scratch) unmap(block.block);
        current = nullptr;
    }
    SignalGuard(const SignalGuard &) = delete;
    SignalGuard &operator=(const SignalGuard &) = delete;

private:
    int exceptions_;
};
#endif

std::string planeName(const char *plane, const std::string &owner) {
    return std::string("the ") + plane + " plane of " + owner;
}

std::string arrayName(const mxArray &array) {
    return array.origin == ArrayOrigin::input ? "input " + std::to_string(array.inputNumber)
                                              : "a created array";
}

// The product of `count` sizes, or nothing when it exceeds `limit`.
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

// Every size of an array the host can describe: the element count and the
// column count each fit mwSize.
constexpr std::size_t maxCount = INT32_MAX;

// Maps an array's dimension list and planes (of storedCount elements each).
// The array joins the call first, so what is mapped before a throw is
// released with the call. Throws std::bad_alloc when a plane cannot be had.
mxArray *newArray(mxClassID classId, std::vector<mwSize> dims, bool isComplex, bool isSparse,
                  std::size_t storedCount, ArrayOrigin origin, const std::string &owner) {
    current->arrays.push_back(std::make_unique<mxArray>());
    mxArray *array = current->arrays.back().get();
    array->classId = classId;
    array->isComplex = isComplex;
    array->isSparse = isSparse;
    array->dims = std::move(dims);
    array->origin = origin;
    array->dimList = mapGuarded(array->dims.size() * sizeof(mwSize), alignof(mwSize));
    std::memcpy(array->dimList.data, array->dims.data(), array->dims.size() * sizeof(mwSize));
    protect(array->dimList, PROT_READ);
    addRegions(array->dimList, "the dimension list of " + owner);
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(storedCount, core::classElementSize(classId), &bytes))
        throw std::bad_alloc();
    array->real = mapGuarded(bytes);
    addRegions(array->real, planeName("real", owner));
    if (isComplex) {
        array->imag = mapGuarded(bytes);
        addRegions(array->imag, planeName("imaginary", owner));
    }
    return array;
}

std::vector<mwSize> normalisedDims(std::vector<mwSize> dims) {
    while (dims.size() < 2) dims.push_back(dims.empty() ? 0 : 1);
    while (dims.size() > 2 && dims.back() == 1) dims.pop_back();
    return dims;
}

// A harness value whose fields disagree is the caller's mistake, found before
// the call starts. Returns the input's element count.
std::size_t checkInput(const Value &value, int number) {
    const std::string what = "mexhost: input " + std::to_string(number) + " ";
    if (value.dims.size() < 2) throw std::invalid_argument(what + "has fewer than 2 dimensions");
    for (int32_t d : value.dims)
        if (d < 0) throw std::invalid_argument(what + "has a negative dimension");
    const std::size_t size = value.elementSize();
    if (size == 0) throw std::invalid_argument(what + "has a class the host does not support here");
    const auto count = checkedProduct(value.dims.data(), value.dims.size(), maxCount);
    const auto columns = checkedProduct(value.dims.data() + 1, value.dims.size() - 1, maxCount);
    if (!count) throw std::invalid_argument(what + "has more elements than mwSize counts (2^31 - 1)");
    if (!columns) throw std::invalid_argument(what + "has more columns than mwSize counts (2^31 - 1)");
    if (value.lentReal) {
        // Lent planes hold as many elements as the dimensions say; the caller vouches for them.
        if (value.isSparse || !value.real.empty() || !value.imag.empty() ||
            value.isComplex != (value.lentImag != nullptr))
            throw std::invalid_argument(what + "mixes lent and held planes");
        return *count;
    }
    if (value.lentImag) throw std::invalid_argument(what + "lends an imaginary plane only");
    if (value.real.size() / size != *count || value.real.size() % size != 0)
        throw std::invalid_argument(what + "holds a real plane of the wrong size");
    if (value.isComplex ? value.imag.size() != value.real.size() : !value.imag.empty())
        throw std::invalid_argument(what + "holds an imaginary plane of the wrong size");
    if (value.isSparse && (value.dims.size() != 2 ||
                           (value.classId != mxDOUBLE_CLASS && value.classId != mxLOGICAL_CLASS)))
        throw std::invalid_argument(what + "is sparse but not a 2-D double or logical array");
    return *count;
}

mxArray *inputArray(const Value &value, int number) {
    const std::size_t count = checkInput(value, number);
    const std::string owner = "input " + std::to_string(number);
    const std::size_t size = value.elementSize();
    mxArray *array = nullptr;
    if (!value.isSparse) {
        const unsigned char *re = value.lentReal ? value.lentReal : value.real.data();
        const unsigned char *im = value.lentImag ? value.lentImag : value.imag.data();
#if MEXHOST_GUARDS
        array = newArray(value.classId, normalisedDims(value.dims), value.isComplex, false, count,
                         ArrayOrigin::input, owner);
        if (count > 0) std::memcpy(array->real.data, re, count * size);
        if (value.isComplex && count > 0) std::memcpy(array->imag.data, im, count * size);
#else
        // The caller's planes, used in place: they outlive the call, and no
        // module writes its inputs.
        array = newArray(value.classId, normalisedDims(value.dims), value.isComplex, false, 0,
                         ArrayOrigin::input, owner);
        unmap(array->real);
        unmap(array->imag);
        array->real = lentBlock(re, count * size);
        if (value.isComplex) array->imag = lentBlock(im, count * size);
#endif
    } else {
        // Keep only the nonzeros, column by column.
        const int32_t rows = value.rows();
        const int32_t columns = value.columns();
        std::vector<mwIndex> rowOf;
        std::vector<mwIndex> columnStart{0};
        std::vector<std::size_t> kept;
        const std::vector<unsigned char> zero(size, 0);
        auto isZero = [&](const std::vector<unsigned char> &plane, std::size_t k) {
            if (plane.empty()) return true;
            if (value.classId == mxDOUBLE_CLASS) {
                double x;
                std::memcpy(&x, &plane[k * size], sizeof x);
                return x == 0.0;
            }
            return std::memcmp(&plane[k * size], zero.data(), size) == 0;
        };
        for (int32_t c = 0; c < columns; ++c) {
            for (int32_t r = 0; r < rows; ++r) {
                const std::size_t k = static_cast<std::size_t>(c) * rows + r;
                if (!(isZero(value.real, k) && isZero(value.imag, k))) {
                    rowOf.push_back(r);
                    kept.push_back(k);
                }
            }
            columnStart.push_back(static_cast<mwIndex>(kept.size()));
        }
        array = newArray(value.classId, normalisedDims(value.dims), value.isComplex, true,
                         kept.size(), ArrayOrigin::input, owner);
        for (std::size_t i = 0; i < kept.size(); ++i) {
            std::memcpy(array->real.data + i * size, &value.real[kept[i] * size], size);
            if (value.isComplex)
                std::memcpy(array->imag.data + i * size, &value.imag[kept[i] * size], size);
        }
        array->sparseRows = std::move(rowOf);
        array->sparseColumns = std::move(columnStart);
    }
    array->inputNumber = number;
    protect(array->real, PROT_READ);
    if (array->isComplex) protect(array->imag, PROT_READ);
    return array;
}

Value valueOf(const mxArray &array) {
    Value value;
    value.classId = array.classId;
    value.dims.assign(array.dims.begin(), array.dims.end());
    value.isComplex = array.isComplex;
    value.real.assign(array.real.data, array.real.data + array.real.bytes);
    if (array.isComplex) value.imag.assign(array.imag.data, array.imag.data + array.imag.bytes);
    return value;
}

std::string slotName(std::size_t slot) { return "output slot " + std::to_string(slot + 1); }

// After a normal return: take the outputs and name what the module left behind.
void collect(CallContext &context, mxArray **slots, std::size_t slotCount, CallResult &result) {
    result.outputs.assign(slotCount, std::nullopt);
    std::vector<const mxArray *> placed;
    for (std::size_t slot = 0; slot < slotCount; ++slot) {
        const mxArray *array = slots[slot];
        if (!array) continue;
        auto owned = std::find_if(context.arrays.begin(), context.arrays.end(),
                                  [&](const auto &a) { return a.get() == array; });
        if (owned == context.arrays.end()) {
            context.faults.push_back(slotName(slot) + " holds an address that is no array of this call");
        } else if ((*owned)->origin == ArrayOrigin::input) {
            context.faults.push_back(slotName(slot) + " holds input " +
                                     std::to_string((*owned)->inputNumber) + " itself");
        } else if ((*owned)->destroyed) {
            context.faults.push_back(slotName(slot) + " holds a destroyed array");
        } else if (std::find(placed.begin(), placed.end(), array) != placed.end()) {
            context.faults.push_back(slotName(slot) + " holds an array already placed in another slot");
        } else {
            result.outputs[slot] = valueOf(*array);
            placed.push_back(array);
        }
    }
    for (const auto &array : context.arrays)
        if (array->origin == ArrayOrigin::created && !array->destroyed &&
            std::find(placed.begin(), placed.end(), array.get()) == placed.end())
            context.faults.push_back("an array created during the call (" +
                                     std::to_string(core::elementCount(array.get())) +
                                     " elements) was neither placed in an output slot nor destroyed");
    for (const ScratchBlock &block : context.scratch)
        if (!block.freed)
            context.faults.push_back("scratch block " + std::to_string(block.number) + " (" +
                                     std::to_string(block.block.bytes) +
                                     " bytes) still held when the gateway returned");
}

}  // namespace

namespace core {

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
        block = mapGuarded(bytes);
        current->scratch.push_back({block, number});
    } catch (const std::bad_alloc &) {
        unmap(block);
        return nullptr;
    }
    // A block from mxMalloc is filled with a pattern, so code relying on
    // fresh memory being zero is caught.
    std::memset(block.data, zeroed ? 0 : 0xA5, bytes);
    addRegions(block, "scratch block " + std::to_string(number));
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
        markFreed(block.block, "scratch block " + std::to_string(block.number));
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
            array = newArray(classId, normalisedDims(std::vector<mwSize>(dimensions, dimensions + n)),
                             isComplex, false, *count, ArrayOrigin::created,
                             "created array " + std::to_string(number));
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
            markFreed(owned->real, "a destroyed array");
            if (owned->isComplex) markFreed(owned->imag, "a destroyed array");
            markFreed(owned->dimList, "a destroyed array");
        }
        return;
    }
    recordFault("mxDestroyArray of an address that is no array of this call");
}

const mxArray &liveArray(const mxArray *array, const char *operation) {
    if (!current) {
        std::fprintf(stderr, "mexhost: %s outside a gateway call\n", operation);
        std::abort();
    }
    for (const auto &owned : current->arrays) {
        if (owned.get() != array) continue;
        if (owned->destroyed) breach(operation, " of a destroyed array");
        return *owned;
    }
    breach(operation, " of an address that is no array of this call");
}

void breach(const char *operation, const mxArray &array, const char *condition) {
    {
        const std::string name = arrayName(array);
        breachText(std::string(operation) + " of " + name + ", " + condition);
    }
    abortCall();
}

void raiseError(const char *message) {
    if (!current) {
        std::fprintf(stderr, "mexhost: error outside a gateway call: %s\n", message ? message : "(null)");
        std::abort();
    }
    if (!message) breach("mexErrMsgTxt with a null message");
    current->error = message;
    current->errorRaised = true;
    abortCall();
}

void addWarning(const char *message) {
    if (!current) {
        std::fprintf(stderr, "mexhost: warning outside a gateway call: %s\n", message ? message : "(null)");
        return;
    }
    if (!message) breach("mexWarnMsgTxt with a null message");
    current->warnings.emplace_back(message);
}

void recordFault(const char *what) {
    if (current) current->faults.emplace_back(what);
}

void breach(const char *what, const char *more) {
    {
        std::string text = what;
        if (more) text += more;
        breachText(std::move(text));
    }
    abortCall();
}

}  // namespace core

namespace {

// The output slots and the input list: mappings that must stay put while the
// gateway runs, kept out of the frame that calls sigsetjmp and released with
// it however the call ends.
struct CallSetup {
    CallSetup() = default;
    CallSetup(const CallSetup &) = delete;
    CallSetup &operator=(const CallSetup &) = delete;
    ~CallSetup() {
        unmap(slots);
        unmap(inputList);
    }

    GuardedBlock slots;
    GuardedBlock inputList;
    std::size_t slotCount = 0;
};

// Builds the slots and the inputs of the call `current` names.
void prepare(CallSetup &setup, int nlhs, const std::vector<Value> &inputs) {
    setup.slotCount = static_cast<std::size_t>(std::max(nlhs, 1));
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(setup.slotCount, sizeof(mxArray *), &bytes)) throw std::bad_alloc();
    setup.slots = mapGuarded(bytes, alignof(mxArray *));
    // The slots end on a page boundary, so writing one more slot faults. A
    // fresh mapping is all zero, so every slot starts null.
    addRegions(setup.slots, "the " + std::to_string(setup.slotCount) +
                                " output slot(s) the host provides");

    setup.inputList = mapGuarded(inputs.size() * sizeof(mxArray *), alignof(mxArray *));
    addRegions(setup.inputList, "the list of " + std::to_string(inputs.size()) + " input(s)");
    auto **inputList = reinterpret_cast<const mxArray **>(setup.inputList.data);
    for (std::size_t i = 0; i < inputs.size(); ++i)
        inputList[i] = inputArray(inputs[i], static_cast<int>(i) + 1);
    protect(setup.inputList, PROT_READ);
}

}  // namespace

CallResult invoke(Gateway gateway, int nlhs, const std::vector<Value> &inputs,
                  const CallOptions &options) {
    if (current) throw std::logic_error("mexhost: gateway calls do not nest");
    auto context = std::make_unique<CallContext>();
    context->failAllocation = options.failAllocation;
    context->memoryLimit = options.memoryLimit;
    // Declared in this order so that however invoke ends, a throw from
    // prepare included, the mappings go and `current` is cleared.
    ActiveCall active(*context);
    CallSetup setup;
    CallResult result;
    prepare(setup, nlhs, inputs);
    auto **slots = reinterpret_cast<mxArray **>(setup.slots.data);
    auto **inputList = reinterpret_cast<const mxArray **>(setup.inputList.data);

    {
        SignalGuard signalGuard;
        if (sigsetjmp(context->jump, 1) == 0) {
            gateway(nlhs, slots, static_cast<int>(inputs.size()), inputList);
            collect(*context, slots, setup.slotCount, result);
        } else {
            result.outputs.assign(setup.slotCount, std::nullopt);
            if (context->signalFault[0]) context->faults.emplace_back(context->signalFault);
        }
    }

    if (context->errorRaised) result.error = context->error;
    result.hostRefused = context->hostRefused;
    result.warnings = std::move(context->warnings);
    result.faults = std::move(context->faults);
    result.scratchAllocations = context->allocations;
    result.allocationFailed = context->allocationFailed;
    if (!result.completed()) result.outputs.assign(setup.slotCount, std::nullopt);
    return result;
}

std::size_t mappingsHeld() { return mappings; }

const Value &CallResult::output(std::size_t slot) const {
    if (slot >= outputs.size() || !outputs[slot]) {
        std::string why = error ? "error: " + *error : faults.empty() ? "slot left empty" : "fault: " + faults.front();
        throw std::runtime_error("no array in output slot " + std::to_string(slot + 1) + " (" + why + ")");
    }
    return *outputs[slot];
}

}  // namespace mexhost

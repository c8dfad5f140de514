// The state of the call in progress, shared by the host's layers: the call
// and its fault catching (call.cpp), the operations the modules call
// (operations.cpp) and the conversion of values to arrays (convert.cpp).
#pragma once

#include "core.h"
#include "memory.h"

#include "mexhost/harness.h"

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mexhost::detail {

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
    ~CallContext();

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
extern thread_local CallContext *current;

[[noreturn]] void abortCall();
// Records a breach of the contract; the caller then ends the call, once its
// own strings are gone (a jump would leak them).
void breachText(std::string text);

// Names a block's data and guards for fault messages; a freed block's
// addresses are named as released (and its data made inaccessible). Only
// guarded memory can fault, so only there is `name()` made.
void nameRegions(const GuardedBlock &block, const std::string &owner);
void nameFreed(const GuardedBlock &block, const std::string &owner);
template <typename Name>
void addRegions(const GuardedBlock &block, const Name &name) {
    if (memory::guardPages) nameRegions(block, name());
}
template <typename Name>
void markFreed(const GuardedBlock &block, const Name &name) {
    if (memory::guardPages) nameFreed(block, name());
}

// Whose an array is: "input 2", "created array 3".
struct Owner {
    const char *what;
    int number;
    std::string name() const { return std::string(what) + " " + std::to_string(number); }
};

// The product of `count` sizes, or nothing when it exceeds `limit`.
std::optional<std::size_t> checkedProduct(const mwSize *sizes, std::size_t count, std::size_t limit);

// Every size of an array the host can describe: the element count and the
// column count each fit mwSize.
constexpr std::size_t maxCount = INT32_MAX;

// Maps an array's dimension list and planes (of storedCount elements each).
// The array joins the call first, so what is mapped before a throw is
// released with the call. Throws std::bad_alloc when a plane cannot be had.
mxArray *newArray(mxClassID classId, std::vector<mwSize> dims, bool isComplex, bool isSparse,
                  std::size_t storedCount, ArrayOrigin origin, Owner owner);

// Input `number` (1-based) of the call as a read-only host array.
mxArray *inputArray(const Value &value, int number);
// A created array's content as a harness value.
Value valueOf(const mxArray &array);

}  // namespace mexhost::detail

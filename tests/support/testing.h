// What every test of a module shares: finding the built module, and the
// bit-level comparisons results are held to.
#pragma once

#include "mexhost/harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testing_support {

using mexhost::CallOptions;
using mexhost::CallResult;
using mexhost::Module;
using mexhost::Value;

inline std::string modulePath(const std::string &name) {
    return std::string(MEX_MODULE_DIR) + "/" + name + ".mexglx";
}

// Every module of the tree, in the order of modules.txt.
inline std::vector<std::string> moduleNames() {
    std::vector<std::string> names;
    std::string list = MEX_MODULE_NAMES;
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t end = std::min(list.find(',', start), list.size());
        if (end > start) names.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

inline const Module &module(const std::string &name) {
    // One load per module for the whole test program, as the host keeps it.
    static std::vector<std::unique_ptr<Module>> loaded;
    for (const auto &m : loaded)
        if (m->path() == modulePath(name)) return *m;
    loaded.push_back(std::make_unique<Module>(modulePath(name)));
    return *loaded.back();
}

inline uint64_t bitsOf(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// Always inlined: a double returned from a call on 32-bit x86 passes through
// the x87 stack, which would quieten a signalling NaN.
inline __attribute__((always_inline)) double fromBits(uint64_t bits) {
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// Equal bit for bit: +0 and -0 differ, NaNs compare by payload.
inline ::testing::AssertionResult sameBits(const std::vector<double> &actual,
                                           const std::vector<double> &expected) {
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure()
               << "size " << actual.size() << ", expected " << expected.size();
    for (std::size_t i = 0; i < actual.size(); ++i)
        if (bitsOf(actual[i]) != bitsOf(expected[i]))
            return ::testing::AssertionFailure()
                   << "element " << i << ": " << actual[i] << " (0x" << std::hex
                   << bitsOf(actual[i]) << "), expected " << std::dec << expected[i] << " (0x"
                   << std::hex << bitsOf(expected[i]) << ")";
    return ::testing::AssertionSuccess();
}

// A refusal: the call raised exactly this message, with no fault.
inline ::testing::AssertionResult refusedWith(const CallResult &result, const std::string &message) {
    if (!result.faults.empty())
        return ::testing::AssertionFailure() << "host fault: " << result.faults.front();
    if (!result.error) return ::testing::AssertionFailure() << "call completed, no error";
    if (*result.error != message)
        return ::testing::AssertionFailure() << "error \"" << *result.error << "\"";
    return ::testing::AssertionSuccess();
}

// A call that ended normally, with no error and no fault.
inline ::testing::AssertionResult completed(const CallResult &result) {
    if (!result.faults.empty())
        return ::testing::AssertionFailure() << "host fault: " << result.faults.front();
    if (result.error) return ::testing::AssertionFailure() << "error \"" << *result.error << "\"";
    return ::testing::AssertionSuccess();
}

// Names a parameterised test's cases by their `name` field.
inline constexpr auto caseName = [](const auto &info) { return std::string(info.param.name); };

// The one real column a call that must complete returns; empty if it did not.
inline std::vector<double> completedColumn(const CallResult &result) {
    EXPECT_TRUE(completed(result));
    if (!result.completed()) return {};
    EXPECT_EQ(result.output().columns(), 1);
    return result.output().re();
}

// Fails the call's scratch allocations one at a time, k = 1, 2, ..., until a
// call completes without an injected failure; every failed one must be
// refused with `message` and leave no fault. Returns the number of
// allocations the completed call made.
inline int sweepAllocationFailures(const Module &m, int nlhs, const std::vector<Value> &inputs,
                                   const std::string &message) {
    for (int k = 1;; ++k) {
        CallOptions options;
        options.failAllocation = k;
        const CallResult result = m.call(nlhs, inputs, options);
        if (!result.allocationFailed) {
            EXPECT_TRUE(completed(result));
            return k - 1;
        }
        EXPECT_TRUE(refusedWith(result, message)) << "allocation " << k;
    }
}

}  // namespace testing_support

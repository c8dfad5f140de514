// Refused calls as a table: each case is a call a module must refuse with
// exactly its message, and one parameterised test runs them all.
//
//   INSTANTIATE_TEST_SUITE_P(Bandsweep, Refusals, refusalsOf("bandsweep", {
//       {"NoInputs", 1, {}, "Number of arguments to function bandsweep should be 4."}, ...}),
//       refusalName);
#pragma once

#include "testing.h"

#include <string>
#include <vector>

namespace testing_support {

struct Refusal {
    std::string name;  // the test's name
    int nlhs;
    std::vector<Value> inputs;
    std::string message;
};

struct ModuleRefusal {
    std::string module;
    Refusal refusal;
    friend void PrintTo(const ModuleRefusal &c, std::ostream *os) { *os << c.module << " " << c.refusal.name; }
};

// The cases of one module, as the parameters of Refusals.
inline auto refusalsOf(const std::string &module, const std::vector<Refusal> &cases) {
    std::vector<ModuleRefusal> all;
    for (const Refusal &refusal : cases) all.push_back({module, refusal});
    return ::testing::ValuesIn(all);
}

inline std::string refusalName(const ::testing::TestParamInfo<ModuleRefusal> &info) {
    return info.param.refusal.name;
}

// The call ends with exactly the message and no fault, and no scratch
// memory was taken before it (tests/support/refusals.cpp).
class Refusals : public ::testing::TestWithParam<ModuleRefusal> {};

}  // namespace testing_support

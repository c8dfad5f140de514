// What the fast-against-plain targets share: sizes and values from the
// fuzzer's bytes (values.h), and a check that the fast path's results are the
// plain kernel's bits, NaN payloads and the signs of zeros included. The
// first difference ends the run, so the input is kept.
#pragma once

#include "values.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzzing {

// `call` says what was run (sizes, forms), `what` which result.
inline void expectSameBits(const std::string &call, const char *what, const double *fast,
                           const double *plain, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (bitsOf(fast[i]) == bitsOf(plain[i])) continue;
        std::fprintf(stderr, "fast and plain differ: %s: %s[%zu] is %016" PRIx64 " (%.17g), plain %016" PRIx64
                             " (%.17g)\n",
                     call.c_str(), what, i, bitsOf(fast[i]), fast[i], bitsOf(plain[i]), plain[i]);
        std::abort();
    }
}

inline void expectSameBits(const std::string &call, const char *what, const std::vector<double> &fast,
                           const std::vector<double> &plain) {
    if (fast.size() != plain.size()) {
        std::fprintf(stderr, "fast and plain differ: %s: %s has %zu values, plain %zu\n", call.c_str(), what,
                     fast.size(), plain.size());
        std::abort();
    }
    expectSameBits(call, what, fast.data(), plain.data(), fast.size());
}

inline void expectSameCount(const std::string &call, const char *what, int64_t fast, int64_t plain) {
    if (fast == plain) return;
    std::fprintf(stderr, "fast and plain differ: %s: %s is %" PRId64 ", plain %" PRId64 "\n", call.c_str(), what,
                 fast, plain);
    std::abort();
}

// A size of 1 to 12 or one either side of a switch point.
inline int32_t anySize(FuzzedDataProvider &in) {
    return in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(1, 12) : switchSize(in);
}

// Slots a kernel must write start as a NaN no arithmetic makes, so that a
// slot one kernel leaves alone shows.
constexpr uint64_t unwrittenBits = 0x7ff4dead0000beefu;
inline std::vector<double> unwritten(std::size_t count) { return std::vector<double>(count, fromBits(unwrittenBits)); }

}  // namespace fuzzing

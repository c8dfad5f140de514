// What a fast path's differential target needs: sizes at and around the
// kernels' switch points, values drawn as the gateway targets draw them, and
// the check that the fast path gave the plain kernel's bits.
#pragma once

#include "../decode.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace fuzzing {

// 0 to `most`, the switch points and their neighbours often.
inline int32_t anySize(FuzzedDataProvider &in, int32_t most) {
    const int32_t size = in.ConsumeBool() ? switchPoints[in.ConsumeIntegralInRange<int32_t>(0, switchPointCount - 1)]
                                          : in.ConsumeIntegralInRange<int32_t>(0, most);
    return size < most ? size : most;
}

inline std::vector<double> anyDoubles(FuzzedDataProvider &in, std::size_t count) {
    std::vector<double> values(count);
    for (double &x : values) x = anyDouble(in);
    return values;
}

// Ends the run unless both hold the same bits.
inline void expectSameBits(const char *what, const std::vector<double> &plain, const std::vector<double> &fast) {
    if (plain.size() == fast.size() &&
        (plain.empty() || std::memcmp(plain.data(), fast.data(), plain.size() * sizeof(double)) == 0))
        return;
    for (std::size_t i = 0; i < plain.size() && i < fast.size(); ++i) {
        uint64_t a, b;
        std::memcpy(&a, &plain[i], 8);
        std::memcpy(&b, &fast[i], 8);
        if (a != b) {
            std::fprintf(stderr, "fast and plain differ: %s[%zu] is %016llx, plain %016llx (of %zu)\n", what, i,
                         static_cast<unsigned long long>(b), static_cast<unsigned long long>(a), plain.size());
            break;
        }
    }
    std::abort();
}

}  // namespace fuzzing

// The period search read word for word, with its quadratic cost: the
// reference the module's linear search must match bit for bit.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace literal {

struct Result {
    double period;
    double repetitions;
};

inline bool sameStoredBytes(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

inline Result periodOf(const double *x, int32_t length) {
    // Numeric test: a NaN equals nothing, +0 equals -0.
    int32_t i = 1;
    while (i < length && x[i] == x[0]) ++i;
    if (i == length) return {1.0, static_cast<double>(length)};

    for (int32_t j = 2; j < length; ++j) {
        const int32_t r = (length - j) % j;
        bool passes = true;
        for (int32_t t = 0; passes && t < r; ++t)
            passes = sameStoredBytes(x[length - r + t], x[t]);
        const int32_t n = (length - j - r) / j;
        for (int32_t b = 0; passes && b < n; ++b)
            for (int32_t t = 0; passes && t < j; ++t)
                passes = sameStoredBytes(x[j + b * j + t], x[t]);
        if (passes)
            return {static_cast<double>(j),
                    static_cast<double>(r) / static_cast<double>(j) + static_cast<double>(n + 1)};
    }
    return {static_cast<double>(length), 1.0};
}

// One result per sequence of `length` consecutive values.
inline std::vector<Result> periodsOf(const std::vector<double> &values, int32_t length) {
    std::vector<Result> results;
    for (std::size_t start = 0; start + static_cast<std::size_t>(length) <= values.size();
         start += static_cast<std::size_t>(length))
        results.push_back(periodOf(values.data() + start, length));
    return results;
}

}  // namespace literal

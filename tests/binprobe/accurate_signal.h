// The signals of the accurate kernel's goldens, the same bits wherever they
// are made (accurate_goldens.py, the tests here, the Python tests): x[k] =
// -1 + 2 u, u the top 53 bits of splitmix64(seed, k) over 2^53; the real
// plane from seed 301, the imaginary plane from seed 302.
#pragma once

#include <stdint.h>

#include <vector>

struct AccurateSignal {
    std::vector<double> re, im;  // im empty for a real signal
};

inline std::vector<double> accuratePlane(uint64_t seed, int32_t count) {
    std::vector<double> values((std::size_t)count);
    for (int32_t k = 0; k < count; ++k) {
        uint64_t z = seed + (uint64_t)(k + 1) * 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        values[(std::size_t)k] = -1.0 + 2.0 * ((double)(z >> 11) * 0x1p-53);
    }
    return values;
}

inline AccurateSignal accurateSignal(int32_t count, bool complex) {
    AccurateSignal x;
    x.re = accuratePlane(301, count);
    if (complex) x.im = accuratePlane(302, count);
    return x;
}

// Values and sizes drawn from fuzzer bytes, for the gateway targets and the
// fast-against-plain ones alike.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

namespace fuzzing {

// A double's 64 bits as an integer, and back.
template <typename To, typename From>
inline To bitCast(const From &from) {
    static_assert(sizeof(To) == sizeof(From), "a cast of the bits keeps their size");
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}
inline double fromBits(uint64_t bits) { return bitCast<double>(bits); }
inline uint64_t bitsOf(double x) { return bitCast<uint64_t>(x); }

inline double specialDouble(FuzzedDataProvider &in) {
    static const uint64_t bits[] = {
        0x0000000000000000, 0x8000000000000000,  // +0, -0
        0x7ff8000000000000, 0xfff8000000000000,  // quiet NaNs
        0x7ff8000000000001, 0x7ff0000000000001,  // a payload, a signalling NaN
        0xfff7ffffffffffff, 0x7fffffffffffffff,
        0x7ff0000000000000, 0xfff0000000000000,  // +Inf, -Inf
        0x0000000000000001, 0x8000000000000001,  // smallest subnormals
        0x000fffffffffffff, 0x0010000000000000,  // largest subnormal, smallest normal
        0x7fefffffffffffff, 0xffefffffffffffff,  // largest finite
        0x3cb0000000000000, 0x3ff0000000000001,  // eps, 1 + eps
    };
    static const double values[] = {
        1e308, -1e308, 1.5e308, -1.5e308, 1.7976931348623157e308 / 2,
        2147483647.0, 2147483648.0, -2147483648.0, -2147483649.0, 2147483647.5,
        2147483646.0, 4294967296.0, 4294967295.0, 65536.0, 46341.0, 92684.0, 92685.0,
        1, -1, 0.5, -0.5, 2, 3, 0.9999999999999999, 1.0000000000000002, 5.9, -0.9, 1e-300,
        // window lengths and orders where the kernels change their course
        63, 64, 65, 127, 128, 129, 255, 256, 257, 1000, 4097, 16001};
    const std::size_t pick = in.ConsumeIntegralInRange<std::size_t>(
        0, std::size(bits) + std::size(values) - 1);
    return pick < std::size(bits) ? fromBits(bits[pick]) : values[pick - std::size(bits)];
}

inline double anyDouble(FuzzedDataProvider &in) {
    switch (in.ConsumeIntegralInRange<int>(0, 9)) {
    case 0: case 1: case 2: case 3: return specialDouble(in);
    case 4: case 5: return fromBits(in.ConsumeIntegral<uint64_t>());
    case 6: return in.ConsumeIntegralInRange<int>(-3, 3) + 0.5 * in.ConsumeIntegralInRange<int>(0, 1);
    default: return in.ConsumeIntegralInRange<int>(-4, 40);
    }
}

// Sizes either side of the kernels' switch points: rungstack's 128-sample
// chunks, its blocks of 4, 2 and 1 stages, its fastStagesLimit of 64 stages
// and its groups of 4 and 2 channels; binprobe's passes of 1 to 4, 8 and 16
// registers, two bins to a register for a real signal (up to 32 bins in
// flight); specbisect's 1 to 8 lanes; equitaper's positions two at a time
// and bandsweep's rows two at a time.
constexpr int32_t switchSizes[] = {2,  3,  4,  5,  6,  7,  8,   9,   15,  16,  17,  31,
                                   32, 33, 63, 64, 65, 127, 128, 129, 255, 256, 257};

inline int32_t switchSize(FuzzedDataProvider &in) {
    return switchSizes[in.ConsumeIntegralInRange<std::size_t>(0, std::size(switchSizes) - 1)];
}

inline int32_t anyExtent(FuzzedDataProvider &in) {
    switch (in.ConsumeIntegralInRange<int>(0, 12)) {
    case 0: return 0;
    case 1: case 2: case 3: return 1;
    case 4: case 5: return in.ConsumeIntegralInRange<int32_t>(2, 4);
    case 6: case 7: return in.ConsumeIntegralInRange<int32_t>(5, 16);
    case 8: return in.ConsumeIntegralInRange<int32_t>(17, 70);
    case 9: return in.ConsumeIntegralInRange<int32_t>(71, 600);
    default: return switchSize(in);
    }
}

// A cheap stream of values (splitmix64), so that an array of thousands of
// elements costs a few input bytes.
struct Generator {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9e3779b97f4a7c15);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
        z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
        return z ^ (z >> 31);
    }
    double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }  // [0, 1)
};

// How a generated array's values are drawn: the coefficients of a stable
// lattice and a signal, small integers with many zeros (exact pivots of
// zero, repeated values), any magnitude with either sign, or every bit
// pattern.
enum class Fill { unit, smallIntegers, anyMagnitude, anyBits };

inline double generatedDouble(Generator &gen, Fill fill) {
    switch (fill) {
    case Fill::unit: return 2.0 * gen.unit() - 1.0;
    case Fill::smallIntegers: return static_cast<double>(static_cast<int>(gen.next() % 9) - 4);
    case Fill::anyMagnitude: {
        const uint64_t bits = gen.next();
        const double magnitude = std::ldexp(gen.unit() + 0.5, static_cast<int>(bits % 2100) - 1075);
        return (bits >> 12) & 1 ? -magnitude : magnitude;
    }
    default: return fromBits(gen.next());
    }
}

// count doubles: generated, with a few of the special values at places the
// input chooses.
inline std::vector<double> generatedDoubles(FuzzedDataProvider &in, std::size_t count) {
    Generator gen{in.ConsumeIntegral<uint64_t>()};
    const Fill fill = static_cast<Fill>(in.ConsumeIntegralInRange<int>(0, 3));
    std::vector<double> values(count);
    for (double &x : values) x = generatedDouble(gen, fill);
    const int specials = count ? in.ConsumeIntegralInRange<int>(0, 3) : 0;
    for (int i = 0; i < specials; ++i) values[in.ConsumeIntegralInRange<std::size_t>(0, count - 1)] = specialDouble(in);
    return values;
}

}  // namespace fuzzing

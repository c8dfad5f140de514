// What every benchmark program shares: data that bench/peers.py regenerates
// bit for bit, the median timer, and the one line format the table is built
// from.
//
// Jobs: the same (module, job, size) names in every program and in peers.py.
// Data are column-major; S samples per channel, C channels.
//   rungstack  K = uniform(101, 8, -0.9, 0.9) (M = 8), V = uniform(102, 9, -1, 1),
//              X = uniform(103, S*C, -1, 1); complex K adds imag uniform(104, 8, -0.3, 0.3),
//              complex X adds imag uniform(105, S*C, -1, 1). elements = S*C.
//              fir-1ch, iir-1ch, cfir-1ch: sizes "1000", "1000000" (X a column);
//              fir-8ch, iir-8ch: sizes "8x1000", "8x125000" (X is S-by-8, K a column).
//   binprobe   x = uniform(201, N, -1, 1), bins = uniform(202, B, 1, N + 1). elements = N*B.
//              bins-64: "N=1024", "N=65536"; bins-8: "N=65536"; bins-1: "N=65536".
//   specbisect d = uniform(301, n, -1, 1), e = [0, uniform(302, n - 1, -1, 1)], default tol.
//              all-random (m1 = 1, m2 = n): "200", "2000"; all-toeplitz (d = 2, e = [0 -1 ...]):
//              "2000"; smallest10 (m1 = 1, m2 = 10): "100000". elements = m2 - m1 + 1.
//   bandsweep  b = 4 + uniform(401, n, 0, 1), e = uniform(402, n - 1, -1, 1),
//              r = uniform(403, n, -1, 1). pd: "1000", "1000000". elements = n.
//   equitaper  r = 100 dB. r100: "1024", "4096", "65536", "1000000" (the plain series only
//              up to 65536). elements = n.
//   cyclefind  L - 1 zeros, then a one. aperiodic: "1000", "1000000". elements = L.
//
// Data: uniform(seed, count, lo, hi). Each value is splitmix64 of (seed,
// index), so it needs no state and numpy regenerates it vectorised:
//   z = seed + (index + 1) * 0x9E3779B97F4A7C15 (mod 2^64), then the mix below;
//   value = lo + (hi - lo) * (double(z >> 11) * 2^-53).
//
// Rows: one line per measurement on standard output,
//   ROW <tab> module <tab> job <tab> size <tab> path <tab> seconds <tab> elements
// where path is
//   call    through the host harness, the host's allocations included;
//   kernel  the module's kernel (its fast path) on preallocated buffers;
//   plain   the plain reference kernel on the same preallocated buffers;
// seconds is the median of the timed calls of one job and elements what a
// "per element" figure divides by (samples, bins times samples, eigenvalues).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace bench {

inline uint64_t splitmix64(uint64_t seed, uint64_t index) {
    uint64_t z = seed + (index + 1) * 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

inline std::vector<double> uniform(uint64_t seed, std::size_t count, double lo, double hi) {
    std::vector<double> values(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double unit = static_cast<double>(splitmix64(seed, i) >> 11) * 0x1p-53;
        values[i] = lo + (hi - lo) * unit;
    }
    return values;
}

// Median seconds of `repeats` calls of work(), after one warm-up call.
template <class Work>
double medianSeconds(Work &&work, int repeats = 5) {
    using Clock = std::chrono::steady_clock;
    work();
    std::vector<double> samples;
    for (int i = 0; i < repeats; ++i) {
        const auto start = Clock::now();
        work();
        samples.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

inline void emitRow(const char *module, const char *job, const char *size, const char *path,
                    double seconds, double elements) {
    std::printf("ROW\t%s\t%s\t%s\t%s\t%.9g\t%.17g\n", module, job, size, path, seconds, elements);
    std::fflush(stdout);
}

}  // namespace bench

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
//              fir-8ch, iir-8ch: sizes "8x1000", "8x125000" (X is S-by-8, K a column);
//              the kernels alone also "8x500000".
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
// bench/peers.py adds the peers' rows on the same data:
//   peer               the peer as a user runs it, its allocations included;
//   peer-nofault       the peer with malloc reusing its freed blocks (no page faults);
//   peer-extrapolated  a peer too slow to run at this size, scaled from smaller runs.
// A peer's name comes on a line of its own: PEER <tab> module <tab> job <tab> name.
//
// Every program takes --quick (or BENCH_QUICK in the environment): a smoke
// run of a few seconds, only each job's smallest size.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// A smoke run: --quick among the arguments, or BENCH_QUICK set and not "0".
inline bool quickRun(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--quick") == 0) return true;
    const char *flag = std::getenv("BENCH_QUICK");
    return flag && *flag && std::strcmp(flag, "0") != 0;
}

// Enough timed calls for a steady median: at least `least`, about
// `budgetSeconds` in all for a call that takes `probeSeconds`, at most 1001.
inline int repeatsFor(double probeSeconds, double budgetSeconds = 0.25, int least = 5) {
    const double fit = probeSeconds > 0 ? budgetSeconds / probeSeconds : 1001.0;
    return static_cast<int>(std::max<double>(least, std::min<double>(1001.0, fit)));
}

// The median of repeatsFor(warm-up time, budget) calls after one warm-up
// call: at least 5, about `budgetSeconds` of timed calls in all.
template <class Work>
double medianSecondsWithin(Work &&work, double budgetSeconds) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    work();
    const double probe = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> samples(static_cast<std::size_t>(repeatsFor(probe, budgetSeconds)));
    for (double &sample : samples) {
        const auto begin = Clock::now();
        work();
        sample = std::chrono::duration<double>(Clock::now() - begin).count();
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// What peers.py checks its regenerated data against: sum of the stored bits
// and sum of bits times (index + 1), both mod 2^64.
inline void emitChecksum(const char *name, const std::vector<double> &values) {
    uint64_t plain = 0, weighted = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        uint64_t bits;
        std::memcpy(&bits, &values[i], sizeof bits);
        plain += bits;
        weighted += bits * (static_cast<uint64_t>(i) + 1);
    }
    std::printf("DATA\t%s\t%zu\t%016llx\t%016llx\n", name, values.size(),
                static_cast<unsigned long long>(plain), static_cast<unsigned long long>(weighted));
}

}  // namespace bench

// cyclefind on a sequence with no shorter period (L - 1 zeros, then a one),
// the border search's worst case, at L = 10^6 and 2 * 10^6. Linear growth
// shows as a ratio near 2 between the two lengths, and as a steady ratio
// against a baseline measured in the same run: a constant sequence of the same
// length, which the numeric test settles in one pass. The literal search is
// timed on much shorter sequences for contrast; its ratio is near 4.
//
//   cyclefind_bench [module file]
#include "literal_search.h"
#include "mexhost/harness.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsOf(const std::function<void()> &work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The fastest of several calls: what other work on the machine adds is never negative.
double fastest(const std::vector<double> &samples) {
    return *std::min_element(samples.begin(), samples.end());
}

std::vector<double> zerosThenOne(int32_t length) {
    std::vector<double> values(static_cast<std::size_t>(length), 0.0);
    values.back() = 1.0;
    return values;
}

struct Measured {
    int32_t length;
    double aperiodic;  // seconds per call, the fastest of the run
    double baseline;
};

}  // namespace

int main(int argc, char **argv) {
    const std::string path = argc > 1 ? argv[1] : std::string(MEX_MODULE_DIR) + "/cyclefind.mexglx";
    const mexhost::Module cyclefind(path);
    const int repetitions = 25;

    std::vector<Measured> measured;
    for (int32_t length : {1000000, 2000000}) {
        const mexhost::Value aperiodic = mexhost::Value::column(zerosThenOne(length));
        const mexhost::Value constant =
            mexhost::Value::column(std::vector<double>(static_cast<std::size_t>(length), 0.0));
        std::vector<double> aperiodicTimes, baselineTimes;
        for (int rep = 0; rep < repetitions; ++rep) {
            mexhost::CallResult a, b;
            aperiodicTimes.push_back(secondsOf([&] { a = cyclefind.call(2, {aperiodic}); }));
            baselineTimes.push_back(secondsOf([&] { b = cyclefind.call(2, {constant}); }));
            if (!a.completed() || !b.completed() || a.output(0).re()[0] != length ||
                a.output(1).re()[0] != 1.0 || b.output(0).re()[0] != 1.0 ||
                b.output(1).re()[0] != length) {
                std::fprintf(stderr, "unexpected result at L = %d\n", length);
                return 1;
            }
        }
        measured.push_back({length, fastest(aperiodicTimes), fastest(baselineTimes)});
    }

    std::printf("cyclefind, L - 1 zeros then a one (fastest of %d calls each)\n", repetitions);
    std::printf("%10s %16s %16s %10s\n", "L", "aperiodic ms", "constant ms", "ratio");
    for (const Measured &m : measured)
        std::printf("%10d %16.3f %16.3f %10.2f\n", m.length, m.aperiodic * 1e3, m.baseline * 1e3,
                    m.aperiodic / m.baseline);
    std::printf("growth from L = 10^6 to 2*10^6: aperiodic %.2f, constant %.2f\n",
                measured[1].aperiodic / measured[0].aperiodic,
                measured[1].baseline / measured[0].baseline);
    std::printf("aperiodic per value: %.2f ns at 10^6, %.2f ns at 2*10^6\n",
                measured[0].aperiodic / measured[0].length * 1e9,
                measured[1].aperiodic / measured[1].length * 1e9);

    // The literal search, read word for word, on the same kind of sequence.
    std::vector<double> literalTimes;
    for (int32_t length : {10000, 20000}) {
        const std::vector<double> values = zerosThenOne(length);
        std::vector<double> times;
        for (int rep = 0; rep < 3; ++rep) {
            literal::Result result{};
            times.push_back(secondsOf([&] { result = literal::periodOf(values.data(), length); }));
            if (result.period != length) return 1;
        }
        literalTimes.push_back(fastest(times));
        std::printf("literal search, L = %d: %.3f ms\n", length, literalTimes.back() * 1e3);
    }
    std::printf("literal growth from L = 10^4 to 2*10^4: %.2f; at L = 10^6 about %.0f s\n",
                literalTimes[1] / literalTimes[0], literalTimes[1] * 2500.0);
    return 0;
}

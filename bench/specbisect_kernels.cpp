// specbisect's kernels on preallocated buffers: the speculative kernel the
// module runs ("kernel") against the plain one-count-per-step bisection
// ("plain"), on the jobs of benchdata.h. Each job first checks that both give
// the same bits and the same number of counts.
//
//   specbisect_kernels [lanes]   ROW lines on standard output, ratios on standard error
#include "benchdata.h"
#include "bisect.h"

#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Job {
    const char *job;
    const char *size;
    int32_t n, m1, m2;
    bool toeplitz;
};

}  // namespace

int main(int argc, char **argv) {
    // specbisect_kernels [LANES] [--quick]: --quick (or BENCH_QUICK) times the small job only.
    const bool quick = bench::quickRun(argc, argv);
    const int32_t lanes = argc > 1 && argv[1][0] != '-' ? std::atoi(argv[1]) : kSpeculativeLanes;
    const Job jobs[] = {
        {"all-random", "200", 200, 1, 200, false},
        {"all-random", "2000", 2000, 1, 2000, false},
        {"all-toeplitz", "2000", 2000, 1, 2000, true},
        {"smallest10", "100000", 100000, 1, 10, false},
    };
    for (const Job &job : jobs) {
        if (quick && job.n > 1000) continue;
        const std::size_t n = static_cast<std::size_t>(job.n);
        std::vector<double> d, e(n, 0.0);
        if (job.toeplitz) {
            d.assign(n, 2.0);
            std::fill(e.begin() + 1, e.end(), -1.0);
        } else {
            d = bench::uniform(301, n, -1, 1);
            const std::vector<double> rest = bench::uniform(302, n - 1, -1, 1);
            std::copy(rest.begin(), rest.end(), e.begin() + 1);
        }
        const BisectProblem problem = {d.data(), e.data(), job.n, job.m1,
                                       job.m2,   0.0,      1.0,   DBL_EPSILON};
        std::vector<double> esq(n), lower(n), upper(n), plainUpper(n);
        const BisectScratch scratch = {esq.data(), lower.data(), upper.data()};
        const BisectScratch plainScratch = {esq.data(), lower.data(), plainUpper.data()};

        const int64_t fastCounts = bisectSpeculative(&problem, scratch, lanes);
        const int64_t plainCounts = bisectPlain(&problem, plainScratch);
        if (fastCounts != plainCounts ||
            std::memcmp(upper.data() + job.m1 - 1, plainUpper.data() + job.m1 - 1,
                        sizeof(double) * static_cast<std::size_t>(job.m2 - job.m1 + 1)) != 0) {
            std::fprintf(stderr, "%s %s: the kernels disagree\n", job.job, job.size);
            return 1;
        }
        // Rounds alternate the two kernels, so that load from elsewhere on
        // the machine falls on both alike; each round is one call after a
        // warm-up call, and a row is the median round.
        const int rounds = job.n >= 2000 ? 5 : 15;
        std::vector<double> fastRounds, plainRounds;
        for (int round = 0; round < rounds; ++round) {
            fastRounds.push_back(
                bench::medianSeconds([&] { bisectSpeculative(&problem, scratch, lanes); }, 1));
            plainRounds.push_back(
                bench::medianSeconds([&] { bisectPlain(&problem, plainScratch); }, 1));
        }
        std::sort(fastRounds.begin(), fastRounds.end());
        std::sort(plainRounds.begin(), plainRounds.end());
        const double fast = fastRounds[rounds / 2], plain = plainRounds[rounds / 2];
        const double elements = job.m2 - job.m1 + 1;
        bench::emitRow("specbisect", job.job, job.size, "kernel", fast, elements);
        bench::emitRow("specbisect", job.job, job.size, "plain", plain, elements);
        std::fprintf(stderr,
                     "specbisect %-12s %7s: %lld counts, plain %9.3f ms, kernel %9.3f ms, %.2fx\n",
                     job.job, job.size, static_cast<long long>(plainCounts), plain * 1e3,
                     fast * 1e3, plain / fast);
    }
    return 0;
}

// specbisect's kernels on preallocated buffers: the search the module runs
// ("kernel": the widest this processor has), each width and lane count of
// the speculative search by name (jobs "JOB sse2-6", "JOB avx2-16": that one
// as the kernel, against the same plain run) and the plain one-count-per-step
// bisection ("plain"), on the jobs of benchdata.h. Each job first checks that
// every path gives the plain search's bits and number of counts.
//
//   specbisect_kernels   ROW lines on standard output, ratios on standard error
#include "benchdata.h"
#include "bisect.h"
#include "cpu.h"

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
    // --quick (or BENCH_QUICK) times the small job only.
    const bool quick = bench::quickRun(argc, argv);
    // The paths: "" the shipped entry, else width and lanes.
    struct Path {
        std::string name;
        bool avx2;
        int32_t lanes;
    };
    std::vector<Path> paths = {{"", false, 0}, {"sse2-6", false, 6}, {"sse2-8", false, 8}};
    if (cpuHasAvx2())
        for (const int32_t lanes : {8, 12, 16}) paths.push_back({"avx2-" + std::to_string(lanes), true, lanes});
    const auto search = [](const Path &path, const BisectProblem *problem, BisectScratch scratch) {
        if (path.name.empty()) return bisect(problem, scratch, nullptr);
        return path.avx2 ? bisectSpeculativeAvx2(problem, scratch, path.lanes)
                         : bisectSpeculative(problem, scratch, path.lanes);
    };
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

        const int64_t plainCounts = bisectPlain(&problem, plainScratch);
        for (const Path &path : paths) {
            const int64_t fastCounts = search(path, &problem, scratch);
            if (fastCounts != plainCounts ||
                std::memcmp(upper.data() + job.m1 - 1, plainUpper.data() + job.m1 - 1,
                            sizeof(double) * static_cast<std::size_t>(job.m2 - job.m1 + 1)) != 0) {
                std::fprintf(stderr, "%s %s %s: the kernels disagree\n", job.job, job.size, path.name.c_str());
                return 1;
            }
        }
        // Rounds alternate the paths, so that load from elsewhere on the
        // machine falls on all alike; each round is one call after a
        // warm-up call, and a row is the median round.
        const int rounds = job.n >= 2000 ? 5 : 15;
        std::vector<std::vector<double>> fastRounds(paths.size());
        std::vector<double> plainRounds;
        for (int round = 0; round < rounds; ++round) {
            for (std::size_t p = 0; p < paths.size(); ++p)
                fastRounds[p].push_back(
                    bench::medianSeconds([&] { search(paths[p], &problem, scratch); }, 1));
            plainRounds.push_back(bench::medianSeconds([&] { bisectPlain(&problem, plainScratch); }, 1));
        }
        std::sort(plainRounds.begin(), plainRounds.end());
        const double plain = plainRounds[rounds / 2];
        const double elements = job.m2 - job.m1 + 1;
        bench::emitRow("specbisect", job.job, job.size, "plain", plain, elements);
        for (std::size_t p = 0; p < paths.size(); ++p) {
            std::sort(fastRounds[p].begin(), fastRounds[p].end());
            const double fast = fastRounds[p][rounds / 2];
            const std::string name = paths[p].name.empty() ? job.job : std::string(job.job) + " " + paths[p].name;
            bench::emitRow("specbisect", name.c_str(), job.size, "kernel", fast, elements);
            if (!paths[p].name.empty()) bench::emitRow("specbisect", name.c_str(), job.size, "plain", plain, elements);
            std::fprintf(stderr, "specbisect %-22s %7s: %lld counts, plain %9.3f ms, kernel %9.3f ms, %.2fx\n",
                         name.c_str(), job.size, static_cast<long long>(plainCounts), plain * 1e3, fast * 1e3,
                         plain / fast);
        }
    }
    return 0;
}

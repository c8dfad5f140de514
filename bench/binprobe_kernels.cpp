// binprobe's kernels on preallocated buffers: the side-by-side kernel the
// module runs ("kernel") and the plain per-bin kernel ("plain"), on the
// shared jobs of benchdata.h, and the same two paths of the accurate kernel
// (jobs "accurate-B"), with its cost against the Goertzel kernel's as a
// note. Each pair must agree bit for bit; the program stops with status 1
// if it does not. Ratios go to standard error.
//
//   binprobe_kernels
#include "accurate.h"
#include "benchdata.h"
#include "goertzel.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Job {
    const char *job;
    int32_t samples;  // N
    int32_t bins;     // B
};

bool sameBits(const std::vector<double> &a, const std::vector<double> &b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

}  // namespace

// --quick (or BENCH_QUICK) times the short signal only.
int main(int argc, char **argv) {
    const bool quick = bench::quickRun(argc, argv);
    const Job jobs[] = {{"bins-64", 1024, 64}, {"bins-64", 65536, 64}, {"bins-8", 65536, 8},
                        {"bins-1", 65536, 1}};
    for (const Job &job : jobs) {
        if (quick && job.samples > 1024) continue;
        const std::vector<double> x = bench::uniform(201, job.samples, -1, 1);
        const std::vector<double> bins = bench::uniform(202, job.bins, 1, job.samples + 1.0);
        // As the gateway computes it: omega0 = (8 atan(1)) / N.
        const double omega0 = (8.0 * std::atan(1.0)) / job.samples;
        std::vector<double> fastRe(job.bins), fastIm(job.bins), plainRe(job.bins), plainIm(job.bins);
        const int repeats = job.samples * job.bins < 1000000 ? 51 : 11;

        const double fast = bench::medianSeconds(
            [&] {
                goertzelReal(x.data(), job.samples, bins.data(), job.bins, omega0, fastRe.data(),
                             fastIm.data());
            },
            repeats);
        const double plain = bench::medianSeconds(
            [&] {
                goertzelRealPlain(x.data(), job.samples, bins.data(), job.bins, omega0,
                                  plainRe.data(), plainIm.data());
            },
            repeats);
        if (!sameBits(fastRe, plainRe) || !sameBits(fastIm, plainIm)) {
            std::fprintf(stderr, "binprobe %s N=%d: kernel and plain kernel differ\n", job.job,
                         job.samples);
            return 1;
        }
        const double accurate = bench::medianSeconds(
            [&] {
                accurateReal(x.data(), job.samples, bins.data(), job.bins, 1, fastRe.data(),
                             fastIm.data());
            },
            repeats);
        const double accuratePlain = bench::medianSeconds(
            [&] {
                accurateRealPlain(x.data(), job.samples, bins.data(), job.bins, 1, plainRe.data(),
                                  plainIm.data());
            },
            repeats);
        if (!sameBits(fastRe, plainRe) || !sameBits(fastIm, plainIm)) {
            std::fprintf(stderr, "binprobe accurate %s N=%d: kernel and plain kernel differ\n",
                         job.job, job.samples);
            return 1;
        }
        const std::string size = "N=" + std::to_string(job.samples);
        const std::string accurateJob = "accurate-" + std::string(job.job + 5);  // after "bins-"
        const double elements = double(job.samples) * job.bins;
        bench::emitRow("binprobe", job.job, size.c_str(), "kernel", fast, elements);
        bench::emitRow("binprobe", job.job, size.c_str(), "plain", plain, elements);
        bench::emitRow("binprobe", accurateJob.c_str(), size.c_str(), "kernel", accurate, elements);
        bench::emitRow("binprobe", accurateJob.c_str(), size.c_str(), "plain", accuratePlain, elements);
        std::printf("NOTE\tbinprobe %s %s: the accurate kernel takes %.2f times the Goertzel kernel's time\n",
                    accurateJob.c_str(), size.c_str(), accurate / fast);
        std::fprintf(stderr, "binprobe %-8s %-8s kernel %9.3f ms  plain %9.3f ms  plain/kernel %6.2f\n",
                     job.job, size.c_str(), fast * 1e3, plain * 1e3, plain / fast);
        std::fprintf(stderr, "binprobe %-11s %-8s kernel %9.3f ms  plain %9.3f ms  accurate/Goertzel %5.2f\n",
                     accurateJob.c_str(), size.c_str(), accurate * 1e3, accuratePlain * 1e3,
                     accurate / fast);
    }
    return 0;
}

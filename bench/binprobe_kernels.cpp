// binprobe's kernels on preallocated buffers: the side-by-side kernel the
// module runs ("kernel") and the plain per-bin kernel ("plain"), on the
// shared jobs of benchdata.h. The two must agree bit for bit; the program
// stops with status 1 if they do not. Ratios go to standard error.
//
//   binprobe_kernels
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

int main() {
    const Job jobs[] = {{"bins-64", 1024, 64}, {"bins-64", 65536, 64}, {"bins-8", 65536, 8},
                        {"bins-1", 65536, 1}};
    for (const Job &job : jobs) {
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
        const std::string size = "N=" + std::to_string(job.samples);
        const double elements = double(job.samples) * job.bins;
        bench::emitRow("binprobe", job.job, size.c_str(), "kernel", fast, elements);
        bench::emitRow("binprobe", job.job, size.c_str(), "plain", plain, elements);
        std::fprintf(stderr, "binprobe %-8s %-8s kernel %9.3f ms  plain %9.3f ms  plain/kernel %6.2f\n",
                     job.job, size.c_str(), fast * 1e3, plain * 1e3, plain / fast);
    }
    return 0;
}

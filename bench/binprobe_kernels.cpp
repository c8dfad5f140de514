// binprobe's kernels on preallocated buffers: the side-by-side kernel the
// module runs ("kernel", the widest this processor has), each width of it by
// name (jobs "JOB sse2", "JOB avx2": that width as the kernel, against the
// same plain run) and the plain per-bin kernel ("plain"), on the shared jobs
// of benchdata.h; the tone detector's blocks (jobs "blocks-8": 8 bins of
// many blocks, goertzelRealBlocks against the plain kernel a block at a
// time; jobs "rows-8": the same blocks side by side in rows, goertzelRealRows
// at each width, AVX-512 included); and the same paths of the accurate kernel (jobs "accurate-B"),
// with its cost against the Goertzel kernel's as a note. Every path must
// give the plain kernel's bits; the program stops with status 1 if one does
// not. Ratios go to standard error.
//
//   binprobe_kernels
#include "accurate.h"
#include "benchdata.h"
#include "cpu.h"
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
    int32_t blocks;   // 0: one signal (benchdata.h's jobs); else blocks of N samples
};

bool sameBits(const std::vector<double> &a, const std::vector<double> &b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

typedef void (*Kernel)(const double *, int32_t, const double *, int32_t, double, double *, double *);
typedef void (*BlocksKernel)(const double *, int32_t, ptrdiff_t, int32_t, const double *, int32_t, double, double *,
                             double *, ptrdiff_t);
typedef void (*AccurateKernel)(const double *, const double *, int32_t, const double *, int32_t, int32_t, double *,
                               double *);

// A width of a kernel by name: "" is the dispatching entry.
struct Variant {
    const char *name;
    bool present;
    Kernel goertzel;
    BlocksKernel blocks;
    AccurateKernel accurate;
};

std::vector<Variant> variants() {
    const AccurateKernel widest = [](const double *x, const double *, int32_t count, const double *bins,
                                     int32_t binCount, int32_t firstBin, double *yr, double *yi) {
        accurateReal(x, count, bins, binCount, firstBin, yr, yi);
    };
    return {{"", true, goertzelReal, goertzelRealBlocks, widest},
            {"sse2", true, goertzelRealSse2, goertzelRealBlocksSse2, accurateSse2},
            {"avx2", cpuHasAvx2(), goertzelRealAvx2, goertzelRealBlocksAvx2, accurateAvx2}};
}

struct Timed {
    std::string job;
    double seconds;
};

// Rows for every width of one job: each against the same plain time.
bool report(const char *what, const Job &job, const std::string &size, double plain,
            const std::vector<Timed> &times, double elements) {
    bench::emitRow("binprobe", job.job, size.c_str(), "plain", plain, elements);
    for (const Timed &t : times) {
        bench::emitRow("binprobe", t.job.c_str(), size.c_str(), "kernel", t.seconds, elements);
        if (t.job != job.job) bench::emitRow("binprobe", t.job.c_str(), size.c_str(), "plain", plain, elements);
        std::fprintf(stderr, "binprobe %-8s %-16s %-10s kernel %9.3f ms  plain %9.3f ms  plain/kernel %6.2f  %.3f ns a sample\n",
                     what, t.job.c_str(), size.c_str(), t.seconds * 1e3, plain * 1e3, plain / t.seconds,
                     t.seconds / (elements / job.bins) * 1e9);
    }
    return true;
}

}  // namespace

// --quick (or BENCH_QUICK) times the short signal only.
int main(int argc, char **argv) {
    const bool quick = bench::quickRun(argc, argv);
    const Job jobs[] = {{"bins-64", 1024, 64, 0},  {"bins-64", 65536, 64, 0},     {"bins-8", 65536, 8, 0},
                        {"bins-1", 65536, 1, 0},   {"bins-8", 1 << 20, 8, 0},     {"blocks-8", 205, 8, 10000}};
    const std::vector<Variant> widths = variants();
    for (const Job &job : jobs) {
        if (quick && (job.samples > 1024 || job.blocks > 0)) continue;
        const int32_t blocks = job.blocks > 0 ? job.blocks : 1;
        const std::vector<double> x = bench::uniform(201, size_t(job.samples) * blocks, -1, 1);
        // The tone detector's bins: 8 of 205 near its frequencies; else benchdata.h's.
        const std::vector<double> bins = job.blocks > 0 ? std::vector<double>{19, 21, 23, 25, 32, 35, 39, 43}
                                                         : bench::uniform(202, job.bins, 1, job.samples + 1.0);
        // As the gateway computes it: omega0 = (8 atan(1)) / N.
        const double omega0 = (8.0 * std::atan(1.0)) / job.samples;
        const size_t outputs = size_t(job.bins) * blocks;
        std::vector<double> fastRe(outputs), fastIm(outputs), plainRe(outputs), plainIm(outputs);
        const double elements = double(job.samples) * job.bins * blocks;
        const int repeats = elements < 1000000 ? 51 : 11;
        const std::string size = job.blocks > 0 ? std::to_string(job.samples) + "x" + std::to_string(job.blocks)
                                                : "N=" + std::to_string(job.samples);

        const auto goertzelPlain = [&] {
            for (int32_t b = 0; b < blocks; ++b)
                goertzelRealPlain(x.data() + size_t(b) * job.samples, job.samples, bins.data(), job.bins, omega0,
                                  plainRe.data() + size_t(b) * job.bins, plainIm.data() + size_t(b) * job.bins);
        };
        const double plain = bench::medianSeconds(goertzelPlain, repeats);
        std::vector<Timed> times;
        double dispatched = 0;
        for (const Variant &v : widths) {
            if (!v.present) continue;
            const double seconds = bench::medianSeconds(
                [&] {
                    if (job.blocks > 0)
                        v.blocks(x.data(), job.samples, job.samples, blocks, bins.data(), job.bins, omega0,
                                 fastRe.data(), fastIm.data(), job.bins);
                    else
                        v.goertzel(x.data(), job.samples, bins.data(), job.bins, omega0, fastRe.data(), fastIm.data());
                },
                repeats);
            if (!sameBits(fastRe, plainRe) || !sameBits(fastIm, plainIm)) {
                std::fprintf(stderr, "binprobe %s %s %s: kernel and plain kernel differ\n", job.job, v.name,
                             size.c_str());
                return 1;
            }
            if (!*v.name) dispatched = seconds;
            times.push_back({*v.name ? std::string(job.job) + " " + v.name : std::string(job.job), seconds});
        }
        report("goertzel", job, size, plain, times, elements);
        if (job.blocks > 0) {
            // The same blocks side by side in rows (a C-ordered (N, blocks)
            // array), goertzelRealRows at each width (jobs "rows-8 ...").
            std::vector<double> rows(x.size());
            for (int32_t b = 0; b < blocks; ++b)
                for (int32_t n = 0; n < job.samples; ++n)
                    rows[size_t(n) * blocks + b] = x[size_t(b) * job.samples + n];
            const struct {
                const char *name;
                bool present;
                GoertzelRows *rows;
            } rowsWidths[] = {{"", true, goertzelRealRows},
                              {"sse2", true, goertzelRealRowsSse2},
                              {"avx2", cpuHasAvx2(), goertzelRealRowsAvx2},
                              {"avx512", cpuHasAvx512(), goertzelRealRowsAvx512}};
            const std::string rowsJob = "rows-" + std::string(job.job + 7);  // after "blocks-"
            const Job asRows = {rowsJob.c_str(), job.samples, job.bins, job.blocks};
            std::vector<Timed> rowsTimes;
            for (const auto &v : rowsWidths) {
                if (!v.present) continue;
                const double seconds = bench::medianSeconds(
                    [&] {
                        v.rows(rows.data(), job.samples, blocks, blocks, bins.data(), job.bins, omega0,
                               fastRe.data(), fastIm.data(), job.bins, 1);
                    },
                    repeats);
                if (!sameBits(fastRe, plainRe) || !sameBits(fastIm, plainIm)) {
                    std::fprintf(stderr, "binprobe %s %s %s: rows kernel and plain kernel differ\n", rowsJob.c_str(),
                                 v.name, size.c_str());
                    return 1;
                }
                rowsTimes.push_back({*v.name ? rowsJob + " " + v.name : rowsJob, seconds});
            }
            report("goertzel", asRows, size, plain, rowsTimes, elements);
            continue;
        }

        const std::string accurateJob = "accurate-" + std::string(job.job + 5);  // after "bins-"
        const Job accurate = {accurateJob.c_str(), job.samples, job.bins, 0};
        const double accuratePlainTime = bench::medianSeconds(
            [&] {
                accuratePlain(x.data(), nullptr, job.samples, bins.data(), job.bins, 1, plainRe.data(), plainIm.data());
            },
            repeats);
        std::vector<Timed> accurateTimes;
        for (const Variant &v : widths) {
            if (!v.present) continue;
            const double seconds = bench::medianSeconds(
                [&] { v.accurate(x.data(), nullptr, job.samples, bins.data(), job.bins, 1, fastRe.data(), fastIm.data()); },
                repeats);
            if (!sameBits(fastRe, plainRe) || !sameBits(fastIm, plainIm)) {
                std::fprintf(stderr, "binprobe accurate %s %s N=%d: kernel and plain kernel differ\n", job.job,
                             v.name, job.samples);
                return 1;
            }
            if (!*v.name)
                std::printf("NOTE\tbinprobe %s %s: the accurate kernel takes %.2f times the Goertzel kernel's time\n",
                            accurateJob.c_str(), size.c_str(), seconds / dispatched);
            accurateTimes.push_back({*v.name ? accurateJob + " " + v.name : accurateJob, seconds});
        }
        report("accurate", accurate, size, accuratePlainTime, accurateTimes, elements);
    }
    return 0;
}

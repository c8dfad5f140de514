// rungstack's kernels on preallocated buffers: the fast paths ("kernel", the
// variant a call chooses) and the plain reference kernels ("plain"), channel
// by channel, on the same data and buffers; and each real variant by its
// lanes, as jobs "JOB sse2", "JOB avx2", "JOB avx512" (channels one after
// the other) and, for several channels, "JOB rows-sse2", "JOB rows-avx2",
// "JOB rows-avx512" (the same channels laid side by side in rows), each with
// that variant as its kernel and the plain kernel of the same run beside it
// (those the processor lacks are left out). Rows as bench/benchdata.h
// describes; never run as a test.
//
//   rungstack_kernels
#include "benchdata.h"
#include "cpu.h"
#include "kernels.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum class Form { fir, iir, complexFir };

struct Job {
    const char *name;
    Form form;
    int32_t samples;
    int32_t channels;
    const char *size;
};

// The buffers of one job: inputs as the job table gives them, outputs and
// state allocated once and reused by every timed call.
struct Buffers {
    std::vector<double> kRe, kIm, v, xRe, xIm;
    std::vector<double> f, fIm, g, gIm, state, stateIm, w;
    std::vector<double> xRows;  // x with the channels side by side, a row per sample
};

Buffers buffersFor(const Job &job) {
    const std::size_t stages = 8, elements = std::size_t(job.samples) * job.channels;
    Buffers b;
    b.kRe = bench::uniform(101, stages, -0.9, 0.9);
    b.v = bench::uniform(102, stages + 1, -1, 1);
    b.xRe = bench::uniform(103, elements, -1, 1);
    if (job.form == Form::complexFir) {
        b.kIm = bench::uniform(104, stages, -0.3, 0.3);
        b.xIm = bench::uniform(105, elements, -1, 1);
        b.fIm.assign(elements, 0.0);
        b.gIm.assign(elements, 0.0);
        b.stateIm.assign(stages * job.channels, 0.0);
    }
    b.f.assign(elements, 0.0);
    b.g.assign(elements, 0.0);
    b.xRows.assign(elements, 0.0);
    for (int32_t c = 0; c < job.channels; ++c)
        for (int32_t n = 0; n < job.samples; ++n)
            b.xRows[std::size_t(n) * job.channels + c] = b.xRe[std::size_t(c) * job.samples + n];
    b.state.assign(stages * job.channels, 0.0);
    b.w.assign(stages + 1, 0.0);
    return b;
}

// What one timed call runs.
enum class Path { kernel, plain, sse2, avx2, avx512, rowsSse2, rowsAvx2, rowsAvx512 };
const char *const pathNames[] = {"", "", "sse2", "avx2", "avx512", "rows-sse2", "rows-avx2", "rows-avx512"};

void run(const Job &job, Buffers &b, Path path) {
    const int32_t stages = 8, n = job.samples;
    const bool fast = path == Path::kernel;
    // Every call starts from zero conditions.
    std::fill(b.state.begin(), b.state.end(), 0.0);
    std::fill(b.stateIm.begin(), b.stateIm.end(), 0.0);
    const ChannelWalk walk = {job.channels, 0, n};
    const RowWalk rows = {job.channels, job.channels, job.channels};
    const LatticeLanes lanes = path == Path::avx512 || path == Path::rowsAvx512 ? latticeAvx512
                               : path == Path::avx2 || path == Path::rowsAvx2   ? latticeAvx2
                                                                                : latticeSse2;
    switch (job.form) {
    case Form::fir:
        if (path == Path::rowsSse2 || path == Path::rowsAvx2 || path == Path::rowsAvx512) {
            firLatticeRealRows(b.kRe.data(), stages, b.xRows.data(), n, rows, b.state.data(), b.f.data(), b.g.data(),
                               lanes);
        } else if (path == Path::sse2 || path == Path::avx2 || path == Path::avx512) {
            firLatticeReal(b.kRe.data(), stages, b.xRe.data(), n, walk, b.state.data(), b.f.data(), b.g.data(), lanes);
        } else if (fast) {
            firLatticeReal(b.kRe.data(), stages, b.xRe.data(), n, walk, b.state.data(), b.f.data(), b.g.data());
        } else {
            for (int32_t c = 0; c < job.channels; ++c)
                firLatticeRealPlain(b.kRe.data(), stages, b.xRe.data() + std::size_t(c) * n, n,
                               b.state.data() + c * stages, b.f.data() + std::size_t(c) * n,
                               b.g.data() + std::size_t(c) * n);
        }
        break;
    case Form::iir:
        if (path == Path::rowsSse2 || path == Path::rowsAvx2 || path == Path::rowsAvx512) {
            iirLatticeLadderRealRows(b.kRe.data(), stages, b.v.data(), stages + 1, b.xRows.data(), n, rows,
                                     b.state.data(), b.f.data(), b.g.data(), lanes);
        } else if (path == Path::sse2 || path == Path::avx2 || path == Path::avx512) {
            iirLatticeLadderReal(b.kRe.data(), stages, b.v.data(), stages + 1, b.xRe.data(), n, walk,
                                 b.state.data(), b.w.data(), b.f.data(), b.g.data(), lanes);
        } else if (fast) {
            iirLatticeLadderReal(b.kRe.data(), stages, b.v.data(), stages + 1, b.xRe.data(), n, walk,
                                     b.state.data(), b.w.data(), b.f.data(), b.g.data());
        } else {
            for (int32_t c = 0; c < job.channels; ++c)
                iirLatticeLadderRealPlain(b.kRe.data(), stages, b.v.data(), stages + 1, b.xRe.data() + std::size_t(c) * n,
                                     n, b.state.data() + c * stages, b.w.data(), b.f.data() + std::size_t(c) * n,
                                     b.g.data() + std::size_t(c) * n);
        }
        break;
    case Form::complexFir: {
        const ConstPlanes k = {b.kRe.data(), b.kIm.data()};
        const ConstPlanes x = {b.xRe.data(), b.xIm.data()};
        const Planes state = {b.state.data(), b.stateIm.data()}, f = {b.f.data(), b.fIm.data()},
                     g = {b.g.data(), b.gIm.data()};
        if (fast) {
            firLatticeComplex(k, stages, x, n, walk, state, f, g);
        } else {
            firLatticeComplexPlain(k, stages, x, n, state, f, g);
        }
        break;
    }
    }
}

}  // namespace

// --quick (or BENCH_QUICK) times the short jobs only.
int main(int argc, char **argv) {
    const bool quick = bench::quickRun(argc, argv);
    // Each form at the sizes of bench/benchdata.h, and 8 x 500000 for the
    // kernels alone: outputs of 64 MB, past the caches (the wide groups'
    // streaming stores).
    struct Size {
        int32_t samples;
        const char *name;
    };
    const Size oneChannel[] = {{1000, "1000"}, {1000000, "1000000"}};
    const Size eightChannels[] = {{1000, "8x1000"}, {125000, "8x125000"}, {500000, "8x500000"}};
    struct Named {
        Form form;
        const char *oneChannel, *eightChannels;
    };
    const Named forms[] = {{Form::fir, "fir-1ch", "fir-8ch"},
                           {Form::iir, "iir-1ch", "iir-8ch"},
                           {Form::complexFir, "cfir-1ch", nullptr}};
    std::vector<Job> jobs;
    for (const Named &named : forms) {
        for (const Size &size : oneChannel) jobs.push_back({named.oneChannel, named.form, size.samples, 1, size.name});
        if (named.eightChannels)
            for (const Size &size : eightChannels)
                jobs.push_back({named.eightChannels, named.form, size.samples, 8, size.name});
    }
    for (const Job &job : jobs) {
        if (quick && job.samples > 1000) continue;
        Buffers buffers = buffersFor(job);
        const double elements = double(job.samples) * job.channels;
        // Short jobs are repeated more, so that their median is steady.
        const int repeats = elements < 10000 ? 201 : 11;
        std::vector<Path> paths = {Path::kernel, Path::plain};
        if (job.form != Form::complexFir) {
            paths.push_back(Path::sse2);
            if (cpuHasAvx2()) paths.push_back(Path::avx2);
            if (cpuHasAvx512()) paths.push_back(Path::avx512);
            if (job.channels > 1) {
                paths.push_back(Path::rowsSse2);
                if (cpuHasAvx2()) paths.push_back(Path::rowsAvx2);
                if (cpuHasAvx512()) paths.push_back(Path::rowsAvx512);
            }
        }
        // Rounds alternate the paths, so that a stretch of load from
        // elsewhere on the machine slows them all; each keeps its best median.
        std::vector<double> seconds(paths.size(), 1e300);
        for (int round = 0; round < 3; ++round)
            for (std::size_t p = 0; p < paths.size(); ++p) {
                const double median = bench::medianSeconds([&] { run(job, buffers, paths[p]); }, repeats);
                if (median < seconds[p]) seconds[p] = median;
            }
        bench::emitRow("rungstack", job.name, job.size, "kernel", seconds[0], elements);
        bench::emitRow("rungstack", job.name, job.size, "plain", seconds[1], elements);
        for (std::size_t p = 2; p < paths.size(); ++p) {
            const std::string name = std::string(job.name) + " " + pathNames[int(paths[p])];
            bench::emitRow("rungstack", name.c_str(), job.size, "kernel", seconds[p], elements);
            bench::emitRow("rungstack", name.c_str(), job.size, "plain", seconds[1], elements);
        }
    }
    return 0;
}

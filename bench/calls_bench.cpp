// Every job of the benchmark table called through the host harness, the way
// the tests call the modules: inputs copied into guarded read-only planes,
// outputs created by the module, everything reclaimed after the call.
// Also cyclefind's kernel on a preallocated border table, and its peer, the
// literal search, which is quadratic: timed where it is affordable and scaled
// by L^2 beyond.
//
//   bench_calls [--quick] [--data] [--module-dir DIR]
//
// --data prints a checksum of every generated array instead of timing, for
// bench/peers.py to check its regenerated data against.
#include "benchdata.h"
#include "literal_search.h"
#include "mexhost/harness.h"
#include "period.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// One prepared module call: the arguments in the module's own order, the number of outputs to ask
// for, and the work count that per-element figures divide by. It is built once and then replayed
// for every timed repeat, so generating the data stays outside the measured time.
struct Call {
    std::string module;
    int nlhs = 1;
    std::vector<mexhost::Value> inputs;
    double elements = 0;
};

// A row of the job table. The data is made only when make is called, so filtering by smallest
// costs no generation. A growth of 0 means the job is never skipped for its predicted length.
struct Job {
    const char *module;
    const char *job;
    const char *size;
    bool smallest;                   // part of a --quick run
    std::function<Call(bool)> make;  // true: print the data's checksums
    // At most cost ~ elements^growth: a call predicted to take too long is
    // skipped. The prediction uses the growth measured between the two sizes
    // before, between 1 and this.
    double growth = 0;
};

// Calls predicted to take longer than this are not run; the table says so.
constexpr double kLongestCall = 2.0;

// Draws from bench::uniform and, on request, prints the array's checksum under a name made of its
// own parameters, so a --data line tells which draw it belongs to. For example, 402,999,-1,1
// labels bandsweep's e at n = 1000.
std::vector<double> uniform(bool report, uint64_t seed, std::size_t count, double lo, double hi) {
    std::vector<double> values = bench::uniform(seed, count, lo, hi);
    if (report) {
        char name[96];
        // %.17g gives enough digits to recover a double's exact value, so the bounds in the name
        // lose nothing. The longest possible name is 91 characters, which fits the buffer.
        std::snprintf(name, sizeof name, "%llu,%zu,%.17g,%.17g",
                      static_cast<unsigned long long>(seed), count, lo, hi);
        bench::emitChecksum(name, values);
    }
    return values;
}

Call rungstackCall(bool report, bool iir, bool complexData, int32_t samples, int32_t channels) {
    // Widened before the product, so samples times channels is not computed in 32 bits.
    const std::size_t count = static_cast<std::size_t>(samples) * channels;
    Call call{"rungstack", 1, {}, static_cast<double>(count)};
    const std::vector<double> k = uniform(report, 101, 8, -0.9, 0.9);
    const std::vector<double> x = uniform(report, 103, count, -1, 1);
    if (complexData) {
        call.inputs.push_back(
            mexhost::Value::complexDoubles({8, 1}, k, uniform(report, 104, 8, -0.3, 0.3)));
    } else {
        call.inputs.push_back(mexhost::Value::column(k));
    }
    // V goes between K and X, so the iir jobs pass three inputs and the fir jobs two; the push
    // order here is the argument order of the call.
    if (iir) call.inputs.push_back(mexhost::Value::column(uniform(report, 102, 9, -1, 1)));
    if (complexData)
        call.inputs.push_back(mexhost::Value::complexDoubles(
            {samples, channels}, x, uniform(report, 105, count, -1, 1)));
    else
        call.inputs.push_back(mexhost::Value::matrix(samples, channels, x));
    return call;
}

// The bins are fractional positions drawn between 1 and n + 1, passed as a row while the signal is
// a column. The work count is a product of doubles: 1024 samples and 64 bins give 65536.
Call binprobeCall(bool report, int32_t n, int32_t bins) {
    Call call{"binprobe", 1, {}, static_cast<double>(n) * bins};
    call.inputs.push_back(mexhost::Value::column(uniform(report, 201, n, -1, 1)));
    call.inputs.push_back(mexhost::Value::row(uniform(report, 202, bins, 1, n + 1)));
    return call;
}

// The Toeplitz case keeps the constant fills and draws nothing, so it prints no checksum under
// --data. m1 and m2 are an inclusive range: 1 and 10 count as 10 elements.
Call specbisectCall(bool report, bool toeplitz, int32_t n, int32_t m1, int32_t m2) {
    Call call{"specbisect", 1, {}, static_cast<double>(m2 - m1 + 1)};
    std::vector<double> d(static_cast<std::size_t>(n), 2.0);
    std::vector<double> e(static_cast<std::size_t>(n), -1.0);
    if (!toeplitz) {
        d = uniform(report, 301, n, -1, 1);
        // Only n - 1 couplings exist, so they land in e[1 ... n-1] and leave e[0] as padding,
        // which is zeroed below for both kinds of matrix.
        const std::vector<double> off = uniform(report, 302, n - 1, -1, 1);
        std::copy(off.begin(), off.end(), e.begin() + 1);
    }
    e[0] = 0.0;
    call.inputs = {mexhost::Value::column(d), mexhost::Value::column(e),
                   mexhost::Value::scalar(m1), mexhost::Value::scalar(m2)};
    return call;
}

// The inputs follow the gateway's order e, b, r, n, although b is drawn first. Adding 4 keeps the
// elimination away from zero pivots: with b at least 4 and |e| at most 1, a pivot of at least 3 is
// followed by one of at least 4 - 1/3. That matters here because timeCall counts any warning as a
// failure.
Call bandsweepCall(bool report, int32_t n) {
    Call call{"bandsweep", 1, {}, static_cast<double>(n)};
    std::vector<double> b = uniform(report, 401, n, 0, 1);
    for (double &value : b) value = 4 + value;
    call.inputs = {mexhost::Value::column(uniform(report, 402, n - 1, -1, 1)),
                   mexhost::Value::column(b),
                   mexhost::Value::column(uniform(report, 403, n, -1, 1)),
                   mexhost::Value::scalar(n)};
    return call;
}

Call equitaperCall(int32_t n) {
    return {"equitaper", 1, {mexhost::Value::scalar(n), mexhost::Value::scalar(100)},
            static_cast<double>(n)};
}

// The closing one appears nowhere earlier, so no shorter period fits and the period is the full
// length: 0 0 0 1 has period 4. The length must be at least 1, since back() needs an element.
std::vector<double> zerosThenOne(int32_t length) {
    std::vector<double> values(static_cast<std::size_t>(length), 0.0);
    values.back() = 1.0;
    return values;
}

Call cyclefindCall(int32_t length) {
    return {"cyclefind", 2, {mexhost::Value::column(zerosThenOne(length))},
            static_cast<double>(length)};
}

// Sizes of one job must stay in ascending order, because main predicts each size from those
// measured before it. The closures copy their loop values, as they run after the loops have ended.
std::vector<Job> jobTable() {
    using R = bool;
    std::vector<Job> jobs;
    for (auto [job, iir, complexData] :
         {std::tuple{"fir-1ch", false, false}, {"iir-1ch", true, false}, {"cfir-1ch", false, true}}) {
        for (auto [size, samples] : {std::pair{"1000", 1000}, {"1000000", 1000000}})
            jobs.push_back({"rungstack", job, size, samples == 1000,
                            [=, iir = iir, complexData = complexData](R r) {
                                return rungstackCall(r, iir, complexData, samples, 1);
                            }});
    }
    for (auto [job, iir] : {std::pair{"fir-8ch", false}, {"iir-8ch", true}}) {
        for (auto [size, samples] : {std::pair{"8x1000", 1000}, {"8x125000", 125000}})
            jobs.push_back({"rungstack", job, size, samples == 1000,
                            [=, iir = iir](R r) { return rungstackCall(r, iir, false, samples, 8); }});
    }
    // bins-8 and bins-1 exist at 65536 samples only, so the test on bins marks that single size as
    // their smallest and keeps them in a --quick run.
    for (auto [job, size, n, bins] :
         {std::tuple{"bins-64", "N=1024", 1024, 64}, {"bins-64", "N=65536", 65536, 64},
          {"bins-8", "N=65536", 65536, 8}, {"bins-1", "N=65536", 65536, 1}})
        jobs.push_back({"binprobe", job, size, n == 1024 || bins < 64,
                        [=, n = n, bins = bins](R r) { return binprobeCall(r, n, bins); }});
    jobs.push_back({"specbisect", "all-random", "200", true,
                    [](R r) { return specbisectCall(r, false, 200, 1, 200); }});
    jobs.push_back({"specbisect", "all-random", "2000", false,
                    [](R r) { return specbisectCall(r, false, 2000, 1, 2000); }});
    jobs.push_back({"specbisect", "all-toeplitz", "2000", false,
                    [](R r) { return specbisectCall(r, true, 2000, 1, 2000); }});
    jobs.push_back({"specbisect", "smallest10", "100000", false,
                    [](R r) { return specbisectCall(r, false, 100000, 1, 10); }});
    for (auto [size, n] : {std::pair{"1000", 1000}, {"1000000", 1000000}})
        jobs.push_back({"bandsweep", "pd", size, n == 1000,
                        [n = n](R r) { return bandsweepCall(r, n); }});
    for (auto [size, n] :
         {std::pair{"1024", 1024}, {"4096", 4096}, {"65536", 65536}, {"1000000", 1000000}}) {
        Job job{"equitaper", "r100", size, n == 1024, [n = n](R) { return equitaperCall(n); }};
        job.growth = 2;  // the series costs n^2/8 steps
        jobs.push_back(job);
    }
    for (auto [size, length] : {std::pair{"1000", 1000}, {"1000000", 1000000}})
        jobs.push_back({"cyclefind", "aperiodic", size, length == 1000,
                        [length = length](R) { return cyclefindCall(length); }});
    return jobs;
}

double measure(const std::function<void()> &work, double budget) {
    return bench::medianSecondsWithin(work, budget);
}

// Times the call through the host and emits its row only if every repeat succeeded. The result
// object is destroyed inside the lambda, so its cleanup is part of the measured time.
double timeCall(const mexhost::Module &module, const Job &job, const Call &call, double budget) {
    std::string failure;
    // A failure is noted here and thrown only after the timing ends; if several repeats fail, the
    // last message wins. The outputs are looked at only once the call has completed without
    // warnings. The message prefers the host's error, then the first fault, then a generic text.
    const auto work = [&] {
        const mexhost::CallResult result = module.call(call.nlhs, call.inputs);
        if (!result.completed() || !result.warnings.empty() || !result.outputs[0])
            failure = result.error ? *result.error
                                   : result.faults.empty() ? std::string("no output or a warning")
                                                           : result.faults.front();
    };
    const double seconds = measure(work, budget);
    if (!failure.empty())
        throw std::runtime_error(std::string(job.module) + " " + job.job + " " + job.size +
                                 ": " + failure);
    bench::emitRow(job.module, job.job, job.size, "call", seconds, call.elements);
    return seconds;
}

// Runs the kernel on the very signal the host call used. The border table is allocated and
// zero-filled before timing, so its pages are already touched.
void timeCyclefindKernel(const Job &job, const Call &call, double budget) {
    const std::vector<double> x = call.inputs[0].re();
    const int32_t length = static_cast<int32_t>(x.size());
    std::vector<int32_t> border(x.size());
    PeriodResult result{};
    const double seconds =
        measure([&] { result = periodOf(x.data(), length, border.data()); }, budget);
    if (result.period != length || result.repetitions != 1.0)
        throw std::runtime_error("cyclefind kernel: unexpected period");
    bench::emitRow(job.module, job.job, job.size, "kernel", seconds, call.elements);
}

double timeLiteral(int32_t length, double budget) {
    const std::vector<double> x = zerosThenOne(length);
    literal::Result result{};
    const double seconds = measure([&] { result = literal::periodOf(x.data(), length); }, budget);
    if (result.period != length) throw std::runtime_error("literal search: unexpected period");
    return seconds;
}

// The literal search as cyclefind's peer: measured at L = 1000, scaled by L^2
// from L = 20000 beyond (its growth from 10^4 to 2*10^4 is printed as a note).
void timeCyclefindPeer(const Job &job, int32_t length, double budget) {
    // Printed for each size, so the same peer line can appear more than once in a run.
    std::printf("PEER\tcyclefind\t%s\tliteral search\n",
                job.job);
    if (length <= 20000) {
        const double seconds = timeLiteral(length, budget);
        // It allocates nothing, so there are no page faults to leave out.
        bench::emitRow(job.module, job.job, job.size, "peer", seconds, length);
        bench::emitRow(job.module, job.job, job.size, "peer-nofault", seconds, length);
        return;
    }
    // The smaller run serves only the growth figure in the note; the extrapolation rests on the
    // larger one alone.
    const double small = timeLiteral(10000, budget);
    const double large = timeLiteral(20000, budget);
    // Computed in doubles: L = 1000000 gives 50 * 50 = 2500, so 0.1 s at L = 20000 becomes 250 s.
    const double scale = (double(length) / 20000) * (double(length) / 20000);
    std::printf("NOTE\tliteral search on L - 1 zeros then a one: %.1f ms at L = 10^4, %.1f ms at "
                "L = 2*10^4 (growth %.2f, quadratic is 4); L = %d scaled from 2*10^4 by L^2\n",
                small * 1e3, large * 1e3, large / small, length);
    bench::emitRow(job.module, job.job, job.size, "peer-extrapolated", large * scale, length);
}

// What the host adds to every call, whatever the module does.
void noteMinimalCall(const std::string &moduleDir, double budget) {
    // An order of 1 keeps the module's own work small, leaving mostly the host's share in the
    // measured time.
    const mexhost::Module equitaper(moduleDir + "/equitaper.mexglx");
    const std::vector<mexhost::Value> inputs{mexhost::Value::scalar(1), mexhost::Value::scalar(100)};
    const double seconds = measure([&] { equitaper.call(1, inputs); }, budget);
    std::printf("NOTE\ta minimal call through the strict host (equitaper(1, 100)) takes %.1f us: "
                "every input is copied into a guarded plane, every output and scratch block is a "
                "zeroed guarded block\n",
                seconds * 1e6);
}

}  // namespace

int main(int argc, char **argv) {
    const bool quick = bench::quickRun(argc, argv);
    bool dataOnly = false;
    std::string moduleDir = MEX_MODULE_DIR;
    for (int i = 1; i < argc; ++i) {
        // A --module-dir without a value after it matches neither of the first two branches and
        // ends in the usage message with status 2.
        if (std::strcmp(argv[i], "--data") == 0) dataOnly = true;
        else if (std::strcmp(argv[i], "--module-dir") == 0 && i + 1 < argc) moduleDir = argv[++i];
        else if (std::strcmp(argv[i], "--quick") != 0) {
            std::fprintf(stderr, "usage: bench_calls [--quick] [--data] [--module-dir DIR]\n");
            return 2;
        }
    }
    // The budget does not cap slow calls: medianSecondsWithin makes one warm-up and at least 5
    // timed calls, so a 2 s call takes about 12 s.
    const double budget = quick ? 0.01 : 0.2;  // seconds of timed calls per row, roughly

    try {
        // Only the printed checksums matter here; the calls are discarded. Jobs that share a draw,
        // such as the K of fir-1ch and iir-1ch, print it again each time.
        if (dataOnly) {
            for (const Job &job : jobTable())
                if (!quick || job.smallest) job.make(true);
            return 0;
        }
        std::map<std::string, mexhost::Module> modules;
        // Seconds and elements of each job's measured sizes, to predict the next.
        std::map<std::string, std::vector<std::pair<double, double>>> measured;
        for (const Job &job : jobTable()) {
            if (quick && !job.smallest) continue;
            // Built before the skip test, which needs its element count.
            const Call call = job.make(false);
            auto found = modules.find(call.module);
            if (found == modules.end())
                found = modules.emplace(call.module, mexhost::Module(moduleDir + "/" + call.module +
                                                                     ".mexglx")).first;
            // The key leaves out the size, so all sizes of a job share one history.
            const std::string key = std::string(job.module) + "/" + job.job;
            std::vector<std::pair<double, double>> &history = measured[key];
            if (job.growth > 0 && !history.empty()) {
                const auto [seconds, elements] = history.back();
                double growth = job.growth;
                // With one earlier size the job's own upper bound serves as the exponent. With two
                // it is measured: 1 ms at 1024 and 12 ms at 4096 give log 12 / log 4, about 1.79,
                // and so 12 ms * 16^1.79, about 1.7 s, at 65536, which still runs.
                if (history.size() > 1) {
                    const auto [before, elementsBefore] = history[history.size() - 2];
                    growth = std::log(seconds / before) / std::log(elements / elementsBefore);
                    // Clamped so that timing noise between two short runs cannot push the
                    // prediction below linear or above the job's bound.
                    growth = std::max(1.0, std::min(job.growth, growth));
                }
                const double predicted = seconds * std::pow(call.elements / elements, growth);
                if (predicted > kLongestCall) {
                    std::printf("SKIP\t%s\t%s\t%s\tcall\tabout %.0f s per call (scaled from n = %.0f "
                                "by n^%.2f, its growth over the two sizes before), not run\n",
                                job.module, job.job, job.size, predicted, elements, growth);
                    // A skipped size adds nothing to the history, so a later one is still
                    // predicted from measured times.
                    continue;
                }
            }
            history.emplace_back(timeCall(found->second, job, call, budget), call.elements);
            if (std::strcmp(job.module, "cyclefind") == 0) {
                timeCyclefindKernel(job, call, budget);
                timeCyclefindPeer(job, static_cast<int32_t>(call.elements), budget);
            }
        }
        noteMinimalCall(moduleDir, budget);
    } catch (const std::exception &error) {
        // The first failure ends the whole run, but rows emitted before it have already been
        // flushed to standard output.
        std::fprintf(stderr, "bench_calls: %s\n", error.what());
        return 1;
    }
    return 0;
}

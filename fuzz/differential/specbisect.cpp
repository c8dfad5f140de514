// specbisect's speculative search, 1 to 8 lanes, against the plain
// bisection: the same eigenvalue bits, the same brackets and the same number
// of Sturm counts. Entries are finite and their interval and coupling
// squares too, as the gateway leaves them after scaling.
#include "differential.h"

#include "bisect.h"

#include <cfloat>
#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const int32_t n = fuzzing::anySize(in, 300);
    if (n < 1) return 0;
    const std::vector<double> d = fuzzing::anyDoubles(in, static_cast<std::size_t>(n));
    const std::vector<double> e = fuzzing::anyDoubles(in, static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        if (!std::isfinite(d[i]) || !std::isfinite(e[i]) || !std::isfinite(e[i] * e[i])) return 0;
    if (!intervalFits(gerschgorinInterval(d.data(), e.data(), n))) return 0;
    const int32_t m1 = in.ConsumeIntegralInRange<int32_t>(1, n + 1);
    const int32_t m2 = in.ConsumeIntegralInRange<int32_t>(m1 - 1, n);
    const double tol = in.ConsumeBool() ? 0.0 : fuzzing::anyDouble(in);
    const int32_t lanes = in.ConsumeIntegralInRange<int32_t>(1, 8);
    const BisectProblem problem = {d.data(), e.data(), n, m1, m2, tol, 1.0, DBL_EPSILON};

    struct Run {
        std::vector<double> esq, lower, upper;
        int64_t counts;
    };
    auto run = [&](bool fast) {
        const std::size_t slots = static_cast<std::size_t>(n);
        Run r{std::vector<double>(slots), std::vector<double>(slots), std::vector<double>(slots), 0};
        const BisectScratch scratch = {r.esq.data(), r.lower.data(), r.upper.data()};
        r.counts = fast ? bisectSpeculative(&problem, scratch, lanes) : bisectPlain(&problem, scratch);
        // Only the slots of eigenvalues m1 ... m2 are the kernels' to fill.
        for (auto *v : {&r.lower, &r.upper}) v->assign(v->begin() + (m1 - 1), v->begin() + m2);
        return r;
    };
    const Run plain = run(false), fast = run(true);
    fuzzing::expectSameBits("eigenvalue", plain.upper, fast.upper);
    fuzzing::expectSameBits("lower bound", plain.lower, fast.lower);
    if (plain.counts != fast.counts) {
        std::fprintf(stderr, "fast and plain differ: %lld Sturm counts, plain %lld (%d lanes)\n",
                     static_cast<long long>(fast.counts), static_cast<long long>(plain.counts), lanes);
        std::abort();
    }
    return 0;
}

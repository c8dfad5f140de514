// specbisect's speculative search against the plain one: every width this
// processor has and lane count (1 to 8 at SSE2, 1 to 16 at AVX2), the
// shipped entry with its overflow scaling, and the search in
// consecutive runs through a caller's count pass. Eigenvalues, every bound
// left in the scratch arrays, the squares and the number of counts used must
// agree. Entries are finite, as the gateway requires; huge ones make the
// interval or a coupling's square overflow and take the scaled course.
#include "bisect.h"
#include "cpu.h"
#include "differential.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

using namespace fuzzing;

namespace {

struct Search {
    std::vector<double> esq, lower, upper;
    int64_t counts = 0;
    explicit Search(int32_t n) : esq(unwritten(n)), lower(unwritten(n)), upper(unwritten(n)) {}
    BisectScratch scratch() { return {esq.data(), lower.data(), upper.data()}; }
};

std::vector<double> finiteValues(FuzzedDataProvider &in, int32_t n) {
    std::vector<double> values = generatedDoubles(in, n);
    for (double &x : values)
        if (!std::isfinite(x)) x = x != x ? 0.0 : std::copysign(DBL_MAX, x);
    return values;
}

struct Counter {
    const BisectProblem *problem;
    const double *esq;
    bool avx2;
};

void countPass(void *context, const double *x, int32_t chains, int32_t *counts) {
    const Counter *c = static_cast<const Counter *>(context);
    (c->avx2 ? sturmCountsAvx2 : sturmCounts)(c->problem->d, c->problem->e, c->esq, c->problem->n, c->problem->eps,
                                              x, chains, counts);
}

void expectSameSearch(const std::string &call, const Search &fast, const Search &plain) {
    expectSameBits(call, "upper", fast.upper, plain.upper);
    expectSameBits(call, "lower", fast.lower, plain.lower);
    expectSameBits(call, "esq", fast.esq, plain.esq);
    expectSameCount(call, "counts", fast.counts, plain.counts);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const int32_t n = anySize(in);
    const std::vector<double> d = finiteValues(in, n), e = finiteValues(in, n);
    const int32_t wanted = in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(0, 9) : anySize(in);
    // At most 65: every lane count meets many eigenvalues, and a call stays quick.
    const int32_t eigenvalues = std::min({wanted, n, 65});
    const int32_t m1 = in.ConsumeIntegralInRange<int32_t>(1, n - eigenvalues + 1);
    const int32_t m2 = m1 + eigenvalues - 1;
    const double tolValue = in.ConsumeIntegralInRange<int>(0, 3) == 3 ? anyDouble(in) : 0.0;
    // SSE2 takes 1 to 8 lanes, AVX2 (where the processor has it) 1 to 16.
    const bool avx2 = cpuHasAvx2() && in.ConsumeBool();
    const int32_t lanes = in.ConsumeIntegralInRange<int32_t>(1, avx2 ? 16 : 8);
    const std::string call = "n " + std::to_string(n) + ", m1 " + std::to_string(m1) + ", m2 " +
                             std::to_string(m2) + ", tol " + std::to_string(tolValue) + ", lanes " +
                             std::to_string(lanes) + (avx2 ? " (AVX2)" : "");

    // The kernels search an interval that fits: d and e as given, or scaled.
    const BisectProblem given = {d.data(), e.data(), n, m1, m2, tolValue, 1.0, DBL_EPSILON};
    BisectProblem problem = given;
    std::vector<double> scaledD, scaledE;
    OverflowScale scale = {1.0, 1.0};
    const bool scaled = needsOverflowScale(d.data(), e.data(), n);
    if (scaled) {
        scale = overflowScale(e.data(), n);
        scaledD.resize(n);
        scaledE.resize(n);
        scaleValues(d.data(), n, scale.down, scaledD.data());
        scaleValues(e.data(), n, scale.down, scaledE.data());
        problem.d = scaledD.data();
        problem.e = scaledE.data();
        problem.tolScale = scale.down;
    }

    Search plain(n);
    plain.counts = bisectPlain(&problem, plain.scratch());

    Search speculative(n);
    speculative.counts = avx2 ? bisectSpeculativeAvx2(&problem, speculative.scratch(), lanes)
                              : bisectSpeculative(&problem, speculative.scratch(), lanes);
    expectSameSearch(call + ", speculative", speculative, plain);

    // In runs cut where the input says, each through the caller's pass.
    Search runs(n);
    Counter counter = {&problem, runs.esq.data(), avx2};
    const CountPass pass = {countPass, &counter, lanes};
    BisectState state = startSearch(prepareBisection(&problem, runs.esq.data()), m1, m2, runs.scratch());
    for (int32_t top = m2; top >= m1;) {
        const int32_t bottom = in.ConsumeIntegralInRange<int32_t>(m1, top);
        runs.counts += bisectRange(&problem, runs.scratch(), &state, top, bottom, pass);
        top = bottom - 1;
    }
    expectSameSearch(call + ", in runs", runs, plain);

    // The shipped entry on the entries as given, the results scaled back.
    Search shipped(n);
    std::vector<double> scratchCopy(scaled ? 2 * static_cast<std::size_t>(n) : 0);
    shipped.counts = bisect(&given, shipped.scratch(), scaled ? scratchCopy.data() : nullptr);
    if (scaled) scaleValues(plain.upper.data() + (m1 - 1), m2 - m1 + 1, scale.up, plain.upper.data() + (m1 - 1));
    expectSameSearch(call + (scaled ? ", shipped, scaled" : ", shipped"), shipped, plain);
    return 0;
}

// specbisect's kernels: the speculative search against the plain one, bit
// for bit, in every eigenvalue, every bound left in the scratch arrays and
// the number of Sturm counts used; and the module against the plain kernel.
#include "bisect.h"
#include "cpu.h"
#include "testing.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kTiny = std::numeric_limits<double>::denorm_min();

struct Search {
    std::vector<double> esq, lower, upper;
    int64_t counts;
};

// Scratch starts as the host's pattern would leave it: not zeros, so that a
// slot read before it is written shows.
Search run(const std::vector<double> &d, const std::vector<double> &e, int32_t m1, int32_t m2,
           double tolValue, int32_t lanes, bool avx2 = false) {
    const int32_t n = static_cast<int32_t>(d.size());
    Search s{std::vector<double>(n, -7.25), std::vector<double>(n, -7.25),
             std::vector<double>(n, -7.25), 0};
    const BisectProblem problem = {d.data(), e.data(), n, m1, m2, tolValue, 1.0, DBL_EPSILON};
    const BisectScratch scratch = {s.esq.data(), s.lower.data(), s.upper.data()};
    s.counts = lanes == 0 ? bisectPlain(&problem, scratch)
               : avx2     ? bisectSpeculativeAvx2(&problem, scratch, lanes)
                          : bisectSpeculative(&problem, scratch, lanes);
    return s;
}

std::string describe(int32_t n, int32_t m1, int32_t m2, double tol, int32_t lanes, bool avx2 = false) {
    return "n " + std::to_string(n) + ", m1 " + std::to_string(m1) + ", m2 " + std::to_string(m2) +
           ", tol " + std::to_string(tol) + ", lanes " + std::to_string(lanes) + (avx2 ? " (AVX2)" : "");
}

// The widths and lane counts of the speculative search this processor has:
// 1 to 8 lanes at SSE2, 1 to 16 at AVX2.
std::vector<std::pair<bool, int32_t>> speculativePaths() {
    std::vector<std::pair<bool, int32_t>> paths;
    for (int32_t lanes = 1; lanes <= 8; ++lanes) paths.push_back({false, lanes});
    if (cpuHasAvx2())
        for (int32_t lanes = 1; lanes <= 16; ++lanes) paths.push_back({true, lanes});
    return paths;
}

// Every width and lane count gives the plain search's results, bounds and counts.
void expectSameSearch(const std::vector<double> &d, const std::vector<double> &e, int32_t m1,
                      int32_t m2, double tolValue = 0.0) {
    const Search plain = run(d, e, m1, m2, tolValue, 0);
    for (const auto &[avx2, lanes] : speculativePaths()) {
        const Search fast = run(d, e, m1, m2, tolValue, lanes, avx2);
        SCOPED_TRACE(describe(static_cast<int32_t>(d.size()), m1, m2, tolValue, lanes, avx2));
        EXPECT_EQ(fast.counts, plain.counts);
        EXPECT_TRUE(sameBits(fast.upper, plain.upper)) << "upper bounds and eigenvalues";
        EXPECT_TRUE(sameBits(fast.lower, plain.lower)) << "lower bounds";
        EXPECT_TRUE(sameBits(fast.esq, plain.esq));
        if (::testing::Test::HasFailure()) return;
    }
}

std::vector<double> offDiagonal(std::vector<double> couplings, double e0) {
    couplings.insert(couplings.begin(), e0);
    return couplings;
}

// Wilkinson's W(2m+1): d = |m - i|, e = 1; its largest eigenvalues come in
// pairs that agree to many digits.
void wilkinson(int32_t m, std::vector<double> &d, std::vector<double> &e) {
    d.clear();
    for (int32_t i = 0; i <= 2 * m; ++i) d.push_back(std::fabs(static_cast<double>(m - i)));
    e.assign(d.size(), 1.0);
    e[0] = 0.0;
}

std::vector<double> uniformValues(std::mt19937 &rng, int32_t n, double scale) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> v(n);
    for (double &x : v) x = scale * u(rng);
    return v;
}

}  // namespace

// The golden and exact cases of the module's tests, through the kernels.
TEST(SpecbisectKernels, SameAsPlainOnTheFixedCases) {
    struct Case {
        std::vector<double> d, e;
        int32_t m1, m2;
        double tol;
    };
    const std::vector<Case> cases = {
        {{3.25}, {0}, 1, 1, 0},
        {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, 1, 5, 0},
        {{-2.5, -2.5, -2.5, -2.5}, {0, 0, 0, 0}, 2, 4, 0},
        {{1, 2}, {0, 0.5}, 1, 2, 10},
        {{1, 2}, {0, 0.5}, 1, 2, 2},
        {{0, 3}, {2, 0}, 1, 2, 100},
        {{1, 2}, {0, 0.5}, 2, 2, kInf},
        {{1, 2, 3}, {0, 1, 1}, 1, 0, 0},
        {{1, 2, 3}, {0, 1, 1}, 4, 3, 0},
        {{3, 0.5, -1.5}, {0, 3, 0}, 1, 2, 0},
        {{-4, -2, -2.5}, {0, 1.5, -3}, 1, 3, 0},
        {std::vector<double>(8, 2.0), offDiagonal(std::vector<double>(7, -1.0), 0), 1, 8, 0},
        {std::vector<double>(8, 2.0), offDiagonal(std::vector<double>(7, -1.0), 10), 1, 8, 0},
        {std::vector<double>(8, 2.0), offDiagonal(std::vector<double>(7, -1.0), 0), 3, 5, 1e-3},
        {{0, 0, 0, 0, 0}, {0, 1, 1, 1, 1}, 1, 5, 0},
        {{1.5, -2, 0.25, 4, 3}, {0.5, 1, -0.75, 2, 0.125}, 2, 4, 1e-6},
        {{1}, {0.75}, 1, 1, 0},
        {{3, -1, 7, 0.5, -4}, {0, 0, 0, 0, 0}, 1, 5, 0},
        {{2, 2, 2, 2, 2, 2}, {0, -1, -1, 0, -1, -1}, 1, 6, 0},
    };
    for (const Case &c : cases) expectSameSearch(c.d, c.e, c.m1, c.m2, c.tol);
}

// The generated matrices of the module's tests: blocks split by zero
// couplings, scales from tiny to huge, full runs, parts and loose tolerances.
TEST(SpecbisectKernels, SameAsPlainOnGeneratedMatrices) {
    std::mt19937 rng(20240611);
    for (int32_t n : {1, 2, 3, 5, 8, 17, 40, 131}) {
        for (double scale : {1.0, 1e-150, 1e150, 3.0, 1e307}) {
            for (int trial = 0; trial < 3; ++trial) {
                std::vector<double> d = uniformValues(rng, n, 5.0 * scale);
                std::vector<double> e = uniformValues(rng, n, 3.0 * scale);
                for (int32_t i = 3; i < n; i += 6) e[i] = 0.0;
                const int32_t m1 = 1 + static_cast<int32_t>(rng() % n);
                const int32_t m2 = m1 + static_cast<int32_t>(rng() % (n - m1 + 1));
                expectSameSearch(d, e, 1, n);
                expectSameSearch(d, e, m1, m2);
                expectSameSearch(d, e, 1, n, 1e-6 * scale);
            }
        }
    }
}

// Clustered spectra: Wilkinson's matrices, whose close pairs need the full
// depth of the search, and copies of one block (exact multiple eigenvalues).
TEST(SpecbisectKernels, SameAsPlainOnClusteredSpectra) {
    std::vector<double> d, e;
    for (int32_t m : {1, 3, 10, 25}) {
        wilkinson(m, d, e);
        const int32_t n = static_cast<int32_t>(d.size());
        expectSameSearch(d, e, 1, n);
        expectSameSearch(d, e, n - 3 > 0 ? n - 3 : 1, n);
        expectSameSearch(d, e, 1, n, 1e-10);
    }
    // Three uncoupled copies of W(7) and of the 2, -1 block.
    wilkinson(3, d, e);
    std::vector<double> d3, e3;
    for (int copy = 0; copy < 3; ++copy) {
        d3.insert(d3.end(), d.begin(), d.end());
        e3.insert(e3.end(), e.begin(), e.end());
    }
    expectSameSearch(d3, e3, 1, static_cast<int32_t>(d3.size()));
    expectSameSearch(std::vector<double>(12, 2.0), {0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1}, 1,
                     12);
}

// Exact zero pivots: trial points where a pivot of T - x*I is exactly zero
// take the |e[i]| / eps step, in every lane that meets one.
TEST(SpecbisectKernels, SameAsPlainWithZeroPivots) {
    // The zero matrix: no count at all.
    expectSameSearch(std::vector<double>(9, 0.0), std::vector<double>(9, 0.0), 1, 9);
    // d = 0, e = 1: the first trial point is 0, a zero pivot in row 0.
    expectSameSearch(std::vector<double>(6, 0.0), offDiagonal(std::vector<double>(5, 1.0), 0), 1,
                     6);
    // The 2, -1 matrix: the dyadic trial points 2, 1, 3, ... make pivots
    // exactly zero in rows beyond the first.
    for (int32_t n : {3, 8, 64, 255}) {
        const std::vector<double> e = offDiagonal(std::vector<double>(n - 1, -1.0), 0);
        expectSameSearch(std::vector<double>(n, 2.0), e, 1, n);
        expectSameSearch(std::vector<double>(n, 2.0), e, 1, n, 0.25);
    }
    // Zero couplings and zero diagonal entries mixed, -0 among them.
    expectSameSearch({0, -0.0, 1, 0, -1, 0, 0.5}, {0, 0, 1, -0.0, 1, 0.5, 0}, 1, 7);
    expectSameSearch({0, 1, 0, 1, 0}, {0, 1, 1, 1, 1}, 1, 5, 0.5);
}

// Subnormal entries, where the tolerance underflows and only the midpoint
// test ends the search; and entries of every magnitude together.
TEST(SpecbisectKernels, SameAsPlainWithSubnormalEntries) {
    expectSameSearch({4e-320, -3e-321, 1e-322, 0, 7 * kTiny}, std::vector<double>(5, 0.0), 1, 5);
    expectSameSearch({1e-320, 2e-320, -1e-320, 5 * kTiny}, {kTiny, 5e-321, 5e-321, -3e-321}, 1, 4);
    expectSameSearch({1e-320, 2e-320, -1e-320, 5 * kTiny}, {kTiny, 5e-321, 5e-321, -3e-321}, 1, 4,
                     kTiny);
    expectSameSearch({kTiny, -kTiny}, {kTiny, kTiny}, 1, 2);
    expectSameSearch({1e-310, 1, -1e300, 3e-320, 1e-5}, {0, 1e-315, 2, 1e150, 4e-324}, 1, 5);
}

// A large e[0] widens the interval and the default tolerance, never a count.
TEST(SpecbisectKernels, SameAsPlainWithLargeLeadingElement) {
    for (double e0 : {10.0, 1e10, 1e200, -1e300}) {
        expectSameSearch(std::vector<double>(8, 2.0), offDiagonal(std::vector<double>(7, -1.0), e0),
                         1, 8);
        expectSameSearch({1}, {e0}, 1, 1);
    }
}

// The caller's tolerance from 0 to Inf, and those that select the default.
TEST(SpecbisectKernels, SameAsPlainAtEveryTolerance) {
    std::mt19937 rng(7);
    const std::vector<double> d = uniformValues(rng, 30, 4.0), e = uniformValues(rng, 30, 2.0);
    for (double tol : {0.0, kTiny, 1e-300, 1e-17, DBL_EPSILON, 1e-9, 0.01, 1.0, 3.0, 12.0, 1e300,
                       DBL_MAX, kInf, -1.0, -kInf, kNaN})
        expectSameSearch(d, e, 1, 30, tol);
}

// Every run m1..m2 (m2 = m1 - 1 included) of small matrices, so that every
// start of the search and every carried hi is met.
TEST(SpecbisectKernels, SameAsPlainOnEverySubrange) {
    std::mt19937 rng(99);
    std::vector<std::pair<std::vector<double>, std::vector<double>>> matrices;
    for (int32_t n = 1; n <= 7; ++n)
        matrices.push_back({uniformValues(rng, n, 2.0), uniformValues(rng, n, 1.0)});
    std::vector<double> d, e;
    wilkinson(3, d, e);
    matrices.push_back({d, e});
    matrices.push_back({std::vector<double>(6, 2.0), offDiagonal(std::vector<double>(5, -1.0), 0)});
    matrices.push_back({{1, 1, 1, 1, 1}, std::vector<double>(5, 0.0)});
    for (const auto &[md, me] : matrices) {
        const int32_t n = static_cast<int32_t>(md.size());
        for (int32_t m1 = 1; m1 <= n + 1; ++m1)
            for (int32_t m2 = m1 - 1; m2 <= n; ++m2) {
                expectSameSearch(md, me, m1, m2);
                expectSameSearch(md, me, m1, m2, 1e-4);
            }
    }
}

// Values near the top of the range whose interval still fits: the running
// sum of pivots overflows, which sends the counts through the checked loop.
TEST(SpecbisectKernels, SameAsPlainWhenPivotSumsOverflow) {
    std::mt19937 rng(3);
    const std::vector<double> d = uniformValues(rng, 60, 4e307), e = uniformValues(rng, 60, 2e307);
    ASSERT_TRUE(intervalFits(gerschgorinInterval(d.data(), e.data(), 60)));
    expectSameSearch(d, e, 1, 60);
}

// The matrices the benchmark times, at a smaller order.
TEST(SpecbisectKernels, SameAsPlainOnBenchmarkShapes) {
    std::mt19937 rng(301);
    expectSameSearch(uniformValues(rng, 400, 1.0), offDiagonal(uniformValues(rng, 399, 1.0), 0), 1,
                     400);
    expectSameSearch(std::vector<double>(400, 2.0), offDiagonal(std::vector<double>(399, -1.0), 0),
                     1, 400);
    expectSameSearch(uniformValues(rng, 5000, 1.0), offDiagonal(uniformValues(rng, 4999, 1.0), 0),
                     1, 10);
}

namespace {

// A pass that takes its points in chunks of at most `chunk`, as threads would.
struct ChunkedCounts {
    const std::vector<double> *d, *e, *esq;
    int32_t chunk;
    bool avx2;
};

void countInChunks(void *context, const double *x, int32_t chains, int32_t *counts) {
    const ChunkedCounts *c = static_cast<const ChunkedCounts *>(context);
    const int32_t n = static_cast<int32_t>(c->d->size());
    for (int32_t first = 0; first < chains; first += c->chunk) {
        const int32_t size = std::min(c->chunk, chains - first);
        (c->avx2 ? sturmCountsAvx2 : sturmCounts)(c->d->data(), c->e->data(), c->esq->data(), n, DBL_EPSILON,
                                                  x + first, size, counts + first);
    }
}

// The search from m2 down in consecutive runs, cut after every index whose
// bit is set in `cuts` (bit r: after index m2 - r).
Search runInRuns(const std::vector<double> &d, const std::vector<double> &e, int32_t m1,
                 int32_t m2, double tolValue, int32_t lanes, int32_t chunk, uint32_t cuts, bool avx2 = false) {
    const int32_t n = static_cast<int32_t>(d.size());
    Search s{std::vector<double>(n, -7.25), std::vector<double>(n, -7.25),
             std::vector<double>(n, -7.25), 0};
    const BisectProblem problem = {d.data(), e.data(), n, m1, m2, tolValue, 1.0, DBL_EPSILON};
    const BisectScratch scratch = {s.esq.data(), s.lower.data(), s.upper.data()};
    ChunkedCounts context = {&d, &e, &s.esq, chunk, avx2};
    const CountPass pass = {countInChunks, &context, lanes};
    BisectState state = startSearch(prepareBisection(&problem, scratch.esq), m1, m2, scratch);
    int32_t top = m2;
    for (int32_t k = m2; k >= m1; --k) {
        if (k == m1 || (m2 - k < 32 && (cuts >> (m2 - k)) & 1u)) {
            s.counts += bisectRange(&problem, scratch, &state, top, k, pass);
            top = k - 1;
        }
    }
    return s;
}

}  // namespace

// Consecutive runs carrying the state, with passes taken in chunks, give the
// plain search's bits, bounds and counts: every way of cutting the range on
// small matrices, one on a larger one.
TEST(SpecbisectKernels, RunsAndChunkedPassesGiveThePlainSearch) {
    std::mt19937 rng(41);
    std::vector<std::pair<std::vector<double>, std::vector<double>>> matrices;
    for (int32_t n : {1, 2, 5, 8})
        matrices.push_back({uniformValues(rng, n, 2.0), uniformValues(rng, n, 1.0)});
    std::vector<double> d, e;
    wilkinson(3, d, e);
    matrices.push_back({d, e});
    std::vector<double> glued = d, gluedE = e;
    glued.insert(glued.end(), d.begin(), d.end());
    gluedE.push_back(1e-10);
    gluedE.insert(gluedE.end(), e.begin() + 1, e.end());
    matrices.push_back({glued, gluedE});
    matrices.push_back({std::vector<double>(8, 2.0), offDiagonal(std::vector<double>(7, -1.0), 0)});
    for (const auto &[md, me] : matrices) {
        const int32_t n = static_cast<int32_t>(md.size());
        for (const auto &[m1, m2] : std::vector<std::pair<int32_t, int32_t>>{
                 {1, std::min(n, 9)}, {std::max(1, n - 3), n}, {2, 1}}) {
            if (m1 > n) continue;
            const Search plain = run(md, me, m1, m2, 0.0, 0);
            const uint32_t every = m2 >= m1 ? 1u << (m2 - m1) : 1u;
            struct Pass {
                int32_t lanes, chunk;
                bool avx2;
            };
            std::vector<Pass> passes = {{6, 6, false}, {1, 1, false}, {7, 3, false}, {8, 8, false}, {8, 1, false}};
            if (cpuHasAvx2()) passes.insert(passes.end(), {{16, 16, true}, {13, 5, true}, {16, 1, true}});
            for (uint32_t cuts = 0; cuts < every; ++cuts)
                for (const Pass &p : passes) {
                    const Search fast = runInRuns(md, me, m1, m2, 0.0, p.lanes, p.chunk, cuts, p.avx2);
                    SCOPED_TRACE(describe(n, m1, m2, 0.0, p.lanes, p.avx2) + ", cuts " + std::to_string(cuts));
                    EXPECT_EQ(fast.counts, plain.counts);
                    EXPECT_TRUE(sameBits(fast.upper, plain.upper));
                    EXPECT_TRUE(sameBits(fast.lower, plain.lower));
                    if (::testing::Test::HasFailure()) return;
                }
        }
    }
    const std::vector<double> bd = uniformValues(rng, 3000, 1.0), be = uniformValues(rng, 3000, 1.0);
    const Search plain = run(bd, be, 1, 40, 0.0, 0);
    const Search fast = runInRuns(bd, be, 1, 40, 0.0, 6, 2, 0x5a5a5a5au);
    EXPECT_EQ(fast.counts, plain.counts);
    EXPECT_TRUE(sameBits(fast.upper, plain.upper));
}

// The module runs the speculative kernel: its results are the plain
// kernel's, bit for bit, with or without a tolerance.
TEST(SpecbisectKernels, ModuleGivesThePlainKernelsBits) {
    std::mt19937 rng(5);
    std::vector<double> wd, we;
    wilkinson(10, wd, we);
    struct Case {
        std::vector<double> d, e;
        int32_t m1, m2;
        std::optional<double> tol;
    };
    const std::vector<Case> cases = {
        {uniformValues(rng, 50, 1.0), uniformValues(rng, 50, 1.0), 1, 50, std::nullopt},
        {uniformValues(rng, 50, 1e-200), uniformValues(rng, 50, 1e-200), 7, 31, 1e-210},
        {wd, we, 1, 21, std::nullopt},
        {std::vector<double>(30, 2.0), offDiagonal(std::vector<double>(29, -1.0), 0), 1, 30, 0.0},
        // The largest interval that is still bisected as it stands.
        {{0.9e308, -0.8e308}, {0, 0}, 1, 2, std::nullopt},
        // Large entries whose coupling squares still fit (beyond them the module scales).
        {uniformValues(rng, 20, 4e307), uniformValues(rng, 20, 1e153), 1, 20, 1e290},
        // Either side of the search long enough to ask for AVX2 (kAskAtRowVisits
        // = 4096 rows times eigenvalues).
        {uniformValues(rng, 128, 1.0), uniformValues(rng, 128, 1.0), 1, 31, std::nullopt},
        {uniformValues(rng, 128, 1.0), uniformValues(rng, 128, 1.0), 1, 32, std::nullopt},
    };
    for (const Case &c : cases) {
        const int32_t n = static_cast<int32_t>(c.d.size());
        std::vector<Value> inputs = {Value::column(c.d), Value::column(c.e), Value::scalar(c.m1),
                                     Value::scalar(c.m2)};
        if (c.tol) inputs.push_back(Value::scalar(*c.tol));
        const CallResult result = module("specbisect").call(1, inputs);
        ASSERT_TRUE(completed(result));
        const Search plain = run(c.d, c.e, c.m1, c.m2, c.tol.value_or(0.0), 0);
        const std::vector<double> expected(plain.upper.begin() + (c.m1 - 1),
                                           plain.upper.begin() + c.m2);
        EXPECT_TRUE(sameBits(result.output().re(), expected)) << "n " << n;
    }
}

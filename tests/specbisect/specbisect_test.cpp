// specbisect: eigenvalues m1..m2 of a symmetric tridiagonal matrix.
#include "refusals.h"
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

const double kEps = DBL_EPSILON;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const std::string kAllocationMessage = "Sorry, failed to allocate work arrays.";

CallResult bisect(const std::vector<double> &d, const std::vector<double> &e, double m1, double m2,
                  std::optional<double> tol = std::nullopt, int nlhs = 1) {
    std::vector<Value> inputs = {Value::column(d), Value::column(e), Value::scalar(m1),
                                 Value::scalar(m2)};
    if (tol) inputs.push_back(Value::scalar(*tol));
    return module("specbisect").call(nlhs, inputs);
}

// The Gerschgorin interval, as the module forms it, for the tolerance the
// bisection works to.
struct Interval {
    double gmin, gmax;
    double defaultTol() const { return std::max(gmax, -gmin) * kEps; }
    double magnitude() const { return std::max(std::fabs(gmin), std::fabs(gmax)); }
};

Interval gerschgorin(const std::vector<double> &d, const std::vector<double> &e) {
    const std::size_t n = d.size();
    Interval g{d[n - 1] - std::fabs(e[n - 1]), std::fabs(e[n - 1]) + d[n - 1]};
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const double h = std::fabs(e[i]) + std::fabs(e[i + 1]);
        g.gmin = std::min(g.gmin, d[i] - h);
        g.gmax = std::max(g.gmax, d[i] + h);
    }
    return g;
}

// How far a result may lie from the exact eigenvalue: half the width of a
// bracket that just passes the stopping test, plus the rounding of the Sturm
// counts, a few eps of the matrix's magnitude.
double allowedError(const Interval &g, double tol) {
    return 0.5 * (4.0 * kEps * g.magnitude() + tol) + 4.0 * kEps * g.magnitude();
}

// Eigenvalues of the dense matrix by cyclic Jacobi rotations in long double,
// ascending: an independent method from a Sturm-count bisection.
std::vector<double> jacobiEigenvalues(const std::vector<double> &d, const std::vector<double> &e) {
    const std::size_t n = d.size();
    std::vector<long double> a(n * n, 0.0L);
    auto at = [&](std::size_t i, std::size_t j) -> long double & { return a[i * n + j]; };
    for (std::size_t i = 0; i < n; ++i) at(i, i) = d[i];
    for (std::size_t i = 1; i < n; ++i) at(i - 1, i) = at(i, i - 1) = e[i];
    for (int sweep = 0; sweep < 100; ++sweep) {
        long double off = 0.0L;
        for (std::size_t p = 0; p < n; ++p)
            for (std::size_t q = p + 1; q < n; ++q) off += at(p, q) * at(p, q);
        if (off == 0.0L) break;
        for (std::size_t p = 0; p < n; ++p) {
            for (std::size_t q = p + 1; q < n; ++q) {
                if (at(p, q) == 0.0L) continue;
                const long double theta = (at(q, q) - at(p, p)) / (2.0L * at(p, q));
                const long double t = (theta >= 0 ? 1.0L : -1.0L) /
                                      (std::fabs(theta) + std::sqrt(theta * theta + 1.0L));
                const long double c = 1.0L / std::sqrt(t * t + 1.0L);
                const long double s = t * c;
                for (std::size_t k = 0; k < n; ++k) {
                    const long double akp = at(k, p), akq = at(k, q);
                    at(k, p) = c * akp - s * akq;
                    at(k, q) = s * akp + c * akq;
                }
                for (std::size_t k = 0; k < n; ++k) {
                    const long double apk = at(p, k), aqk = at(q, k);
                    at(p, k) = c * apk - s * aqk;
                    at(q, k) = s * apk + c * aqk;
                }
            }
        }
    }
    std::vector<double> values(n);
    for (std::size_t i = 0; i < n; ++i) values[i] = static_cast<double>(at(i, i));
    std::sort(values.begin(), values.end());
    return values;
}

// The same at the default tolerance of the matrix.
double defaultAllowance(const std::vector<double> &d, const std::vector<double> &e) {
    const Interval g = gerschgorin(d, e);
    return allowedError(g, g.defaultTol());
}

void expectNear(const std::vector<double> &actual, const std::vector<double> &expected,
                double tolerance) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "row " << i;
}

// The off-diagonal of the 2, -1 matrix of order n, with e[0] given.
std::vector<double> secondDifference(int n, double e0) {
    std::vector<double> e(n, -1.0);
    e[0] = e0;
    return e;
}

// 2 - 2 cos(j pi / (n + 1)), j = first..last: the spectrum of the 2, -1 matrix.
std::vector<double> secondDifferenceSpectrum(int n, int first, int last) {
    std::vector<double> values;
    for (int j = first; j <= last; ++j) values.push_back(2.0 - 2.0 * std::cos(j * M_PI / (n + 1)));
    return values;
}

}  // namespace

// A call and the eigenvalues it must give: bit for bit, or, where within is
// set, each within that distance of the expected value.
struct Case {
    const char *name;
    std::vector<double> d, e;
    double m1, m2;
    std::optional<double> tol;
    std::vector<double> expected;
    std::optional<double> within = std::nullopt;  // absent: the same bits
};

std::vector<double> ofBits(std::initializer_list<uint64_t> bits) {
    std::vector<double> values;
    for (uint64_t b : bits) values.push_back(fromBits(b));
    return values;
}

class SpecbisectCase : public ::testing::TestWithParam<Case> {};

TEST_P(SpecbisectCase, GivesTheExpectedEigenvalues) {
    const Case &c = GetParam();
    const CallResult result = bisect(c.d, c.e, c.m1, c.m2, c.tol);
    const std::vector<double> values = completedColumn(result);
    if (result.completed()) {
        EXPECT_EQ(result.output().rows(), static_cast<int32_t>(c.expected.size()));
    }
    if (c.within) {
        expectNear(values, c.expected, *c.within);
    } else {
        EXPECT_TRUE(sameBits(values, c.expected));
    }
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
}

// Results the arithmetic fixes exactly: no count taken, or counts that
// land exactly.
INSTANTIATE_TEST_SUITE_P(
    Exact, SpecbisectCase,
    ::testing::Values(
        // A 1-by-1 matrix with e[0] = 0: a zero-width interval, d[0] itself.
        Case{"OrderOne", {3.25}, {0}, 1, 1, std::nullopt, {3.25}},
        // The zero matrix: the interval [0, 0] and a zero default tolerance.
        Case{"ZeroMatrix", {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, 1, 5, std::nullopt, {0, 0, 0, 0, 0}},
        Case{"ConstantDiagonal", {-2.5, -2.5, -2.5, -2.5}, {0, 0, 0, 0}, 2, 4, std::nullopt,
             {-2.5, -2.5, -2.5}},
        // tol >= gmax - gmin: no count, the midpoint of [0.5, 2.5].
        Case{"LooseToleranceGivesMidpoint", {1, 2}, {0, 0.5}, 1, 2, 10.0, {1.5, 1.5}},
        Case{"ToleranceEqualToWidth", {1, 2}, {0, 0.5}, 1, 2, 2.0, {1.5, 1.5}},
        // e[0] widens the interval of the 2, -1 matrix to [-9, 13].
        // e[0] enters row 0's radius: [-2, 3] instead of [0, 3].
        Case{"LeadingElementWidensInterval", {0, 3}, {2, 0}, 1, 2, 100.0, {0.5, 0.5}},
        Case{"InfiniteToleranceGivesMidpoint", {1, 2}, {0, 0.5}, 2, 2, kInf, {1.5}},
        // m2 = m1 - 1: an empty column, also at the top end.
        Case{"EmptyRunAtBottom", {1, 2, 3}, {0, 1, 1}, 1, 0, std::nullopt, {}},
        Case{"EmptyRunAtTop", {1, 2, 3}, {0, 1, 1}, 4, 3, std::nullopt, {}},
        // Truncation toward zero: -0.5 is index 0, not -1.
        Case{"NegativeFractionTruncatesToZero", {1, 2, 3}, {0, 1, 1}, 1, -0.5, std::nullopt, {}}),
    caseName);

// The bits of the defining arithmetic, from an independent transcription of
// the bisection (reference_bisect.py), 0 ulp. The first case is changed by
// resetting hi for each eigenvalue, the others by dropping the refinement
// of the neighbouring bounds that every count makes.
INSTANTIATE_TEST_SUITE_P(
    Golden, SpecbisectCase,
    ::testing::Values(
        Case{"CarriedUpperEnd", {3, 0.5, -1.5}, {0, 3, 0}, 1, 2, std::nullopt,
             ofBits({0xbff8000000000004, 0xbff8000000000004})},
        Case{"RefinedBounds", {-4, -2, -2.5}, {0, 1.5, -3}, 1, 3, std::nullopt,
             ofBits({0xc0177c7dca663182, 0xc00d1f1a80d79f14, 0x3ff0302c2b48042a})},
        Case{"SecondDifference", std::vector<double>(8, 2.0), secondDifference(8, 0), 1, 8,
             std::nullopt,
             ofBits({0x3fbee09bdadd2e60, 0x3fddf24174c2bf18, 0x3ff0000000000004, 0x3ffa7179607d231c,
                     0x4002c7434fc16e72, 0x4008000000000004, 0x400c41b7d167a81c, 0x400f08fb2129168c})},
        Case{"ZeroPivotSubstitute", {0, 0, 0, 0, 0}, {0, 1, 1, 1, 1}, 1, 5, std::nullopt,
             ofBits({0xbffbb67ae8584cac, 0xbfeffffffffffffc, 0x3cb0000000000000, 0x3ff0000000000002,
                     0x3ffbb67ae8584cac})},
        Case{"GivenTolerancePartialRun", {1.5, -2, 0.25, 4, 3}, {0.5, 1, -0.75, 2, 0.125}, 2, 4,
             1e-6, ofBits({0xbfd9639f64000000, 0x3ffc6f147b000000, 0x4007f36247800000})}),
    caseName);

const double kRoot3 = std::sqrt(3.0);
const double kRoot2 = std::sqrt(2.0);

// Results known in closed form, each within its stated tolerance.
INSTANTIATE_TEST_SUITE_P(
    Near, SpecbisectCase,
    ::testing::Values(
        Case{"SecondDifference", std::vector<double>(8, 2.0), secondDifference(8, 0), 1, 8,
             std::nullopt, secondDifferenceSpectrum(8, 1, 8), 1e-14},
        // e[0] = 10 widens the interval to [-9, 13] and the default
        // tolerance to 13 eps; the spectrum is the same.
        Case{"SecondDifferenceLeadingTen", std::vector<double>(8, 2.0), secondDifference(8, 10), 1,
             8, std::nullopt, secondDifferenceSpectrum(8, 1, 8), 13 * kEps + 1e-14},
        Case{"SecondDifferenceMiddleThree", std::vector<double>(8, 2.0), secondDifference(8, 0), 3,
             5, std::nullopt, secondDifferenceSpectrum(8, 3, 5), 1e-14},
        Case{"SecondDifferenceSingle", std::vector<double>(8, 2.0), secondDifference(8, 0), 6, 6,
             std::nullopt, secondDifferenceSpectrum(8, 6, 6), 1e-14},
        // A given tolerance is honoured, and used: half of it bounds the error.
        Case{"GivenTolerance", std::vector<double>(8, 2.0), secondDifference(8, 0), 1, 8, 1e-3,
             secondDifferenceSpectrum(8, 1, 8), 0.5e-3 + 1e-14},
        // n = 1 with e[0] != 0: the interval d[0] +- |e[0]| = [0.25, 1.75].
        Case{"OrderOneWithLeadingElement", {1}, {0.75}, 1, 1, std::nullopt, {1},
             defaultAllowance({1}, {0.75})},
        Case{"Diagonal", {3, -1, 7, 0.5, -4}, {0, 0, 0, 0, 0}, 1, 5, std::nullopt,
             {-4, -1, 0.5, 3, 7}, defaultAllowance({3, -1, 7, 0.5, -4}, {0, 0, 0, 0, 0})},
        // The first trial point is 0, where pivot 0 is exactly zero and the
        // |e[i]|/eps substitute takes over.
        Case{"ZeroPivotAtTrialPoint", {0, 0, 0, 0, 0}, {0, 1, 1, 1, 1}, 1, 5, std::nullopt,
             {-kRoot3, -1, 0, 1, kRoot3}, defaultAllowance({0, 0, 0, 0, 0}, {0, 1, 1, 1, 1})},
        // Two uncoupled copies of the 3-by-3 2, -1 matrix: every eigenvalue twice.
        Case{"DoubleEigenvalues", {2, 2, 2, 2, 2, 2}, {0, -1, -1, 0, -1, -1}, 1, 6, std::nullopt,
             {2 - kRoot2, 2 - kRoot2, 2, 2, 2 + kRoot2, 2 + kRoot2}, 1e-14}),
    caseName);

// Inputs that must give exactly the bits of a plainer call.
TEST(Specbisect, EquivalentCallsGiveTheSameBits) {
    const std::vector<double> d = {1.5, -2, 0.25, 4, 3};
    const std::vector<double> e = {0.5, 1, -0.75, 2, 0.125};
    const Value dv = Value::column(d), ev = Value::column(e);
    const std::vector<double> plain = completedColumn(bisect(d, e, 1, 5));
    const std::vector<double> middle = completedColumn(bisect(d, e, 2, 4));
    const Module &m = module("specbisect");

    struct Variant {
        const char *name;
        std::vector<Value> inputs;
        const std::vector<double> *expected;
    };
    const std::vector<Variant> variants = {
        {"zero tolerance", {dv, ev, Value::scalar(1), Value::scalar(5), Value::scalar(0)}, &plain},
        {"negative tolerance", {dv, ev, Value::scalar(1), Value::scalar(5), Value::scalar(-1)}, &plain},
        {"NaN tolerance", {dv, ev, Value::scalar(1), Value::scalar(5), Value::scalar(kNaN)}, &plain},
        {"empty tolerance", {dv, ev, Value::scalar(1), Value::scalar(5), Value::empty()}, &plain},
        {"sixth input ignored",
         {dv, ev, Value::scalar(1), Value::scalar(5), Value::scalar(0), Value::chars("x")},
         &plain},
        {"fractional indices", {dv, ev, Value::scalar(2.9), Value::scalar(4.99)}, &middle},
        {"diagonal as a row and a matrix",
         {Value::matrix(1, 5, d), Value::matrix(5, 1, e), Value::scalar(1), Value::scalar(5)},
         &plain},
        {"longer off-diagonal",
         {dv, Value::column({0.5, 1, -0.75, 2, 0.125, 99, kNaN}), Value::scalar(1),
          Value::scalar(5)},
         &plain},
        {"complex inputs",
         {Value::complexDoubles({5, 1}, d, {9, 9, 9, 9, 9}),
          Value::complexDoubles({5, 1}, e, {-7, 7, -7, 7, 7}),
          Value::complexDoubles({1, 1}, {1}, {3}), Value::complexDoubles({1, 1}, {5}, {-3})},
         &plain},
    };
    for (const Variant &v : variants) {
        const CallResult result = m.call(1, v.inputs);
        ASSERT_TRUE(completed(result)) << v.name;
        EXPECT_EQ(result.output().describe(), std::to_string(v.expected->size()) + "x1 double")
            << v.name;
        EXPECT_TRUE(sameBits(result.output().re(), *v.expected)) << v.name;
    }
    // A 2-by-2 diagonal is a matrix of order 4 read in column-major order.
    const CallResult square = m.call(1, {Value::matrix(2, 2, {1, 2, 3, 4}), Value::column({0, 1, 1, 1}),
                                         Value::scalar(1), Value::scalar(4)});
    EXPECT_TRUE(sameBits(completedColumn(square), completedColumn(bisect({1, 2, 3, 4}, {0, 1, 1, 1}, 1, 4))));
}

TEST(Specbisect, FillsSlotOneWhenNoOutputIsAsked) {
    const CallResult result = bisect({1, 2}, {0, 0.5}, 1, 2, 10.0, 0);
    ASSERT_TRUE(completed(result));
    ASSERT_EQ(result.outputs.size(), 1u);
    EXPECT_TRUE(sameBits(result.output().re(), {1.5, 1.5}));
}

// Independent check: random matrices against the dense matrix's eigenvalues
// by Jacobi rotations, over scales from tiny to huge, full and partial runs.
TEST(Specbisect, AgreesWithJacobiOnRandomMatrices) {
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    const std::vector<int> orders = {1, 2, 3, 5, 8, 17, 40};
    const std::vector<double> scales = {1.0, 1e-150, 1e150, 3.0};
    for (int n : orders) {
        for (double scale : scales) {
            for (int trial = 0; trial < 3; ++trial) {
                std::vector<double> d(n), e(n);
                for (int i = 0; i < n; ++i) {
                    d[i] = 5.0 * uniform(rng) * scale;
                    // Some couplings are zero, so the matrix splits into blocks.
                    e[i] = (i % 6 == 3) ? 0.0 : 3.0 * uniform(rng) * scale;
                }
                const std::vector<double> exact = jacobiEigenvalues(d, e);
                const Interval g = gerschgorin(d, e);
                SCOPED_TRACE("n " + std::to_string(n) + ", scale " + std::to_string(scale) +
                             ", trial " + std::to_string(trial));

                expectNear(completedColumn(bisect(d, e, 1, n)), exact, allowedError(g, g.defaultTol()));

                const int m1 = 1 + static_cast<int>(rng() % n);
                const int m2 = m1 + static_cast<int>(rng() % (n - m1 + 1));
                const std::vector<double> part(exact.begin() + (m1 - 1), exact.begin() + m2);
                expectNear(completedColumn(bisect(d, e, m1, m2)), part, allowedError(g, g.defaultTol()));

                const double loose = 1e-6 * g.magnitude();
                const std::vector<double> rough = completedColumn(bisect(d, e, 1, n, loose));
                expectNear(rough, exact, allowedError(g, loose));
                EXPECT_TRUE(std::is_sorted(rough.begin(), rough.end()));
            }
        }
    }
}

// Magnitudes so small that the default tolerance underflows to zero: the
// bisection still ends, once the midpoint can no longer move.
TEST(Specbisect, EndsOnSubnormalMagnitudes) {
    const double ulp = std::numeric_limits<double>::denorm_min();
    {
        // Uncoupled: the counts are exact, each result is the diagonal value
        // or its neighbour one subnormal step up.
        const std::vector<double> d = {4e-320, -3e-321, 1e-322, 0, 7 * ulp};
        std::vector<double> sorted = d;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(gerschgorin(d, std::vector<double>(5, 0)).defaultTol(), 0.0);
        expectNear(completedColumn(bisect(d, std::vector<double>(5, 0), 1, 5)), sorted, ulp);
    }
    {
        const std::vector<double> d = {1e-320, 2e-320, -1e-320, 5 * ulp};
        const std::vector<double> e = {ulp, 5e-321, 5e-321, -3e-321};
        const Interval g = gerschgorin(d, e);
        for (std::optional<double> tol : {std::optional<double>(), std::optional<double>(kNaN),
                                          std::optional<double>(ulp)}) {
            const std::vector<double> values = completedColumn(bisect(d, e, 1, 4, tol));
            ASSERT_EQ(values.size(), 4u);
            EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
            for (double v : values) {
                EXPECT_GE(v, g.gmin);
                EXPECT_LE(v, g.gmax);
            }
        }
    }
    // The smallest magnitudes there are.
    expectNear(completedColumn(bisect({ulp, -ulp}, {ulp, ulp}, 1, 2)), {-ulp, ulp}, 2 * ulp);
}

// Finite entries whose Gerschgorin interval overflows: the call still ends.
TEST(Specbisect, EndsWhenTheIntervalOverflows) {
    EXPECT_TRUE(completed(bisect({1.5e308, -1.5e308}, {0, 1e308}, 1, 2)));
    EXPECT_TRUE(completed(bisect({1.7e308, 1.7e308, 1.7e308}, {1.7e308, 1.7e308, 1.7e308}, 1, 3)));
}

// Entries whose Gerschgorin interval (its ends, its width, or the sum of
// the two ends' magnitudes) or whose coupling squares overflow are bisected
// scaled down by a power of two, which is exact, with the caller's tolerance
// scaled alike, and the results scaled back. Before, these calls returned
// [0; 0] and [Inf; Inf].
TEST(Specbisect, RightAnswersWhenTheIntervalOverflows) {
    struct Case {
        const char *name;
        std::vector<double> d, e, expected;
    };
    const std::vector<Case> cases = {
        {"width overflows", {1e308, -1e308}, {0, 1}, {-1e308, 1e308}},
        {"sum of the ends overflows", {1.5e308, 1e308}, {0, 0}, {1e308, 1.5e308}},
        {"ends overflow", {-1.2e308, 0, 1.2e308}, {1e308, 0, 0}, {-1.2e308, 0, 1.2e308}},
        {"coupled", {1e308, 1e308}, {0, 0.5e308}, {0.5e308, 1.5e308}},
        // A finite interval whose coupling squares overflow; before, [-2e200; 2e200; 2e200].
        {"coupling squares overflow", {0, 0, 0}, {0, 1e200, 1e200},
         {-kRoot2 * 1e200, 0, kRoot2 * 1e200}},
    };
    for (const Case &c : cases) {
        const Interval g = gerschgorin(c.d, c.e);
        // The bound of the unscaled arithmetic, in the matrix's own units.
        const double magnitude =
            std::max(std::fabs(c.expected.front()), std::fabs(c.expected.back()));
        const double allowed =
            0.5 * (4.0 * kEps * magnitude + kEps * magnitude) + 8.0 * kEps * magnitude;
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(std::isfinite(std::fabs(g.gmin) + std::fabs(g.gmax)) &&
                     std::isfinite(c.e.back() * c.e.back()));
        const std::vector<double> values =
            completedColumn(bisect(c.d, c.e, 1, static_cast<double>(c.d.size())));
        expectNear(values, c.expected, allowed);
    }
}

// The scaled search is the search on the scaled entries, scaled back, bit
// for bit: with the default tolerance, with a given one (scaled alike) and
// for every run of indices. The factor is 2^-4, or 2^-516 when a coupling's
// square would overflow even after 2^-4.
TEST(Specbisect, OverflowingIntervalIsTheScaledSearchScaledBack) {
    std::mt19937 rng(1308);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    struct Family {
        double couplings;  // magnitude of e
        double factor;     // the power of two the module divides by
    };
    for (const Family family : {Family{1e150, 0x1p4}, Family{0.6e308, 0x1p516}}) {
        for (int n : {1, 2, 5, 12}) {
            std::vector<double> d(n), e(n);
            for (int i = 0; i < n; ++i) {
                d[i] = 1.7e308 * uniform(rng);
                e[i] = family.couplings * uniform(rng);
            }
            // Short ones overflow for sure: ends beyond the range, or a width.
            d[0] = 1.2e308;
            d[n - 1] = -1.2e308;
            if (n == 1) e[0] = 1.5e308;
            std::vector<double> dScaled(n), eScaled(n);
            for (int i = 0; i < n; ++i) {
                dScaled[i] = d[i] / family.factor;
                eScaled[i] = e[i] / family.factor;
            }
            const Interval g = gerschgorin(d, e);
            ASSERT_FALSE(std::isfinite(std::fabs(g.gmin) + std::fabs(g.gmax))) << n;
            for (std::optional<double> tol : {std::optional<double>(), std::optional<double>(1e300),
                                              std::optional<double>(kInf)}) {
                const std::optional<double> tolScaled =
                    tol ? std::optional<double>(*tol / family.factor) : tol;
                for (int m1 = 1; m1 <= n; ++m1) {
                    std::vector<double> expected =
                        completedColumn(bisect(dScaled, eScaled, m1, n, tolScaled));
                    for (double &x : expected) x *= family.factor;
                    EXPECT_TRUE(sameBits(completedColumn(bisect(d, e, m1, n, tol)), expected))
                        << "n " << n << ", m1 " << m1 << ", factor " << family.factor;
                }
            }
        }
    }
}

// Couplings whose squares overflow: the counts stay meaningful.
TEST(Specbisect, RightAnswersWithHugeCouplings) {
    const double b = 1e308;
    // d = 1e308, e = b: 1e308 - sqrt(2) b, 1e308, and one beyond the range.
    const std::vector<double> values = completedColumn(bisect({1e308, 1e308, 1e308}, {0, b, b}, 1, 2));
    expectNear(values, {1e308 - kRoot2 * b, 1e308}, 1e-13 * b);
}

// An eigenvalue beyond the largest double is +Inf or -Inf, as an
// overflowing operation gives; the others are right.
TEST(Specbisect, EigenvaluesBeyondTheRangeAreInfinite) {
    const double a = 1.7e308;
    const std::vector<double> values = completedColumn(bisect({a, a, a}, {a, a, a}, 1, 3));
    ASSERT_EQ(values.size(), 3u);
    // a - sqrt(2) a, a, a + sqrt(2) a
    EXPECT_NEAR(values[0], a * (1 - kRoot2), 1e-13 * a);
    EXPECT_NEAR(values[1], a, 1e-13 * a);
    EXPECT_EQ(values[2], kInf);
    const std::vector<double> low = completedColumn(bisect({-a, -a}, {0, a}, 1, 2));
    ASSERT_EQ(low.size(), 2u);
    EXPECT_EQ(low[0], -kInf);
    EXPECT_NEAR(low[1], 0.0, 1e-13 * a);
}

// The scaled copies are a fourth scratch block, refused like the others.
TEST(Specbisect, FailedScratchAllocationWhenScaling) {
    const std::vector<Value> inputs = {Value::column({1e308, -1e308}), Value::column({0, 1}),
                                       Value::scalar(1), Value::scalar(2)};
    EXPECT_EQ(sweepAllocationFailures(module("specbisect"), 1, inputs, kAllocationMessage), 4);
}

// An empty tolerance is never read: any empty array selects the default.
TEST(Specbisect, EmptyToleranceSelectsTheDefault) {
    const std::vector<double> d = {1, 2}, e = {0, 1};
    const std::vector<double> plain = completedColumn(bisect(d, e, 1, 2));
    for (const Value &empty : {Value::empty(), Value::empty(1, 0), Value::empty(0, 3)}) {
        const CallResult result = module("specbisect").call(
            1, {Value::column(d), Value::column(e), Value::scalar(1), Value::scalar(2), empty});
        EXPECT_TRUE(sameBits(completedColumn(result), plain));
    }
}

TEST(Specbisect, FailedScratchAllocationEndsTheCall) {
    const std::vector<Value> inputs = {Value::column({2, 2, 2}), Value::column({0, -1, -1}),
                                       Value::scalar(1), Value::scalar(3)};
    EXPECT_EQ(sweepAllocationFailures(module("specbisect"), 1, inputs, kAllocationMessage), 3);
}

// Calls outside the contract, each refused before any output or scratch
// exists; where a call breaks several rules, the first in the fixed order
// names it.
namespace {

const std::string kCount = "Number of arguments to function specbisect should be at least 4.";
std::string notFullDouble(int argument) {
    return "Argument " + std::to_string(argument) + " of function specbisect should be a full double array.";
}
const std::string kEmpty = "Argument 1 of function specbisect should not be empty.";
const std::string kShort =
    "Argument 2 of function specbisect should have at least as many elements as argument 1.";
const std::string kIndices = "Indices of function specbisect should satisfy 1 <= m1 <= m2+1 <= n+1.";
const std::string kDiagonalNotFinite = "Argument 1 of function specbisect should hold finite values.";
const std::string kOffDiagonalNotFinite = "Argument 2 of function specbisect should hold finite values.";

Value s(double x) { return Value::scalar(x); }
const Value kD = Value::column({1, 2, 3});
const Value kE = Value::column({0, 1, 1});

}  // namespace

INSTANTIATE_TEST_SUITE_P(
    Specbisect, Refusals,
    refusalsOf("specbisect", {
        {"NoInputs", 1, {}, kCount},
        {"ThreeInputs", 1, {kD, kE, s(1)}, kCount},
        {"CountBeforeClass", 1, {Value::chars("abc"), kE, s(1)}, kCount},
        {"SingleDiagonal", 1, {Value::singles({3, 1}, {1, 2, 3}), kE, s(1), s(3)}, notFullDouble(1)},
        {"SparseDiagonal", 1, {Value::sparse(kD), kE, s(1), s(3)}, notFullDouble(1)},
        {"Int32OffDiagonal", 1, {kD, Value::int32s({3, 1}, {0, 1, 1}), s(1), s(3)}, notFullDouble(2)},
        {"SparseOffDiagonal", 1, {kD, Value::sparse(kE), s(1), s(3)}, notFullDouble(2)},
        {"CharFirstIndex", 1, {kD, kE, Value::chars("a"), s(3)}, notFullDouble(3)},
        {"LogicalSecondIndex", 1, {kD, kE, s(1), Value::logicals({1, 1}, {true})}, notFullDouble(4)},
        {"SparseTolerance", 1, {kD, kE, s(1), s(3), Value::sparse(s(1))}, notFullDouble(5)},
        {"ClassBeforeEmpty", 1, {Value::empty(), Value::chars("x"), s(1), s(1)}, notFullDouble(2)},
        {"EmptyDiagonal", 1, {Value::empty(), kE, s(1), s(0)}, kEmpty},
        {"EmptyDiagonalRow", 1, {Value::empty(1, 0), Value::empty(1, 0), s(1), s(0)}, kEmpty},
        {"ShortOffDiagonal", 1, {kD, Value::column({0, 1}), s(1), s(3)}, kShort},
        {"EmptyOffDiagonal", 1, {kD, Value::empty(), s(1), s(3)}, kShort},
        {"ShortBeforeIndices", 1, {kD, Value::column({0, 1}), s(0), s(3)}, kShort},
        {"FirstIndexZero", 1, {kD, kE, s(0), s(3)}, kIndices},
        {"FirstIndexFractionBelowOne", 1, {kD, kE, s(0.9), s(3)}, kIndices},
        {"FirstIndexNegative", 1, {kD, kE, s(-2), s(3)}, kIndices},
        {"FirstIndexEmpty", 1, {kD, kE, Value::empty(), s(3)}, kIndices},
        // An empty index is refused, never read (it would read as 0: a valid empty run).
        {"SecondIndexEmpty", 1, {kD, kE, s(1), Value::empty()}, kIndices},
        {"SecondIndexEmptyOrderOne", 1, {s(1), s(0), s(1), Value::empty(1, 0)}, kIndices},
        {"EmptyIndexBeforeValues", 1, {Value::column({1, kNaN, 3}), kE, s(1), Value::empty()},
                kIndices},
        {"SecondIndexAboveOrder", 1, {kD, kE, s(1), s(4)}, kIndices},
        {"RunBackwards", 1, {kD, kE, s(3), s(1)}, kIndices},
        {"FirstIndexBeyondEmptyTop", 1, {kD, kE, s(5), s(4)}, kIndices},
        {"FirstIndexNaN", 1, {kD, kE, s(kNaN), s(3)}, kIndices},
        {"SecondIndexNaN", 1, {kD, kE, s(1), s(kNaN)}, kIndices},
        {"FirstIndexHuge", 1, {kD, kE, s(1e300), s(3)}, kIndices},
        {"SecondIndexHugeNegative", 1, {kD, kE, s(1), s(-1e300)}, kIndices},
        {"SecondIndexInfinite", 1, {kD, kE, s(1), s(kInf)}, kIndices},
        {"FirstIndexBeyondInt32", 1, {kD, kE, s(4294967297.0), s(3)}, kIndices},
        {"IndicesBeforeValues", 1, {Value::column({1, kNaN, 3}), kE, s(0), s(3)}, kIndices},
        {"NaNDiagonal", 1, {Value::column({1, kNaN, 3}), kE, s(1), s(3)}, kDiagonalNotFinite},
        {"InfiniteDiagonal", 1, {Value::column({1, 2, -kInf}), kE, s(2), s(2)}, kDiagonalNotFinite},
        {"DiagonalBeforeOffDiagonal", 1,
         {Value::column({kInf, 2, 3}), Value::column({kNaN, 1, 1}), s(1), s(3)}, kDiagonalNotFinite},
        {"NaNLeadingElement", 1, {kD, Value::column({kNaN, 1, 1}), s(1), s(3)}, kOffDiagonalNotFinite},
        {"InfiniteOffDiagonal", 1, {kD, Value::column({0, 1, kInf}), s(1), s(1)},
                kOffDiagonalNotFinite}}),
    refusalName);

// bandsweep: the L*D*L' solve of a symmetric tridiagonal system.
#include "refusals.h"
#include "testing.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

const double kEps = DBL_EPSILON;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// A zero pivot is replaced by eps^2 = 2^-104, so dividing by it multiplies by 2^104. That is a
// power of two, so the quotients in the cases below come out exact and can be compared at 0 ulp.
const double kEpsSquaredInverse = 0x1p104;  // 1 / eps^2
// The warning is compared whole, so the two spaces after the full stop and the closing newline
// count.
const std::string kSingular = "Matrix is singular to working precision.  Results may be inaccurate.\n";
const std::string kCount = "Number of arguments to function bandsweep should be 4.";
const std::string kBuffer = "Sorry, failed to allocate buffer.";

// The order n is passed separately and as a double, not taken from b.size(), so that cases can
// give inputs longer than the order or a fractional order such as 3.9.
CallResult sweep(const std::vector<double> &e, const std::vector<double> &b, const std::vector<double> &r,
                 double n, int nlhs = 1) {
    return module("bandsweep").call(
        nlhs, {Value::column(e), Value::column(b), Value::column(r), Value::scalar(n)});
}

// Distance in units in the last place, for results held to a few ulp.
int64_t ulpDistance(double a, double b) {
    // Maps a double to an integer that rises with its value, neighbouring doubles being 1 apart.
    // Bits of positive values already rise when read as signed integers; those of negative values
    // run backwards, so they are subtracted from the minimum. Thus +0 and -0 both give 0, the
    // smallest positive subnormal 1 and the smallest negative one -1, which puts those two at a
    // distance of 2.
    auto ordered = [](double x) {
        const int64_t bits = static_cast<int64_t>(bitsOf(x));
        return bits < 0 ? std::numeric_limits<int64_t>::min() - bits : bits;
    };
    const int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

// x solving the dense system by Gaussian elimination with partial pivoting
// in long double: an independent method from the unpivoted L*D*L' sweeps.
std::vector<double> denseSolve(const std::vector<double> &e, const std::vector<double> &b,
                               const std::vector<double> &r) {
    const std::size_t n = b.size();
    // Augmented matrix, row by row: columns 0 to n-1 hold T and column n the right-hand side, so
    // each swap and elimination step below carries r along.
    std::vector<long double> a(n * (n + 1), 0.0L);
    auto at = [&](std::size_t i, std::size_t j) -> long double & { return a[i * (n + 1) + j]; };
    for (std::size_t i = 0; i < n; ++i) {
        at(i, i) = b[i];
        at(i, n) = r[i];
        // e[i] couples rows i and i+1, so it goes on both sides of the diagonal. The last row has
        // no successor, and only n-1 elements of e are read.
        if (i + 1 < n) at(i, i + 1) = at(i + 1, i) = e[i];
    }
    for (std::size_t c = 0; c < n; ++c) {
        // Takes the row with the largest entry in column c, on or below the diagonal, which keeps
        // the factors f at magnitude 1 or less. When row c already has it, the swap below
        // exchanges the row with itself.
        std::size_t pivot = c;
        for (std::size_t i = c + 1; i < n; ++i)
            if (std::fabs(at(i, c)) > std::fabs(at(pivot, c))) pivot = i;
        for (std::size_t j = 0; j <= n; ++j) std::swap(at(c, j), at(pivot, j));
        for (std::size_t i = c + 1; i < n; ++i) {
            // The factor is saved before the loop below overwrites at(i, c) at j = c. The division
            // needs a nonsingular matrix, as the diagonally dominant ones from SolvesRandomSystems
            // are.
            const long double f = at(i, c) / at(c, c);
            for (std::size_t j = c; j <= n; ++j) at(i, j) -= f * at(c, j);
        }
    }
    std::vector<double> x(n);
    std::vector<long double> xl(n);
    // The index is unsigned, so it is tested before it is decremented: the body sees n-1 down to
    // 0, and n = 0 runs no step.
    for (std::size_t i = n; i-- > 0;) {
        long double sum = at(i, n);
        // Back substitution uses the long double values in xl. Rounding to double happens only in
        // the copy returned, so it does not feed into the remaining rows.
        for (std::size_t j = i + 1; j < n; ++j) sum -= at(i, j) * xl[j];
        xl[i] = sum / at(i, i);
        x[i] = static_cast<double>(xl[i]);
    }
    return x;
}

}  // namespace

// Solves whose result is fixed: exactly (0 ulp) or to a stated number of
// ulp, with the warnings each draws.
struct SolveCase {
    const char *name;
    std::vector<double> e, b, r;
    // A double, as the module receives it, so that a case can hold an order that is not whole.
    double n;
    std::vector<double> expected;
    // 0 asks for identical bits, which also tells -0 from +0; a positive value bounds the distance
    // of each element instead.
    int64_t ulps;
    // One warning is expected for each pivot replaced, not one for the call: ZeroMatrix draws
    // four.
    std::size_t warnings;
};

class BandsweepSolve : public ::testing::TestWithParam<SolveCase> {};

TEST_P(BandsweepSolve, GivesResultAndWarnings) {
    const SolveCase &c = GetParam();
    const CallResult result = sweep(c.e, c.b, c.r, c.n);
    const std::vector<double> x = completedColumn(result);
    if (c.ulps == 0) {
        EXPECT_TRUE(sameBits(x, c.expected));
    } else {
        // Stops the test on a wrong length, since the loop below indexes c.expected by the
        // positions of x.
        ASSERT_EQ(x.size(), c.expected.size());
        for (std::size_t i = 0; i < x.size(); ++i)
            EXPECT_LE(ulpDistance(x[i], c.expected[i]), c.ulps) << "row " << i << ": " << x[i];
    }
    ASSERT_EQ(result.warnings.size(), c.warnings);
    for (const std::string &w : result.warnings) EXPECT_EQ(w, kSingular);
}

// FirstPivotZero traced: p[0] = 2^-104, so p[1] = 1 - 2^104 rounds to -2^104, and the right-hand
// side 2 - 2^104 rounds to the same, losing the 2. Then p[2] rounds to 1, x[2] = 3 - 1 = 2, x[1] =
// 1 and x[0] = (1 - 1) / 2^-104 = 0. FourByFour is allowed 2 ulp because its second pivot, 5 - 1/4
// = 4.75, has no exact reciprocal.
INSTANTIATE_TEST_SUITE_P(
    Cases, BandsweepSolve,
    ::testing::Values(
        // n = 1: x = r / b, and the off-diagonal is never read.
        SolveCase{"OrderOne", {}, {4}, {3}, 1, {0.75}, 0, 0},
        SolveCase{"OrderOneZeroPivot", {}, {0}, {3}, 1, {3 * kEpsSquaredInverse}, 0, 1},
        SolveCase{"FourByFour", {1, -2, 0.5}, {4, 5, 6, 7}, {6, 5, 16, 29.5}, 4, {1, 2, 3, 4}, 2, 0},
        // Only the first pivot is zero; eps^2 in its place gives [0, 1, 2],
        // not the exact [-1, 1, 2].
        SolveCase{"FirstPivotZero", {1, 1}, {0, 1, 1}, {1, 2, 3}, 3, {0, 1, 2}, 0, 1},
        // All four pivots zero, each replaced by eps^2 = 2^-104.
        SolveCase{"ZeroMatrix", {0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}, 4,
                  {kEpsSquaredInverse, kEpsSquaredInverse, kEpsSquaredInverse, kEpsSquaredInverse}, 0, 4},
        // A pivot that elimination makes zero: p[1] = 1 - 1*1. The exact
        // solution is [0, 1, 0]; the replaced pivot leaves -2^-104 behind.
        SolveCase{"LaterPivotZero", {1, 1}, {1, 1, 2}, {1, 1, 1}, 3, {0, 1, -0x1p-104}, 0, 1},
        // -0 is a zero pivot, first or produced by elimination.
        SolveCase{"NegativeZeroPivot", {}, {-0.0}, {1}, 1, {kEpsSquaredInverse}, 0, 1},
        SolveCase{"NegativeZeroLaterPivot", {0}, {1, -0.0}, {1, 1}, 2, {1, kEpsSquaredInverse}, 0, 1},
        // A NaN pivot is no zero pivot: no warning, NaN results.
        SolveCase{"NaNPivot", {}, {kNaN}, {1}, 1, {kNaN}, 0, 0},
        // 3.9 is order 3: the fourth elements are never read.
        SolveCase{"FractionalOrder", {1, 1, 99}, {0, 1, 1, 99}, {1, 2, 3, 99}, 3.9, {0, 1, 2}, 0, 1},
        SolveCase{"LongerInputs", {0, 7, 7, 7}, {2, 4, 7, 7, 7}, {1, 1, 7, 7, 7}, 2, {0.5, 0.25}, 0, 0}),
    caseName);

TEST(Bandsweep, EquivalentCallsGiveTheSameBits) {
    const std::vector<double> e = {0.5, -1.25, 2};
    const std::vector<double> b = {3, -4, 5.5, 2};
    const std::vector<double> r = {1, -2, 0.25, 8};
    const CallResult plainCall = sweep(e, b, r, 4);
    const std::vector<double> plain = completedColumn(plainCall);
    const Module &m = module("bandsweep");

    // Real parts only, any shape; nlhs = 0 still fills slot 1.
    const CallResult complexCall =
        m.call(1, {Value::complexDoubles({1, 3}, e, {9, 9, 9}), Value::complexDoubles({2, 2}, b, {1, 2, 3, 4}),
                   Value::complexDoubles({4, 1}, r, {-1, -1, -1, -1}), Value::complexDoubles({1, 1}, {4}, {7})});
    EXPECT_TRUE(sameBits(completedColumn(complexCall), plain));
    // The result is a column of n rows even though e came as a row and b as a 2x2 array.
    EXPECT_EQ(complexCall.output().describe(), "4x1 double");

    const CallResult silent = sweep(e, b, r, 4, 0);
    ASSERT_TRUE(completed(silent));
    ASSERT_EQ(silent.outputs.size(), 1u);
    EXPECT_TRUE(sameBits(silent.output().re(), plain));

    // Nothing survives between calls: a warning-drawing call in between
    // changes nothing.
    EXPECT_EQ(sweep({0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}, 4).warnings.size(), 4u);
    EXPECT_TRUE(sameBits(completedColumn(sweep(e, b, r, 4)), plain));
    EXPECT_TRUE(plainCall.warnings.empty());
}

// Independent check on random systems: the residual of T*x = r in long
// double, and the solution of a pivoted dense solve. Diagonally dominant
// matrices (of either sign per row) keep unpivoted elimination stable.
TEST(Bandsweep, SolvesRandomSystems) {
    // The fixed seed makes a failing trial repeat on the next run.
    std::mt19937 rng(1105);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (int n : {1, 2, 3, 7, 30, 200}) {
        // The matrix is scaled but r is not, so x grows or shrinks inversely, to around 1e120 or
        // 1e-120. Squares of e, near 1e-240 or 1e240, still fit in a double.
        for (double scale : {1.0, 1e-120, 1e120}) {
            for (int trial = 0; trial < 4; ++trial) {
                std::vector<double> e(n > 1 ? n - 1 : 0), b(n), r(n);
                for (double &v : e) v = uniform(rng) * scale;
                for (int i = 0; i < n; ++i) {
                    const double left = i > 0 ? std::fabs(e[i - 1]) : 0.0;
                    const double right = i + 1 < n ? std::fabs(e[i]) : 0.0;
                    // The margin lies between 0.5 and 1.5 times the scale. With neighbours 0.5 and
                    // -0.25 and margin 0.75, b[i] is 1.5 or -1.5. By induction each pivot keeps a
                    // magnitude of at least |e[i]| plus the margin, so none comes near zero; the
                    // check for no warnings below relies on this.
                    const double margin = (0.5 + std::fabs(uniform(rng))) * scale;
                    b[i] = (uniform(rng) < 0 ? -1.0 : 1.0) * (left + right + margin);
                    r[i] = 10.0 * uniform(rng);
                }
                SCOPED_TRACE("n " + std::to_string(n) + ", scale " + std::to_string(scale));
                const CallResult result = sweep(e, b, r, n);
                const std::vector<double> x = completedColumn(result);
                ASSERT_EQ(x.size(), static_cast<std::size_t>(n));
                EXPECT_TRUE(result.warnings.empty());

                // Infinity norms: the largest row sum of magnitudes for T, the largest magnitude
                // for x and r.
                long double normT = 0.0L, normX = 0.0L, normR = 0.0L;
                for (int i = 0; i < n; ++i) {
                    normT = std::max(normT, std::fabs((long double)b[i]) + (i > 0 ? std::fabs((long double)e[i - 1]) : 0.0L) +
                                                (i + 1 < n ? std::fabs((long double)e[i]) : 0.0L));
                    normX = std::max(normX, std::fabs((long double)x[i]));
                    normR = std::max(normR, std::fabs((long double)r[i]));
                }
                for (int i = 0; i < n; ++i) {
                    long double tx = (long double)b[i] * x[i];
                    if (i > 0) tx += (long double)e[i - 1] * x[i - 1];
                    if (i + 1 < n) tx += (long double)e[i] * x[i + 1];
                    // The bound grows with T, x and r, so the same factor 8 serves all three
                    // scales. The products are formed in long double to keep the check's own
                    // rounding small.
                    EXPECT_LE(std::fabs(tx - r[i]), 8.0L * kEps * (normT * normX + normR)) << "row " << i;
                }
                // Condition at most 3 or so for these matrices.
                const std::vector<double> exact = denseSolve(e, b, r);
                // The error is measured against the largest element of x, not each element's own
                // size: a small element next to large ones may have lost relative accuracy.
                for (int i = 0; i < n; ++i)
                    EXPECT_LE(std::fabs(x[i] - exact[i]), 64.0 * kEps * (double)normX) << "row " << i;
            }
        }
    }
}

// These are the inputs of the FourByFour case, which are valid and draw no warning, so the call
// has no other reason to fail.
TEST(Bandsweep, FailedBufferAllocationEndsTheCall) {
    const std::vector<Value> inputs = {Value::column({1, -2, 0.5}), Value::column({4, 5, 6, 7}),
                                       Value::column({6, 5, 16, 29.5}), Value::scalar(4)};
    EXPECT_EQ(sweepAllocationFailures(module("bandsweep"), 1, inputs, kBuffer), 1);
}

namespace {

std::string notFullDouble(int argument) {
    return "Argument " + std::to_string(argument) + " of function bandsweep should be a full double array.";
}
const std::string kOrder = "Argument 4 of function bandsweep should be an order from 1 to 2147483647.";
// The shortfall is tested against n-1 here but n for the other two, so an empty e is accepted at
// order 1. Longer inputs are accepted as well.
const std::string kShortOffDiagonal = "Argument 1 of function bandsweep should have at least n-1 elements.";
const std::string kShortDiagonal = "Argument 2 of function bandsweep should have at least n elements.";
const std::string kShortRight = "Argument 3 of function bandsweep should have at least n elements.";

Value s(double x) { return Value::scalar(x); }
// Together with order 3 these form a valid call, so a row below that replaces one of them is
// refused for that one alone.
const Value kE = Value::column({1, 1});
const Value kB = Value::column({2, 2, 2});
const Value kR = Value::column({1, 2, 3});

}  // namespace

// Several rows break two rules at once to fix the order of the checks: argument count, then class
// by argument, then the order's range, then lengths by argument. ClassBeforeOrder has a char r and
// order 0 and must name argument 3. LengthsInArgumentOrder asks for order 4 with 2, 1 and 1
// elements and must name argument 1. HugeOrder is the largest order in range, so it passes that
// check and fails on the length of e.
INSTANTIATE_TEST_SUITE_P(
    Bandsweep, Refusals,
    refusalsOf("bandsweep", {
        {"NoInputs", 1, {}, kCount},
        {"ThreeInputs", 1, {kE, kB, kR}, kCount},
        {"FiveInputs", 1, {kE, kB, kR, s(3), s(3)}, kCount},
        {"CountBeforeClass", 1, {Value::chars("e"), kB, kR}, kCount},
        {"SingleOffDiagonal", 1, {Value::singles({2, 1}, {1, 1}), kB, kR, s(3)}, notFullDouble(1)},
        {"SparseOffDiagonal", 1, {Value::sparse(kE), kB, kR, s(3)}, notFullDouble(1)},
        {"CharEmptyOffDiagonal", 1, {Value::chars(""), Value::column({2}), Value::column({1}), s(1)},
                notFullDouble(1)},
        {"SparseDiagonal", 1, {kE, Value::sparse(kB), kR, s(3)}, notFullDouble(2)},
        {"Int32RightHandSide", 1, {kE, kB, Value::int32s({3, 1}, {1, 2, 3}), s(3)}, notFullDouble(3)},
        {"LogicalOrder", 1, {kE, kB, kR, Value::logicals({1, 1}, {true})}, notFullDouble(4)},
        {"CharOrder", 1, {kE, kB, kR, Value::chars("3")}, notFullDouble(4)},
        {"ClassBeforeOrder", 1, {kE, kB, Value::chars("r"), s(0)}, notFullDouble(3)},
        {"OrderZero", 1, {kE, kB, kR, s(0)}, kOrder},
        {"OrderBelowOne", 1, {kE, kB, kR, s(0.99)}, kOrder},
        {"OrderNegative", 1, {kE, kB, kR, s(-3)}, kOrder},
        {"OrderEmpty", 1, {kE, kB, kR, Value::empty()}, kOrder},
        // An empty order is refused without its value being read: it has none.
        {"OrderEmptyRow", 1, {kE, kB, kR, Value::empty(1, 0)}, kOrder},
        {"OrderEmptyColumn", 1, {kE, kB, kR, Value::empty(0, 1)}, kOrder},
        {"OrderNaN", 1, {kE, kB, kR, s(kNaN)}, kOrder},
        {"OrderInfinite", 1, {kE, kB, kR, s(kInf)}, kOrder},
        {"OrderBeyondInt32", 1, {kE, kB, kR, s(3e9)}, kOrder},
        {"OrderBeforeLengths", 1, {Value::empty(), Value::empty(), Value::empty(), s(-1)}, kOrder},
        {"ShortOffDiagonal", 1, {Value::column({1}), kB, kR, s(3)}, kShortOffDiagonal},
        {"EmptyOffDiagonalOrderTwo", 1, {Value::empty(), Value::column({1, 1}), Value::column({1, 1}), s(2)},
                kShortOffDiagonal},
        {"ShortDiagonal", 1, {kE, Value::column({2, 2}), kR, s(3)}, kShortDiagonal},
        {"EmptyDiagonal", 1, {Value::empty(), Value::empty(), Value::column({1}), s(1)}, kShortDiagonal},
        {"ShortRightHandSide", 1, {kE, kB, Value::column({1, 2}), s(3)}, kShortRight},
        {"LengthsInArgumentOrder", 1, {kE, Value::column({2}), Value::column({1}), s(4)}, kShortOffDiagonal},
        {"HugeOrder", 1, {kE, kB, kR, s(2147483647.0)}, kShortOffDiagonal}}),
    refusalName);

// equitaper: argument checks in their order, the small windows, the
// degenerate attenuations and lengths, and independent checks of the shape:
// symmetry, a largest value of exactly 1, agreement with the Chebyshev
// window built from its frequency response, and side lobes r dB down.
#include "refusals.h"
#include "testing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

// Calls the equitaper module and compares its refusals and windows with expectations worked out
// here. Tests that look at a refusal, a description or an allocation count take the raw result of
// window(), while tests of the samples go through windowValues(), which first checks completion
// and shape. The expected samples come from three sources: printed six-decimal values, the series
// recomputed in double and compared bit for bit, and a long double window built from the Chebyshev
// response. The bitwise tests depend on seriesParameter() using the module's order of operations,
// so its expressions must not be rearranged.
const Module &equitaper() { return module("equitaper"); }

CallResult window(double n, double r, int nlhs = 1) {
    return equitaper().call(nlhs, {Value::scalar(n), Value::scalar(r)});
}

// The window of a call that must complete, checked to be an n-by-1 real column.
std::vector<double> windowValues(double n, double r) {
    const CallResult result = window(n, r);
    EXPECT_TRUE(completed(result)) << "n = " << n << ", r = " << r;
    // A failed call yields an empty vector after the failure is recorded, so callers that index
    // the samples assert the size first.
    if (!result.completed()) return {};
    const Value &w = result.output();
    EXPECT_EQ(w.describe(), std::to_string(static_cast<int>(n)) + "x1 double");
    return w.re();
}

// T_d(x), the Chebyshev polynomial of degree d, for any real x.
long double chebyshev(int d, long double x) {
    // acos is NaN outside [-1, 1], so larger arguments take the cosh form on |x|, and an odd
    // degree gets its sign back afterwards: T_3(-2) = -cosh(3 acosh 2) = -26.
    if (std::fabs(x) <= 1.0L) return std::cos(d * std::acos(x));
    const long double magnitude = std::cosh(d * std::acosh(std::fabs(x)));
    return (x < 0 && d % 2 == 1) ? -magnitude : magnitude;
}

// Without the L suffix the literal would be rounded to double before it reached the long double
// sums.
const long double pi = 3.141592653589793238462643383279502884L;

// The Dolph-Chebyshev window from its amplitude response
// A(w) = T_{n-1}(beta cos(w / 2)), beta = cosh(acosh(10^(r/20)) / (n - 1)):
// the inverse DFT of the n samples A(2 pi i / n), centred on (n - 1) / 2.
// Unscaled; the positions are given so that long windows can be spot-checked.
long double chebyshevValue(int n, long double r, int k) {
    // Needs n >= 2, because of the division by n - 1, and r >= 0, because acosh takes arguments
    // from 1 up. This beta makes A(0) = T_{n-1}(beta) = 10^(r/20), while the side lobes of T stay
    // within 1: that ratio is the r dB.
    const long double beta = std::cosh(std::acosh(std::pow(10.0L, r / 20)) / (n - 1));
    long double sum = 0;
    // For even n the offset k - (n - 1) / 2 is a half integer and the degree is odd, so both
    // factors change sign from i to n - i and their product stays symmetric. Each sample costs n
    // terms, a whole window n squared.
    for (int i = 0; i < n; ++i)
        sum += chebyshev(n - 1, beta * std::cos(pi * i / n)) *
               std::cos(2 * pi * i * (k - (n - 1) / 2.0L) / n);
    return sum / n;
}

std::vector<long double> chebyshevWindow(int n, long double r) {
    std::vector<long double> w(n);
    for (int k = 0; k < n; ++k) w[k] = chebyshevValue(n, r, k);
    const long double peak = *std::max_element(w.begin(), w.end());
    // Scaled by the largest sample rather than the centre one, since at low attenuation the ends
    // are the largest.
    for (long double &v : w) v /= peak;
    return w;
}

// Amplitude response of a symmetric window: sum of w[k] cos(omega (k - c)).
long double amplitude(const std::vector<double> &w, long double omega) {
    // Falls between two samples for even lengths, for example 1.5 for 4 samples. The size is
    // unsigned, so the window must not be empty.
    const long double centre = (w.size() - 1) / 2.0L;
    long double sum = 0;
    for (std::size_t k = 0; k < w.size(); ++k) sum += w[k] * std::cos(omega * (k - centre));
    return sum;
}

// The series parameter, by the window's own formulas in double.
double seriesParameter(int n, double r) {
    // For n = 3 and r = 5: x0 = 1.778279, a = 1.178270, tanh(a / 2) = 0.529273 and the result is
    // 0.280130. At r = 0, x0 is 1 and the result 0; below that the square root is NaN and so is
    // the result.
    const double x0 = std::pow(10.0, r / 20.0);
    // This is acosh(x0) written out. std::acosh may round the last bit differently, which the
    // bitwise comparisons would report.
    const double a = std::log(x0 + std::sqrt(x0 * x0 - 1.0));
    const double t = std::tanh(a / (n - 1));
    return t * t;
}

}  // namespace

// ---------------------------------------------------------------------------
// Argument checks

const std::string kCount = "Incorrect number of input arguments.";
const std::string kClass = "Input arguments must be double-precision scalars.";
const std::string kScalar = "Inputs must be scalars.";
const std::string kOutputs = "Too many return arguments.";
const std::string kNaN = "Window length must be a number.";
const std::string kNegative = "Window length must not be negative.";
const std::string kTooLong = "Window length must fit in a 32-bit integer.";

// Each row gives a name, the number of outputs requested, the inputs and the message. Rows with
// two faults at once fix the order: number of inputs, class, scalar size, number of outputs, then
// the length as NaN, negative or too long. The last row pairs an infinite length with a NaN
// attenuation and still expects the length message.
INSTANTIATE_TEST_SUITE_P(
    Equitaper, Refusals,
    refusalsOf("equitaper", {
        {"NoInputs", 1, {}, kCount},
        {"LengthOnly", 1, {Value::scalar(5)}, kCount},
        {"ThreeInputs", 1, {Value::scalar(5), Value::scalar(50), Value::scalar(1)}, kCount},
        {"CountBeforeClass", 2, {Value::singles({1, 1}, {5})}, kCount},
        {"SingleLength", 1, {Value::singles({1, 1}, {5}), Value::scalar(50)}, kClass},
        {"SingleAttenuation", 1, {Value::scalar(5), Value::singles({1, 1}, {50})}, kClass},
        {"Int32Length", 1, {Value::int32s({1, 1}, {5}), Value::scalar(50)}, kClass},
        {"CharAttenuation", 1, {Value::scalar(5), Value::chars("a")}, kClass},
        // A sparse scalar may store no value at all: sparse is refused as a class.
        {"SparseZeroLength", 1, {Value::sparse(Value::scalar(0)), Value::scalar(5)}, kClass},
        {"SparseZeroAttenuation", 1, {Value::scalar(5), Value::sparse(Value::scalar(0))}, kClass},
        {"SparseLength", 1, {Value::sparse(Value::scalar(8)), Value::scalar(60)}, kClass},
        {"SparseAttenuation", 1, {Value::scalar(8), Value::sparse(Value::scalar(60))}, kClass},
        {"SparseBeforeCount", 1, {Value::sparse(Value::row({0, 0})), Value::scalar(50)}, kClass},
        {"SparseBeforeOutputs", 2, {Value::scalar(8), Value::sparse(Value::scalar(0))}, kClass},
        {"ClassBeforeCount", 1, {Value::row({5, 6}), Value::singles({1, 1}, {50})}, kClass},
        {"ClassBeforeOutputs", 2, {Value::scalar(5), Value::int32s({1, 1}, {50})}, kClass},
        {"TwoElementLength", 1, {Value::row({5, 6}), Value::scalar(50)}, kScalar},
        {"EmptyLength", 1, {Value::empty(), Value::scalar(50)}, kScalar},
        {"TwoElementAttenuation", 1, {Value::scalar(5), Value::column({50, 60})}, kScalar},
        {"ScalarsBeforeOutputs", 2, {Value::scalar(5), Value::empty(1, 0)}, kScalar},
        {"TwoOutputs", 2, {Value::scalar(5), Value::scalar(50)}, kOutputs},
        {"OutputsBeforeLength", 3, {Value::scalar(NAN), Value::scalar(50)}, kOutputs},
        {"NaNLength", 1, {Value::scalar(NAN), Value::scalar(50)}, kNaN},
        {"MinusOne", 1, {Value::scalar(-1), Value::scalar(50)}, kNegative},
        {"MinusTen", 0, {Value::scalar(-10.5), Value::scalar(50)}, kNegative},
        {"MinusInfinity", 1, {Value::scalar(-INFINITY), Value::scalar(50)}, kNegative},
        {"MinusHuge", 1, {Value::scalar(-3e9), Value::scalar(50)}, kNegative},
        {"TwoToThe31", 1, {Value::scalar(2147483648.0), Value::scalar(50)}, kTooLong},
        {"Huge", 1, {Value::scalar(1e300), Value::scalar(50)}, kTooLong},
        {"Infinity", 1, {Value::scalar(INFINITY), Value::scalar(NAN)}, kTooLong}}),
    refusalName);

TEST(EquitaperInputs, ComplexScalarsAreReadByTheirRealParts) {
    const CallResult plain = window(9, 45);
    // The imaginary parts are nonzero, so using them anywhere in the calculation would show in the
    // bits.
    const CallResult complex = equitaper().call(
        1, {Value::complexDoubles({1, 1}, {9}, {-3}), Value::complexDoubles({1, 1}, {45}, {7})});
    ASSERT_TRUE(completed(plain));
    ASSERT_TRUE(completed(complex));
    EXPECT_EQ(complex.output().describe(), "9x1 double");
    EXPECT_TRUE(sameBits(complex.output().re(), plain.output().re()));
}

TEST(EquitaperInputs, LengthIsTruncatedTowardZero) {
    struct Case {
        double given;
        int length;
    };
    // -0.9 becomes 0 and gives an empty window, whereas -1 is refused as negative in the table
    // above.
    for (const Case c : {Case{5.9, 5}, Case{2.5, 2}, Case{1.99, 1}, Case{0.9, 0}, Case{-0.9, 0},
                         Case{64.0001, 64}}) {
        const CallResult truncated = window(c.given, 40);
        const CallResult whole = window(c.length, 40);
        ASSERT_TRUE(completed(truncated)) << c.given;
        ASSERT_TRUE(completed(whole)) << c.length;
        EXPECT_EQ(truncated.output().describe(), std::to_string(c.length) + "x1 double") << c.given;
        // The series parameter depends on n - 1 too, so a module that truncated only the output
        // size and computed with 5.9 would fail here.
        EXPECT_TRUE(sameBits(truncated.output().re(), whole.output().re())) << c.given;
    }
}

TEST(EquitaperInputs, NoOutputsRequestedStillFillsSlotOne) {
    const CallResult quiet = window(8, 60, 0);
    const CallResult asked = window(8, 60, 1);
    ASSERT_TRUE(completed(quiet));
    // MATLAB assigns the first output to ans even when the caller asks for none, so a call with
    // nlhs = 0 still has to deliver it.
    ASSERT_EQ(quiet.outputs.size(), 1u);
    ASSERT_TRUE(quiet.outputs[0].has_value());
    EXPECT_EQ(quiet.output(), asked.output());
}

// ---------------------------------------------------------------------------
// Small windows

struct Printed {
    int n;
    double r;
    std::vector<double> values;  // to six decimals
};

class EquitaperPrinted : public ::testing::TestWithParam<Printed> {};

TEST_P(EquitaperPrinted, MatchesToSixDecimals) {
    const Printed &c = GetParam();
    const std::vector<double> w = windowValues(c.n, c.r);
    ASSERT_EQ(w.size(), c.values.size());
    // The printed values are rounded to six decimals and can be off by 5e-7, so the tolerance
    // leaves a little room beyond that.
    for (std::size_t k = 0; k < w.size(); ++k) EXPECT_NEAR(w[k], c.values[k], 1e-6) << "k = " << k;
}

// For n = 3 and r = 50 the series parameter is 0.993695 and the end value 1 / (n - 1) = 0.5, so
// the scaled ends are 0.5 / 0.993695 = 0.503172. At 5 dB the end value is the larger one and the
// centre drops below 1 instead.
INSTANTIATE_TEST_SUITE_P(
    Windows, EquitaperPrinted,
    ::testing::Values(
        Printed{2, 50, {1, 1}},
        Printed{3, 50, {0.503172, 1, 0.503172}},
        Printed{3, 5, {1, 0.560260, 1}},
        Printed{4, 50, {0.351931, 1, 1, 0.351931}},
        Printed{5, 50, {0.205494, 0.701046, 1, 0.701046, 0.205494}},
        Printed{8, 60, {0.068476, 0.303219, 0.686847, 1, 1, 0.686847, 0.303219, 0.068476}}));

TEST(EquitaperSmall, ThreeSamplesAtFiveDecibelsAreEndsOverTwiceQ) {
    // The peak is the end value 1/2, so the centre is q / (1/2).
    const double q = seriesParameter(3, 5);
    // Pins the helper to a known number before other tests rely on it as their reference.
    EXPECT_NEAR(q, 0.280130, 1e-6);
    EXPECT_TRUE(sameBits(windowValues(3, 5), {1.0, q / 0.5, 1.0}));
}

TEST(EquitaperSmall, FiveSamplesAreTheSeriesWrittenOut) {
    // w = [e, q, q + q q / 2, q, e] with e = 1/4, divided by its centre.
    for (const double r : {20.0, 50.0, 90.0}) {
        const double q = seriesParameter(5, r);
        // The product is the single term j = 1 for n = 5, k = 2, where both factors k - j and n -
        // k - j - 1 are 1. Adding q last matches the summation order, which decides the final bit.
        const double centre = q * ((q * 1 * 1) / 2.0) + q;
        // The expected values divide by the centre, which is right only while the centre exceeds
        // the end value 1/4.
        ASSERT_GT(centre, 0.25);
        EXPECT_TRUE(sameBits(windowValues(5, r),
                             {0.25 / centre, q / centre, 1.0, q / centre, 0.25 / centre}))
            << "r = " << r;
    }
}

// The defining double arithmetic: for position k = 1 ... m - 1 the terms
// t_0 = q, t_j = t_(j-1) * (((q * (k - j)) * (n - k - j - 1)) / (j (j + 1))),
// summed from j = 1, then q added last; every value divided by the peak.
TEST(EquitaperSmall, FollowsTheSeriesBitForBit) {
    for (const double r : {12.0, 45.0, 110.0}) {
        for (const int n : {6, 7, 10, 31, 64, 200, 513}) {
            const double q = seriesParameter(n, r);
            const double e = 1.0 / (n - 1);
            // The ends keep this value; the loop below overwrites the samples between them.
            std::vector<double> w(n, e);
            double peak = e;
            // Runs up to the middle, rounded up: for n = 7, k goes from 1 to 3, and at k = 3 both
            // assignments hit the same centre sample.
            for (int k = 1; k < (n + 1) / 2; ++k) {
                double term = q, sum = 0;
                for (int j = 1; j < k; ++j) {
                    // Evaluated from left to right as the comment above spells out; regrouping the
                    // factors would change the rounding. For n = 6, k = 2, j = 1 the factor is q *
                    // 1 * 2 / 2 = q, so the sample becomes q * q + q.
                    term *= q * (k - j) * (n - k - j - 1) / (double(j) * (j + 1));
                    sum += term;
                }
                w[k] = w[n - 1 - k] = sum + q;
                // The peak starts at the end value, so it stays there when no inner sample is
                // larger. With a NaN sum the comparison is false as well.
                if (sum + q > peak) peak = sum + q;
            }
            for (double &v : w) v /= peak;
            EXPECT_TRUE(sameBits(windowValues(n, r), w)) << "n = " << n << ", r = " << r;
        }
    }
}

TEST(EquitaperSmall, ThirtyOneSamplesAtFortyDecibelsHaveRaisedEnds) {
    const std::vector<double> w = windowValues(31, 40);
    ASSERT_EQ(w.size(), 31u);
    EXPECT_NEAR(w[0], 0.141512, 1e-6);
    EXPECT_NEAR(w[30], 0.141512, 1e-6);
    EXPECT_NEAR(w[1], 0.129712, 1e-6);
    EXPECT_NEAR(w[29], 0.129712, 1e-6);
    // Index 15 is the centre of 0 to 30. The peak divided by itself is exactly 1, so no tolerance
    // is needed.
    EXPECT_EQ(w[15], 1.0);
}

TEST(EquitaperSmall, ThirtyOneSamplesAtTenDecibelsPeakAtTheEnds) {
    const std::vector<double> w = windowValues(31, 10);
    ASSERT_EQ(w.size(), 31u);
    EXPECT_EQ(w[0], 1.0);
    EXPECT_EQ(w[30], 1.0);
    // The range leaves out both ends, which are 1 and would hide the much lower inner samples.
    const auto [low, high] = std::minmax_element(w.begin() + 1, w.end() - 1);
    EXPECT_NEAR(*low, 0.109955, 1e-6);
    EXPECT_NEAR(*high, 0.153711, 1e-6);
}

TEST(EquitaperLengths, OneSampleIsOne) {
    // The end value 1 / (n - 1) has no meaning for one sample, and the attenuation must not
    // matter, not even a NaN.
    for (const double r : {50.0, 0.0, -20.0, double(NAN)}) EXPECT_TRUE(sameBits(windowValues(1, r), {1.0}));
}

TEST(EquitaperLengths, NoSamplesIsAnEmptyColumn) {
    const CallResult result = window(0, 50);
    ASSERT_TRUE(completed(result));
    // An empty window keeps its one column: 0x1, not 0x0.
    EXPECT_EQ(result.output().describe(), "0x1 double");
    EXPECT_EQ(result.scratchAllocations, 0);
}

// ---------------------------------------------------------------------------
// Degenerate attenuations

TEST(EquitaperAttenuation, ZeroDecibelsLeavesOnlyTheEnds) {
    for (int n = 2; n <= 12; ++n) {
        // At 0 dB the series parameter is 0, so the inner samples vanish and the ends, being the
        // peak, scale to 1. The bitwise comparison also demands +0 rather than -0.
        std::vector<double> expected(n, 0.0);
        expected.front() = expected.back() = 1.0;
        EXPECT_TRUE(sameBits(windowValues(n, 0), expected)) << "n = " << n;
    }
}

// Here x0 is below 1 or NaN, so the square root in the series parameter is NaN and spreads to the
// inner samples. NaN never wins the peak comparison, so the ends are divided by their own value
// and come out as exactly 1.
TEST(EquitaperAttenuation, NegativeOrNaNGivesNaNInsideAndOneAtTheEnds) {
    for (const double r : {-0.5, -40.0, double(NAN), -double(INFINITY)}) {
        for (const int n : {3, 4, 7, 10}) {
            const std::vector<double> w = windowValues(n, r);
            ASSERT_EQ(w.size(), static_cast<std::size_t>(n));
            EXPECT_EQ(w.front(), 1.0) << "r = " << r << ", n = " << n;
            EXPECT_EQ(w.back(), 1.0) << "r = " << r << ", n = " << n;
            for (int k = 1; k < n - 1; ++k) EXPECT_TRUE(std::isnan(w[k])) << "k = " << k;
        }
        // Two samples are both ends, so no NaN can appear.
        EXPECT_TRUE(sameBits(windowValues(2, r), {1.0, 1.0})) << "r = " << r;
    }
}

// ---------------------------------------------------------------------------
// Scratch memory

TEST(EquitaperScratch, DivisorTableOnlyFromFiveSamples) {
    // The largest divisor index is the half length, rounded up, minus 2: none for n = 4, one for n
    // = 5.
    for (const int n : {0, 1, 2, 3, 4}) {
        const CallResult result = window(n, 50);
        ASSERT_TRUE(completed(result));
        EXPECT_EQ(result.scratchAllocations, 0) << "n = " << n;
    }
}

TEST(EquitaperScratch, FailedDivisorTableIsRefused) {
    // The tables run from a single entry at n = 5 to 98 entries at n = 200.
    for (const int n : {5, 6, 33, 200}) {
        EXPECT_EQ(sweepAllocationFailures(equitaper(), 1, {Value::scalar(n), Value::scalar(50)},
                                          "Failed to allocate work array"),
                  1)
            << "n = " << n;
    }
}

// 2147483647 is the largest length that passes the range check, so the refusal must come from the
// allocation and not from kTooLong.
TEST(EquitaperScratch, LongestLengthAsksForMoreThanMemoryAndIsRefused) {
    // 2^30 - 2 divisors of 8 bytes cannot be had in 32 bits of address space.
    EXPECT_TRUE(refusedWith(window(2147483647.0, 50), "Failed to allocate work array"));
}

// ---------------------------------------------------------------------------
// Shape of the window

struct Shape {
    int n;
    double r;
};

std::vector<Shape> shapeCases() {
    std::vector<Shape> cases;
    for (const double r : {10.0, 25.0, 40.0, 60.0, 100.0, 150.0}) {
        // Starts at 2 because the reference window divides by n - 1.
        for (int n = 2; n <= 40; ++n) cases.push_back({n, r});
        for (const int n : {63, 64, 101, 256}) cases.push_back({n, r});
    }
    return cases;
}

class EquitaperShape : public ::testing::TestWithParam<Shape> {};

TEST_P(EquitaperShape, SymmetricWithLargestValueExactlyOne) {
    const Shape c = GetParam();
    const std::vector<double> w = windowValues(c.n, c.r);
    ASSERT_EQ(w.size(), static_cast<std::size_t>(c.n));
    std::vector<double> mirrored(w.rbegin(), w.rend());
    EXPECT_TRUE(sameBits(w, mirrored));
    EXPECT_EQ(bitsOf(*std::max_element(w.begin(), w.end())), bitsOf(1.0));
    // A positive attenuation gives a positive series parameter and only positive terms. The
    // comparison also fails on NaN, which max_element above could miss.
    for (const double v : w) EXPECT_GT(v, 0.0);
}

TEST_P(EquitaperShape, AgreesWithTheChebyshevResponse) {
    const Shape c = GetParam();
    const std::vector<double> w = windowValues(c.n, c.r);
    const std::vector<long double> reference = chebyshevWindow(c.n, c.r);
    ASSERT_EQ(w.size(), reference.size());
    // Both windows have a largest value of 1, so this absolute tolerance is relative to the peak.
    for (int k = 0; k < c.n; ++k)
        EXPECT_NEAR(w[k], static_cast<double>(reference[k]), 1e-11) << "k = " << k;
}

INSTANTIATE_TEST_SUITE_P(Windows, EquitaperShape, ::testing::ValuesIn(shapeCases()),
                         [](const ::testing::TestParamInfo<Shape> &info) {
                             // GoogleTest wants unique names of letters, digits and underscores,
                             // hence the cast that drops the decimal point. Two attenuations with
                             // the same whole part would clash at equal n.
                             return "n" + std::to_string(info.param.n) + "_r" +
                                    std::to_string(static_cast<int>(info.param.r));
                         });

// Has its own short list of cases because each costs about 100 n squared cosines, some 1.6 million
// for n = 128.
class EquitaperSideLobes : public ::testing::TestWithParam<Shape> {};

// From a finely sampled amplitude response on [0, pi]: the main lobe ends at
// the first sign change; every local maximum of |A| after it lies r dB below
// A(0), within 0.01 dB (the grid misses a lobe's top by far less).
TEST_P(EquitaperSideLobes, AreAllRDecibelsBelowTheMainLobe) {
    const Shape c = GetParam();
    const std::vector<double> w = windowValues(c.n, c.r);
    ASSERT_EQ(w.size(), static_cast<std::size_t>(c.n));
    // There are about n / 2 lobes on [0, pi], so each spans roughly 200 grid steps.
    const int points = 100 * c.n;
    std::vector<long double> a(points + 1);
    for (int i = 0; i <= points; ++i) a[i] = amplitude(w, pi * i / points);
    int first = 1;
    while (first <= points && a[first] > 0) ++first;
    // Without a sign change the loop below would check nothing and the test would pass.
    ASSERT_LE(first, points) << "no side lobes";
    int lobes = 0;
    for (int i = first; i <= points; ++i) {
        const long double here = std::fabs(a[i]);
        // |A| is mirrored about omega = pi, so the last point needs only its left neighbour. Odd
        // lengths have a lobe top there; even lengths fall to zero. Index i - 1 is valid because
        // first is at least 1.
        const bool top = here >= std::fabs(a[i - 1]) && (i == points || here >= std::fabs(a[i + 1]));
        if (!top) continue;
        ++lobes;
        // A ratio of amplitudes, so the scaling of the window cancels out.
        const double level = static_cast<double>(20 * std::log10(a[0] / here));
        EXPECT_NEAR(level, c.r, 0.01) << "lobe at omega = " << pi * i / points;
    }
    // For n = 8 this asks for the 3 inner extrema of T_7 at positive arguments. Odd lengths have
    // one more, at omega = pi.
    EXPECT_GE(lobes, c.n / 2 - 1);
}

INSTANTIATE_TEST_SUITE_P(Windows, EquitaperSideLobes,
                         ::testing::Values(Shape{5, 30}, Shape{8, 60}, Shape{16, 40}, Shape{31, 10},
                                           Shape{31, 40}, Shape{32, 80}, Shape{51, 100},
                                           Shape{100, 50}, Shape{128, 120}),
                         [](const ::testing::TestParamInfo<Shape> &info) {
                             return "n" + std::to_string(info.param.n) + "_r" +
                                    std::to_string(static_cast<int>(info.param.r));
                         });

// Past 92,684 samples the divisors j (j + 1) no longer fit in 32 bits. The
// window is checked where the largest divisors are used, around the centre,
// and at the ends (a window this long peaks at its ends).
TEST(EquitaperLong, BeyondThirtyTwoBitDivisors) {
    // The half length is 46345, so j runs up to 46343. The product 46340 * 46341 = 2147441940
    // still fits in a signed 32-bit integer, 46341 * 46342 = 2147534622 does not.
    const int n = 92690;
    const double r = 100;
    const std::vector<double> w = windowValues(n, r);
    ASSERT_EQ(w.size(), static_cast<std::size_t>(n));
    std::vector<double> mirrored(w.rbegin(), w.rend());
    EXPECT_TRUE(sameBits(w, mirrored));
    EXPECT_EQ(*std::max_element(w.begin(), w.end()), 1.0);
    // Only an end and the centre are evaluated, since a full reference window would take about 8.6
    // billion terms.
    const long double peak = std::max(chebyshevValue(n, r, 0), chebyshevValue(n, r, n / 2));
    // Sample k uses divisors with j < k, so 46341 is the last position without an oversized
    // divisor and 46342 the first with one. 46344 ends the first half.
    for (const int k : {0, 1, 1000, 30000, 46340, 46341, 46342, 46343, 46344}) {
        const double expected = static_cast<double>(chebyshevValue(n, r, k) / peak);
        EXPECT_NEAR(w[k], expected, 1e-9) << "k = " << k;
    }
}

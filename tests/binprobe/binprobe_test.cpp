// binprobe: argument checks in their order, the shape of the output, the
// small known transforms, and agreement with the transform summed directly
// in long double for whole and fractional bins, real and complex signals.
#include "refusals.h"
#include "testing.h"

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

using Complex = std::complex<double>;
using LongComplex = std::complex<long double>;

// Runs the module for the tests below; the refusal table is the exception and names the module
// itself.
const Module &binprobe() { return module("binprobe"); }

// Pairs the two planes of an output into complex numbers. The loop stops at the shorter plane, so
// planes of unequal length give a short vector instead of a read past the end, and the callers'
// size assertions then fail. The class check is an EXPECT because gtest's ASSERT macros work only
// in functions that return void.
std::vector<Complex> valuesOf(const Value &y) {
    EXPECT_TRUE(y.isComplex) << y.describe();
    const std::vector<double> re = y.re();
    const std::vector<double> im = y.im();
    std::vector<Complex> values;
    for (std::size_t p = 0; p < re.size() && p < im.size(); ++p) values.emplace_back(re[p], im[p]);
    return values;
}

// The bins of a call that must complete.
std::vector<Complex> bins(const Value &x, const std::vector<double> &b) {
    // The bins go in as a row whatever the test; only the values matter here, since valuesOf drops
    // the output's shape.
    const CallResult result = binprobe().call(1, {x, Value::row(b)});
    EXPECT_TRUE(completed(result));
    // A failed call has already been reported above. Returning no values avoids reading an output
    // that may not exist, and the caller's assertion on the count ends the test.
    if (!result.completed()) return {};
    return valuesOf(result.output());
}

// The L suffix matters: without it the literal would round to double, and the reference sum would
// carry the same size of angle error as the arithmetic it judges.
const long double pi = 3.141592653589793238462643383279502884L;

// e^(j 2 pi (b - 1)) sum_k x[k] e^(-j 2 pi (b - 1) k / N): for a whole b the
// DFT value X[b - 1], for a fractional one the DTFT at 2 pi (b - 1) / N
// turned by the phase that one pass of the recurrence leaves on it.
LongComplex directSum(const std::vector<double> &re, const std::vector<double> &im, double b) {
    // Taken as long double so that the division by n in the angle is not done in double or in
    // integers.
    const long double n = re.size();
    // b is widened before the subtraction, so b - 1 is not rounded to double first.
    const long double f = static_cast<long double>(b) - 1;
    LongComplex sum = 0;
    for (std::size_t k = 0; k < re.size(); ++k) {
        // An empty im marks a real signal, whose samples get a zero imaginary part.
        const LongComplex x(re[k], im.empty() ? 0.0L : im[k]);
        sum += x * std::polar(1.0L, -2 * pi * f * k / n);
    }
    // For a whole b this factor is 1 up to rounding. For the single sample 5 at b = 1.5, f = 0.5
    // and the sum is 5; the factor e^(j pi) = -1 turns it into -5, the value the
    // SampleBinOneAndAHalf case expects.
    return sum * std::polar(1.0L, 2 * pi * f);
}

}  // namespace

// ---------------------------------------------------------------------------
// Argument checks

const std::string kCount = "Not enough input arguments.";
const std::string kSignal = "Signal must be a full double-precision array.";
const std::string kBins = "Bins must be a full double-precision array.";
// An empty signal is refused only when there are bins to compute. With empty bins the call
// completes with an empty output, as the EmptyBinsOfEmpty shapes below require.
const std::string kEmpty = "Signal must not be empty when bins are given.";

// The "Before" cases break two rules at once and so fix the order of the checks: a lone char
// signal gets the count message, a single signal with char bins the signal message, and an empty
// signal with int32 bins the bins message. The empty-signal check therefore comes last.
INSTANTIATE_TEST_SUITE_P(
    Binprobe, Refusals,
    refusalsOf("binprobe", {
        {"NoInputs", 1, {}, kCount},
        {"SignalOnly", 1, {Value::row({1, 2, 3})}, kCount},
        {"CountBeforeClass", 1, {Value::chars("abc")}, kCount},
        {"SingleSignal", 1, {Value::singles({1, 3}, {1, 2, 3}), Value::scalar(1)}, kSignal},
        {"Int32Signal", 1, {Value::int32s({1, 2}, {1, 2}), Value::scalar(1)}, kSignal},
        {"CharSignal", 1, {Value::chars("ab"), Value::scalar(1)}, kSignal},
        {"LogicalSignal", 1, {Value::logicals({1, 2}, {true, false}), Value::scalar(1)}, kSignal},
        {"SparseSignal", 1, {Value::sparse(Value::column({1, 0, 2})), Value::scalar(1)}, kSignal},
        {"SignalBeforeBins", 1, {Value::singles({1, 1}, {1}), Value::chars("a")}, kSignal},
        {"SingleBins", 1, {Value::row({1, 2}), Value::singles({1, 1}, {1})}, kBins},
        {"SparseBins", 1, {Value::row({1, 2}), Value::sparse(Value::row({1, 0, 2}))}, kBins},
        {"BinsBeforeEmpty", 1, {Value::empty(), Value::int32s({1, 1}, {1})}, kBins},
        {"EmptySignal", 1, {Value::empty(), Value::scalar(1)}, kEmpty},
        {"EmptyRowSignal", 1, {Value::empty(1, 0), Value::row({1, 2})}, kEmpty},
        {"EmptyColumnSignal", 1, {Value::empty(0, 1), Value::column({1.5})}, kEmpty}}),
    refusalName);

// The extra input is a char array, a class refused as a signal, so completing shows that it is not
// checked either.
TEST(BinprobeInputs, InputsAfterTheSecondAreIgnored) {
    const Value x = Value::row({1, 2, 3, 4});
    const Value b = Value::row({1, 2.5});
    const CallResult two = binprobe().call(1, {x, b});
    const CallResult three = binprobe().call(1, {x, b, Value::chars("ignored")});
    ASSERT_TRUE(completed(two));
    ASSERT_TRUE(completed(three));
    EXPECT_EQ(three.output(), two.output());
}

// The imaginary parts 9 and -9 are far from zero, so any use of them would change the output.
TEST(BinprobeInputs, ComplexBinsAreReadByTheirRealParts) {
    const Value x = Value::column({3, -1, 4, 1, -5});
    const CallResult plain = binprobe().call(1, {x, Value::row({2, 3.5})});
    const CallResult complex = binprobe().call(1, {x, Value::complexDoubles({1, 2}, {2, 3.5}, {9, -9})});
    ASSERT_TRUE(completed(plain));
    ASSERT_TRUE(completed(complex));
    EXPECT_EQ(complex.output(), plain.output());
}

// Asking for no output still yields one value, and asking for two leaves the second slot unfilled
// without failing the call.
TEST(BinprobeOutputs, OnlySlotOneIsFilledWhateverIsAsked) {
    const std::vector<Value> inputs = {Value::row({1, 2, 3, 4}), Value::row({2})};
    const CallResult one = binprobe().call(1, inputs);
    ASSERT_TRUE(completed(one));
    for (const int nlhs : {0, 2}) {
        const CallResult result = binprobe().call(nlhs, inputs);
        ASSERT_TRUE(completed(result)) << "nlhs = " << nlhs;
        // nlhs = 0 gives one slot and nlhs = 2 gives two.
        ASSERT_EQ(result.outputs.size(), static_cast<std::size_t>(nlhs > 1 ? nlhs : 1));
        EXPECT_EQ(result.output(), one.output()) << "nlhs = " << nlhs;
        if (nlhs == 2) {
            EXPECT_FALSE(result.outputs[1].has_value());
        }
    }
    // This call must also finish without any scratch allocation being counted.
    EXPECT_EQ(one.scratchAllocations, 0);
}

// ---------------------------------------------------------------------------
// Shape of the output

struct Orientation {
    std::string name;
    Value x;
    Value b;
    // The text that describe() gives, so one string comparison covers the dimensions and the
    // class, complex included.
    std::string expected;
};

class BinprobeOrientation : public ::testing::TestWithParam<Orientation> {};

// A signal with more than one row gives a column, any other a row; the length is the number of
// bins, whatever their shape. So 2x2 bins on a row signal give 1x4, and a 2x4 signal with three
// bins gives 3x1.
TEST_P(BinprobeOrientation, FollowsTheSignalsRows) {
    const Orientation &c = GetParam();
    const CallResult result = binprobe().call(1, {c.x, c.b});
    ASSERT_TRUE(completed(result));
    EXPECT_EQ(result.output().describe(), c.expected);
}

// The edge cases follow the same rule. A 1x2x3 signal has one row and gives a row. A signal with
// no rows counts with the single-row ones, so a 0x1 signal with empty bins gives 1x0, while a 3x1
// signal with empty bins gives 0x1.
INSTANTIATE_TEST_SUITE_P(
    Shapes, BinprobeOrientation,
    ::testing::Values(
        Orientation{"RowByRow", Value::row({1, 2, 3}), Value::row({1, 2}), "1x2 complex double"},
        Orientation{"RowByColumn", Value::row({1, 2, 3}), Value::column({1, 2}), "1x2 complex double"},
        Orientation{"RowByMatrix", Value::row({1, 2, 3}), Value::matrix(2, 2, {1, 2, 3, 4}),
                    "1x4 complex double"},
        Orientation{"ColumnByRow", Value::column({1, 2, 3}), Value::row({1, 2}), "2x1 complex double"},
        Orientation{"ColumnByColumn", Value::column({1, 2, 3}), Value::column({1, 2}),
                    "2x1 complex double"},
        Orientation{"MatrixByRow", Value::matrix(2, 4, {1, 2, 3, 4, 5, 6, 7, 8}), Value::row({1, 2, 3}),
                    "3x1 complex double"},
        Orientation{"ScalarByColumn", Value::scalar(5), Value::column({1, 2, 3}), "1x3 complex double"},
        Orientation{"ThreeDimensional", Value::doubles({2, 2, 2}, {1, 2, 3, 4, 5, 6, 7, 8}),
                    Value::row({1, 2}), "2x1 complex double"},
        Orientation{"ThreeDimensionalOneRow", Value::doubles({1, 2, 3}, {1, 2, 3, 4, 5, 6}),
                    Value::row({1, 2}), "1x2 complex double"},
        Orientation{"ComplexColumn", Value::complexDoubles({2, 1}, {1, 2}, {0, 1}), Value::scalar(1),
                    "1x1 complex double"},
        Orientation{"EmptyBinsOfRow", Value::row({1, 2, 3}), Value::empty(), "1x0 complex double"},
        Orientation{"EmptyBinsOfColumn", Value::column({1, 2, 3}), Value::empty(1, 0),
                    "0x1 complex double"},
        Orientation{"EmptyBinsOfScalar", Value::scalar(2), Value::empty(0, 1), "1x0 complex double"},
        Orientation{"EmptyBinsOfEmpty", Value::empty(), Value::empty(), "1x0 complex double"},
        Orientation{"EmptyBinsOfEmptyColumn", Value::empty(0, 1), Value::empty(0, 1),
                    "1x0 complex double"},
        Orientation{"EmptyBinsOfEmptyComplex", Value::complexDoubles({1, 0}, {}, {}), Value::empty(),
                    "1x0 complex double"}),
    [](const ::testing::TestParamInfo<Orientation> &info) { return info.param.name; });

// Both signals have more than one row, so both outputs are 4x1 and can be compared whole; a row
// signal with the same samples would give 1x4.
TEST(BinprobeShapes, MatrixIsTakenAsOneSequenceInColumnOrder) {
    const std::vector<double> samples = {1, -2, 3.5, 4, 0.25, -6, 7, 8};
    const std::vector<double> b = {1, 2, 3.25, 8};
    const CallResult matrix = binprobe().call(1, {Value::matrix(2, 4, samples), Value::row(b)});
    const CallResult column = binprobe().call(1, {Value::column(samples), Value::row(b)});
    ASSERT_TRUE(completed(matrix));
    ASSERT_TRUE(completed(column));
    EXPECT_EQ(matrix.output(), column.output());
}

// ---------------------------------------------------------------------------
// Known transforms

struct Known {
    std::string name;
    Value x;
    double b;
    Complex expected;
    // Zero asks for equality, though -0 still passes for 0; the bit tests further down tell the
    // two apart.
    double tolerance;
};

class BinprobeKnown : public ::testing::TestWithParam<Known> {};

TEST_P(BinprobeKnown, GivesTheTransformValue) {
    const Known &c = GetParam();
    const std::vector<Complex> y = bins(c.x, {c.b});
    // Checked before y[0] is read, since a failed call comes back as an empty vector.
    ASSERT_EQ(y.size(), 1u);
    EXPECT_NEAR(y[0].real(), c.expected.real(), c.tolerance);
    EXPECT_NEAR(y[0].imag(), c.expected.imag(), c.tolerance);
}

const Value kRamp = Value::row({1, 2, 3, 4});

// Bins count from 1 and repeat every N, so for N = 4 bins 5 and -3 equal bin 1, and bin 0 equals
// bin 4. Only bin 1 itself has tolerance 0: its angle is exactly zero, whereas bin 5 has an angle
// of 2 pi rounded to double, whose sine is not quite zero. The bin 1.5 case is loose because its
// expected value is written to six decimals. For the impulse only the phase turn by 2 pi 1.7 is
// left.
INSTANTIATE_TEST_SUITE_P(
    Values, BinprobeKnown,
    ::testing::Values(
        Known{"RampBin1", kRamp, 1, {10, 0}, 0},
        Known{"RampBin2", kRamp, 2, {-2, 2}, 1e-14},
        Known{"RampBin3", kRamp, 3, {-2, 0}, 1e-14},
        Known{"RampBin4", kRamp, 4, {-2, -2}, 1e-14},
        Known{"RampBin5IsBin1", kRamp, 5, {10, 0}, 1e-14},
        Known{"RampBin0IsBin4", kRamp, 0, {-2, -2}, 1e-14},
        Known{"RampBinMinus3IsBin1", kRamp, -3, {10, 0}, 1e-13},
        Known{"RampBinOneAndAHalf", kRamp, 1.5, {0.414214, 7.242641}, 1e-6},
        Known{"SampleBin1", Value::scalar(5), 1, {5, 0}, 0},
        Known{"SampleBin2", Value::scalar(5), 2, {5, 0}, 1e-14},
        Known{"SampleBinOneAndAHalf", Value::scalar(5), 1.5, {-5, 0}, 1e-14},
        Known{"ComplexSampleBinOneAndAQuarter", Value::complexDoubles({1, 1}, {5}, {1}), 1.25, {-1, 5},
              1e-14},
        Known{"ComplexRotationBin1", Value::complexDoubles({1, 3}, {1, 0, -1}, {0, 1, 0}), 1, {0, 1}, 0},
        Known{"ComplexWithZeroImaginaryPlane", Value::complexDoubles({1, 4}, {1, 2, 3, 4}, {0, 0, 0, 0}), 2,
              {-2, 2}, 1e-14},
        Known{"ImpulseIsFlatAtFractionalBin", Value::row({1, 0, 0, 0, 0}), 2.7,
              {std::cos(2 * M_PI * 1.7), std::sin(2 * M_PI * 1.7)}, 1e-14}),
    [](const ::testing::TestParamInfo<Known> &info) { return info.param.name; });

TEST(BinprobeKnownBits, WholeSumsAtBinOneAreExact) {
    // theta = 0: c = 1, s = 0, g = 2, and the recurrence stays in small integers.
    const std::vector<Complex> ramp = bins(kRamp, {1, 2, 3, 4, 5, 0, 1.5, 1});
    // With g = 2 the ramp leaves the states 1, 4, 10, 20, so the real part is 20 - 10 = 10 and the
    // imaginary part 0 * 20 = 0. Bin 1 stands first and last, so its bits must not depend on its
    // place among the bins.
    ASSERT_EQ(ramp.size(), 8u);
    EXPECT_TRUE(sameBits({ramp[0].real(), ramp[0].imag(), ramp[7].real(), ramp[7].imag()},
                         {10.0, 0.0, 10.0, 0.0}));
    const std::vector<Complex> rotation =
        bins(Value::complexDoubles({1, 3}, {1, 0, -1}, {0, 1, 0}), {1});
    // The real plane runs 1, 2, 2 and gives 2 - 2 = 0; the imaginary plane runs 0, 1, 2 and gives
    // 2 - 1 = 1.
    ASSERT_EQ(rotation.size(), 1u);
    EXPECT_TRUE(sameBits({rotation[0].real(), rotation[0].imag()}, {0.0, 1.0}));
}

TEST(BinprobeKnownBits, RealSignalAtBinOneHasZeroImaginaryPart) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> uniform(-1, 1);
    for (const int n : {1, 2, 3, 17, 100, 1000}) {
        std::vector<double> x(n);
        for (double &v : x) v = uniform(random);
        // The fractional bin in the middle has a nonzero sine, which must not leak into the bin 1
        // results on either side of it.
        const std::vector<Complex> y = bins(Value::column(x), {1, 1.5, 1});
        ASSERT_EQ(y.size(), 3u);
        // This compares values, not bits, so a zero of either sign passes; the sign follows the
        // last state, which can be negative for random samples.
        EXPECT_EQ(y[0].imag(), 0.0) << "n = " << n;
        EXPECT_EQ(y[2].imag(), 0.0) << "n = " << n;
        // Positive sum, so the zero is +0.
        x.push_back(2.0 * n);
        const std::vector<Complex> shifted = bins(Value::column(x), {1});
        ASSERT_EQ(shifted.size(), 1u);
        EXPECT_EQ(bitsOf(shifted[0].imag()), bitsOf(0.0)) << "n = " << n;
    }
}

// The defining double arithmetic, step by step: theta = (b - 1) * (8 atan(1) / N),
// S = (g S1 - S2) + x[k] on each plane, then
// re = (c R1 - s I1) - R2, im = (c I1 + s R1) - I2 (I = 0 for a real signal).
TEST(BinprobeKnownBits, FollowsTheRecurrenceBitForBit) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> uniform(-3, 3);
    for (const int n : {1, 2, 5, 33, 256}) {
        for (const bool complex : {false, true}) {
            std::vector<double> re(n), im(complex ? n : 0);
            for (double &v : re) v = uniform(random);
            for (double &v : im) v = uniform(random);
            // The fourth bin has an angle of about pi, and n + 1 lies one full period after bin 1.
            // The others are whole, fractional, negative and random.
            const std::vector<double> b = {1, 2, 0.5, 1 + n / 2.0, 7.125, -4, n + 1.0, uniform(random)};
            std::vector<double> expectedRe, expectedIm;
            // The division comes before the multiplication by bin - 1; the other order could round
            // differently and break the bit comparison.
            const double omega0 = (8 * std::atan(1.0)) / n;
            for (const double bin : b) {
                const double theta = (bin - 1) * omega0;
                const double s = std::sin(theta), c = std::cos(theta), g = c + c;
                // The state starts at the first sample, so for n = 1 the loop does not run and the
                // real signal's result is c * x[0] and s * x[0].
                double r1 = re[0], r2 = 0, i1 = complex ? im[0] : 0, i2 = 0;
                for (int k = 1; k < n; ++k) {
                    // Each operation has to round by itself in this order. A fused multiply-add
                    // would round once for two operations and could change the last bit.
                    const double r = (g * r1 - r2) + re[k];
                    r2 = r1;
                    r1 = r;
                    if (complex) {
                        const double i = (g * i1 - i2) + im[k];
                        i2 = i1;
                        i1 = i;
                    }
                }
                // The real signal has its own shorter formulas because adding zero terms is not
                // neutral for bits: with s * r1 = -0, the complex form gives (0 + -0) - 0 = +0,
                // while the real form keeps -0.
                expectedRe.push_back(complex ? (c * r1 - s * i1) - r2 : c * r1 - r2);
                expectedIm.push_back(complex ? (c * i1 + s * r1) - i2 : s * r1);
            }
            const Value x = complex ? Value::complexDoubles({1, n}, re, im) : Value::row(re);
            const CallResult result = binprobe().call(1, {x, Value::column(b)});
            ASSERT_TRUE(completed(result));
            EXPECT_TRUE(sameBits(result.output().re(), expectedRe)) << "n = " << n << ", complex " << complex;
            EXPECT_TRUE(sameBits(result.output().im(), expectedIm)) << "n = " << n << ", complex " << complex;
        }
    }
}

// ---------------------------------------------------------------------------
// Against the direct sum

struct Direct {
    int n;
    bool complex;
};

class BinprobeDirect : public ::testing::TestWithParam<Direct> {};

// Whole bins across more than one period and fractional bins. The bound
// grows with N (rounding in the recurrence) and with |b - 1| (the rounding
// of theta, turned N times); the errors measured stay below a third of it.
TEST_P(BinprobeDirect, AgreesWithTheSumInLongDouble) {
    const Direct c = GetParam();
    // Each length and kind gets its own repeatable seed, such as 7000 for seven real samples and
    // 1000001 for a thousand complex ones.
    std::mt19937 random(1000 * c.n + c.complex);
    std::uniform_real_distribution<double> uniform(-1, 1);
    // im stays empty for a real signal, which is how directSum recognises one.
    std::vector<double> re(c.n), im;
    for (double &v : re) v = uniform(random);
    if (c.complex) {
        im.resize(c.n);
        for (double &v : im) v = uniform(random);
    }
    std::vector<double> b;
    // Two bins on either side of the period 1 ... N: for N = 7 these are -1 to 9.
    for (int k = -1; k <= c.n + 2; ++k) b.push_back(k);
    // c.n / 3 is an integer division, so the shift is a whole number of bins and the fractions
    // survive: for N = 64, 0.5 becomes 21.5. The value 1 + 1e-9 gives a bin just beside a whole
    // one.
    for (const double f : {0.5, 1.25, 1.5, 1.0 + 1e-9, 2.0 / 3.0, 0.999, -2.75})
        b.push_back(f + c.n / 3);
    // Random bins spread over one period, from 1 up to 1 + N.
    for (int k = 0; k < 10; ++k) b.push_back(1 + c.n * (uniform(random) + 1) / 2);

    const Value x = c.complex ? Value::complexDoubles({c.n, 1}, re, im) : Value::column(re);
    const std::vector<Complex> y = bins(x, b);
    ASSERT_EQ(y.size(), b.size());
    // The sum of the magnitudes bounds every transform value, since each sample is multiplied by a
    // factor of magnitude 1. It sets the scale of the tolerance.
    double size = 0;
    for (int k = 0; k < c.n; ++k) size += std::abs(Complex(re[k], c.complex ? im[k] : 0.0));
    const double eps = std::numeric_limits<double>::epsilon();
    for (std::size_t p = 0; p < b.size(); ++p) {
        const LongComplex expected = directSum(re, im, b[p]);
        // For one sample of magnitude 1 at bin 1 this is 4 * eps * 2, about 1.8e-15. For N = 1000
        // at bin 501 the last factor is 1000 + 1000 + 1 = 2001.
        const double tolerance = 4 * eps * size * (c.n + 2 * std::fabs(b[p] - 1) + 1);
        // EXPECT_NEAR takes doubles; narrowing the reference costs at most half a unit in its last
        // place, well inside the tolerance.
        EXPECT_NEAR(y[p].real(), static_cast<double>(expected.real()), tolerance) << "bin " << b[p];
        EXPECT_NEAR(y[p].imag(), static_cast<double>(expected.imag()), tolerance) << "bin " << b[p];
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, BinprobeDirect,
                         ::testing::Values(Direct{1, false}, Direct{2, false}, Direct{7, false},
                                           Direct{64, false}, Direct{255, false}, Direct{1000, false},
                                           Direct{1, true}, Direct{3, true}, Direct{16, true},
                                           Direct{101, true}, Direct{1000, true}),
                         [](const ::testing::TestParamInfo<Direct> &info) {
                             // The prefix keeps the names unique, as gtest requires: lengths 1 and
                             // 1000 occur both as real and as complex.
                             return (info.param.complex ? "Complex" : "Real") + std::to_string(info.param.n);
                         });

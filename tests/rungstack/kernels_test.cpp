// The filter kernels: small cases worked by hand, the exact arithmetic of
// each form, the walk over channels, continuation from final conditions, the
// transfer functions of both structures, and the IIR kernels' buffer.
#include "rungstack_support.h"

#include <cmath>
#include <fstream>
#include <sstream>

using namespace rungstack_test;

namespace {

// Goes into the argument list just before the conditions value. The calls that start from rest
// leave out both, so FIR runs are {K, X} or {K, X, ic, zi}, and IIR runs are {K, V, X} or {K, V,
// X, ic, zi}.
const Value ic = Value::chars("ic");

// ---------------------------------------------------------------------------
// Hand-computed cases, exact to the bit.

struct HandCase {
    // Inputs are listed exactly as the module receives them, ic marker included. The three
    // expected values are whole Values, so a case also pins the shape of each output and whether
    // it is complex.
    const char *name;
    std::vector<Value> inputs;
    Value output1, output2, state;
};
// GoogleTest finds PrintTo by argument-dependent lookup when it prints a parameter. Without it a
// failing case would show up as a dump of the struct's bytes instead of its name. The other case
// structs have one for the same reason.
void PrintTo(const HandCase &c, std::ostream *os) { *os << c.name; }

class HandComputed : public ::testing::TestWithParam<HandCase> {};

// The assertion on completion comes first because the outputs mean something only after a call
// that finished. sameValue then compares dimensions, complexity and the bits of both planes, so +0
// and -0 count as different, which the one-tap cases depend on.
TEST_P(HandComputed, GiveExactOutputs) {
    const HandCase &c = GetParam();
    const CallResult result = rung(3, c.inputs);
    ASSERT_TRUE(completed(result));
    EXPECT_TRUE(sameValue(result.output(0), c.output1)) << "output 1";
    EXPECT_TRUE(sameValue(result.output(1), c.output2)) << "output 2";
    EXPECT_TRUE(sameValue(result.output(2), c.state)) << "final conditions";
}

// The column count comes from re alone, so im must have the same length.
Value complexRow(const std::vector<double> &re, const std::vector<double> &im) {
    return Value::complexDoubles({1, int32_t(re.size())}, re, im);
}

// The inputs are small integers and binary fractions, so the expected numbers carry no rounding.
// Two traces: IirOneStage has u = 1, 2 - 0.5*1 = 1.5, 3 - 0.5*1.5 = 2.25, doubled to 2, 3, 4.5.
// The first ladder value of IirDelayLineLadder is 1*1 + 2*7 + 3*8 + 4*9 = 75. In
// FirDelayLineShorterThanIt two samples only push 7 down to third place, so the state is 2, 1, 7.
INSTANTIATE_TEST_SUITE_P(
    Kernels, HandComputed,
    ::testing::Values(
        // f(n) = x(n) + K x(n-1), g(n) = K x(n) + x(n-1).
        HandCase{"FirOneStage", {Value::scalar(0.5), Value::row({1, 2, 3, 4})}, Value::row({1, 2.5, 4, 5.5}),
                 Value::row({0.5, 2, 3.5, 5}), Value::scalar(4)},
        // Impulse response: A(z) = 1 + (K1 + K1 K2) z^-1 + K2 z^-2, and reversed.
        HandCase{"FirTwoStagesImpulse", {Value::column({0.5, 0.25}), Value::column({1, 0, 0})},
                 Value::column({1, 0.625, 0.25}), Value::column({0.25, 0.625, 1}), Value::column({0, 0})},
        // Zero coefficients: a delay line whose first values are s_M ... s_1.
        HandCase{"FirDelayLine", {Value::column({0, 0, 0}), Value::row({1, 2, 3, 4, 5}), ic, Value::row({7, 8, 9})},
                 Value::row({1, 2, 3, 4, 5}), Value::row({9, 8, 7, 1, 2}), Value::column({5, 4, 3})},
        HandCase{"FirDelayLineShorterThanIt",
                 {Value::column({0, 0, 0}), Value::column({1, 2}), ic, Value::column({7, 8, 9})},
                 Value::column({1, 2}), Value::column({9, 8}), Value::column({2, 1, 7})},
        // f = x + K s, g = conj(K) x + s with K = 0.5i.
        HandCase{"FirComplexOneStage", {Value::complexDoubles({1, 1}, {0}, {0.5}), Value::row({1, 0})},
                 complexRow({1, 0}, {0, 0.5}), complexRow({0, 1}, {-0.5, 0}),
                 Value::complexDoubles({1, 1}, {0}, {0})},
        // u(n) = x(n) - K u(n-1); output 1 v u(n), output 2 K u(n) + u(n-1).
        HandCase{"IirOneStage", {Value::scalar(0.5), Value::scalar(2), Value::row({1, 2, 3})},
                 Value::row({2, 3, 4.5}), Value::row({0.5, 1.75, 2.625}), Value::scalar(2.25)},
        // Zero K: output 1 is the FIR filter with taps V over the data and the
        // conditions before it (x(0) = 7, x(-1) = 8, x(-2) = 9); L = M + 1.
        HandCase{"IirDelayLineLadder",
                 {Value::column({0, 0, 0}), Value::row({1, 2, 3, 4}), Value::row({1, 2, 3, 4, 5}), ic,
                  Value::column({7, 8, 9})},
                 Value::row({75, 57, 38, 20, 30}), Value::row({9, 8, 7, 1, 2}), Value::column({5, 4, 3})},
        HandCase{"IirDelayLineUnitTap", {Value::column({0, 0, 0}), Value::scalar(1), Value::row({1, 2, 3, 4, 5})},
                 Value::row({1, 2, 3, 4, 5}), Value::row({0, 0, 0, 1, 2}), Value::column({5, 4, 3})},
        // K = 0.5i, v = 1: u(n) = x(n) - K u(n-1) = 1, -0.5i; output 2 is
        // conj(K) u(n) + u(n-1) = -0.5i, 0.75.
        HandCase{"IirComplexOneStage",
                 {Value::complexDoubles({1, 1}, {0}, {0.5}), Value::scalar(1), Value::row({1, 0})},
                 complexRow({1, 0}, {0, -0.5}), complexRow({0, 0.75}, {-0.5, 0}),
                 Value::complexDoubles({1, 1}, {0}, {-0.5})},
        // Only V complex: the lattice stays real, output 1 is (1 + 2i) u(n).
        HandCase{"IirOnlyVComplex",
                 {Value::scalar(0.5), Value::complexDoubles({1, 1}, {1}, {2}), Value::row({1, 2, 3})},
                 complexRow({1, 1.5, 2.25}, {2, 3, 4.5}), complexRow({0.5, 1.75, 2.625}, {0, 0, 0}),
                 Value::complexDoubles({1, 1}, {2.25}, {0})},
        // The one-tap ladder: the real kernel gives the bare product V_1 g_0
        // (here -0), the complex kernel 0 + V_1 g_0 (+0), and a longer real
        // ladder also sums from +0.
        HandCase{"IirRealOneTapBareProduct", {Value::scalar(0), Value::scalar(-1), Value::row({0, 1})},
                 Value::row({-0.0, -1}), Value::row({0, 0}), Value::scalar(1)},
        HandCase{"IirComplexOneTapSumFromZero",
                 {Value::scalar(0), Value::scalar(-1), complexRow({0, 1}, {0, 0})},
                 complexRow({0, -1}, {0, 0}), complexRow({0, 0}, {0, 0}), Value::complexDoubles({1, 1}, {1}, {0})},
        HandCase{"IirRealTwoTapsSumFromZero", {Value::scalar(0), Value::row({-1, 0}), Value::row({0, 1})},
                 Value::row({0, -1}), Value::row({0, 0}), Value::scalar(1)}),
    caseName);

// ---------------------------------------------------------------------------
// The arithmetic of each form, operation by operation: every mix of real
// and complex K, V and X against the bits of an independent transcription
// (reference_lattice.py, which wrote data/arithmetic.txt).

struct GoldenCase {
    // The conditions are always present and always last in inputs, without the ic marker; the
    // Arithmetic test puts the marker in when it builds the call.
    std::string name;
    std::vector<Value> inputs;  // K, [V,] X, zi
    std::vector<Value> outputs;
};
void PrintTo(const GoldenCase &c, std::ostream *os) { *os << c.name; }

// "in|out ROWS COLUMNS r|c HEX..." : the real plane, then the imaginary one.
Value goldenValue(std::istringstream &line) {
    // The caller has already taken the tag off the line, so reading starts at the row count.
    int32_t rows = 0, columns = 0;
    std::string kind;
    line >> rows >> columns >> kind;
    std::vector<double> planes[2];
    const int count = kind == "c" ? 2 : 1;
    for (int p = 0; p < count; ++p)
        for (int32_t i = 0; i < rows * columns; ++i) {
            // Values travel as hexadecimal bit patterns, so no decimal conversion can round them
            // or lose the sign of a zero. The string is new for each element: on a line with too
            // few values it stays empty and stoull throws, rather than repeating the previous
            // number.
            std::string hex;
            line >> hex;
            planes[p].push_back(fromBits(std::stoull(hex, nullptr, 16)));
        }
    return count == 2 ? Value::complexDoubles({rows, columns}, planes[0], planes[1])
                      : Value::doubles({rows, columns}, planes[0]);
}

// A file that cannot be opened gives an empty list, not an error; the count check in
// ArithmeticGoldens is what turns that into a failure. The file is read both for that check and
// when the Arithmetic cases are generated.
std::vector<GoldenCase> goldenCases() {
    std::ifstream file(std::string(RUNGSTACK_DATA_DIR) + "/arithmetic.txt");
    std::vector<GoldenCase> cases;
    for (std::string text; std::getline(file, text);) {
        // A case line opens a new entry, and the in and out lines after it append to the newest
        // one, so their order in the file is the argument and output order. They rely on a case
        // line having come before them. Blank lines and lines with another tag are passed over.
        std::istringstream line(text);
        std::string tag;
        line >> tag;
        if (tag == "case") {
            cases.emplace_back();
            line >> cases.back().name;
        } else if (tag == "in") {
            cases.back().inputs.push_back(goldenValue(line));
        } else if (tag == "out") {
            cases.back().outputs.push_back(goldenValue(line));
        }
    }
    return cases;
}

class Arithmetic : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(Arithmetic, FollowsTheGroupingOfEachForm) {
    const GoldenCase &c = GetParam();
    // Guards the indexing of c.outputs below, which reads slots 0 to 2.
    ASSERT_EQ(c.outputs.size(), 3u);
    // Splits off the last input, the conditions, so that the marker can go in front of it: K, V,
    // X, zi becomes K, V, X, ic, zi, and K, X, zi becomes K, X, ic, zi.
    std::vector<Value> inputs(c.inputs.begin(), c.inputs.end() - 1);
    inputs.push_back(ic);
    inputs.push_back(c.inputs.back());
    const CallResult result = rung(3, inputs);
    ASSERT_TRUE(completed(result));
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_TRUE(sameValue(result.output(slot), c.outputs[slot])) << "output " << slot + 1;
}

// Checks the number of cases read, not their contents. A missing or shortened data file would
// otherwise just run fewer Arithmetic cases. The number has to change together with the data file.
TEST(ArithmeticGoldens, CoverEveryMixOfRealAndComplex) { EXPECT_EQ(goldenCases().size(), 28u); }

INSTANTIATE_TEST_SUITE_P(Kernels, Arithmetic, ::testing::ValuesIn(goldenCases()),
                         caseName);

// ---------------------------------------------------------------------------
// A real K (and a real V) in a complex run: each part goes through the real
// lattice on its own, so no product with a zero imaginary coefficient ever
// turns an infinite part into NaN.

Value realPart(const Value &v) { return Value::doubles(v.dims, v.re()); }
// Gives the imaginary plane back as a real value of the same shape. The argument must be complex,
// since a real value has no imaginary plane to fill those dimensions.
Value imagPart(const Value &v) { return Value::doubles(v.dims, v.im()); }

// Both x and conditions have to be complex because the test takes the imaginary part of each. An
// absent v makes the run an FIR one.
struct PartsCase {
    const char *name;
    Value k;
    std::optional<Value> v;  // real
    Value x;                 // complex
    Value conditions;        // complex
};
void PrintTo(const PartsCase &c, std::ostream *os) { *os << c.name; }

class RealCoefficients : public ::testing::TestWithParam<PartsCase> {};

// Runs the same real coefficients three times: on the complex data, on its real parts and on its
// imaginary parts, with the conditions split the same way. Each plane of the complex run must
// match its own real run to the bit, which holds only if the kernel does the same operations in
// the same order on each part.
TEST_P(RealCoefficients, FilterEachPartOnItsOwn) {
    const PartsCase &c = GetParam();
    auto call = [&](const Value &x, const Value &zi) {
        std::vector<Value> in{c.k};
        if (c.v) in.push_back(*c.v);
        in.insert(in.end(), {x, ic, zi});
        return rung(3, in);
    };
    const CallResult both = call(c.x, c.conditions);
    const CallResult re = call(realPart(c.x), realPart(c.conditions));
    const CallResult im = call(imagPart(c.x), imagPart(c.conditions));
    ASSERT_TRUE(completed(both) && completed(re) && completed(im));
    for (int slot = 0; slot < 3; ++slot) {
        EXPECT_TRUE(sameBits(both.output(slot).re(), re.output(slot).re())) << "output " << slot + 1;
        EXPECT_TRUE(sameBits(both.output(slot).im(), im.output(slot).re())) << "output " << slot + 1;
    }
}

// Plants one infinity in the fourth element, so x needs at least four. A full complex product with
// k + 0i would compute the real part as re*k - inf*0, which is NaN; the comparison of the real
// planes would then fail, because the real-only run never sees the infinity.
Value withInfiniteImag(Value x) {
    std::vector<double> im = x.im();
    im[3] = INFINITY;
    return Value::complexDoubles(x.dims, x.re(), im);
}

INSTANTIATE_TEST_SUITE_P(
    Kernels, RealCoefficients,
    ::testing::Values(
        PartsCase{"Fir", randomReal(4, 1, 1, 0.9), {}, randomComplex(30, 2, 2), randomComplex(4, 2, 3)},
        PartsCase{"FirInfiniteImag", randomReal(4, 1, 1, 0.9), {}, withInfiniteImag(randomComplex(30, 1, 2)),
                  randomComplex(4, 1, 3)},
        PartsCase{"Iir", randomReal(4, 1, 1, 0.9), randomReal(1, 3, 4), randomComplex(30, 2, 2),
                  randomComplex(4, 2, 3)},
        PartsCase{"IirInfiniteImag", randomReal(4, 1, 1, 0.9), randomReal(1, 5, 4),
                  withInfiniteImag(randomComplex(30, 1, 2)), randomComplex(4, 1, 3)}),
    caseName);

TEST(Kernels, OnlyVComplexKeepsTheLatticeReal) {
    // Real K and X: the backward values stay real, output 1's parts are the
    // ladders of Re V and Im V over them.
    const Value k = randomReal(4, 1, 1, 0.9), x = randomReal(40, 1, 2), zi = randomReal(4, 1, 3);
    const Value v = randomComplex(1, 3, 4);
    // The three calls differ only in V, which enters output 1 but not the recursion. That is why
    // outputs 2 and 3 can be compared with the run on Re V alone.
    const CallResult both = rung(3, {k, v, x, ic, zi});
    const CallResult re = rung(3, {k, realPart(v), x, ic, zi});
    const CallResult im = rung(3, {k, imagPart(v), x, ic, zi});
    ASSERT_TRUE(completed(both) && completed(re) && completed(im));
    EXPECT_TRUE(sameBits(both.output(0).re(), re.output(0).re()));
    EXPECT_TRUE(sameBits(both.output(0).im(), im.output(0).re()));
    for (int slot = 1; slot < 3; ++slot) {
        EXPECT_TRUE(sameBits(both.output(slot).re(), re.output(slot).re())) << "output " << slot + 1;
        // These outputs must still be complex: a missing imaginary plane would be empty and differ
        // in length from the zeros expected here. The zeros are compared as bits, so -0 would fail
        // too.
        EXPECT_TRUE(sameBits(both.output(slot).im(), std::vector<double>(both.output(slot).numel(), 0.0)))
            << "output " << slot + 1;
    }
}

// The complex K makes the run complex even though the data is real. Leaving out the imaginary
// plane and passing one full of zeros must then give identical results, in shape and complexity as
// well as in bits, for both the FIR and the IIR form.
TEST(Kernels, RealDataInAComplexRunHasZeroImaginaryParts) {
    const Value k = randomComplex(3, 1, 1, 0.6), v = randomComplex(4, 1, 2), x = randomReal(40, 1, 3);
    const Value zeroImag = Value::complexDoubles(x.dims, x.re(), std::vector<double>(40, 0.0));
    for (bool iir : {false, true}) {
        const CallResult real = iir ? rung(3, {k, v, x}) : rung(3, {k, x});
        const CallResult complex = iir ? rung(3, {k, v, zeroImag}) : rung(3, {k, zeroImag});
        ASSERT_TRUE(completed(real) && completed(complex));
        for (int slot = 0; slot < 3; ++slot)
            EXPECT_TRUE(sameValue(real.output(slot), complex.output(slot))) << "output " << slot + 1;
    }
}

// ---------------------------------------------------------------------------
// The walk over channels: every channel of a multi-channel run is exactly
// the single-channel run of its own columns and conditions.

struct WalkCase {
    // A channel can come from a column of K, a column of X, or both. A 3-by-4 K over a 30-by-1
    // signal makes four channels, and so does a 3-by-1 K over 30-by-4 data. When given, conditions
    // have one column per channel; v is shared by all channels.
    const char *name;
    Value k;
    std::optional<Value> v;
    Value x;
    std::optional<Value> conditions;
};
void PrintTo(const WalkCase &c, std::ostream *os) { *os << c.name; }

class ChannelWalk : public ::testing::TestWithParam<WalkCase> {};

// Planes are stored column after column, so column c covers the elements from c*rows up to but not
// including (c+1)*rows. With 30 rows, column 2 is elements 60 to 89.
std::vector<double> columnPlane(const std::vector<double> &plane, std::size_t rows, int32_t c) {
    return std::vector<double>(plane.begin() + c * rows, plane.begin() + (c + 1) * rows);
}

TEST_P(ChannelWalk, GivesEachChannelItsOwnRun) {
    const WalkCase &c = GetParam();
    auto inputs = [&](const Value &k, const Value &x, const std::optional<Value> &zi) {
        std::vector<Value> in{k};
        if (c.v) in.push_back(*c.v);
        in.push_back(x);
        if (zi) in.insert(in.end(), {ic, *zi});
        return in;
    };
    const CallResult all = rung(3, inputs(c.k, c.x, c.conditions));
    ASSERT_TRUE(completed(all));
    // The final conditions have one column per channel whether the channels come from K or from
    // the data, so the count is taken from them. With a single channel the test would only compare
    // a run with itself, hence the assertion that follows.
    const int32_t channels = all.output(2).columns();
    ASSERT_GT(channels, 1);
    for (int32_t ch = 0; ch < channels; ++ch) {
        // Only a true matrix is cut into columns. A vector K serves every channel, and a vector X
        // is one signal shared by them; testing the column count alone would wrongly cut 1-by-30
        // row data into 30 single samples.
        const Value k = c.k.columns() > 1 && c.k.rows() > 1 ? columnOf(c.k, ch) : c.k;
        const Value x = c.x.columns() > 1 && c.x.rows() > 1 ? columnOf(c.x, ch) : c.x;
        std::optional<Value> zi;
        if (c.conditions) zi = columnOf(*c.conditions, ch);
        const CallResult one = rung(3, inputs(k, x, zi));
        ASSERT_TRUE(completed(one));
        for (int slot = 0; slot < 3; ++slot) {
            const Value &whole = all.output(slot);
            // Compares raw planes instead of whole Values because the shapes may differ. For row
            // data and a matrix K each channel is a column of the joint output, while the single
            // run with a column K returns a row.
            const std::size_t rows = std::size_t(whole.rows());
            EXPECT_TRUE(sameBits(columnPlane(whole.re(), rows, ch), one.output(slot).re()))
                << "channel " << ch + 1 << ", output " << slot + 1;
            if (whole.isComplex) {
                EXPECT_TRUE(sameBits(columnPlane(whole.im(), rows, ch), one.output(slot).im()))
                    << "channel " << ch + 1 << ", output " << slot + 1;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kernels, ChannelWalk,
    ::testing::Values(
        WalkCase{"FirMatrixKOneDataColumn", randomReal(3, 4, 1, 0.8), {}, randomReal(30, 1, 2), {}},
        WalkCase{"FirMatrixKRowData", randomReal(3, 4, 1, 0.8), {}, randomReal(1, 30, 2), randomReal(3, 4, 3)},
        WalkCase{"FirOneKManyDataColumns", randomReal(3, 1, 1, 0.8), {}, randomReal(30, 4, 2), randomReal(3, 4, 3)},
        WalkCase{"FirComplexMatrices", randomComplex(3, 3, 1, 0.6), {}, randomComplex(30, 3, 2), randomComplex(3, 3, 3)},
        WalkCase{"FirComplexDataRealK", randomReal(3, 1, 1, 0.8), {}, randomComplex(30, 2, 2), {}},
        WalkCase{"IirMatrixKScalarV", randomReal(3, 2, 1, 0.8), Value::scalar(1.5), randomReal(30, 2, 2),
                 randomReal(3, 2, 3)},
        WalkCase{"IirMatrixKScalarVOneDataColumn", randomComplex(3, 3, 1, 0.6), Value::scalar(-0.5),
                 randomReal(30, 1, 2), {}},
        WalkCase{"IirVectorsManyDataColumns", randomReal(4, 1, 1, 0.8), randomComplex(1, 5, 4),
                 randomComplex(30, 3, 2), randomComplex(4, 3, 3)}),
    caseName);

// ---------------------------------------------------------------------------
// Continuation: two calls, the second from the first one's final conditions,
// are one call, bit for bit.

// Samples [first, first + count) of a data array (a row's elements, or rows).
Value samplesOf(const Value &x, int32_t first, int32_t count) {
    // With more than one row, a sample is a whole row across all channels. With exactly one row,
    // the samples lie side by side: first 2 and count 38 on a 1-by-40 array take elements 2 to 39.
    if (x.rows() != 1) return rowsOf(x, first, count);
    const std::vector<double> re = x.re(), im = x.im();
    std::vector<double> r(re.begin() + first, re.begin() + first + count), i;
    if (x.isComplex) i.assign(im.begin() + first, im.begin() + first + count);
    return x.isComplex ? Value::complexDoubles({1, count}, r, i) : Value::doubles({1, count}, r);
}

Value joinSamples(const Value &a, const Value &b) {
    // Joins side by side only if both pieces are rows. A first call of one sample from a 50-by-1
    // column returns a 1-by-1 piece, which looks like a row; the 49-by-1 second piece shows that
    // the two must be stacked.
    if (a.rows() != 1 || b.rows() != 1) return stackRows(a, b);
    std::vector<double> re = a.re(), im = a.im();
    const std::vector<double> bRe = b.re(), bIm = b.im();
    re.insert(re.end(), bRe.begin(), bRe.end());
    im.insert(im.end(), bIm.begin(), bIm.end());
    const int32_t count = int32_t(re.size());
    return a.isComplex ? Value::complexDoubles({1, count}, re, im) : Value::doubles({1, count}, re);
}

// The cases keep split above zero and below the number of samples, so both calls receive data.
// Splits of 1 and 2 make the first call shorter than the lattice, so the conditions it hands on
// still depend on the ones it started from.
struct ContinuationCase {
    const char *name;
    Value k;
    std::optional<Value> v;
    Value x;
    int32_t split;  // samples in the first call
    std::optional<Value> conditions;
};
void PrintTo(const ContinuationCase &c, std::ostream *os) { *os << c.name; }

class Continuation : public ::testing::TestWithParam<ContinuationCase> {};

TEST_P(Continuation, TwoCallsAreOneCall) {
    const ContinuationCase &c = GetParam();
    auto call = [&](const Value &x, const std::optional<Value> &zi) {
        std::vector<Value> in{c.k};
        if (c.v) in.push_back(*c.v);
        in.push_back(x);
        if (zi) in.insert(in.end(), {ic, *zi});
        return rung(3, in);
    };
    const int32_t samples = c.x.rows() == 1 ? c.x.columns() : c.x.rows();
    const CallResult whole = call(c.x, c.conditions);
    const CallResult first = call(samplesOf(c.x, 0, c.split), c.conditions);
    ASSERT_TRUE(completed(whole));
    ASSERT_TRUE(completed(first));
    // The third output of the first call goes in unchanged as the conditions of the second. This
    // checks that the module returns its state in the layout and order in which it accepts it, for
    // every channel.
    const CallResult second = call(samplesOf(c.x, c.split, samples - c.split), first.output(2));
    ASSERT_TRUE(completed(second));
    for (int slot = 0; slot < 2; ++slot)
        EXPECT_TRUE(sameValue(joinSamples(first.output(slot), second.output(slot)), whole.output(slot)))
            << "output " << slot + 1;
    // Ending in the same state means a third call could carry on from either route with the same
    // result.
    EXPECT_TRUE(sameValue(second.output(2), whole.output(2))) << "final conditions";
}

INSTANTIATE_TEST_SUITE_P(
    Kernels, Continuation,
    ::testing::Values(
        ContinuationCase{"FirReal", randomReal(4, 1, 1, 0.9), {}, randomReal(60, 1, 2), 25, {}},
        ContinuationCase{"FirRealRowsShortFirstCall", randomReal(1, 5, 1, 0.9), {}, randomReal(1, 40, 2), 2,
                         randomReal(5, 1, 3)},
        ContinuationCase{"FirComplex", randomComplex(4, 1, 1, 0.6), {}, randomComplex(60, 1, 2), 31,
                         randomComplex(4, 1, 3)},
        ContinuationCase{"FirComplexDataRealK", randomReal(3, 1, 1, 0.9), {}, randomComplex(1, 50, 2), 17, {}},
        ContinuationCase{"FirComplexKRealData", randomComplex(3, 1, 1, 0.6), {}, randomReal(50, 1, 2), 1, {}},
        ContinuationCase{"FirChannelsSharingK", randomReal(3, 1, 1, 0.9), {}, randomReal(50, 3, 2), 20, {}},
        ContinuationCase{"FirMatrixK", randomComplex(3, 2, 1, 0.6), {}, randomReal(50, 1, 2), 20, randomReal(3, 2, 3)},
        ContinuationCase{"IirReal", randomReal(4, 1, 1, 0.9), randomReal(1, 5, 4), randomReal(60, 1, 2), 25,
                         randomReal(4, 1, 3)},
        ContinuationCase{"IirRealOneTapOneSampleFirst", randomReal(4, 1, 1, 0.9), Value::scalar(0.75),
                         randomReal(1, 60, 2), 1, {}},
        ContinuationCase{"IirComplex", randomComplex(4, 1, 1, 0.6), randomComplex(3, 1, 4), randomComplex(60, 1, 2),
                         29, randomComplex(4, 1, 3)},
        ContinuationCase{"IirOnlyVComplex", randomReal(3, 1, 1, 0.9), randomComplex(1, 4, 4), randomReal(60, 1, 2),
                         30, {}},
        ContinuationCase{"IirMatrixKScalarV", randomReal(3, 2, 1, 0.9), Value::scalar(2), randomReal(50, 2, 2), 21,
                         randomReal(3, 2, 3)},
        ContinuationCase{"IirComplexChannelsSharingK", randomComplex(3, 1, 1, 0.6), randomReal(2, 1, 4),
                         randomComplex(50, 3, 2), 10, {}}),
    caseName);

// ---------------------------------------------------------------------------
// The structure: the FIR lattice is direct-form filtering by the polynomials
// the step-up recursion gives from K; the IIR lattice inverts the forward one.

struct StructureCase {
    // k and x must both be vectors: complexValues flattens them, and the reference filter treats
    // the result as one coefficient list and one signal.
    const char *name;
    Value k;
    Value x;
};
void PrintTo(const StructureCase &c, std::ostream *os) { *os << c.name; }

class Structure : public ::testing::TestWithParam<StructureCase> {};

// near scales this by 1 + |expected|, so it acts as an absolute bound around zero and a relative
// one for large values: an expected 4 allows a difference of 5e-11. Exact bits cannot be asked for
// here, because direct form rounds in a different order from the lattice.
const double structureTolerance = 1e-11;  // relative, the lattices agree to a few ulp times the length

// Output 1 must be x filtered by A_M and output 2 x filtered by B_M, the last backward polynomial.
// For the single stage K = -0.6, stepUp gives A = 1 - 0.6 z^-1 and B = -0.6 + z^-1. The
// denominator {1.0} switches off the feedback in directForm.
TEST_P(Structure, FirLatticeIsDirectFormByStepUpPolynomials) {
    const StructureCase &c = GetParam();
    Poly forward;
    const std::vector<Poly> backward = stepUp(complexValues(c.k), &forward);
    const std::vector<cplx> x = complexValues(c.x);
    const CallResult result = rung(3, {c.k, c.x});
    ASSERT_TRUE(completed(result));
    EXPECT_TRUE(near(complexValues(result.output(0)), directForm(forward, {1.0}, x), structureTolerance));
    EXPECT_TRUE(near(complexValues(result.output(1)), directForm(backward.back(), {1.0}, x), structureTolerance));
}

TEST_P(Structure, IirLatticeFiltersByTheReciprocal) {
    const StructureCase &c = GetParam();
    Poly forward;
    const std::vector<Poly> backward = stepUp(complexValues(c.k), &forward);
    const std::vector<cplx> x = complexValues(c.x);
    // The all-pole part: one unit tap gives g_0 = x / A(z).
    const CallResult allPole = rung(3, {c.k, Value::scalar(1), c.x});
    ASSERT_TRUE(completed(allPole));
    EXPECT_TRUE(near(complexValues(allPole.output(0)), directForm({1.0}, forward, x), structureTolerance));
    // g_M = B_M(z) / A(z) x, and the ladder sums V_i B_{i-1}(z) / A(z) x.
    EXPECT_TRUE(near(complexValues(allPole.output(1)), directForm(backward.back(), forward, x), structureTolerance));
    // stepUp returns B_0 to B_M, one more than there are stages, which is also the longest ladder
    // these tests use. Every backward value therefore gets its own weight.
    const int32_t taps = int32_t(backward.size());
    const Value v = randomComplex(1, taps, 99);
    const CallResult ladder = rung(3, {c.k, v, c.x});
    ASSERT_TRUE(completed(ladder));
    Poly numerator;
    const std::vector<cplx> vi = complexValues(v);
    // Builds the ladder's numerator, with tap i weighting B_i. The sum starts from an empty
    // polynomial and operator+ lengthens it as the degree rises. With the single stage K = -0.6
    // and taps v0, v1 the result is (v0 - 0.6 v1) + v1 z^-1.
    for (int32_t i = 0; i < taps; ++i) numerator = numerator + times(vi[i], backward[i]);
    EXPECT_TRUE(near(complexValues(ladder.output(0)), directForm(numerator, forward, x), structureTolerance));
}

// The coefficients stay below 1 in magnitude so that 1/A(z) is stable and its output does not grow
// over the 80 samples. That is why complex K uses the smaller scale: with both parts up to 0.6 the
// modulus reaches at most about 0.85, while 0.9 could exceed 1.
INSTANTIATE_TEST_SUITE_P(
    Kernels, Structure,
    ::testing::Values(StructureCase{"RealOneStage", Value::scalar(-0.6), randomReal(80, 1, 5)},
                      StructureCase{"RealFiveStages", randomReal(5, 1, 1, 0.9), randomReal(80, 1, 5)},
                      StructureCase{"RealKComplexData", randomReal(1, 4, 2, 0.9), randomComplex(80, 1, 6)},
                      StructureCase{"ComplexFourStages", randomComplex(4, 1, 3, 0.6), randomComplex(80, 1, 7)},
                      StructureCase{"ComplexKRealData", randomComplex(6, 1, 4, 0.6), randomReal(1, 80, 8)}),
    caseName);

// ---------------------------------------------------------------------------
// Output 1 of a ladder as long as the lattice plus one ends on g_M, the
// value output 2 holds.

TEST(Kernels, LastOfMPlusOneTapsMultipliesTheLastBackwardValue) {
    // Three stages with taps 0, 0, 0, 1 leave only the last backward value in the sum. Adding
    // products with zero does not change a nonzero value, so the two outputs can be compared bit
    // for bit rather than within a tolerance.
    for (bool isComplex : {false, true}) {
        const Value k = realOrComplex(isComplex, 3, 1, 1, 0.6);
        const Value x = realOrComplex(isComplex, 50, 1, 2);
        const CallResult result = rung(3, {k, Value::row({0, 0, 0, 1}), x});
        ASSERT_TRUE(completed(result));
        EXPECT_TRUE(sameValue(result.output(0), result.output(1))) << (isComplex ? "complex" : "real");
    }
}

// ---------------------------------------------------------------------------
// The IIR kernels' buffer: one block per call whatever the channels, and a
// refusal with its text when the host has none.

struct BufferCase {
    // nlhs is part of the case so that the buffer is checked for several numbers of requested
    // outputs, including none.
    const char *name;
    int nlhs;
    std::vector<Value> inputs;
};
void PrintTo(const BufferCase &c, std::ostream *os) { *os << c.name; }

class Buffer : public ::testing::TestWithParam<BufferCase> {};

// The expected count is 1 for single-channel and multi-channel inputs alike, so a kernel that took
// a new block for each channel would fail here.
TEST_P(Buffer, IsOneBlockAndItsLackIsRefused) {
    const BufferCase &c = GetParam();
    EXPECT_EQ(sweepAllocationFailures(module("rungstack"), c.nlhs, c.inputs, "Failed to allocate internal buffer."),
              1);
}

// Every case passes a V, which selects the IIR kernels. RealWithConditions gives a scalar in place
// of the 3-by-3 conditions matrix, and the last case is complex through V and the conditions while
// K and X are real.
INSTANTIATE_TEST_SUITE_P(
    Kernels, Buffer,
    ::testing::Values(
        BufferCase{"Real", 1, {randomReal(3, 1, 1), randomReal(1, 4, 2), randomReal(20, 1, 3)}},
        BufferCase{"RealChannelsNoOutputs", 0, {randomReal(3, 2, 1), Value::scalar(1), randomReal(20, 2, 3)}},
        BufferCase{"RealWithConditions", 3,
                   {randomReal(3, 1, 1), randomReal(1, 4, 2), randomReal(20, 3, 3), ic, Value::scalar(1)}},
        BufferCase{"Complex", 3, {randomComplex(3, 1, 1), randomComplex(1, 4, 2), randomComplex(20, 1, 3)}},
        BufferCase{"ComplexChannelsWithConditions", 2,
                   {randomReal(4, 1, 1), randomComplex(1, 2, 2), randomReal(20, 3, 3), ic, randomComplex(4, 3, 4)}}),
    caseName);

// Without V the calls run the FIR lattice, which must finish with no scratch allocation, where the
// IIR cases above expect one. The two inputs cover a real matrix K from rest and a complex K over
// real two-channel data with conditions.
TEST(Kernels, FirLatticeAllocatesNothing) {
    for (const auto &inputs : {std::vector<Value>{randomReal(3, 2, 1), randomReal(20, 2, 2)},
                               std::vector<Value>{randomComplex(3, 1, 1), randomReal(20, 2, 2), ic, randomComplex(3, 2, 3)}}) {
        const CallResult result = rung(3, inputs);
        EXPECT_TRUE(completed(result));
        EXPECT_EQ(result.scratchAllocations, 0);
    }
}

}  // namespace

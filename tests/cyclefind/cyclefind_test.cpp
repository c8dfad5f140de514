/*
 * Tests the cyclefind module, which takes the sequences along one dimension of a real double array
 * and returns the shortest period of each and how often it repeats. Fixed tables pin results,
 * output shapes and refusals; a sweep of failed allocations checks the scratch memory; generated
 * sequences are compared with the slower search of literal_search.h. The module is reached through
 * cyclefind(), with a requested output count and a list of Values. Numbers are compared by their
 * bits, so the sign of a zero or a last-place rounding difference fails a test.
 */
#include "literal_search.h"
#include "refusals.h"
#include "testing.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

const Module &cyclefind() { return module("cyclefind"); }

// These differ in bytes while none is numerically equal to anything, itself included. They are
// defined ahead of the tables that use them because namespace-scope objects in one file are
// initialized in order of definition.
const double quietNan = fromBits(0x7ff8000000000000ull);
const double otherNan = fromBits(0x7ff8000000000001ull);
const double negativeNan = fromBits(0xfff8000000000000ull);

const std::string wrongCount = "Incorrect number of input arguments.";
const std::string wrongInput = "Input sequence must be real, double-precision numbers.";
const std::string tooManyOutputs = "Too many return arguments.";
const std::string allocationFailure = "Allocation failure.";

// ---------------------------------------------------------------------------
// Results and output shapes, every value exact (0 ulp).

struct ShapeCase {
    const char *name;
    std::vector<int32_t> dims;
    // Values are in column-major order. In MatrixColumns, a 3 by 4 input, the first three values
    // are the first column, so its four sequences are 1 1 1, 1 2 1, 1 2 3 and 0 -0 0.
    std::vector<double> values;
    // The input's dimensions with the worked one set to 1. That is the first dimension longer than
    // 1, or the first of all if none is, so a zero dimension is passed over: 0 by 5 is worked
    // along the second and gives 0 by 1. A 0 by 1 input still holds one sequence, of length zero,
    // whose results stay 0.
    std::vector<int32_t> resultDims;
    // One period per sequence. Period 1 needs numerically equal values, longer periods need equal
    // bytes: 0 -0 0 has period 1, but 1 0 1 -0 has period 4. Three identical NaNs have period 2,
    // because a NaN never equals itself numerically while its bytes do match.
    std::vector<double> periods;
    // Length over period, with a partial last block counted as a fraction: 1 2 1 2 1 has period 2
    // and count 1/2 + 2 = 2.5. A sequence with no shorter period has its own length as period and
    // count 1.
    std::vector<double> counts;
};

// GoogleTest prints a parameter through this operator, so a failure shows the case's name instead
// of a dump of the object's bytes.
std::ostream &operator<<(std::ostream &out, const ShapeCase &c) { return out << c.name; }

// Counts are written the way they are computed, r / j + (n + 1): for [1 2 3 1 2]
// that is 2/3 + 1, one ulp below 5/3.
const std::vector<ShapeCase> shapeCases = {
    {"RepeatedTwice", {1, 6}, {1, 2, 3, 1, 2, 3}, {1, 1}, {3}, {2}},
    {"HalfBlockLeft", {1, 5}, {1, 2, 1, 2, 1}, {1, 1}, {2}, {2.5}},
    {"TwoThirdsLeft", {1, 5}, {1, 2, 3, 1, 2}, {1, 1}, {3}, {2.0 / 3.0 + 1.0}},
    {"OneThirdLeft", {1, 4}, {5, 6, 7, 5}, {1, 1}, {3}, {1.0 / 3.0 + 1.0}},
    {"TwoSeventhsLeft", {1, 9}, {1, 2, 3, 4, 5, 6, 7, 1, 2}, {1, 1}, {7}, {2.0 / 7.0 + 1.0}},
    {"NoShorterPeriod", {1, 4}, {1, 2, 1, 3}, {1, 1}, {4}, {1}},
    {"TwoDifferentValues", {1, 2}, {1, 2}, {1, 1}, {2}, {1}},
    {"Constant", {1, 3}, {4, 4, 4}, {1, 1}, {1}, {3}},
    {"SingleValue", {1, 1}, {7}, {1, 1}, {1}, {1}},
    {"SingleNan", {1, 1}, {quietNan}, {1, 1}, {1}, {1}},
    {"SignedZerosNumericallyEqual", {1, 3}, {0.0, -0.0, 0.0}, {1, 1}, {1}, {3}},
    {"SignedZerosDifferInBytes", {1, 4}, {1, 0.0, 1, -0.0}, {1, 1}, {4}, {1}},
    {"ThreeEqualNans", {1, 3}, {quietNan, quietNan, quietNan}, {1, 1}, {2}, {1.5}},
    {"FourEqualNans", {1, 4}, {quietNan, quietNan, quietNan, quietNan}, {1, 1}, {2}, {2}},
    {"TwoEqualNans", {1, 2}, {quietNan, quietNan}, {1, 1}, {2}, {1}},
    {"NansOfTwoPayloads", {1, 3}, {quietNan, otherNan, quietNan}, {1, 1}, {2}, {1.5}},
    {"NanPayloadBreaksTail", {1, 3}, {quietNan, quietNan, otherNan}, {1, 1}, {3}, {1}},
    {"NanSignBreaksBlock", {1, 4}, {quietNan, 1, negativeNan, 1}, {1, 1}, {4}, {1}},
    {"NanInsidePeriod", {1, 5}, {1, quietNan, 1, quietNan, 1}, {1, 1}, {2}, {2.5}},
    {"Column", {6, 1}, {1, 2, 3, 1, 2, 3}, {1, 1}, {3}, {2}},
    {"AlongThirdDimension", {1, 1, 6}, {1, 2, 3, 1, 2, 3}, {1, 1}, {3}, {2}},
    {"MatrixColumns",
     {3, 4},
     {1, 1, 1, 1, 2, 1, 1, 2, 3, 0.0, -0.0, 0.0},
     {1, 4},
     {1, 2, 3, 1},
     {3, 1.5, 1, 3}},
    {"RowsOfPages",
     {1, 3, 4},
     {1, 2, 1, 6, 6, 6, 1, 2, 3, quietNan, quietNan, quietNan},
     {1, 1, 4},
     {2, 1, 3, 2},
     {1.5, 3, 1, 1.5}},
    {"ColumnsOfPages",
     {2, 3, 4},
     {1, 1, 1, 2, 0.0, -0.0, quietNan, quietNan, 3, 3, 3, 4,
      5, 5, 5, 6, -0.0, 0.0, otherNan, quietNan, 7, 7, 7, 8},
     {1, 3, 4},
     {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2},
     {2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1}},
    {"FirstLongDimensionIsThird",
     {1, 1, 3, 2},
     {1, 2, 1, 4, 4, 4},
     {1, 1, 1, 2},
     {2, 1},
     {1.5, 3}},
    {"ColumnsOfTrailingPages", {3, 1, 2}, {1, 2, 1, 8, 9, 7}, {1, 1, 2}, {2, 3}, {1.5, 1}},
    // Empty inputs: the worked dimension becomes 1 and nothing is filled in.
    {"EmptyZeroByZero", {0, 0}, {}, {1, 0}, {}, {}},
    {"EmptyZeroByFive", {0, 5}, {}, {0, 1}, {}, {}},
    {"EmptyZeroByOne", {0, 1}, {}, {1, 1}, {0}, {0}},
    {"EmptyOneByZero", {1, 0}, {}, {1, 0}, {}, {}},
    {"EmptyFiveByZero", {5, 0}, {}, {1, 0}, {}, {}},
    {"EmptyMiddleDimension", {2, 0, 3}, {}, {1, 0, 3}, {}, {}},
    {"EmptyFirstOfThree", {0, 3, 4}, {}, {0, 1, 4}, {}, {}},
};

class ShapesAndResults : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ShapesAndResults, BothOutputs) {
    const ShapeCase &c = GetParam();
    const CallResult result = cyclefind().call(2, {Value::doubles(c.dims, c.values)});
    // An assertion that ends the test, since the outputs read below exist only if the call
    // completed.
    ASSERT_TRUE(completed(result));
    ASSERT_EQ(result.outputs.size(), 2u);
    for (int slot = 0; slot < 2; ++slot) {
        const Value &out = result.output(slot);
        EXPECT_EQ(out.classId, mxDOUBLE_CLASS) << "output " << slot + 1;
        EXPECT_FALSE(out.isComplex) << "output " << slot + 1;
        EXPECT_EQ(out.dims, c.resultDims) << "output " << slot + 1;
    }
    EXPECT_TRUE(sameBits(result.output(0).re(), c.periods)) << "periods";
    EXPECT_TRUE(sameBits(result.output(1).re(), c.counts)) << "counts";
}

// With one output or none asked for, only the periods are made.
TEST_P(ShapesAndResults, PeriodsOnly) {
    const ShapeCase &c = GetParam();
    // Zero requested outputs must still produce one: MATLAB stores it in ans.
    for (int nlhs : {0, 1}) {
        const CallResult result = cyclefind().call(nlhs, {Value::doubles(c.dims, c.values)});
        ASSERT_TRUE(completed(result)) << "nlhs " << nlhs;
        ASSERT_EQ(result.outputs.size(), 1u);
        EXPECT_EQ(result.output(0).dims, c.resultDims) << "nlhs " << nlhs;
        EXPECT_TRUE(sameBits(result.output(0).re(), c.periods)) << "nlhs " << nlhs;
    }
}

INSTANTIATE_TEST_SUITE_P(Cyclefind, ShapesAndResults, ::testing::ValuesIn(shapeCases),
                         caseName);

// ---------------------------------------------------------------------------
// Refusals, in their order: the argument count, then the input, then the outputs.

const Value complexRow = Value::complexDoubles({1, 3}, {1, 2, 1}, {0, 0, 0});

// Cases that break several rules at once fix the order of the checks: CountBeforeInputAndOutputs
// has two complex inputs and three outputs, yet must be refused for the count. The imaginary parts
// of complexRow are all zero, so the refusal must come from the complex storage and not from the
// values. The empty inputs of a wrong type show that having no elements does not excuse the type.
const std::vector<Refusal> refusalCases = {
    {"NoInput", 1, {}, wrongCount},
    {"TwoInputs", 1, {Value::row({1, 2}), Value::row({1, 2})}, wrongCount},
    {"CountBeforeInputAndOutputs", 3, {complexRow, complexRow}, wrongCount},
    {"Complex", 1, {complexRow}, wrongInput},
    {"EmptyComplex", 1, {Value::complexDoubles({0, 0}, {}, {})}, wrongInput},
    {"Int32", 1, {Value::int32s({1, 3}, {1, 2, 1})}, wrongInput},
    {"EmptyInt32", 1, {Value::int32s({0, 0}, {})}, wrongInput},
    {"Logical", 1, {Value::logicals({1, 3}, {true, false, true})}, wrongInput},
    {"Char", 1, {Value::chars("abab")}, wrongInput},
    {"Single", 1, {Value::singles({1, 3}, {1, 2, 1})}, wrongInput},
    {"SparseDouble", 1, {Value::sparse(Value::matrix(2, 2, {1, 0, 0, 1}))}, wrongInput},
    {"SparseLogical", 1, {Value::sparse(Value::logicals({2, 1}, {true, false}))}, wrongInput},
    {"InputBeforeOutputs", 3, {complexRow}, wrongInput},
    {"SparseBeforeOutputs", 3, {Value::sparse(Value::row({1, 0, 1}))}, wrongInput},
    {"ThreeOutputs", 3, {Value::row({1, 2, 1})}, tooManyOutputs},
    {"ThreeOutputsOfEmpty", 3, {Value::empty()}, tooManyOutputs},
};

INSTANTIATE_TEST_SUITE_P(Cyclefind, Refusals, refusalsOf("cyclefind", refusalCases), refusalName);

// ---------------------------------------------------------------------------
// Scratch: the dimension list and the border table, both taken before the
// outputs exist, each refused with the module's message when it cannot be had.

struct ScratchCase {
    const char *name;
    int nlhs;
    Value input;
    // How many allocations the sweep must find: 2 for the dimension list and the border table, 1
    // when no table is needed. One table serves all sequences of a call, so the matrix with four
    // columns still expects 2.
    int allocations;
};

TEST(CyclefindScratch, EveryFailedAllocationIsRefused) {
    // The table is expected only when there is at least one sequence longer than two values. A
    // pair can only have period 1 or 2, which comparing its two values settles. The 3 by 0 by 4
    // input has length 3 but no sequences. The constant row expects the table although its period
    // is 1.
    const std::vector<ScratchCase> cases = {
        {"matrix", 2, Value::matrix(3, 4, {1, 2, 1, 1, 1, 1, 1, 2, 3, 0, 0, 1}), 2},
        {"fourDimensions", 2, Value::doubles({1, 1, 3, 2}, {1, 2, 1, 4, 4, 4}), 2},
        {"constantNoOutputsAsked", 0, Value::row({4, 4, 4}), 2},
        {"twoValuesNeedNoTable", 2, Value::row({1, 2}), 1},
        {"pairsNeedNoTable", 1, Value::matrix(2, 3, {1, 2, 3, 4, 5, 6}), 1},
        {"emptyNeedsNoTable", 2, Value::empty(0, 5), 1},
        {"emptyPagesNeedNoTable", 2, Value::doubles({3, 0, 4}, {}), 1},
    };
    for (const ScratchCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The count is compared exactly, so a new or dropped allocation in the module fails here
        // and the table above must change with it.
        EXPECT_EQ(sweepAllocationFailures(cyclefind(), c.nlhs, {c.input}, allocationFailure),
                  c.allocations);
    }
}

// ---------------------------------------------------------------------------
// The linear search against the literal one, on generated sequences.

class Generator {
public:
    explicit Generator(uint32_t seed) : random_(seed) {}

    // Both ends are included, so callers pass the last valid index and not the size.
    int32_t uniform(int32_t low, int32_t high) {
        return std::uniform_int_distribution<int32_t>(low, high)(random_);
    }

    // Small alphabets make accidental short periods and long borders common;
    // some hold values that are numerically equal but differ in bytes.
    const std::vector<double> &alphabet() {
        // Static, so the lists are built once and the references handed out stay valid between
        // calls.
        static const std::vector<std::vector<double>> alphabets = {
            {1.0, 2.0},
            {0.0, -0.0},
            {quietNan, otherNan},
            {quietNan, negativeNan, 1.0},
            {0.0, -0.0, quietNan, 1.0},
            {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0},
        };
        // The upper bound is the index of the last alphabet and has to follow when a list is added
        // or removed.
        return alphabets[static_cast<std::size_t>(uniform(0, 5))];
    }

    double pick(const std::vector<double> &symbols) {
        return symbols[static_cast<std::size_t>(uniform(0, static_cast<int32_t>(symbols.size()) - 1))];
    }

    // A block of `period` symbols repeated up to `length`, ending in a partial block.
    std::vector<double> planted(int32_t length, int32_t period) {
        // Picked once per block, so a sequence does not mix alphabets. The block may itself have a
        // shorter period, such as 1 1 for period 2, so the planted period is not necessarily the
        // answer.
        const std::vector<double> &symbols = alphabet();
        std::vector<double> block(static_cast<std::size_t>(period));
        for (double &x : block) x = pick(symbols);
        std::vector<double> sequence(static_cast<std::size_t>(length));
        for (int32_t i = 0; i < length; ++i)
            sequence[static_cast<std::size_t>(i)] = block[static_cast<std::size_t>(i % period)];
        return sequence;
    }

    // A planted period with one value replaced by different stored bytes.
    std::vector<double> broken(int32_t length, int32_t period) {
        std::vector<double> sequence = planted(length, period);
        double &x = sequence[static_cast<std::size_t>(uniform(0, length - 1))];
        static const std::vector<double> replacements = {9.0, -0.0, 0.0, quietNan, otherNan, 1.0};
        // The loop below compares bits, because with == a change from 0 to -0 would not count and
        // a NaN would look changed at once. It ends because the replacements hold several
        // different bit patterns, so one that differs from the old value can always be drawn.
        const double old = x;
        while (bitsOf(x) == bitsOf(old)) x = pick(replacements);
        return sequence;
    }

    std::vector<double> sequence(int32_t length) {
        // One time in four the period may be anything up to the length; otherwise it is at most 8,
        // which gives long sequences many repeats.
        const int32_t period = uniform(0, 3) == 0 ? uniform(1, length) : uniform(1, std::min(length, 8));
        switch (uniform(0, 2)) {
        case 0: return planted(length, period);
        case 1: return broken(length, period);
        // A block as long as the sequence plants no repetition, so any shorter period found here
        // arose by chance.
        default: return planted(length, length);
        }
    }

private:
    // Each draw advances this state, so adding, removing or reordering draws changes all the
    // sequences generated after that point.
    std::mt19937 random_;
};

// Runs the sequences of `length` values held in `values` as the columns of
// one matrix and compares every period and count bit for bit with the literal
// search. Values of length 1 go one call each: a row of them is one sequence.
void expectLiteralResults(const std::vector<double> &values, int32_t length) {
    // The size of values must be a multiple of a nonzero length; the integer division would
    // silently drop a remainder.
    const int32_t columns = static_cast<int32_t>(values.size()) / length;
    std::vector<double> periods;
    std::vector<double> counts;
    for (int32_t call = 0; call < (length == 1 ? columns : 1); ++call) {
        const Value input = length == 1 ? Value::scalar(values[static_cast<std::size_t>(call)])
                                        : Value::matrix(length, columns, values);
        const CallResult result = cyclefind().call(2, {input});
        // A failed ASSERT leaves only this function, not the test that called it, so a caller that
        // wants to stop has to ask HasFatalFailure itself.
        ASSERT_TRUE(completed(result)) << "length " << length;
        for (double x : result.output(0).re()) periods.push_back(x);
        for (double x : result.output(1).re()) counts.push_back(x);
    }
    const std::vector<literal::Result> expected = literal::periodsOf(values, length);
    ASSERT_EQ(periods.size(), expected.size());
    for (std::size_t s = 0; s < expected.size(); ++s) {
        ::testing::Message where;
        where << "length " << length << ", sequence " << s << ":" << std::hex;
        // Lists the sequence's raw bits in hexadecimal, since printed decimals would hide NaN
        // payloads.
        for (std::size_t i = s * static_cast<std::size_t>(length);
             i < (s + 1) * static_cast<std::size_t>(length); ++i)
            where << " " << bitsOf(values[i]);
        EXPECT_TRUE(sameBits({periods[s]}, {expected[s].period})) << where;
        EXPECT_TRUE(sameBits({counts[s]}, {expected[s].repetitions})) << where;
    }
}

TEST(CyclefindSearch, MatchesLiteralSearchOnGeneratedSequences) {
    // The fixed seed makes a failure repeatable with the same standard library; the results of
    // uniform_int_distribution can differ between library implementations.
    Generator generate(20240501u);
    const int32_t columns = 16;
    std::vector<int32_t> lengths;
    for (int32_t length = 1; length <= 300; ++length) lengths.push_back(length);
    for (int32_t length : {511, 512, 777, 1024}) lengths.push_back(length);
    for (int32_t length : lengths) {
        std::vector<double> values;
        for (int32_t s = 0; s < columns; ++s) {
            const std::vector<double> sequence = generate.sequence(length);
            values.insert(values.end(), sequence.begin(), sequence.end());
        }
        expectLiteralResults(values, length);
        // Stops at the first length whose call or result count is wrong, instead of repeating that
        // failure for the remaining lengths.
        if (HasFatalFailure()) return;
    }
}

// Borders that shrink one step at a time are the linear search's worst case.
TEST(CyclefindSearch, MatchesLiteralSearchOnLongBorders) {
    for (int32_t length : {3, 4, 17, 256, 1000}) {
        std::vector<double> values;
        auto add = [&](std::vector<double> sequence) {
            values.insert(values.end(), sequence.begin(), sequence.end());
        };
        // With length 4, 0 0 0 1, the border before the last value is 2 long and falls to 1 and
        // then 0 without a match, so the period is the whole length.
        std::vector<double> zerosThenOne(static_cast<std::size_t>(length), 0.0);
        zerosThenOne.back() = 1.0;
        add(zerosThenOne);
        std::vector<double> oneThenZeros(static_cast<std::size_t>(length), 0.0);
        oneThenZeros.front() = 1.0;
        add(oneThenZeros);
        // The last value differs in bytes but not numerically, so the period must be 1 even though
        // a search by bytes finds no border.
        std::vector<double> negativeZeroLast(static_cast<std::size_t>(length), 0.0);
        negativeZeroLast.back() = -0.0;
        add(negativeZeroLast);
        // Here the bytes alone would allow period 1, but the numeric comparison rules it out, so
        // the answer is 2: length 17 gives a count of 8.5.
        add(std::vector<double>(static_cast<std::size_t>(length), quietNan));
        std::vector<double> nansThenOther(static_cast<std::size_t>(length), quietNan);
        nansThenOther.back() = otherNan;
        add(nansThenOther);
        // a a b a a b a ... with the last value changed
        std::vector<double> fibonacciLike(static_cast<std::size_t>(length));
        for (int32_t i = 0; i < length; ++i)
            fibonacciLike[static_cast<std::size_t>(i)] = (i % 3 == 2) ? 2.0 : 1.0;
        // The borders now shrink three at a time: with length 17 they go 13, 10, 7, 4, 1 and 0
        // before the search gives up, and the period is 17.
        fibonacciLike.back() = 3.0;
        add(fibonacciLike);
        expectLiteralResults(values, length);
    }
}

}  // namespace

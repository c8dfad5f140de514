// Initial conditions: the flag, the checks on the conditions in their order,
// and how the conditions seed the running state of each channel.
#include "rungstack_support.h"

using namespace rungstack_test;

namespace {

// Tests the pair of arguments that follows the data: a flag and the conditions. One table lists
// calls that must be refused, each with its message, and feeds the Refusals suite for two output
// counts. A second lists accepted calls with the state each channel should start from, which
// seededState reads back through the filter itself. The last test passes the final conditions of
// one call into the next. The tables share the arrays declared first, and their rows rely on those
// shapes.
const std::string noFlag = "Must specify 'ic' when using initial conditions";
const std::string complexConditions =
    "Must have a complex filter or signal when initial conditions are complex";
const std::string vectorLength = "Lattice coefficients and initial conditions must have equal dimensions.";
const std::string rowsOfMatrixK =
    "Length of initial conditions must equal number of rows in lattice filter matrix.";
const std::string matrixDims =
    "Lattice filter matrix and initial condition matrix must have equal dimensions.";
const std::string conditionsType = "Initial conditions must be a double precision 2-D array.";

const Value ic = Value::chars("ic");
const Value k3 = Value::column({0.5, -0.25, 0.125});
const Value v2 = Value::row({1, 0.5});
const Value x10 = Value::row({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});

Value ones(int32_t rows, int32_t columns) {
    return Value::matrix(rows, columns, std::vector<double>(std::size_t(rows) * columns, 1.0));
}
Value complexOnes(int32_t rows, int32_t columns) {
    // Each element is 1 + 1i, so its imaginary part is not zero and the array is complex by value
    // too.
    const std::vector<double> one(std::size_t(rows) * columns, 1.0);
    return Value::complexDoubles({rows, columns}, one, one);
}

// Each case refused with no outputs asked for, and again with all three.
std::vector<Refusal> withBothOutputCounts(const std::vector<Refusal> &cases) {
    // Names have to be unique among the tests of a suite, hence the suffix: Int32 also runs as
    // Int32ThreeOutputs. The first copy keeps the 0 outputs written in the table.
    std::vector<Refusal> both;
    for (const Refusal &c : cases) {
        both.push_back(c);
        both.push_back({c.name + "ThreeOutputs", 3, c.inputs, c.message});
    }
    return both;
}

const Value k32 = randomReal(3, 2, 1);   // a matrix K of two columns
const Value k42 = randomReal(4, 2, 2);
// The values of k3 as a row. As a filter it has the same 3 stages, but a matrix of conditions is
// compared with its 1 row and 3 columns: ones(3, 2) is refused even where the state is 3 by 2,
// while 3 by 3 passes by its columns.
const Value k13 = Value::row({0.5, -0.25, 0.125});
// For a K of one column, the columns of X are the channels and set how many values the state has.
// k3 with x100x4 needs 3 * 4 = 12, so ones(3, 2) with 6 is refused although its 3 rows match.
const Value x100x2 = randomReal(100, 2, 3);
const Value x100x4 = randomReal(100, 4, 4);

// A row with two faults fixes the order of two checks by expecting the message of the earlier one:
// ComplexityBeforeShape gives 5 complex values to a K of 3 in a real call and expects the
// complexity message. In the 2^31 rows an int32 product of 65536 and 32768 would wrap to
// -2147483648, less than the 131072 values given.
INSTANTIATE_TEST_SUITE_P(
    Conditions, Refusals,
    refusalsOf("rungstack", withBothOutputCounts({
        // The flag: any character array, tested first.
        {"FourInputsWithoutFlag", 0, {k3, v2, x10, Value::column({1, 2, 3})}, noFlag},
        {"DoubleFlag", 0, {k3, x10, Value::scalar(1), Value::column({1, 2, 3})}, noFlag},
        {"Int32FlagIir", 0, {k3, v2, x10, Value::int32s({1, 1}, {1}), Value::column({1, 2, 3})}, noFlag},
        {"FlagBeforeComplexity", 0, {k3, x10, Value::scalar(1), complexOnes(3, 1)}, noFlag},
        {"FlagBeforeType", 0, {k3, x10, Value::scalar(1), Value::int32s({3, 1}, {1, 2, 3})}, noFlag},
        // Complexity, before shape.
        {"ComplexWithRealFir", 0, {k3, x10, ic, complexOnes(3, 1)}, complexConditions},
        {"ComplexWithRealIir", 0, {k3, v2, x10, ic, complexOnes(3, 1)}, complexConditions},
        {"ComplexScalarWithReal", 0, {k3, x10, ic, complexOnes(1, 1)}, complexConditions},
        {"ComplexityBeforeShape", 0, {k3, x10, ic, complexOnes(5, 1)}, complexConditions},
        // Vectors against a vector K: as many values as K.
        {"ColumnKVectorTooLong", 0, {k3, x100x4, ic, ones(4, 1)}, vectorLength},
        {"RowKVectorTooShort", 0, {k13, x10, ic, ones(1, 2)}, vectorLength},
        {"EmptyRowWithVectorK", 0, {k3, x10, ic, Value::empty(1, 0)}, vectorLength},
        {"EmptyColumnWithVectorK", 0, {k3, x10, ic, Value::empty(0, 1)}, vectorLength},
        // A call's own final conditions with a 1x1 K and several channels.
        {"ScalarKStateOfThreeChannels", 0, {Value::scalar(0.5), randomReal(10, 3, 5), ic, ones(1, 3)},
                vectorLength},
        // Vectors against a matrix K: as many values as K has rows.
        {"MatrixKVectorOfAllCoefficients", 0, {k42, x10, ic, ones(8, 1)}, rowsOfMatrixK},
        {"MatrixKRowTooShort", 0, {k42, x10, ic, ones(1, 3)}, rowsOfMatrixK},
        {"EmptyRowWithMatrixK", 0, {k42, x10, ic, Value::empty(1, 0)}, rowsOfMatrixK},
        {"EmptyColumnWithMatrixK", 0, {k42, x10, ic, Value::empty(0, 1)}, rowsOfMatrixK},
        // Matrices: compared with the rows and columns of K itself.
        {"RowKMatrixConditions", 0, {k13, x100x2, ic, ones(3, 2)}, matrixDims},
        {"NoDimensionMatches", 0, {k3, x10, ic, ones(2, 2)}, matrixDims},
        {"IirNoDimensionMatches", 0, {k3, v2, x10, ic, ones(2, 2)}, matrixDims},
        // One dimension matches, but fewer values than the state has.
        {"ColumnsMatchTooFewRows", 0, {k32, x100x2, ic, ones(2, 2)}, matrixDims},
        {"RowsMatchTooFewColumns", 0, {k3, x100x4, ic, ones(3, 2)}, matrixDims},
        {"MatrixKRowsMatchTooFewColumns", 0, {randomReal(3, 4, 6), x10, ic, ones(3, 2)}, matrixDims},
        {"IirColumnsMatchTooFewRows", 0, {k32, Value::scalar(2), x100x2, ic, ones(2, 2)}, matrixDims},
        // A state of 2^16 rows by 2^15 channels holds 2^31 values, a count
        // past int32 that must not wrap to let the small matrix through.
        {"StateOfTwoToTheThirtyOneTooFewColumns", 0, {ones(65536, 1), ones(2, 32768), ic, ones(65536, 2)},
                matrixDims},
        {"IirStateOfTwoToTheThirtyOneTooFewColumns", 0,
                {ones(65536, 1), Value::scalar(1), ones(2, 32768), ic, ones(65536, 2)}, matrixDims},
        {"ComplexColumnsMatchTooFewRows", 0, {k32, randomComplex(100, 2, 7), ic, complexOnes(2, 2)},
                matrixDims},
        // Shape before type.
        {"CharOfWrongLength", 0, {k13, x10, ic, Value::chars("ab")}, vectorLength},
        {"SparseOfWrongLength", 0, {k3, x10, ic, Value::sparse(Value::column({1, 0}))}, vectorLength},
        {"SparseMatrixOfWrongShape", 0, {k3, x10, ic, Value::sparse(ones(2, 2))}, matrixDims},
        {"Int32MatrixOfWrongShape", 0, {k3, x10, ic, Value::int32s({2, 2}, {1, 2, 3, 4})}, matrixDims},
        // Type, last.
        {"Int32", 0, {k3, x10, ic, Value::int32s({3, 1}, {1, 2, 3})}, conditionsType},
        {"Single", 0, {k3, x10, ic, Value::singles({3, 1}, {1, 2, 3})}, conditionsType},
        {"Char", 0, {k13, x10, ic, Value::chars("abc")}, conditionsType},
        {"Logical", 0, {k3, x10, ic, Value::logicals({1, 1}, {true})}, conditionsType},
        {"Sparse", 0, {k3, x10, ic, Value::sparse(Value::column({1, 0, 2}))}, conditionsType},
        {"SparseScalar", 0, {k3, x10, ic, Value::sparse(Value::scalar(1))}, conditionsType},
        {"ThreeD", 0, {k3, x10, ic, Value::doubles({3, 1, 2}, {1, 2, 3, 4, 5, 6})}, conditionsType},
        {"EmptyInt32", 0, {k3, x10, ic, Value::int32s({0, 0}, {})}, conditionsType},
        {"Int32Iir", 0, {k3, v2, x10, ic, Value::int32s({1, 1}, {1})}, conditionsType}})),
    refusalName);

// The state each channel starts from, read back through a filter that only
// delays: with all of K zero, output 2 is the data delayed by M samples, so
// its first M values are s_M ... s_1 of the seeded state. `lattice` and
// `data` set the shapes; their values are replaced by zeros.
Value seededState(const Value &lattice, const Value *ladder, const Value &data, const Value &flag,
                  const Value &conditions) {
    // A K of one row counts its columns, any other its rows: k13 and k3 both give 3 stages, k42
    // gives 4.
    const int32_t stages = lattice.rows() == 1 ? lattice.columns() : lattice.rows();
    // Complexness is kept along with the shape, because complex conditions are refused unless the
    // filter or the data is complex, even if only with zeros.
    auto zeros = [](const Value &shape) {
        const std::vector<double> zero(std::size_t(shape.numel()), 0.0);
        return shape.isComplex ? Value::complexDoubles(shape.dims, zero, zero) : Value::doubles(shape.dims, zero);
    };
    std::vector<Value> inputs{zeros(lattice)};
    // The ladder keeps its own values: the expected states do not depend on it, and in
    // ComplexMatrixOnlyVComplex it alone makes the run complex.
    if (ladder) inputs.push_back(*ladder);
    inputs.push_back(zeros(data));
    inputs.push_back(flag);
    inputs.push_back(conditions);
    const CallResult result = rung(3, inputs);
    EXPECT_TRUE(completed(result));
    if (!result.completed()) return Value::empty();
    // output() counts from 0: output(1) is output 2, and output(2) holds the final conditions,
    // with one column per channel.
    const Value &delayed = result.output(1);
    const int32_t channels = result.output(2).columns();
    // The indexing below steps by M from channel to channel, so output 2 must have M rows. With
    // k42 and one column of 4 samples there are two channels and 8 values.
    EXPECT_EQ(delayed.numel(), stages * channels) << "the data must be M samples long";
    std::vector<double> re(delayed.numel()), im;
    const std::vector<double> outRe = delayed.re(), outIm = delayed.im();
    if (delayed.isComplex) im.resize(re.size());
    for (int32_t c = 0; c < channels; ++c)
        for (int32_t m = 0; m < stages; ++m) {
            // Each column is turned round, since the last stage leaves the delay line first. With
            // M = 3, channel c = 1 reads index 5 into place 3, 4 into 4 and 3 into 5.
            const std::size_t from = std::size_t(c) * stages + (stages - 1 - m);
            re[std::size_t(c) * stages + m] = outRe[from];
            if (delayed.isComplex) im[std::size_t(c) * stages + m] = outIm[from];
        }
    return delayed.isComplex ? Value::complexDoubles({stages, channels}, re, im)
                             : Value::doubles({stages, channels}, re);
}

// counting(6) is 1 to 6 and counting(6, -6) is -6 to -1. No two values are equal, so a swapped row
// or column shows.
std::vector<double> counting(int32_t n, double from = 1.0) {
    std::vector<double> values(n);
    for (int32_t i = 0; i < n; ++i) values[i] = from + i;
    return values;
}

struct Seeding {
    const char *name;
    Value lattice;
    // Left unset, the call is K, X, flag, conditions; set, V comes between K and X.
    std::optional<Value> ladder;
    Value data;  // M rows
    Value flag;
    Value conditions;
    Value expected;  // the seeded state, M x channels
};
// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const Seeding &c, std::ostream *os) { *os << c.name; }

class Seedings : public ::testing::TestWithParam<Seeding> {};

TEST_P(Seedings, StartEveryChannelFromItsConditions) {
    const Seeding &c = GetParam();
    EXPECT_TRUE(sameValue(seededState(c.lattice, c.ladder ? &*c.ladder : nullptr, c.data, c.flag, c.conditions),
                          c.expected));
}

// Values are laid out column after column, so repeating the vector end to end gives each channel
// the same start: repeated({1, 2, 3}, 4) is 3 by 4 with 1, 2, 3 in every column.
Value repeated(const std::vector<double> &column, int32_t times) {
    std::vector<double> all;
    for (int32_t t = 0; t < times; ++t) all.insert(all.end(), column.begin(), column.end());
    return Value::matrix(int32_t(column.size()), times, all);
}

Value filled(int32_t rows, int32_t columns, double value) {
    return Value::matrix(rows, columns, std::vector<double>(std::size_t(rows) * columns, value));
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, Seedings,
    ::testing::Values(
        Seeding{"ScalarIntoEveryChannel", k3, {}, ones(3, 4), ic, Value::scalar(2.5), filled(3, 4, 2.5)},
        Seeding{"ScalarWithMatrixK", k32, {}, ones(3, 1), ic, Value::scalar(-1.5), filled(3, 2, -1.5)},
        Seeding{"ScalarIir", k32, Value::scalar(1), ones(3, 2), ic, Value::scalar(4), filled(3, 2, 4)},
        Seeding{"RowIntoEveryChannel", k3, {}, ones(3, 4), ic, Value::row({1, 2, 3}), repeated({1, 2, 3}, 4)},
        Seeding{"ColumnIntoEveryChannelRowK", k13, {}, ones(3, 2), ic, Value::column({1, 2, 3}),
                repeated({1, 2, 3}, 2)},
        Seeding{"ColumnWithRowK", k13, {}, ones(3, 1), ic, Value::column({1, 2, 3}), Value::column({1, 2, 3})},
        Seeding{"RowWithColumnK", k3, {}, ones(3, 1), ic, Value::row({1, 2, 3}), Value::column({1, 2, 3})},
        Seeding{"VectorIntoEveryColumnOfMatrixK", k42, {}, ones(4, 1), ic, Value::row({1, 2, 3, 4}),
                repeated({1, 2, 3, 4}, 2)},
        Seeding{"MatrixColumnPerChannel", k3, {}, ones(3, 2), ic, Value::matrix(3, 2, counting(6)),
                Value::matrix(3, 2, counting(6))},
        Seeding{"MatrixWithMatrixK", k32, {}, ones(3, 2), ic, Value::matrix(3, 2, counting(6)),
                Value::matrix(3, 2, counting(6))},
        Seeding{"WiderMatrixFirstColumns", k32, {}, ones(3, 2), ic, Value::matrix(3, 5, counting(15)),
                Value::matrix(3, 2, counting(6))},
        // One matching dimension and enough values: the first values in order.
        Seeding{"TallerMatrixFirstValues", k32, {}, ones(3, 2), ic, Value::matrix(4, 2, counting(8)),
                Value::matrix(3, 2, counting(6))},
        Seeding{"IirMatrixColumnPerChannel", k3, Value::scalar(1), ones(3, 2), ic,
                Value::matrix(3, 2, counting(6)), Value::matrix(3, 2, counting(6))},
        Seeding{"RowKStateOfThreeChannels", k13, {}, ones(3, 3), ic, Value::matrix(3, 3, counting(9)),
                Value::matrix(3, 3, counting(9))},
        // No conditions: zeros.
        Seeding{"EmptyIsNoConditions", k3, {}, ones(3, 2), ic, Value::empty(), filled(3, 2, 0)},
        Seeding{"EmptyWithoutUnitDimension", k3, {}, ones(3, 1), ic, Value::empty(0, 3), filled(3, 1, 0)},
        Seeding{"EmptyComplexWithRealArguments", k3, {}, ones(3, 1), ic, Value::complexDoubles({0, 0}, {}, {}),
                filled(3, 1, 0)},
        // The flag's text is not read.
        Seeding{"EmptyFlag", k3, {}, ones(3, 1), Value::chars(""), Value::column({1, 2, 3}),
                Value::column({1, 2, 3})},
        Seeding{"OtherFlagText", k3, Value::row({1, 0}), ones(3, 1), Value::chars("nope"),
                Value::column({1, 2, 3}), Value::column({1, 2, 3})},
        // Complex runs.
        Seeding{"ComplexConditionsWithComplexX", k3, {}, complexOnes(3, 2), ic,
                Value::complexDoubles({3, 1}, {1, 2, 3}, {-1, -2, -3}),
                Value::complexDoubles({3, 2}, {1, 2, 3, 1, 2, 3}, {-1, -2, -3, -1, -2, -3})},
        Seeding{"ComplexScalarWithComplexK", Value::complexDoubles({3, 1}, {0, 0, 0}, {0, 0, 0}), {}, ones(3, 2),
                ic, Value::complexDoubles({1, 1}, {2}, {-3}),
                Value::complexDoubles({3, 2}, filled(3, 2, 2).re(), filled(3, 2, -3).re())},
        Seeding{"ComplexMatrixOnlyVComplex", k3, Value::complexDoubles({1, 1}, {1}, {1}), ones(3, 2), ic,
                Value::complexDoubles({3, 2}, counting(6), counting(6, -6)),
                Value::complexDoubles({3, 2}, counting(6), counting(6, -6))},
        Seeding{"RealConditionsComplexRun", Value::complexDoubles({3, 1}, {0, 0, 0}, {0, 0, 0}), {}, ones(3, 1),
                ic, Value::column({1, 2, 3}), Value::complexDoubles({3, 1}, {1, 2, 3}, {0, 0, 0})}),
    caseName);

// With two channels both K give back a 3 by 2 state, which matches their 3 rows and has the 6
// values needed. A row K is left out, since its state would be compared with 1 row and 3 columns,
// as in RowKMatrixConditions.
TEST(Conditions, MatrixOfConditionsMayBeReturnedStateOfAnotherCall) {
    // A call's final conditions are valid conditions for the same shapes when
    // K is a column or a matrix.
    for (const Value &lattice : {k3, k32}) {
        const std::vector<Value> first{lattice, x100x2};
        const CallResult before = rung(3, first);
        // ASSERT, because the next call reads the final conditions of this one and needs it to
        // have completed.
        ASSERT_TRUE(completed(before));
        EXPECT_TRUE(completed(rung(3, {lattice, x100x2, ic, before.output(2)})));
    }
}

}  // namespace

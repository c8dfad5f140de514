// The filter gateway: argument counts and array tests in their order, the
// compatibility of shapes, output sizes and complexity, and the output slots.
#include "rungstack_support.h"

using namespace rungstack_test;

namespace {

// The expected refusal texts, held once here because several cases below name the same one.
const std::string tooManyInputs = "Too many input arguments.";
const std::string tooFewInputs = "Too few input arguments.";
const std::string tooManyOutputs = "Too many output arguments.";
const std::string badX = "Data array (X) must be a double precision 2-D array.";
const std::string badK = "Lattice filter coefficients (K) must be a double precision 2-D array.";
const std::string badV = "Ladder filter coefficients (V) must be a double precision 2-D array.";
const std::string notVectors = "Lattice and ladder coefficients must be vectors for IIR lattice-ladders.";
const std::string columnsDiffer =
    "Lattice filter and input data must have the same number of columns for matrix inputs.";
// The limit counts one ladder value more than there are lattice stages: with the three values of
// k3, a V of four is still taken and one of five is refused.
const std::string ladderTooLong = "For IIR lattice-ladders, length(V) must be <= 1+length(K).";

// Good inputs that the cases combine with one bad one. k3 has three stages, so v2 with its two
// values is within the ladder limit and the final conditions of a single channel are 3 by 1.
const Value k3 = Value::column({0.5, -0.25, 0.125});
const Value v2 = Value::row({1, 0.5});
const Value x10 = Value::row({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
// The flag that stands before the initial conditions in the forms with four and five inputs.
const Value ic = Value::chars("ic");

// The name is appended to the name of each case built from the array, so it has to be unique in
// the list and hold only characters a googletest name may have.
struct BadArray {
    const char *name;
    Value value;
};

// Each fails the array test at a different question.
const std::vector<BadArray> badArrays = {
    {"Empty", Value::empty()},
    {"EmptyRow", Value::empty(1, 0)},
    {"Sparse", Value::sparse(Value::column({1, 0, 2}))},
    {"Single", Value::singles({3, 1}, {1, 2, 3})},
    {"Int32", Value::int32s({3, 1}, {1, 2, 3})},
    {"Char", Value::chars("abc")},
    {"Logical", Value::logicals({3, 1}, {true, false, true})},
    {"ThreeD", Value::doubles({2, 2, 2}, {1, 2, 3, 4, 5, 6, 7, 8})},
};

// Each entry gives a name, the number of outputs asked for, the inputs and the expected message.
// Many calls are wrong in two ways at once, and the message then shows which test comes first:
// input count, output count, array tests, shapes. The number of inputs picks the form: two for
// FIR, three for IIR, four for FIR with conditions, five for IIR with conditions.
std::vector<Refusal> refusals() {
    // A new entry meant to pin the order must break both rules. IirMatrixKAndTooLongV does: its K
    // is 3 by 2 and its V has five values where 1+3 are allowed, and the vector rule is the one
    // reported. A scalar V escapes that rule, so a matrix K beside it gets as far as the column
    // comparison, 2 against 3.
    std::vector<Refusal> cases = {
        {"NoInputs", 1, {}, tooFewInputs},
        {"OneInput", 1, {k3}, tooFewInputs},
        {"SixInputs", 1, {k3, v2, x10, ic, k3, k3}, tooManyInputs},
        {"SixInputsBeforeFourOutputs", 4, {k3, v2, x10, ic, k3, k3}, tooManyInputs},
        {"OneInputBeforeFourOutputs", 4, {k3}, tooFewInputs},
        {"FourOutputs", 4, {k3, x10}, tooManyOutputs},
        {"FourOutputsBeforeBadK", 4, {Value::empty(), x10}, tooManyOutputs},
        // Shape compatibility.
        {"FirColumnsDiffer", 1, {randomReal(3, 2, 1), randomReal(100, 3, 2)}, columnsDiffer},
        {"FirColumnsDifferWithConditions", 1,
         {randomReal(3, 2, 1), randomReal(100, 3, 2), ic, Value::column({1, 2, 3})}, columnsDiffer},
        {"IirMatrixV", 1, {k3, randomReal(2, 2, 3), x10}, notVectors},
        {"IirMatrixKWithVectorV", 1, {randomReal(3, 2, 1), v2, randomReal(100, 2, 2)}, notVectors},
        {"IirMatrixKAndTooLongV", 1, {randomReal(3, 2, 1), Value::row({1, 2, 3, 4, 5}), x10}, notVectors},
        {"IirScalarVColumnsDiffer", 1, {randomReal(3, 2, 1), Value::scalar(2), randomReal(100, 3, 2)},
         columnsDiffer},
        {"IirLadderTooLong", 1, {k3, Value::row({1, 2, 3, 4, 5}), x10}, ladderTooLong},
        {"IirLadderTooLongColumn", 1, {Value::row({0.5, 0.25}), Value::column({1, 2, 3, 4}), x10},
         ladderTooLong},
        {"IirLadderTooLongWithConditions", 1, {k3, Value::row({1, 2, 3, 4, 5}), x10, ic, Value::scalar(1)},
         ladderTooLong},
        // Array tests in order: in the IIR forms X before K before V.
        {"IirBadXBeforeBadK", 1, {Value::empty(), v2, Value::int32s({1, 1}, {1})}, badX},
        {"IirBadXBeforeBadV", 1, {k3, Value::empty(), Value::empty()}, badX},
        {"IirBadKBeforeBadV", 1, {Value::chars("k"), Value::empty(), x10}, badK},
        {"IirWithConditionsBadXBeforeBadK", 1, {Value::empty(), v2, Value::empty(), ic, Value::scalar(1)}, badX},
        {"FirBadKBeforeBadX", 1, {Value::empty(), Value::empty()}, badK},
        // The flag and the conditions are not put to the array test.
        {"FirWithConditionsBadX", 1, {k3, Value::empty(), Value::int32s({1, 1}, {1}), Value::empty()}, badX},
    };
    // Puts every bad array in each position in turn with good values around it, so only the tested
    // argument can be the cause. The 8 arrays in 7 positions add 56 cases.
    for (const BadArray &bad : badArrays) {
        const std::string kind = bad.name;
        cases.push_back({"FirBadK" + kind, 1, {bad.value, x10}, badK});
        cases.push_back({"FirBadX" + kind, 1, {k3, bad.value}, badX});
        // The second input is X when there are two or four inputs and V when there are three or
        // five, so the same bad array in the same place must give a different message here than in
        // the IIR cases below.
        cases.push_back({"FirWithConditionsBadX" + kind, 1, {k3, bad.value, ic, Value::scalar(1)}, badX});
        cases.push_back({"IirBadK" + kind, 1, {bad.value, v2, x10}, badK});
        cases.push_back({"IirBadV" + kind, 1, {k3, bad.value, x10}, badV});
        cases.push_back({"IirBadX" + kind, 1, {k3, v2, bad.value}, badX});
        cases.push_back({"IirWithConditionsBadV" + kind, 1, {k3, bad.value, x10, ic, Value::scalar(1)}, badV});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Gateway, Refusals, refusalsOf("rungstack", refusals()), refusalName);

// What a full call must return for given inputs. Outputs 1 and 2 have the same size, samples by
// channels or a row; output 3 has a row per stage and a column per channel.
struct ShapeCase {
    std::string name;
    std::vector<Value> inputs;
    std::vector<int32_t> outputDims;  // outputs 1 and 2
    std::vector<int32_t> stateDims;   // output 3
    // One flag for all three outputs: they are complex together as soon as K, V or X is.
    bool isComplex;
};
// googletest finds this by the argument's type and prints the name in its reports instead of the
// object's bytes.
void PrintTo(const ShapeCase &c, std::ostream *os) { *os << c.name; }

// A vector K, row or column, is one filter applied to each column of X. X as a row gives a row
// back only when there is one channel: with a 3 by 4 K, the 1 by 100 X is taken as 100 samples for
// each of four channels, giving 100 by 4 outputs and 3 by 4 conditions. A scalar K is a single
// stage, so three columns of X leave 1 by 3 conditions.
std::vector<ShapeCase> shapeCases() {
    const Value x100 = randomReal(1, 100, 11);
    return {
        {"RowKRowX", {randomReal(1, 3, 1), x100}, {1, 100}, {3, 1}, false},
        {"ColumnKRowX", {k3, x100}, {1, 100}, {3, 1}, false},
        {"RowKColumnX", {randomReal(1, 3, 1), randomReal(100, 1, 2)}, {100, 1}, {3, 1}, false},
        {"ColumnKMatrixX", {k3, randomReal(100, 4, 2)}, {100, 4}, {3, 4}, false},
        {"RowKMatrixX", {randomReal(1, 3, 1), randomReal(100, 4, 2)}, {100, 4}, {3, 4}, false},
        {"MatrixKRowX", {randomReal(3, 4, 1), x100}, {100, 4}, {3, 4}, false},
        {"MatrixKColumnX", {randomReal(3, 4, 1), randomReal(100, 1, 2)}, {100, 4}, {3, 4}, false},
        {"MatrixKScalarX", {randomReal(3, 4, 1), Value::scalar(2)}, {1, 4}, {3, 4}, false},
        {"MatrixKMatrixX", {randomReal(3, 2, 1), randomReal(100, 2, 2)}, {100, 2}, {3, 2}, false},
        {"ScalarKScalarX", {Value::scalar(0.5), Value::scalar(2)}, {1, 1}, {1, 1}, false},
        {"ScalarKMatrixX", {Value::scalar(0.5), randomReal(100, 3, 2)}, {100, 3}, {1, 3}, false},
        {"ScalarKColumnX", {Value::scalar(0.5), randomReal(7, 1, 2)}, {7, 1}, {1, 1}, false},
        {"FirComplexK", {randomComplex(3, 1, 1), x100}, {1, 100}, {3, 1}, true},
        {"FirComplexX", {k3, randomComplex(100, 2, 2)}, {100, 2}, {3, 2}, true},
        {"IirRowX", {k3, Value::row({1, 2, 3, 4}), x100}, {1, 100}, {3, 1}, false},
        {"IirRowKColumnVMatrixX", {randomReal(1, 3, 1), Value::column({1, 2}), randomReal(100, 3, 2)},
         {100, 3}, {3, 3}, false},
        {"IirMatrixKScalarVMatrixX", {randomReal(3, 2, 1), Value::scalar(2), randomReal(100, 2, 2)},
         {100, 2}, {3, 2}, false},
        {"IirMatrixKScalarVRowX", {randomReal(3, 2, 1), Value::scalar(2), x100}, {100, 2}, {3, 2}, false},
        {"IirOnlyVComplex", {k3, randomComplex(1, 2, 3), x100}, {1, 100}, {3, 1}, true},
        {"IirOnlyKComplex", {randomComplex(3, 1, 1), v2, x100}, {1, 100}, {3, 1}, true},
        {"IirOnlyXComplex", {k3, v2, randomComplex(100, 1, 2)}, {100, 1}, {3, 1}, true},
        // Conditions never make a run complex, nor change the sizes.
        {"FirRealWithEmptyComplexConditions",
         {k3, x100, ic, Value::complexDoubles({0, 0}, {}, {})}, {1, 100}, {3, 1}, false},
        {"IirMatrixKWithConditions",
         {randomReal(3, 2, 1), Value::scalar(2), randomReal(100, 2, 2), ic, Value::scalar(0.5)},
         {100, 2}, {3, 2}, false},
    };
}

class Shapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(Shapes, GiveOutputSizesAndComplexity) {
    const ShapeCase &c = GetParam();
    // All three outputs are asked for, so that each has a slot to inspect.
    const CallResult result = rung(3, c.inputs);
    ASSERT_TRUE(completed(result));
    // Has to stop the test on failure, since the loop below reads three slots.
    ASSERT_EQ(result.outputs.size(), 3u);
    for (int slot = 0; slot < 3; ++slot) {
        const Value &out = result.output(slot);
        EXPECT_EQ(out.classId, mxDOUBLE_CLASS);
        EXPECT_EQ(out.dims, slot < 2 ? c.outputDims : c.stateDims) << "output " << slot + 1;
        EXPECT_EQ(out.isComplex, c.isComplex) << "output " << slot + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Gateway, Shapes, ::testing::ValuesIn(shapeCases()),
                         caseName);

// Every form, asked for 0 to 3 outputs: exactly max(nlhs, 1) slots filled,
// the same arrays as the full call gives in them, and the outputs beyond the
// slots (in which the kernel also worked) leave no leak behind.
struct SlotForm {
    const char *name;
    std::vector<Value> inputs;
};
void PrintTo(const SlotForm &c, std::ostream *os) { *os << c.name; }

class Slots : public ::testing::TestWithParam<SlotForm> {};

// The call with three outputs is the reference; asking for fewer must change neither the values
// nor the sizes of those still returned.
TEST_P(Slots, OnlyTheProvidedSlotsReceiveOutputs) {
    const std::vector<Value> &inputs = GetParam().inputs;
    const CallResult full = rung(3, inputs);
    ASSERT_TRUE(completed(full));
    for (int nlhs = 0; nlhs <= 3; ++nlhs) {
        const CallResult result = rung(nlhs, inputs);
        ASSERT_TRUE(completed(result)) << "nlhs " << nlhs;
        // Asking for 0 outputs still fills one slot, so counts 0, 1, 2 and 3 give 1, 1, 2 and 3
        // slots.
        const std::size_t slots = nlhs > 1 ? std::size_t(nlhs) : 1u;
        ASSERT_EQ(result.outputs.size(), slots) << "nlhs " << nlhs;
        for (std::size_t slot = 0; slot < slots; ++slot) {
            // A slot may be null, so this has to end the test before the next line dereferences
            // it.
            ASSERT_TRUE(result.outputs[slot]) << "nlhs " << nlhs << ", slot " << slot + 1;
            EXPECT_TRUE(sameValue(*result.outputs[slot], full.output(slot))) << "nlhs " << nlhs;
        }
    }
}

// One form for each number of inputs from two to five, real and complex. The last has a V of four
// values, the longest that three stages allow.
INSTANTIATE_TEST_SUITE_P(
    Gateway, Slots,
    ::testing::Values(
        SlotForm{"FirReal", {k3, randomReal(20, 2, 1)}},
        SlotForm{"FirComplexWithConditions", {randomComplex(3, 1, 2), x10, ic, Value::column({1, 2, 3})}},
        SlotForm{"IirReal", {k3, v2, randomReal(1, 20, 3)}},
        SlotForm{"IirComplexWithConditions",
                 {k3, randomComplex(1, 4, 4), x10, ic, randomComplex(3, 1, 5)}}),
    caseName);

// K and V are good and X is sparse, so the refusal comes from the array test of X.
TEST(Gateway, RefusedCallsLeaveNothingBehind) {
    // The host reports any array or block a refused call kept as a fault.
    const CallResult result = rung(0, {k3, v2, Value::sparse(Value::row({1, 0}))});
    EXPECT_TRUE(refusedWith(result, badX));
    // The one slot exists even with 0 outputs asked for, and a refused call must leave it null.
    ASSERT_EQ(result.outputs.size(), 1u);
    EXPECT_FALSE(result.outputs[0]);
    // The refusal has to come before any working memory is taken, not merely release it
    // afterwards.
    EXPECT_EQ(result.scratchAllocations, 0);
}

TEST(Gateway, InputsAreLeftUnchanged) {
    // The host faults any write to an input; a full IIR call with
    // conditions reads every input plane.
    const std::vector<Value> inputs = {randomComplex(3, 1, 1), randomComplex(4, 1, 2),
                                       randomComplex(50, 1, 3), ic, randomComplex(3, 1, 4)};
    // No values are compared here: the check rests on the call completing.
    EXPECT_TRUE(completed(rung(3, inputs)));
}

}  // namespace

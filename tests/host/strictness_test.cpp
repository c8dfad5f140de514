// The host stand-in catches what a real host would suffer from, and reports
// it as a fault of the call instead of crashing or passing silently.
#include "testing.h"

using namespace testing_support;

namespace {

const Module &misbehave() {
    static const Module m(MISBEHAVE_MODULE);
    return m;
}

CallResult run(int behaviour, int nlhs = 1, std::vector<Value> more = {}, CallOptions options = {}) {
    std::vector<Value> inputs{Value::scalar(behaviour)};
    inputs.insert(inputs.end(), more.begin(), more.end());
    return misbehave().call(nlhs, inputs, options);
}

struct FaultCase {
    const char *name;
    int behaviour;
    std::vector<Value> inputs;
    int nlhs;
    std::string fault;
};

class Faults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Faults, AreReportedAndTheCallYieldsNothing) {
    const FaultCase &c = GetParam();
    const CallResult result = run(c.behaviour, c.nlhs, c.inputs);
    ASSERT_EQ(result.faults.size(), 1u) << (result.faults.empty() ? "no fault" : result.faults.back());
    EXPECT_EQ(result.faults[0], c.fault);
    EXPECT_FALSE(result.error);
    for (const auto &slot : result.outputs) EXPECT_FALSE(slot);
    // The host is sound again for the next call.
    EXPECT_TRUE(completed(run(0)));
}

const Value three = Value::row({1, 2, 3});

INSTANTIATE_TEST_SUITE_P(
    Host, Faults,
    ::testing::Values(
        FaultCase{"WriteToInput", 1, {three}, 1, "write to the real plane of input 2, which is read-only"},
        FaultCase{"ReadPastInput", 2, {three}, 1, "access outside the real plane of input 2"},
        FaultCase{"ReadPastEmptyInput", 2, {Value::empty(0, 3)}, 1,
                  "access outside the real plane of input 2"},
        FaultCase{"ReadSparseAsFull", 15, {Value::sparse(Value::row({0, 5, 0, 0}))}, 1,
                  "access outside the real plane of input 2"},
        FaultCase{"WritePastOneSlotAtNlhs0", 3, {}, 0,
                  "access outside the 1 output slot(s) the host provides"},
        FaultCase{"WritePastOneSlot", 3, {}, 1, "access outside the 1 output slot(s) the host provides"},
        FaultCase{"WritePastTwoSlots", 3, {}, 2, "access outside the 2 output slot(s) the host provides"},
        FaultCase{"ScratchStillHeld", 4, {}, 1, "scratch block 1 (16 bytes) still held when the gateway returned"},
        FaultCase{"ArrayNeitherReturnedNorDestroyed", 5, {}, 1,
                  "an array created during the call (6 elements) was neither placed in an output slot nor destroyed"},
        FaultCase{"FreeTwice", 8, {}, 1, "scratch block 1 released twice"},
        FaultCase{"FreeOfInputPlane", 9, {three}, 1, "mxFree of an address that is no scratch block of this call"},
        FaultCase{"UseAfterFree", 10, {}, 1, "access to scratch block 1 after it was released"},
        FaultCase{"DestroyInput", 13, {three}, 1, "mxDestroyArray of input 2"},
        FaultCase{"InputReturnedAsOutput", 14, {three}, 1, "output slot 1 holds input 2 itself"},
        FaultCase{"WriteToInputList", 16, {}, 1, "write to the list of 1 input(s), which is read-only"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Host, ArithmeticExceptionIsNamed) {
    const CallResult result = run(17, 1, {Value::scalar(0)});
    ASSERT_EQ(result.faults.size(), 1u);
    EXPECT_EQ(result.faults[0].rfind("arithmetic exception at address", 0), 0u) << result.faults[0];
}

TEST(Host, ErrorNeverReturnsAndReclaimsTheCall) {
    const CallResult result = run(6);
    EXPECT_TRUE(refusedWith(result, "Stopped after taking resources."));
    EXPECT_TRUE(result.warnings.empty());  // nothing after mexErrMsgTxt ran
    EXPECT_FALSE(result.outputs[0]);       // the placed output went back to the host
}

TEST(Host, WarningsAreKeptByteForByteInOrder) {
    const CallResult result = run(7);
    EXPECT_TRUE(refusedWith(result, "third"));
    EXPECT_EQ(result.warnings, (std::vector<std::string>{"first\n", "second"}));
}

TEST(Host, ProvidesExactlyMaxOfNlhsAndOneSlots) {
    for (int nlhs : {0, 1, 2, 3}) {
        const CallResult result = run(0, nlhs);
        ASSERT_TRUE(completed(result));
        EXPECT_EQ(result.outputs.size(), static_cast<std::size_t>(std::max(nlhs, 1)));
        EXPECT_TRUE(result.outputs[0]);
    }
}

TEST(Host, CreatedArraysStartAllZero) {
    const CallResult result = run(12, 2);
    ASSERT_TRUE(completed(result));
    const Value &matrix = result.output(0);
    EXPECT_EQ(matrix.describe(), "3x5 complex double");
    EXPECT_TRUE(sameBits(matrix.re(), std::vector<double>(15, 0.0)));
    EXPECT_TRUE(sameBits(matrix.im(), std::vector<double>(15, 0.0)));
    const Value &cube = result.output(1);
    EXPECT_EQ(cube.describe(), "2x3x4 double");
    EXPECT_TRUE(sameBits(cube.re(), std::vector<double>(24, 0.0)));
}

TEST(Host, FailsTheRequestedAllocationOnly) {
    for (int k = 1; k <= 3; ++k) {
        CallOptions options;
        options.failAllocation = k;
        const CallResult result = run(11, 1, {}, options);
        EXPECT_TRUE(result.allocationFailed);
        EXPECT_TRUE(refusedWith(result, "Allocation " + std::to_string(k) + " failed."));
        EXPECT_EQ(result.scratchAllocations, k);
    }
    const CallResult unhindered = run(11);
    EXPECT_TRUE(completed(unhindered));
    EXPECT_FALSE(unhindered.allocationFailed);
    EXPECT_EQ(unhindered.scratchAllocations, 3);
}

}  // namespace

// The host stand-in catches what a real host would suffer from, and reports
// it as a fault of the call instead of crashing or passing silently.
#include "testing.h"

#include <climits>
#include <cstring>
#include <functional>

using namespace testing_support;

namespace {

// The function-local static loads the module on the first call and keeps it for the rest of the
// process, so the calls made through run() share one loaded module. State that one call left
// behind in the module or the host would therefore show up in the next.
const Module &misbehave() {
    static const Module m(MISBEHAVE_MODULE);
    return m;
}

// The behaviour number travels as input 1 and tells the module what to do, so the values in `more`
// become input 2 and onwards. That is why the expected faults below speak of input 2, and why a
// call without `more` has a list of 1 input.
CallResult run(int behaviour, int nlhs = 1, std::vector<Value> more = {}, CallOptions options = {}) {
    std::vector<Value> inputs{Value::scalar(behaviour)};
    inputs.insert(inputs.end(), more.begin(), more.end());
    return misbehave().call(nlhs, inputs, options);
}

// One misbehaviour with the exact fault text it must produce. `inputs` leaves out the behaviour
// number, which run() puts in front.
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
    // ASSERT rather than EXPECT, because the next line indexes faults[0]. The count must be
    // exactly one: a fault ends the call, so a second report would mean that the module ran on or
    // that reclaiming the call was itself reported.
    ASSERT_EQ(result.faults.size(), 1u) << (result.faults.empty() ? "no fault" : result.faults.back());
    EXPECT_EQ(result.faults[0], c.fault);
    EXPECT_FALSE(result.error);
    // The slots must come back empty whether or not the module had filled them before the fault,
    // so a caller cannot mistake a half-finished result for an output.
    for (const auto &slot : result.outputs) EXPECT_FALSE(slot);
    EXPECT_EQ(mexhost::mappingsHeld(), 0u);  // everything of the call reclaimed
    // The host is sound again for the next call.
    EXPECT_TRUE(completed(run(0)));
}

const Value three = Value::row({1, 2, 3});

// 2^18 doubles are exactly 2 MiB, so the first large case ends on a huge-page boundary; 3 * 2^18 +
// 5 doubles are 6 MiB and 40 bytes, so the second ends in the middle of a page. The sparse row {0,
// 5, 0, 0} stores one value, so reading it as four full elements runs past its plane. With nlhs 0
// the host still provides one slot, hence the same text as for nlhs 1.
INSTANTIATE_TEST_SUITE_P(
    Host, Faults,
    ::testing::Values(
        FaultCase{"WriteToInput", 1, {three}, 1, "write to the real plane of input 2, which is read-only"},
        FaultCase{"ReadPastInput", 2, {three}, 1, "access outside the real plane of input 2"},
        // Blocks of 2 MiB and more are laid out for huge pages; their guard still
        // starts right after the last byte.
        FaultCase{"ReadPastHugePageInput", 2, {Value::column(std::vector<double>(std::size_t{1} << 18))}, 1,
                  "access outside the real plane of input 2"},
        FaultCase{"ReadPastLargeInput", 2, {Value::column(std::vector<double>(3 * (std::size_t{1} << 18) + 5))}, 1,
                  "access outside the real plane of input 2"},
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
        FaultCase{"WriteToInputList", 16, {}, 1, "write to the list of 1 input(s), which is read-only"},
        // Each operation's preconditions, as the host documents them.
        FaultCase{"ScalarOfEmpty", 18, {Value::empty()}, 1, "mxGetScalar of input 2, which is empty"},
        FaultCase{"ScalarOfEmptyColumns", 18, {Value::empty(3, 0)}, 1, "mxGetScalar of input 2, which is empty"},
        FaultCase{"ScalarOfEmptySparse", 18, {Value::sparse(Value::empty(0, 4))}, 1,
                  "mxGetScalar of input 2, which is empty"},
        FaultCase{"OperationOnForeignAddress", 19, {three}, 1,
                  "mxGetNumberOfElements of an address that is no array of this call"},
        FaultCase{"OperationOnNull", 20, {}, 1, "mxIsEmpty of an address that is no array of this call"},
        FaultCase{"OperationOnDestroyedArray", 21, {}, 1, "mxGetM of a destroyed array"},
        FaultCase{"WriteToDimensionList", 22, {three}, 1,
                  "write to the dimension list of input 2, which is read-only"},
        FaultCase{"ReadPastDimensionList", 23, {three}, 1, "access outside the dimension list of input 2"},
        FaultCase{"CreateWithBadComplexity", 24, {}, 1,
                  "mxCreateDoubleMatrix with a complexity that is neither mxREAL nor mxCOMPLEX"},
        FaultCase{"CreateWithUnsupportedClass", 25, {}, 1,
                  "array created with a class the host does not support here"},
        FaultCase{"CreateWithNegativeSize", 26, {}, 1, "array created with a negative size"},
        FaultCase{"CreateWithNegativeDimensionCount", 27, {}, 1,
                  "array created with an invalid dimension list"},
        FaultCase{"ErrorWithNullMessage", 28, {}, 1, "mexErrMsgTxt with a null message"},
        FaultCase{"WarningWithNullMessage", 29, {}, 1, "mexWarnMsgTxt with a null message"},
        FaultCase{"DestroyTwice", 30, {}, 1, "an array destroyed twice"}),
    caseName);

// An array the host cannot size or map is the host's refusal, as a real
// host's failed allocation ends the call: an error, never the module's fault.
struct SizeCase {
    // `description` is the part of the refusal between "cannot make a" and "array", so it has to
    // follow the host's own wording of dimensions, complexity and class.
    const char *name;
    mxClassID classId;
    bool isComplex;
    std::vector<double> dims;
    std::size_t memoryLimit;
    std::string description;
};

class ArraysTooLarge : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ArraysTooLarge, AreTheHostsRefusal) {
    const SizeCase &c = GetParam();
    CallOptions options;
    options.memoryLimit = c.memoryLimit;
    // The module is told the element width as its last input. The cases use double and int8, so
    // anything that is not double counts as one byte here; a case of another width needs its own
    // size in this expression.
    const std::size_t elementSize = c.classId == mxDOUBLE_CLASS ? 8 : 1;
    // Inputs 2 to 5 are the class, the complexity, the dimension list and the element width. They
    // all travel as doubles, which hold each of these whole numbers exactly.
    const CallResult result =
        run(31, 1, {Value::scalar(c.classId), Value::scalar(c.isComplex), Value::row(c.dims),
                    Value::scalar(static_cast<double>(elementSize))},
            options);
    EXPECT_TRUE(refusedWith(result, "Out of memory: the host cannot make a " + c.description + " array."));
    // This flag separates a refusal by the host from an error the module raises itself. Both end
    // up as the error of the call, so the message alone would not tell a caller which of the two
    // spoke.
    EXPECT_TRUE(result.hostRefused);
    EXPECT_TRUE(completed(run(0)));
}

// The dimensions are chosen for where 32-bit arithmetic goes wrong. 65536 * 65536 * 65536 is 2^48,
// which wraps to 0 and would pass for an empty array. 0x65536x65536 really has no elements, yet
// its 2^32 columns do not fit the count. At the limit, 100 * 100 * 8 and 100 * 50 * 16 are both
// 80000 bytes, one more than the 79999 allowed.
INSTANTIATE_TEST_SUITE_P(
    Host, ArraysTooLarge,
    ::testing::Values(
        // 2^29 doubles: count * 8 is 2^32, which wraps to 0 in 32 bits.
        SizeCase{"BytesWrap", mxDOUBLE_CLASS, false, {65536, 8192}, 0, "65536x8192 double"},
        // 2^28 complex doubles: each plane fits, both together do not.
        SizeCase{"BothPlanesWrap", mxDOUBLE_CLASS, true, {1, 268435456}, 0, "1x268435456 complex double"},
        // 2^31 elements: more than mwSize counts.
        SizeCase{"CountBeyondMwSize", mxINT8_CLASS, false, {65536, 32768}, 0, "65536x32768 int8"},
        SizeCase{"ProductWraps", mxINT8_CLASS, false, {65536, 65536, 65536}, 0, "65536x65536x65536 int8"},
        SizeCase{"ColumnsBeyondMwSize", mxINT8_CLASS, false, {0, 65536, 65536}, 0, "0x65536x65536 int8"},
        SizeCase{"PastTheMemoryLimit", mxDOUBLE_CLASS, false, {100, 100}, 79999, "100x100 double"},
        SizeCase{"ComplexPastTheMemoryLimit", mxDOUBLE_CLASS, true, {100, 50}, 79999, "100x50 complex double"}),
    caseName);

TEST(Host, ArraysWithinTheMemoryLimitAreMade) {
    CallOptions options;
    // 100 * 50 complex doubles take 5000 * 16 = 80000 bytes, exactly the limit. Together with
    // ComplexPastTheMemoryLimit, which allows one byte less, this pins the limit as inclusive and
    // as covering both planes.
    options.memoryLimit = 80000;
    const CallResult result = run(31, 1, {Value::scalar(mxDOUBLE_CLASS), Value::scalar(1),
                                          Value::row({100, 50}), Value::scalar(8)}, options);
    EXPECT_TRUE(completed(result));
    EXPECT_FALSE(result.hostRefused);
}

TEST(Host, ScratchPastTheMemoryLimitIsNull) {
    CallOptions options;
    options.memoryLimit = 4096;
    // A block of exactly the limit is granted and one byte more is not. Unlike an array that is
    // too large, the refused block does not end the call in the host: the module goes on and
    // reports the failure in its own words.
    EXPECT_TRUE(completed(run(32, 1, {Value::scalar(4096)}, options)));
    const CallResult refused = run(32, 1, {Value::scalar(4097)}, options);
    EXPECT_TRUE(refusedWith(refused, "Allocation refused."));
    EXPECT_FALSE(refused.hostRefused);  // the module's own message
}

// A call whose setup throws leaves no call behind: the next one runs, and
// none of its mappings stay.
TEST(Host, SetupThatThrowsLeavesNothingBehind) {
    // The copy keeps its dimensions and loses part of its data, so setup has to compare the two.
    // In the call below it follows the sound `three`, so there is an earlier input to reclaim when
    // the check fails.
    Value inconsistent = three;
    inconsistent.real.pop_back();  // a real plane one byte short of its dimensions
    const std::vector<std::function<CallResult()>> throwing{
        [&] { return run(0, 1, {three, inconsistent}); },
        [] { return run(0, INT32_MAX); },  // max(nlhs, 1) slots that no address space holds
    };
    // The second round repeats both failures after a successful call, so leftovers of either kind
    // of exception would show in the mapping count or in the next setup.
    for (int round = 0; round < 2; ++round) {
        EXPECT_THROW(throwing[0](), std::invalid_argument);
        EXPECT_EQ(mexhost::mappingsHeld(), 0u);
        EXPECT_THROW(throwing[1](), std::bad_alloc);
        EXPECT_EQ(mexhost::mappingsHeld(), 0u);
        EXPECT_TRUE(completed(run(0)));
    }
}

TEST(Host, ArithmeticExceptionIsNamed) {
    const CallResult result = run(17, 1, {Value::scalar(0)});
    ASSERT_EQ(result.faults.size(), 1u);
    // rfind with position 0 can match at the very start and nowhere else, which makes it a prefix
    // test. The address that follows depends on where the module was loaded, so it is not
    // compared.
    EXPECT_EQ(result.faults[0].rfind("arithmetic exception at address", 0), 0u) << result.faults[0];
}

TEST(Host, ErrorNeverReturnsAndReclaimsTheCall) {
    const CallResult result = run(6);
    EXPECT_TRUE(refusedWith(result, "Stopped after taking resources."));
    EXPECT_TRUE(result.warnings.empty());  // nothing after mexErrMsgTxt ran
    // Indexing slot 0 is sound here because run() asks for one output by default and the host
    // provides that slot even when the call fails.
    EXPECT_FALSE(result.outputs[0]);       // the placed output went back to the host
}

TEST(Host, WarningsAreKeptByteForByteInOrder) {
    const CallResult result = run(7);
    EXPECT_TRUE(refusedWith(result, "third"));
    // The first warning keeps its newline and the second gains none. Both survive although the
    // call then ends in the error "third", so warnings are not lost with the outputs.
    EXPECT_EQ(result.warnings, (std::vector<std::string>{"first\n", "second"}));
}

TEST(Host, ProvidesExactlyMaxOfNlhsAndOneSlots) {
    // Asking for 0 or 1 outputs gives one slot, and asking for 3 gives three. The first slot has
    // to be filled even at nlhs 0, because the host offers it there too.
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
    // 3x5 gives 15 elements in each plane, and the 2x3x4 cube below gives 24. The comparison goes
    // through sameBits because == would accept -0.0 as equal to 0.0.
    EXPECT_TRUE(sameBits(matrix.re(), std::vector<double>(15, 0.0)));
    EXPECT_TRUE(sameBits(matrix.im(), std::vector<double>(15, 0.0)));
    const Value &cube = result.output(1);
    EXPECT_EQ(cube.describe(), "2x3x4 double");
    EXPECT_TRUE(sameBits(cube.re(), std::vector<double>(24, 0.0)));
}

// Memory an earlier call wrote into is zero again when a later call's array
// gets it: sizes no other block of these calls has, one of them laid out for
// huge pages.
TEST(Host, CreatedArraysStartAllZeroInMemoryOfEarlierCalls) {
    // At 1000 columns, 100 rows make a plane of 800,000 bytes, below the 2 MiB from which blocks
    // are laid out for huge pages; 300 rows make 2,400,000 bytes, above it.
    for (const int32_t rows : {100, 300}) {
        const int32_t columns = 1000;
        // This call's result is dropped at once, so its memory is free again before the second
        // call asks for an array of the same size. The order matters: without the first call the
        // memory could be zero simply because it is new.
        ASSERT_TRUE(completed(run(31, 1, {Value::scalar(mxDOUBLE_CLASS), Value::scalar(1),
                                          Value::row({double(rows), double(columns)}), Value::scalar(8)})));
        const CallResult result = run(33, 1, {Value::scalar(rows), Value::scalar(columns)});
        ASSERT_TRUE(completed(result));
        const std::vector<double> zeros(std::size_t(rows) * columns, 0.0);
        EXPECT_TRUE(sameBits(result.output(0).re(), zeros)) << rows;
        EXPECT_TRUE(sameBits(result.output(0).im(), zeros)) << rows;
    }
}

// One vocabulary for the host's messages and for the tools that build values.
TEST(Host, NormalisesDimensionsAsItKeepsThem) {
    struct Case {
        std::vector<int32_t> given, kept;
    };
    // Trailing ones go only while more than two sizes remain: {2, 3, 1, 1} becomes {2, 3}, but {1,
    // 1, 1} stops at {1, 1}. A one in the middle, as in {2, 1, 3}, stays because removing it would
    // change the shape. A single size is taken as a number of rows and gets one column.
    for (const Case &c : {Case{{}, {0, 1}},  // no sizes: no elements
                          Case{{5}, {5, 1}},
                          Case{{0}, {0, 1}},
                          Case{{2, 3}, {2, 3}},
                          Case{{1, 1, 1}, {1, 1}},
                          Case{{2, 3, 1, 1}, {2, 3}},
                          Case{{2, 1, 3}, {2, 1, 3}},
                          Case{{1, 0, 1}, {1, 0}}})
        EXPECT_EQ(mexhost::normalDims(c.given), c.kept) << mexhost::dimsText(c.given);
    EXPECT_EQ(mexhost::dimsText({2, 3, 4}), "2x3x4");
    EXPECT_EQ(mexhost::dimsText({0, 1}), "0x1");
    EXPECT_EQ(mexhost::className(mxDOUBLE_CLASS), "double");
    EXPECT_EQ(mexhost::className(mxUINT64_CLASS), "uint64");
    EXPECT_EQ(mexhost::className(static_cast<mxClassID>(16)), "unknown");
    EXPECT_EQ(Value::sparse(Value::matrix(2, 1, {1, 0})).describe(), "2x1 sparse double");
}

TEST(Host, FailsTheRequestedAllocationOnly) {
    for (int k = 1; k <= 3; ++k) {
        CallOptions options;
        options.failAllocation = k;
        const CallResult result = run(11, 1, {}, options);
        EXPECT_TRUE(result.allocationFailed);
        EXPECT_TRUE(refusedWith(result, "Allocation " + std::to_string(k) + " failed."));
        // The failed request is counted too. With k = 2 the first block is granted, the second
        // fails and the module gives up, so the count is 2 and the third request is not made. The
        // unhindered run below makes three, so the loop fails each of them once.
        EXPECT_EQ(result.scratchAllocations, k);
    }
    const CallResult unhindered = run(11);
    EXPECT_TRUE(completed(unhindered));
    EXPECT_FALSE(unhindered.allocationFailed);
    EXPECT_EQ(unhindered.scratchAllocations, 3);
}


// A sparse value given as compressed columns: 1 row, its stored values in
// column order, where `columnStarts` says.
Value compressedRow(int32_t columns, std::vector<double> stored, std::vector<int32_t> columnStarts) {
    Value value;
    value.dims = {1, columns};
    value.isSparse = true;
    // The plane is a buffer of bytes, so its size is the number of values times 8.
    value.real.resize(stored.size() * sizeof(double));
    // An empty vector may return a null data pointer, and memcpy must not be given one even for
    // zero bytes.
    if (!stored.empty()) std::memcpy(value.real.data(), stored.data(), value.real.size());
    // With a single row, each stored value lies in row 0. Nothing here checks the starts against
    // the values, which lets the tests below build inconsistent arrays on purpose.
    value.sparseRows.assign(stored.size(), 0);
    value.sparseColumnStarts = std::move(columnStarts);
    return value;
}

struct CompressedCase {
    const char *name;
    Value full;
    Value compressed;
};

class CompressedSparse : public ::testing::TestWithParam<CompressedCase> {};

// Read as full (which faults past the stored values) and by mxGetScalar,
// the two forms are one array: stored zeros are dropped from both.
TEST_P(CompressedSparse, IsTheArrayOfItsFullForm) {
    const CompressedCase &c = GetParam();
    // No expected result is written down: whatever fault or output the full form gives, the
    // compressed form has to give as well. Sparse arrays built either way therefore cannot drift
    // apart unnoticed.
    for (int behaviour : {15, 17}) {
        const CallResult full = run(behaviour, 1, {Value::sparse(c.full)});
        const CallResult compressed = run(behaviour, 1, {c.compressed});
        EXPECT_EQ(compressed.faults, full.faults) << behaviour;
        EXPECT_EQ(compressed.outputs, full.outputs) << behaviour;
    }
}

// Column j holds the stored values from start j up to, but not including, start j + 1, so n
// columns need n + 1 starts. For {0, 5} the starts {0, 0, 1} leave the first column empty and give
// the second the one value. Storing the zero instead takes the starts {0, 1, 2} and must lead to
// the same array.
INSTANTIATE_TEST_SUITE_P(
    Host, CompressedSparse,
    ::testing::Values(
        CompressedCase{"AllStored", Value::row({2, 5}), compressedRow(2, {2, 5}, {0, 1, 2})},
        CompressedCase{"FirstMissing", Value::row({0, 5}), compressedRow(2, {5}, {0, 0, 1})},
        CompressedCase{"FirstAStoredZero", Value::row({0, 5}), compressedRow(2, {0, 5}, {0, 1, 2})},
        CompressedCase{"SecondAStoredZero", Value::row({4, 0}), compressedRow(2, {4, 0}, {0, 1, 2})},
        CompressedCase{"NothingStored", Value::row({0, 0, 0}), compressedRow(3, {}, {0, 0, 0, 0})}),
    caseName);

TEST(Host, CompressedColumnsThatDisagreeAreRefusedBeforeTheCall) {
    const std::vector<Value> inconsistent{
        compressedRow(2, {1, 2}, {0, 1}),        // one start short
        compressedRow(2, {1, 2}, {0, 2, 1}),     // going back
        compressedRow(2, {1, 2}, {0, 1, 3}),     // past the stored values
        compressedRow(1, {1, 2}, {0, 2}),        // two values in one row of one column
    };
    for (const Value &value : inconsistent) {
        EXPECT_THROW(run(0, 1, {value}), std::invalid_argument);
        EXPECT_EQ(mexhost::mappingsHeld(), 0u);
    }
    // The starts {0, 1, 1} are consistent: one value in the first column, none in the second. The
    // row index is thus the one thing wrong, since rows count from 0 and row 1 lies outside a
    // one-row array.
    Value outside = compressedRow(2, {1}, {0, 1, 1});
    outside.sparseRows[0] = 1;
    EXPECT_THROW(run(0, 1, {outside}), std::invalid_argument);
}

}  // namespace

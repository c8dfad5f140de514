// Every module works when the host calls it with the stack aligned only to
// the 4 bytes the 32-bit ABI promises: each call runs with the stack 0, 4,
// 8 and 12 bytes off 16 at the call instruction, and must give the bits of
// an ordinary call.
#include "testing.h"

#include <dlfcn.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace testing_support;

#ifdef __i386__

// callWithStackOffset(gateway, offset, nlhs, plhs, nrhs, prhs) calls
// gateway(nlhs, plhs, nrhs, prhs) with esp = offset (mod 16) at the call.
extern "C" void callWithStackOffset(mexhost::Gateway gateway, uint32_t offset, int nlhs,
                                    mxArray *plhs[], int nrhs, const mxArray *prhs[]);
__asm__(R"(
    .text
    .globl callWithStackOffset
    .type callWithStackOffset, @function
callWithStackOffset:
    pushl %ebp
    movl %esp, %ebp
    andl $-16, %esp
    subl $16, %esp
    addl 12(%ebp), %esp
    pushl 28(%ebp)
    pushl 24(%ebp)
    pushl 20(%ebp)
    pushl 16(%ebp)
    call *8(%ebp)
    movl %ebp, %esp
    popl %ebp
    ret
    .size callWithStackOffset, .-callWithStackOffset
)");

namespace {

// The gateway and offset of the call in progress: invoke() takes a plain
// function pointer, so the trampoline's target is passed beside it.
mexhost::Gateway offsetTarget = nullptr;
uint32_t offsetBytes = 0;

void offsetGateway(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    callWithStackOffset(offsetTarget, offsetBytes, nlhs, plhs, nrhs, prhs);
}

mexhost::Gateway gatewayOf(const std::string &name) {
    // The test program's own handle on the module file the harness loads.
    void *handle = dlopen(modulePath(name).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    return reinterpret_cast<mexhost::Gateway>(dlvsym(handle, "mexFunction", "MEX"));
}

std::vector<double> ramp(int count, double start, double step) {
    std::vector<double> values(count);
    for (int i = 0; i < count; ++i) values[i] = start + step * i;
    return values;
}

struct StackCase {
    const char *name;
    const char *module;
    int nlhs;
    std::vector<Value> inputs;
    friend void PrintTo(const StackCase &c, std::ostream *os) { *os << c.name; }
};

// Calls that reach each module's fast paths: several channels side by side,
// many bins, the speculative search, the paired series.
std::vector<StackCase> stackCases() {
    const Value k = Value::column({0.5, -0.25, 0.125});
    const Value kComplex = Value::complexDoubles({3, 1}, {0.5, -0.25, 0.125}, {0.1, 0.2, -0.3});
    const Value channels = Value::matrix(40, 5, ramp(200, -3.0, 0.0625));
    return {
        {"RungstackFir", "rungstack", 3, {k, channels}},
        {"RungstackIir", "rungstack", 3, {k, Value::column({1.0, 0.5}), channels}},
        {"RungstackComplexFir", "rungstack", 3, {kComplex, channels}},
        {"RungstackComplexIir", "rungstack", 3, {kComplex, Value::column({1.0, 0.5}), channels}},
        {"Cyclefind", "cyclefind", 2, {Value::row({1, 2, 3, 1, 2, 3, 1})}},
        {"Specbisect", "specbisect", 1,
         {Value::column(ramp(24, 1.0, 0.5)), Value::column(ramp(24, 0.0, 0.25)), Value::scalar(1),
          Value::scalar(24)}},
        {"Bandsweep", "bandsweep", 1,
         {Value::column(ramp(9, 0.5, 0.125)), Value::column(ramp(10, 4.0, 0.5)),
          Value::column(ramp(10, 1.0, 1.0)), Value::scalar(10)}},
        {"Equitaper", "equitaper", 1, {Value::scalar(33), Value::scalar(60)}},
        {"BinprobeReal", "binprobe", 1, {Value::row(ramp(50, 1.0, 0.5)), Value::row(ramp(40, 1.0, 0.75))}},
        {"BinprobeComplex", "binprobe", 1,
         {Value::complexDoubles({1, 50}, ramp(50, 1.0, 0.5), ramp(50, -2.0, 0.25)),
          Value::row(ramp(20, 1.0, 0.75))}},
        // Calls long enough to take the AVX2 kernels where the processor has
        // them (binprobe from 2^18 recurrence steps, specbisect from 4096 row visits).
        {"BinprobeRealWide", "binprobe", 1, {Value::row(ramp(8192, 1.0, 0.5)), Value::row(ramp(40, 1.0, 0.75))}},
        {"BinprobeComplexWide", "binprobe", 1,
         {Value::complexDoubles({1, 4096}, ramp(4096, 1.0, 0.5), ramp(4096, -2.0, 0.25)),
          Value::row(ramp(40, 1.0, 0.75))}},
        // rungstack from 2^18 stage steps (stages x samples x channels) in four channels or more.
        {"RungstackFirWide", "rungstack", 3,
         {Value::column(ramp(8, -0.4, 0.1)), Value::matrix(5000, 7, ramp(35000, -3.0, 0.0002))}},
        {"RungstackFirLoneWide", "rungstack", 3,
         {Value::column(ramp(8, -0.4, 0.1)), Value::column(ramp(40003, -3.0, 0.0001))}},
        {"RungstackIirWide", "rungstack", 3,
         {Value::column(ramp(8, -0.4, 0.1)), Value::column({1.0, 0.5, 0.25}),
          Value::matrix(5000, 7, ramp(35000, -3.0, 0.0002))}},
        {"SpecbisectWide", "specbisect", 1,
         {Value::column(ramp(128, 1.0, 0.5)), Value::column(ramp(128, 0.0, 0.25)), Value::scalar(1),
          Value::scalar(40)}},
    };
}

class StackAlignment : public ::testing::TestWithParam<StackCase> {};

TEST_P(StackAlignment, AnyFourByteOffsetGivesTheSameBits) {
    const StackCase &c = GetParam();
    const CallResult expected = module(c.module).call(c.nlhs, c.inputs);
    ASSERT_TRUE(completed(expected));
    offsetTarget = gatewayOf(c.module);
    ASSERT_NE(offsetTarget, nullptr);
    for (uint32_t offset : {0u, 4u, 8u, 12u}) {
        offsetBytes = offset;
        const CallResult result = mexhost::invoke(offsetGateway, c.nlhs, c.inputs);
        ASSERT_TRUE(completed(result)) << "stack " << offset << " bytes off 16";
        ASSERT_EQ(result.outputs.size(), expected.outputs.size());
        for (std::size_t slot = 0; slot < expected.outputs.size(); ++slot)
            EXPECT_EQ(result.outputs[slot], expected.outputs[slot])
                << "output " << slot + 1 << ", stack " << offset << " bytes off 16";
    }
}

INSTANTIATE_TEST_SUITE_P(Modules, StackAlignment, ::testing::ValuesIn(stackCases()),
                         [](const ::testing::TestParamInfo<StackCase> &info) { return info.param.name; });

}  // namespace

#endif

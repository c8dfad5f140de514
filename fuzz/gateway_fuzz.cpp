// One module's gateway, called through the host stand-in's strict call path
// with inputs decoded from the fuzzer's bytes. A call may complete or be
// refused (by the module, or by the host short of memory); anything the host
// records as a fault ends the run like a crash, so the input is kept.
#include "decode.h"

#include <cstdio>
#include <cstdlib>

#ifndef GATEWAY_INPUTS
#error "GATEWAY_INPUTS: one more than the most inputs the gateway reads"
#endif

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const fuzzing::Call call = fuzzing::anyCall(in, GATEWAY_INPUTS);
    const mexhost::CallResult result = mexhost::invoke(mexFunction, call.nlhs, call.inputs, call.options);
    if (!result.faults.empty()) {
        std::fprintf(stderr, "host fault: %s\n", result.faults.front().c_str());
        for (std::size_t i = 0; i < call.inputs.size(); ++i) {
            const mexhost::Value &value = call.inputs[i];
            std::fprintf(stderr, "  input %zu: %s\n", i + 1, value.describe().c_str());
            // The first elements' bytes, in hexadecimal as stored (little-endian).
            for (const auto *plane : {&value.real, &value.imag}) {
                if (plane->empty()) continue;
                std::fprintf(stderr, "    %s:", plane == &value.real ? "real" : "imag");
                for (std::size_t b = 0; b < plane->size() && b < 64; ++b)
                    std::fprintf(stderr, "%s%02x", b % value.elementSize() ? "" : " ", (*plane)[b]);
                std::fprintf(stderr, "%s\n", plane->size() > 64 ? " ..." : "");
            }
        }
        std::fprintf(stderr, "  nlhs %d\n", call.nlhs);
        std::abort();
    }
    // A gateway that returns normally leaves an array in output slot 1.
    if (result.completed() && !result.outputs[0]) {
        std::fprintf(stderr, "a completed call left output slot 1 empty\n");
        std::abort();
    }
    return 0;
}

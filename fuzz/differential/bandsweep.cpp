// bandsweep's one-pass solve against the reference, on the same system:
// the same bits in x and the same zero-pivot warnings.
#include "differential.h"

#include "solve.h"

#include <cfloat>

namespace {

void countWarning(void *context) { ++*static_cast<int *>(context); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const int32_t n = fuzzing::anySize(in, 2048);
    if (n < 1) return 0;
    const std::vector<double> e = fuzzing::anyDoubles(in, static_cast<std::size_t>(n - 1));
    const std::vector<double> b = fuzzing::anyDoubles(in, static_cast<std::size_t>(n));
    const std::vector<double> r = fuzzing::anyDoubles(in, static_cast<std::size_t>(n));
    std::vector<double> workPlain(2 * static_cast<std::size_t>(n) - 1), workFast(workPlain.size());
    std::vector<double> xPlain(static_cast<std::size_t>(n)), xFast(xPlain.size());
    int warningsPlain = 0, warningsFast = 0;
    solveTridiagonalPlain(e.data(), b.data(), r.data(), n, DBL_EPSILON, workPlain.data(), xPlain.data(),
                          countWarning, &warningsPlain);
    solveTridiagonal(e.data(), b.data(), r.data(), n, DBL_EPSILON, workFast.data(), xFast.data(), countWarning,
                     &warningsFast);
    fuzzing::expectSameBits("x", xPlain, xFast);
    if (warningsPlain != warningsFast) {
        std::fprintf(stderr, "fast and plain differ: %d zero-pivot warnings, plain %d\n", warningsFast, warningsPlain);
        std::abort();
    }
    return 0;
}

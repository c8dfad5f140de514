// bandsweep's fused solve against the plain one: orders either side of the
// backward sweep's two rows at a time, exact zero pivots (the small-integer
// fill makes many), and any eps. The solution, the pivots left in the work
// array and the warnings must agree.
#include "differential.h"
#include "solve.h"

#include <cfloat>
#include <string>
#include <vector>

using namespace fuzzing;

namespace {

void countWarning(void *context) { ++*static_cast<int64_t *>(context); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const int32_t n = in.ConsumeIntegralInRange<int>(0, 15) == 15 ? in.ConsumeIntegralInRange<int32_t>(258, 5000)
                                                                 : anySize(in);
    const double eps = in.ConsumeIntegralInRange<int>(0, 7) == 7 ? anyDouble(in) : DBL_EPSILON;
    const std::vector<double> e = generatedDoubles(in, n - 1);
    const std::vector<double> b = generatedDoubles(in, n);
    const std::vector<double> r = generatedDoubles(in, n);

    std::vector<double> fastWork = unwritten(2 * n - 1), fastX = unwritten(n);
    std::vector<double> plainWork = unwritten(2 * n - 1), plainX = unwritten(n);
    int64_t fastWarnings = 0, plainWarnings = 0;
    solveTridiagonal(e.data(), b.data(), r.data(), n, eps, fastWork.data(), fastX.data(), countWarning,
                     &fastWarnings);
    solveTridiagonalPlain(e.data(), b.data(), r.data(), n, eps, plainWork.data(), plainX.data(), countWarning,
                          &plainWarnings);
    const std::string call = "order " + std::to_string(n);
    expectSameBits(call, "x", fastX, plainX);
    expectSameBits(call, "pivots", fastWork.data(), plainWork.data(), n - 1);
    expectSameCount(call, "warnings", fastWarnings, plainWarnings);
    return 0;
}

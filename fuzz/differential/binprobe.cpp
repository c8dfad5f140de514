// binprobe's lane kernels against the plain ones: real and complex signals,
// bin counts either side of each pass width (1 to 4, 8 and 16 registers, two
// bins to a register for a real signal), whole, fractional and wild bins,
// and now and then a spacing other than 2 pi / N.
#include "differential.h"
#include "goertzel.h"

#include <cmath>
#include <string>
#include <vector>

using namespace fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const bool complex = in.ConsumeBool();
    const int32_t count = anySize(in);
    const int32_t binCount = in.ConsumeIntegralInRange<int>(0, 7) == 7 ? 0 : anySize(in);
    const double omega0 = in.ConsumeIntegralInRange<int>(0, 7) == 7 ? anyDouble(in) : (8.0 * std::atan(1.0)) / count;
    std::vector<double> bins = generatedDoubles(in, binCount);
    if (in.ConsumeBool())  // whole bins 1 ... N, a few of them moved
        for (int32_t p = 0; p < binCount; ++p) bins[p] = std::floor(std::fabs(bins[p]) * count) + 1;
    const std::vector<double> xr = generatedDoubles(in, count);
    const std::vector<double> xi = complex ? generatedDoubles(in, count) : std::vector<double>();

    std::vector<double> fastRe = unwritten(binCount), fastIm = unwritten(binCount);
    std::vector<double> plainRe = unwritten(binCount), plainIm = unwritten(binCount);
    if (complex) {
        goertzelComplex(xr.data(), xi.data(), count, bins.data(), binCount, omega0, fastRe.data(), fastIm.data());
        goertzelComplexPlain(xr.data(), xi.data(), count, bins.data(), binCount, omega0, plainRe.data(),
                             plainIm.data());
    } else {
        goertzelReal(xr.data(), count, bins.data(), binCount, omega0, fastRe.data(), fastIm.data());
        goertzelRealPlain(xr.data(), count, bins.data(), binCount, omega0, plainRe.data(), plainIm.data());
    }
    const std::string call = std::string(complex ? "complex" : "real") + " signal of " + std::to_string(count) +
                             ", " + std::to_string(binCount) + " bins";
    expectSameBits(call, "real part", fastRe, plainRe);
    expectSameBits(call, "imaginary part", fastIm, plainIm);
    return 0;
}

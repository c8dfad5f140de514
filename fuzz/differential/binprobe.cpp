// binprobe's passes, recurrences side by side in registers, against the
// reference's one bin at a time: the same bits for a real and a complex
// signal, for every count of bins around the passes' widths.
#include "differential.h"

#include "goertzel.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const int32_t count = fuzzing::anySize(in, 1024);
    const int32_t binCount = fuzzing::anySize(in, 80);
    if (count < 1) return 0;
    const bool complex = in.ConsumeBool();
    const std::vector<double> xr = fuzzing::anyDoubles(in, static_cast<std::size_t>(count));
    const std::vector<double> xi = complex ? fuzzing::anyDoubles(in, xr.size()) : std::vector<double>();
    std::vector<double> bins(static_cast<std::size_t>(binCount));
    for (double &bin : bins)
        bin = in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(1, count) : fuzzing::anyDouble(in);
    const double omega0 = (8.0 * atan(1.0)) / count;  // as the gateway forms it
    std::vector<double> yrPlain(bins.size()), yiPlain(bins.size()), yrFast(bins.size()), yiFast(bins.size());
    if (complex) {
        goertzelComplexPlain(xr.data(), xi.data(), count, bins.data(), binCount, omega0, yrPlain.data(),
                             yiPlain.data());
        goertzelComplex(xr.data(), xi.data(), count, bins.data(), binCount, omega0, yrFast.data(), yiFast.data());
    } else {
        goertzelRealPlain(xr.data(), count, bins.data(), binCount, omega0, yrPlain.data(), yiPlain.data());
        goertzelReal(xr.data(), count, bins.data(), binCount, omega0, yrFast.data(), yiFast.data());
    }
    fuzzing::expectSameBits("real part", yrPlain, yrFast);
    fuzzing::expectSameBits("imaginary part", yiPlain, yiFast);
    return 0;
}

// equitaper's cut series against the full one: whole windows of small
// lengths and lengths either side of the positions' pairs, with sidelobe
// levels from ordinary ones to those that make q zero, one or NaN; and one
// position's series for any q in [0, 1] or NaN.
#include "differential.h"
#include "window.h"

#include <cmath>
#include <string>
#include <vector>

using namespace fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const int32_t n = in.ConsumeIntegralInRange<int>(0, 15) == 15 ? in.ConsumeIntegralInRange<int32_t>(0, 2100)
                                                                 : anySize(in);
    const double r = in.ConsumeBool() ? in.ConsumeIntegralInRange<int>(0, 4000) / 10.0 : anyDouble(in);
    const int32_t m = n / 2 + n % 2;
    std::vector<double> divisors(m > 2 ? m - 2 : 0);
    fillDivisors(divisors.data(), static_cast<int32_t>(divisors.size()));
    const double *divisorsOrNull = divisors.empty() ? nullptr : divisors.data();

    std::vector<double> fastWindow = unwritten(n), plainWindow = unwritten(n);
    fillWindow(fastWindow.data(), n, r, divisorsOrNull);
    fillWindowPlain(plainWindow.data(), n, r, divisorsOrNull);
    const std::string call = "length " + std::to_string(n) + ", r " + std::to_string(r);
    expectSameBits(call, "window", fastWindow, plainWindow);

    if (m >= 2) {
        const int32_t i = in.ConsumeIntegralInRange<int32_t>(2, m);
        const double x = std::fabs(anyDouble(in));
        const double q = in.ConsumeBool() ? seriesParameter(n, r) : x <= 1.0 || x != x ? x : 1.0 / x;
        const double fastValue = seriesValue(n, i, q, divisors.data());
        const double plainValue = seriesValuePlain(n, i, q, divisors.data());
        expectSameBits(call + ", position " + std::to_string(i) + ", q " + std::to_string(q), "series",
                       &fastValue, &plainValue, 1);
    }
    return 0;
}

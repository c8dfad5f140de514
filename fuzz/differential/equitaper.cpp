// equitaper's window, the pairs of series side by side against the
// reference: the same bits for any length and attenuation.
#include "differential.h"

#include "window.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // Each value's series has up to m terms, so lengths stay where a call is quick.
    const int32_t n = fuzzing::anySize(in, 600);
    const double r = in.ConsumeBool() ? fuzzing::anyDouble(in) : in.ConsumeFloatingPointInRange(0.0, 400.0);
    const int32_t m = (n + 1) / 2;
    std::vector<double> divisors(m > 2 ? static_cast<std::size_t>(m - 2) : 0);
    if (!divisors.empty()) fillDivisors(divisors.data(), m - 2);
    std::vector<double> plain(static_cast<std::size_t>(n)), fast(plain.size());
    const double *d = divisors.empty() ? nullptr : divisors.data();
    fillWindowPlain(plain.data(), n, r, d);
    fillWindow(fast.data(), n, r, d);
    fuzzing::expectSameBits("w", plain, fast);
    return 0;
}

// The window's fast path against its reference, bit for bit: each series cut
// where no later term can change it, two positions at a time, against every
// term of every series summed one position at a time.
#include "testing.h"
#include "window.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

int32_t halfLength(int32_t n) { return n / 2 + n % 2; }

std::vector<double> divisorsFor(int32_t n) {
    const int32_t count = halfLength(n) > 2 ? halfLength(n) - 2 : 0;
    std::vector<double> divisors(static_cast<std::size_t>(count));
    fillDivisors(divisors.data(), count);
    return divisors;
}

std::vector<double> fastWindow(int32_t n, double r, const std::vector<double> &divisors) {
    std::vector<double> w(static_cast<std::size_t>(n));
    fillWindow(w.data(), n, r, divisors.data());
    return w;
}

std::vector<double> plainWindow(int32_t n, double r, const std::vector<double> &divisors) {
    std::vector<double> w(static_cast<std::size_t>(n));
    fillWindowPlain(w.data(), n, r, divisors.data());
    return w;
}

// Positions i (2 <= i <= m) worth comparing in a long window: the first few,
// where the series are shorter than any cut; the last few, the pairs' end and
// the odd one left over; and some spread between.
std::vector<int32_t> sampledPositions(int32_t m, int32_t spread) {
    std::vector<int32_t> positions;
    for (int32_t i = 2; i <= m && i < 10; ++i) positions.push_back(i);
    for (int32_t s = 1; s < spread; ++s) positions.push_back(2 + static_cast<int32_t>((int64_t)(m - 2) * s / spread));
    for (int32_t i = m - 7 > 10 ? m - 7 : 10; i <= m; ++i) positions.push_back(i);
    return positions;
}

// The fast window of n samples checked at the given positions against the
// full series: the unscaled half value by value (the pairs and the scalar
// cut), then the whole window as that half divided by its largest value and
// mirrored.
::testing::AssertionResult matchesFullSeriesAt(int32_t n, double r, const std::vector<int32_t> &positions) {
    const std::vector<double> divisors = divisorsFor(n);
    const double q = seriesParameter(n, r);
    const int32_t m = halfLength(n);
    std::vector<double> half(static_cast<std::size_t>(m));
    const double peak = fillHalfWindow(half.data(), n, q, divisors.data());
    for (const int32_t i : positions) {
        const double full = seriesValuePlain(n, i, q, divisors.data());
        if (bitsOf(half[i - 1]) != bitsOf(full))
            return ::testing::AssertionFailure() << "half window at i = " << i << ": " << half[i - 1]
                                                 << ", full series " << full;
        if (bitsOf(seriesValue(n, i, q, divisors.data())) != bitsOf(full))
            return ::testing::AssertionFailure() << "cut series at i = " << i;
    }
    double largest = half[0];
    for (const double v : half)
        if (v > largest) largest = v;
    if (bitsOf(peak) != bitsOf(largest)) return ::testing::AssertionFailure() << "peak " << peak << ", largest " << largest;
    std::vector<double> expected(static_cast<std::size_t>(n));
    for (int32_t k = 0; k < m; ++k) expected[k] = expected[n - 1 - k] = half[k] / peak;
    return sameBits(fastWindow(n, r, divisors), expected);
}

struct Attenuation {
    const char *name;
    double r;
    // From 1201 samples on, lengths are taken in pairs of consecutive ones, one
    // pair in every stride: where the series run (nearly) in full, stride > 1.
    int32_t stride;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// q = 0 (r = 0, and r = 1e-300 where x0 rounds to 1); short and long series
// (13, 100, 300 dB); x0 infinite, so q = 1 and the terms overflow (1e4 dB);
// q NaN, where no series stops early (negative r, NaN).
class WindowCut : public ::testing::TestWithParam<Attenuation> {};

TEST_P(WindowCut, WholeWindowsUpTo1200SamplesAreTheFullSeries) {
    const double r = GetParam().r;
    for (int32_t n = 0; n <= 1200; ++n) {
        const std::vector<double> divisors = divisorsFor(n);
        ASSERT_TRUE(sameBits(fastWindow(n, r, divisors), plainWindow(n, r, divisors))) << "n = " << n;
    }
}

TEST_P(WindowCut, WindowsUpTo3000SamplesAreTheFullSeriesAtSampledPositions) {
    const double r = GetParam().r;
    for (int32_t n = 1201; n <= 3000; n += (n % 2 == 0 ? 1 : 2 * GetParam().stride - 1))
        ASSERT_TRUE(matchesFullSeriesAt(n, r, sampledPositions(halfLength(n), 8))) << "n = " << n;
}

INSTANTIATE_TEST_SUITE_P(Attenuations, WindowCut,
                         ::testing::Values(Attenuation{"Zero", 0, 1}, Attenuation{"Tiny", 1e-300, 1},
                                           Attenuation{"Thirteen", 13, 1}, Attenuation{"Hundred", 100, 1},
                                           Attenuation{"ThreeHundred", 300, 1},
                                           Attenuation{"InfiniteRatio", 1e4, 8},
                                           Attenuation{"Negative", -20, 8}, Attenuation{"NaN", kNaN, 8}),
                         [](const ::testing::TestParamInfo<Attenuation> &info) { return std::string(info.param.name); });

TEST(WindowCut, ParametersOfTheDegenerateAttenuations) {
    EXPECT_EQ(bitsOf(seriesParameter(100, 0)), bitsOf(0.0));
    EXPECT_EQ(bitsOf(seriesParameter(100, 1e-300)), bitsOf(0.0));
    EXPECT_EQ(seriesParameter(100, 1e4), 1.0);
    EXPECT_TRUE(std::isnan(seriesParameter(100, -20)));
    EXPECT_TRUE(std::isnan(seriesParameter(100, kNaN)));
    // With q = 1 the centre's terms overflow from about 1030 samples on.
    const std::vector<double> divisors = divisorsFor(1200);
    EXPECT_EQ(seriesValuePlain(1200, 600, 1.0, divisors.data()), std::numeric_limits<double>::infinity());
}

// Long windows, where each cut series is a small part of the full one.
TEST(WindowCut, LongWindowsAreTheFullSeriesAtSampledPositions) {
    for (const double r : {13.0, 100.0, 300.0})
        for (const int32_t n : {100000, 100001})
            EXPECT_TRUE(matchesFullSeriesAt(n, r, sampledPositions(halfLength(n), 6))) << "n = " << n << ", r = " << r;
    EXPECT_TRUE(matchesFullSeriesAt(1000000, 100, sampledPositions(halfLength(1000000), 4)));
}

// The divisors j (j + 1), formed as a product of doubles, are the integer
// products converted to double.
TEST(WindowCut, DivisorsAreTheIntegerProducts) {
    const int32_t count = 200000;
    std::vector<double> divisors(static_cast<std::size_t>(count));
    fillDivisors(divisors.data(), count);
    for (int32_t c = 0; c < count; ++c)
        ASSERT_EQ(bitsOf(divisors[c]), bitsOf(static_cast<double>(static_cast<int64_t>(c + 1) * (c + 2))))
            << "entry " << c;
}

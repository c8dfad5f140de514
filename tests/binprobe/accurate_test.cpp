// The accurate kernel: each width of its side-by-side path against its
// plain per-bin path, bit for bit, on lengths around the block size and bins
// of every kind (the special values too); bins that must agree exactly (b and b + N,
// either numbering); and the goldens: values to 30 digits from mpmath and the
// 32-bit build's bits, which every build must reproduce.
#include "accurate.h"
#include "accurate_signal.h"
#include "cpu.h"
#include "goertzel.h"
#include "testing.h"

#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

struct Output {
    std::vector<double> re, im;
};

// A path through the accurate kernels: the plain one, the entry that
// chooses the widest width, or a width by name.
enum class Path { Plain, Widest, Sse2, Avx2 };

// The side-by-side paths this processor has.
std::vector<Path> fastPaths() {
    std::vector<Path> paths = {Path::Widest, Path::Sse2};
    if (cpuHasAvx2()) paths.push_back(Path::Avx2);
    return paths;
}

const char *nameOf(Path path) {
    switch (path) {
        case Path::Plain: return "plain";
        case Path::Widest: return "widest";
        case Path::Sse2: return "sse2";
        case Path::Avx2: return "avx2";
    }
    return "";
}

// One kernel run; the planes carry a guard value past the last bin.
Output run(Path path, const AccurateSignal &x, const std::vector<double> &bins, int32_t firstBin) {
    const int32_t count = int32_t(x.re.size());
    const int32_t binCount = int32_t(bins.size());
    Output y{std::vector<double>(bins.size() + 1, 7.0), std::vector<double>(bins.size() + 1, 7.0)};
    const double *xi = x.im.empty() ? nullptr : x.im.data();
    typedef void (*Kernel)(const double *, const double *, int32_t, const double *, int32_t, int32_t, double *,
                           double *);
    const Kernel kernel = path == Path::Plain ? accuratePlain : path == Path::Sse2 ? accurateSse2 : accurateAvx2;
    if (path != Path::Widest)
        kernel(x.re.data(), xi, count, bins.data(), binCount, firstBin, y.re.data(), y.im.data());
    else if (xi)
        accurateComplex(x.re.data(), xi, count, bins.data(), binCount, firstBin, y.re.data(), y.im.data());
    else
        accurateReal(x.re.data(), count, bins.data(), binCount, firstBin, y.re.data(), y.im.data());
    EXPECT_TRUE(sameBits({y.re.back(), y.im.back()}, {7.0, 7.0})) << "written past the bins";
    y.re.pop_back();
    y.im.pop_back();
    return y;
}

enum class Special { None, NaNs, Infinities, Tiny };

// A signal with a few special values among uniform ones.
AccurateSignal signalOf(int32_t count, bool complex, Special special, std::mt19937_64 &random) {
    AccurateSignal x = accurateSignal(count, complex);
    std::vector<double> values;
    switch (special) {
        case Special::None: return x;
        case Special::NaNs:
            values = {fromBits(0x7ff8000000000123ull), fromBits(0xfff4000000000777ull), -0.0};
            break;
        case Special::Infinities:
            values = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 1e308};
            break;
        case Special::Tiny:
            values = {std::numeric_limits<double>::denorm_min(), -0.0, -std::numeric_limits<double>::min() / 3};
            break;
    }
    for (std::vector<double> *plane : {&x.re, &x.im})
        for (std::size_t i = 0; !plane->empty() && i < 3; ++i)
            (*plane)[random() % plane->size()] = values[i];
    return x;
}

// Ordinary bins, the edges of each half, and (now and then) the values a
// reduction can get wrong: negative, huge, infinite, NaN, tiny.
std::vector<double> binsOf(int32_t binCount, int32_t count, std::mt19937_64 &random) {
    std::uniform_real_distribution<double> ordinary(-2.0 * count, 3.0 * count);
    const double n = count;
    const std::vector<double> chosen = {1.0, 2.0, n, n / 2, n / 2 + 1, n / 4 + 1, n / 4 + 1.5, 0.5,
                                        -0.0, 1e300, -1e300, std::numeric_limits<double>::infinity(),
                                        fromBits(0xfff80000000000ffull), 1e-300, 9007199254740993.0};
    std::vector<double> bins(binCount);
    for (int32_t p = 0; p < binCount; ++p)
        bins[p] = p % 3 == 0 ? ordinary(random) : chosen[random() % chosen.size()];
    return bins;
}

}  // namespace

// Every width: lengths either side of a block and of the 32 blocks one exact
// turn serves, bin counts either side of a register (two and four bins) and
// of a pass (32 bins).
TEST(BinprobeAccurate, LanesMatchThePlainKernelBitForBit) {
    std::mt19937_64 random(23);
    for (const int32_t count : {1, 2, 3, 4, 5, 127, 128, 255, 256, 257, 258, 513, 1000, 4097})
        for (const int32_t binCount : {0, 1, 2, 3, 4, 5, 7, 9, 17, 31, 32, 33, 40, 64, 65})
            for (const bool complex : {false, true})
                for (const Special special : {Special::None, Special::NaNs, Special::Infinities, Special::Tiny}) {
                    if (count > 1000 && binCount > 9) continue;  // long signals: the register switch points only
                    const AccurateSignal x = signalOf(count, complex, special, random);
                    const std::vector<double> bins = binsOf(binCount, count, random);
                    const int32_t firstBin = int32_t(random() % 2);
                    SCOPED_TRACE("N = " + std::to_string(count) + ", " + std::to_string(binCount) +
                                 " bins, " + (complex ? "complex" : "real") + ", special " +
                                 std::to_string(int(special)) + ", first bin " + std::to_string(firstBin));
                    const Output plain = run(Path::Plain, x, bins, firstBin);
                    for (const Path path : fastPaths()) {
                        const Output fast = run(path, x, bins, firstBin);
                        EXPECT_TRUE(sameBits(fast.re, plain.re)) << nameOf(path) << ": real parts";
                        EXPECT_TRUE(sameBits(fast.im, plain.im)) << nameOf(path) << ": imaginary parts";
                    }
                }
}

// The entry asks the processor only from kAskAtSteps sums on: either side of
// that it gives the plain kernel's bits.
TEST(BinprobeAccurate, TheWidestMatchesThePlainKernelAtTheSwitch) {
    std::mt19937_64 random(29);
    const int32_t binCount = 64;
    for (const int32_t count : {kAskAtSteps / binCount - 1, kAskAtSteps / binCount})
        for (const bool complex : {false, true}) {
            const AccurateSignal x = signalOf(complex ? count / 2 : count, complex, Special::NaNs, random);
            const std::vector<double> bins = binsOf(binCount, count, random);
            SCOPED_TRACE(std::to_string(x.re.size()) + (complex ? " complex samples" : " real samples"));
            const Output plain = run(Path::Plain, x, bins, 1);
            const Output fast = run(Path::Widest, x, bins, 1);
            EXPECT_TRUE(sameBits(fast.re, plain.re));
            EXPECT_TRUE(sameBits(fast.im, plain.im));
        }
}

// Bins a whole number of N apart, and the same frequency in either
// numbering, give the same bits: the reduction is exact.
TEST(BinprobeAccurate, EquivalentBinsGiveTheSameBits) {
    for (const int32_t count : {7, 256, 1000})
        for (const bool complex : {false, true}) {
            const AccurateSignal x = accurateSignal(count, complex);
            const double n = count;
            const std::vector<double> bins = {2.0, 2.25, n / 2 + 0.5, n / 2 + 1, n - 0.125};
            std::vector<double> shifted, negative, zeroBased;
            for (const double b : bins) {
                shifted.push_back(b + 5 * n);
                negative.push_back(b - 3 * n);
                zeroBased.push_back(b - 1);
            }
            SCOPED_TRACE("N = " + std::to_string(count) + (complex ? ", complex" : ", real"));
            const Output y = run(Path::Widest, x, bins, 1);
            for (const Output &other :
                 {run(Path::Widest, x, shifted, 1), run(Path::Widest, x, negative, 1), run(Path::Widest, x, zeroBased, 0)}) {
                EXPECT_TRUE(sameBits(other.re, y.re));
                EXPECT_TRUE(sameBits(other.im, y.im));
            }
        }
}

TEST(BinprobeAccurate, SmallTransforms) {
    const AccurateSignal x{{1, 2, 3, 4}, {}};
    const Output y = run(Path::Widest, x, {1, 2, 3, 4, 5, 0, 1.5}, 1);
    const std::vector<std::complex<double>> expected = {
        {10, 0}, {-2, 2}, {-2, 0}, {-2, -2}, {10, 0}, {-2, -2}, {0.414213562373095, 7.242640687119285}};
    for (std::size_t p = 0; p < expected.size(); ++p) {
        EXPECT_NEAR(y.re[p], expected[p].real(), 1e-14) << "bin " << p;
        EXPECT_NEAR(y.im[p], expected[p].imag(), 1e-14) << "bin " << p;
    }
    // Bin 1 of a real signal is the sum of the samples, with no imaginary part.
    EXPECT_TRUE(sameBits({y.re[0], y.im[0]}, {10.0, 0.0}));
    // A single complex sample 5 + 1j at bin 1.25 is turned a quarter: -1 + 5j.
    const Output single = run(Path::Widest, AccurateSignal{{5}, {1}}, {1.25}, 1);
    EXPECT_NEAR(single.re[0], -1, 1e-15);
    EXPECT_NEAR(single.im[0], 5, 1e-15);
}

TEST(BinprobeAccurate, NonFiniteBinsGiveNaN) {
    const double inf = std::numeric_limits<double>::infinity();
    const Output y = run(Path::Widest, accurateSignal(10, true), {inf, -inf, std::nan("")}, 1);
    for (std::size_t p = 0; p < 3; ++p) {
        EXPECT_TRUE(std::isnan(y.re[p]) && std::isnan(y.im[p])) << "bin " << p;
    }
}

// Every golden case: within 1e-14 of the 30-digit value relative to the
// signal's norm, and the 32-bit build's bits exactly.
TEST(BinprobeAccurate, Goldens) {
    std::ifstream file(ACCURATE_GOLDENS);
    ASSERT_TRUE(file) << ACCURATE_GOLDENS;
    std::string line;
    int cases = 0;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        int32_t count = 0, complex = 0, firstBin = 0;
        std::string bin, refRe, refIm, bitsRe, bitsIm;
        fields >> count >> complex >> firstBin >> bin >> refRe >> refIm >> bitsRe >> bitsIm;
        ASSERT_TRUE(fields) << line;
        const AccurateSignal x = accurateSignal(count, complex != 0);
        const Output y = run(Path::Widest, x, {std::strtod(bin.c_str(), nullptr)}, firstBin);
        long double norm = 0;
        for (const double v : x.re) norm += (long double)v * v;
        for (const double v : x.im) norm += (long double)v * v;
        const long double error =
            std::abs(std::complex<long double>(y.re[0] - std::strtold(refRe.c_str(), nullptr),
                                               y.im[0] - std::strtold(refIm.c_str(), nullptr)));
        SCOPED_TRACE(line);
        EXPECT_LE(double(error / std::sqrt(norm)), 1e-14);
        EXPECT_TRUE(sameBits(y.re, {fromBits(std::stoull(bitsRe, nullptr, 16))}));
        EXPECT_TRUE(sameBits(y.im, {fromBits(std::stoull(bitsIm, nullptr, 16))}));
        ++cases;
    }
    EXPECT_GT(cases, 0) << "no cases read";
}

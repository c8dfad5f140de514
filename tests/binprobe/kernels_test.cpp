// The side-by-side kernels, each width this processor has and the entry that
// chooses among them, against the plain per-bin kernel, bit for bit, on
// generated signals and bins: every bin count up to two full registers and
// past a whole pass, lengths around the two-sample turn, and the values whose
// bits are easiest to lose (NaN payloads, signalling NaNs, infinities, -0,
// subnormals; bins that are negative, huge, infinite or NaN). The module's
// own build is held to the plain kernel compiled here.
#include "cpu.h"
#include "goertzel.h"
#include "testing.h"

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

const Module &binprobe() { return module("binprobe"); }

enum class Signal { Finite, TinyAndSigned, NaNPayloads, Infinite };
enum class Bins { Ordinary, Extreme };

const char *nameOf(Signal kind) {
    switch (kind) {
        case Signal::Finite: return "Finite";
        case Signal::TinyAndSigned: return "TinyAndSigned";
        case Signal::NaNPayloads: return "NaNPayloads";
        case Signal::Infinite: return "Infinite";
    }
    return "";
}

// Quiet and signalling NaNs of both signs with distinct payloads, so that any
// change in which operand's NaN survives shows in the bits.
std::vector<uint64_t> nanPatterns() {
    return {0x7ff8000000000000ull, 0xfff8000000000000ull, 0x7ff8000000000123ull,
            0xfffc0000000abcdeull, 0x7ff0000000000001ull, 0xfff4000000000777ull};
}

// One plane of `count` samples: mostly uniform values, with the kind's
// special values at a few random places (the first and last sample included
// now and then, where the recurrence starts and closes).
std::vector<double> planeOf(Signal kind, int32_t count, std::mt19937_64 &random) {
    std::uniform_real_distribution<double> uniform(-2, 2);
    std::vector<double> x(count);
    for (double &v : x) v = uniform(random);
    const double tiny = std::numeric_limits<double>::denorm_min();
    std::vector<double> specials;
    switch (kind) {
        case Signal::Finite: break;
        case Signal::TinyAndSigned:
            specials = {-0.0, 0.0, tiny, -tiny, 3 * tiny, std::numeric_limits<double>::min() / 3,
                        -std::numeric_limits<double>::min() / 7};
            break;
        case Signal::NaNPayloads:
            for (const uint64_t bits : nanPatterns()) specials.push_back(fromBits(bits));
            specials.push_back(-0.0);
            break;
        case Signal::Infinite:
            specials = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                        -0.0, 1e308, -1e308};
            break;
    }
    if (specials.empty()) return x;
    std::uniform_int_distribution<int32_t> where(0, count - 1);
    std::uniform_int_distribution<std::size_t> which(0, specials.size() - 1);
    const int32_t places = 1 + count / 8;
    for (int32_t i = 0; i < places; ++i) x[where(random)] = specials[which(random)];
    if (random() % 3 == 0) x[0] = specials[which(random)];
    if (random() % 3 == 0) x[count - 1] = specials[which(random)];
    // A run of tiny values keeps the states subnormal for several samples.
    if (kind == Signal::TinyAndSigned && count >= 4)
        for (int32_t i = count / 2; i < count; ++i) x[i] = (i % 2 ? tiny : -2 * tiny) * (i % 5);
    return x;
}

std::vector<double> binsOf(Bins kind, int32_t binCount, int32_t count, std::mt19937_64 &random) {
    std::uniform_real_distribution<double> ordinary(1, count + 1);
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> extreme = {
        -3.75, -0.0, 0.0, 1.0, 0.5, 1e300, -1e300, std::numeric_limits<double>::max(),
        -std::numeric_limits<double>::max(), 9007199254740993.0, inf, -inf,
        fromBits(0x7ff8000000000000ull), fromBits(0xfff80000000000ffull),
        fromBits(0x7ff0000000000002ull), std::numeric_limits<double>::denorm_min(), 1e-300,
        -12345.678,
        // frequency 0 and N/2, where the coefficient is 2 and -2
        count + 1.0, 0.5 * count + 1.0, 1.0 - count};
    std::vector<double> b(binCount);
    for (int32_t p = 0; p < binCount; ++p)
        b[p] = kind == Bins::Ordinary || p % 3 == 2 ? ordinary(random)
                                                    : extreme[(p + random()) % extreme.size()];
    return b;
}

// One output plane with a guard value after it: no kernel writes past the bins.
struct Planes {
    std::vector<double> re, im;
    explicit Planes(int32_t binCount) : re(binCount + 1, 7.0), im(binCount + 1, 7.0) {}
    std::vector<double> values(const std::vector<double> &plane) const {
        return std::vector<double>(plane.begin(), plane.end() - 1);
    }
};

struct Case {
    std::vector<double> xr, xi;  // xi empty for a real signal
    std::vector<double> bins;
    double omega0;
    std::string label;
};

// The case through one pair of kernels, the real one or the complex one.
template <typename Real, typename Complex>
Planes runOf(const Case &c, Real real, Complex complex) {
    Planes y(int32_t(c.bins.size()));
    if (c.xi.empty())
        real(c.xr.data(), int32_t(c.xr.size()), c.bins.data(), int32_t(c.bins.size()), c.omega0, y.re.data(),
             y.im.data());
    else
        complex(c.xr.data(), c.xi.data(), int32_t(c.xr.size()), c.bins.data(), int32_t(c.bins.size()), c.omega0,
                y.re.data(), y.im.data());
    return y;
}

Planes plainOf(const Case &c) { return runOf(c, goertzelRealPlain, goertzelComplexPlain); }

// The side-by-side kernels: the entry that chooses the widest width, and
// each width this processor has.
struct Width {
    const char *name;
    void (*real)(const double *, int32_t, const double *, int32_t, double, double *, double *);
    void (*complex)(const double *, const double *, int32_t, const double *, int32_t, double, double *, double *);
    void (*blocks)(const double *, int32_t, ptrdiff_t, int32_t, const double *, int32_t, double, double *, double *,
                   ptrdiff_t);
};

std::vector<Width> widths() {
    std::vector<Width> all = {{"widest", goertzelReal, goertzelComplex, goertzelRealBlocks},
                              {"sse2", goertzelRealSse2, goertzelComplexSse2, goertzelRealBlocksSse2}};
    if (cpuHasAvx2()) all.push_back({"avx2", goertzelRealAvx2, goertzelComplexAvx2, goertzelRealBlocksAvx2});
    return all;
}

// The kernels over blocks in rows, with AVX-512 besides.
struct RowsWidth {
    const char *name;
    GoertzelRows *rows;
};

std::vector<RowsWidth> rowsWidths() {
    std::vector<RowsWidth> all = {{"widest", goertzelRealRows}, {"sse2", goertzelRealRowsSse2}};
    if (cpuHasAvx2()) all.push_back({"avx2", goertzelRealRowsAvx2});
    if (cpuHasAvx512()) all.push_back({"avx512", goertzelRealRowsAvx512});
    return all;
}

const std::vector<int32_t> kLengths = {1, 2, 3, 4, 5, 8, 33, 100, 257};
// Either side of a register of two and of four bins, of the passes of 1 to 4,
// 8 and 16 registers, and of the widest pass (32 and 64 real bins).
const std::vector<int32_t> kBinCounts = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 16, 17, 32, 33, 64, 65, 129};

// Every case of one signal kind, real or complex: all lengths, all bin
// counts, ordinary and extreme bins.
std::vector<Case> casesOf(Signal kind, bool complex) {
    std::mt19937_64 random(1000 * int(kind) + complex);
    std::vector<Case> cases;
    for (const int32_t count : kLengths)
        for (const int32_t binCount : kBinCounts)
            for (const Bins bins : {Bins::Ordinary, Bins::Extreme}) {
                Case c;
                c.xr = planeOf(kind, count, random);
                if (complex) c.xi = planeOf(kind, count, random);
                c.bins = binsOf(bins, binCount, count, random);
                // As the gateway computes it: omega0 = (8 atan(1)) / N.
                c.omega0 = (8.0 * std::atan(1.0)) / count;
                c.label = "N = " + std::to_string(count) + ", " + std::to_string(binCount) +
                          (bins == Bins::Ordinary ? " ordinary" : " extreme") + " bins";
                cases.push_back(c);
            }
    return cases;
}

struct Kind {
    Signal signal;
    bool complex;
};

std::string kindName(const ::testing::TestParamInfo<Kind> &info) {
    return std::string(info.param.complex ? "Complex" : "Real") + nameOf(info.param.signal);
}

const auto kKinds = ::testing::Values(
    Kind{Signal::Finite, false}, Kind{Signal::TinyAndSigned, false}, Kind{Signal::NaNPayloads, false},
    Kind{Signal::Infinite, false}, Kind{Signal::Finite, true}, Kind{Signal::TinyAndSigned, true},
    Kind{Signal::NaNPayloads, true}, Kind{Signal::Infinite, true});

}  // namespace

class BinprobeLanes : public ::testing::TestWithParam<Kind> {};

TEST_P(BinprobeLanes, MatchThePlainKernelBitForBit) {
    for (const Case &c : casesOf(GetParam().signal, GetParam().complex)) {
        SCOPED_TRACE(c.label);
        const Planes plain = plainOf(c);
        for (const Width &width : widths()) {
            const Planes fast = runOf(c, width.real, width.complex);
            EXPECT_TRUE(sameBits(fast.re, plain.re)) << width.name << ": real parts";
            EXPECT_TRUE(sameBits(fast.im, plain.im)) << width.name << ": imaginary parts";
        }
    }
}

TEST_P(BinprobeLanes, ModuleMatchesThePlainKernelBitForBit) {
    for (const Case &c : casesOf(GetParam().signal, GetParam().complex)) {
        SCOPED_TRACE(c.label);
        const int32_t count = int32_t(c.xr.size());
        const Value x = c.xi.empty() ? Value::column(c.xr) : Value::complexDoubles({count, 1}, c.xr, c.xi);
        const CallResult result = binprobe().call(1, {x, Value::row(c.bins)});
        ASSERT_TRUE(completed(result));
        const Planes plain = plainOf(c);
        EXPECT_TRUE(sameBits(result.output().re(), plain.values(plain.re))) << "real parts";
        EXPECT_TRUE(sameBits(result.output().im(), plain.values(plain.im))) << "imaginary parts";
    }
}

// Blocks of a batch, each its own rotation of the case's signal, through
// every width's blocks kernel (laid out one after another, with gaps) and
// rows kernel (side by side in rows, with gaps): each block's values are the
// plain kernel's. Batches of 5, 7, 9 and 19 leave blocks over after the
// passes of 2, 4, 6 or 8 blocks; 13 takes rows at every width, 8 + 4 + 1.
TEST_P(BinprobeLanes, BlocksMatchThePlainKernelBitForBit) {
    if (GetParam().complex) return;
    for (const Case &c : casesOf(GetParam().signal, false)) {
        SCOPED_TRACE(c.label);
        const int32_t count = int32_t(c.xr.size()), binCount = int32_t(c.bins.size());
        for (const int32_t blocks : {1, 2, 5, 7, 9, 13, 19}) {
            const ptrdiff_t blockStep = count + 3, rowStep = blocks + 3, outStep = binCount + 2;
            std::vector<double> x(size_t(blockStep) * blocks, 9.0), rows(size_t(rowStep) * count, 9.0);
            for (int32_t b = 0; b < blocks; ++b)
                for (int32_t n = 0; n < count; ++n) {
                    x[size_t(b * blockStep + n)] = c.xr[size_t((n + b) % count)];
                    rows[size_t(n * rowStep + b)] = c.xr[size_t((n + b) % count)];
                }
            std::vector<Planes> plain;
            for (int32_t b = 0; b < blocks; ++b) {
                plain.emplace_back(binCount);
                goertzelRealPlain(x.data() + b * blockStep, count, c.bins.data(), binCount, c.omega0,
                                  plain.back().re.data(), plain.back().im.data());
                plain.back().re.push_back(7.0);  // the gap after each block's values stays untouched
                plain.back().im.push_back(7.0);
            }
            const auto expectPlain = [&](const std::vector<double> &yr, const std::vector<double> &yi,
                                         const std::string &name) {
                for (int32_t b = 0; b < blocks; ++b) {
                    const auto at = [&](const std::vector<double> &y) {
                        return std::vector<double>(y.begin() + b * outStep, y.begin() + (b + 1) * outStep);
                    };
                    EXPECT_TRUE(sameBits(at(yr), plain[size_t(b)].re))
                        << name << ", " << blocks << " blocks, block " << b << ", real parts";
                    EXPECT_TRUE(sameBits(at(yi), plain[size_t(b)].im))
                        << name << ", " << blocks << " blocks, block " << b << ", imaginary parts";
                }
            };
            for (const Width &width : widths()) {
                std::vector<double> yr(size_t(outStep) * blocks, 7.0), yi(yr);
                width.blocks(x.data(), count, blockStep, blocks, c.bins.data(), binCount, c.omega0, yr.data(),
                             yi.data(), outStep);
                expectPlain(yr, yi, width.name);
            }
            // The rows kernels write every other value (binStep 2, as into an
            // interleaved complex array), and nothing between.
            for (const RowsWidth &width : rowsWidths()) {
                const ptrdiff_t rowsOutStep = 2 * outStep;
                std::vector<double> spacedRe(size_t(rowsOutStep) * blocks, 7.0), spacedIm(spacedRe);
                width.rows(rows.data(), count, rowStep, blocks, c.bins.data(), binCount, c.omega0, spacedRe.data(),
                           spacedIm.data(), rowsOutStep, 2);
                std::vector<double> yr, yi;
                for (size_t i = 0; i < spacedRe.size(); i += 2) {
                    yr.push_back(spacedRe[i]);
                    yi.push_back(spacedIm[i]);
                    EXPECT_TRUE(sameBits({spacedRe[i + 1], spacedIm[i + 1]}, {7.0, 7.0})) << width.name << " rows";
                }
                expectPlain(yr, yi, std::string(width.name) + " rows");
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, BinprobeLanes, kKinds, kindName);

// No bins: nothing is read, not even the first sample, and nothing written.
TEST(BinprobeLanesEdges, NoBinsTouchNothing) {
    for (const Width &width : widths()) {
        double yr = 7.0, yi = 7.0;
        width.real(nullptr, 0, nullptr, 0, 0.0, &yr, &yi);
        width.complex(nullptr, nullptr, 0, nullptr, 0, 0.0, &yr, &yi);
        width.blocks(nullptr, 0, 0, 3, nullptr, 0, 0.0, &yr, &yi, 0);
        EXPECT_TRUE(sameBits({yr, yi}, {7.0, 7.0})) << width.name;
    }
    for (const RowsWidth &width : rowsWidths()) {
        double yr = 7.0, yi = 7.0;
        width.rows(nullptr, 0, 0, 13, nullptr, 0, 0.0, &yr, &yi, 0, 1);
        EXPECT_TRUE(sameBits({yr, yi}, {7.0, 7.0})) << width.name << " rows";
    }
}

// The entry asks the processor only from kAskAtSteps steps on: either side of
// that, real, complex and in blocks, it gives the plain kernel's bits.
TEST(BinprobeLanesEdges, TheWidestMatchesThePlainKernelAtTheSwitch) {
    std::mt19937_64 random(77);
    const int32_t binCount = 64;
    for (const int32_t count : {kAskAtSteps / binCount - 1, kAskAtSteps / binCount})
        for (const bool complex : {false, true}) {
            const int32_t length = complex ? count / 2 : count;
            Case c;
            c.xr = planeOf(Signal::NaNPayloads, length, random);
            if (complex) c.xi = planeOf(Signal::NaNPayloads, length, random);
            c.bins = binsOf(Bins::Extreme, binCount, length, random);
            c.omega0 = (8.0 * std::atan(1.0)) / length;
            SCOPED_TRACE(std::to_string(length) + (complex ? " complex samples" : " real samples"));
            const Planes plain = plainOf(c);
            const Planes fast = runOf(c, goertzelReal, goertzelComplex);
            EXPECT_TRUE(sameBits(fast.re, plain.re));
            EXPECT_TRUE(sameBits(fast.im, plain.im));
            if (complex) continue;
            // The same steps as two blocks of half the length, one after the
            // other and side by side in rows.
            const int32_t half = length / 2;
            std::vector<double> yr(2 * size_t(binCount)), yi(yr), rowsYr(yr), rowsYi(yr), rows(2 * size_t(half));
            for (int32_t n = 0; n < half; ++n)
                for (int32_t b = 0; b < 2; ++b) rows[size_t(2 * n + b)] = c.xr[size_t(b * half + n)];
            goertzelRealBlocks(c.xr.data(), half, half, 2, c.bins.data(), binCount, c.omega0, yr.data(), yi.data(),
                               binCount);
            goertzelRealRows(rows.data(), half, 2, 2, c.bins.data(), binCount, c.omega0, rowsYr.data(),
                             rowsYi.data(), binCount, 1);
            for (int32_t b = 0; b < 2; ++b) {
                Planes one(binCount);
                goertzelRealPlain(c.xr.data() + b * half, half, c.bins.data(), binCount, c.omega0, one.re.data(),
                                  one.im.data());
                const auto at = [&](const std::vector<double> &y) {
                    return std::vector<double>(y.begin() + b * binCount, y.begin() + (b + 1) * binCount);
                };
                EXPECT_TRUE(sameBits(at(yr), one.values(one.re))) << "block " << b;
                EXPECT_TRUE(sameBits(at(yi), one.values(one.im))) << "block " << b;
                EXPECT_TRUE(sameBits(at(rowsYr), one.values(one.re))) << "rows, block " << b;
                EXPECT_TRUE(sameBits(at(rowsYi), one.values(one.im))) << "rows, block " << b;
            }
        }
}

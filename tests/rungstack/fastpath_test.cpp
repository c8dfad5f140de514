// The fast paths against the plain kernels, bit for bit: every output plane
// and the final conditions, for every real/complex mix of K, V and X, every
// way channels share columns, channel counts 1 to 9 and 31, short and long
// runs (odd and even, longer than one chunk of samples), and values that include NaNs with
// payloads, infinities, -0 and subnormals. A second run continues from the
// first one's final conditions.
#include "cpu.h"
#include "kernels.h"
#include "testing.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing_support::fromBits;
using testing_support::sameBits;

// Ordinary values with specials mixed in, about one in eight.
std::vector<double> generated(std::size_t count, uint32_t seed, double scale) {
    static const uint64_t specials[] = {
        0x7ff8000000000123ull,  // quiet NaN with a payload
        0xfff80000000abcdeull,  // negative quiet NaN, another payload
        0x7ff0000000000777ull,  // signalling NaN
        0x7ff0000000000000ull,  // +Inf
        0xfff0000000000000ull,  // -Inf
        0x8000000000000000ull,  // -0
        0x0000000000000001ull,  // smallest subnormal
        0x800fffffffffffffull,  // largest negative subnormal
    };
    std::mt19937 engine(seed);
    std::uniform_real_distribution<double> uniform(-scale, scale);
    std::uniform_int_distribution<int> pick(0, 63);
    std::vector<double> values(count);
    for (double &v : values) {
        const int p = pick(engine);
        v = p < 8 ? fromBits(specials[p]) : uniform(engine);
    }
    return values;
}

std::vector<double> ordinary(std::size_t count, uint32_t seed, double scale) {
    std::mt19937 engine(seed);
    std::uniform_real_distribution<double> uniform(-scale, scale);
    std::vector<double> values(count);
    for (double &v : values) v = uniform(engine);
    return values;
}

// One value's planes; im empty for a real one.
struct Value {
    std::vector<double> re, im;
    ConstPlanes planes() const { return {re.data(), im.empty() ? nullptr : im.data()}; }
};

Value valueOf(bool isComplex, std::size_t count, uint32_t seed, double scale, bool special) {
    Value v;
    v.re = special ? generated(count, seed, scale) : ordinary(count, seed, scale);
    if (isComplex) v.im = special ? generated(count, seed + 1, scale) : ordinary(count, seed + 1, scale);
    return v;
}

// Outputs 1 and 2 and the final conditions of one run, both planes.
struct Result {
    std::vector<double> y, yIm, g, gIm, state, stateIm;
    Planes yPlanes() { return {y.data(), yIm.data()}; }
    Planes gPlanes() { return {g.data(), gIm.data()}; }
    Planes statePlanes() { return {state.data(), stateIm.data()}; }
};

struct Mix {
    bool iir;
    bool k, v, x;  // which of K, V, X are complex
};
void PrintTo(const Mix &m, std::ostream *os) {
    *os << (m.iir ? "IIR" : "FIR") << " K " << (m.k ? "complex" : "real");
    if (m.iir) *os << " V " << (m.v ? "complex" : "real");
    *os << " X " << (m.x ? "complex" : "real");
}

// How channels share columns of K and X.
enum class Sharing { kShared, xShared, neither };

struct Case {
    Mix mix;
    Sharing sharing;
    int32_t channels, samples, stages, taps;
    bool special;
    int32_t rowPad = 3;  // the row walks' values past the channels in each row
    std::string describe() const {
        std::ostringstream os;
        PrintTo(mix, &os);
        os << ", " << (sharing == Sharing::kShared ? "one K column" : sharing == Sharing::xShared ? "one X column" : "both matrices")
           << ", " << channels << " channels, " << samples << " samples, M " << stages << ", L " << taps
           << (special ? ", special values" : "") << (rowPad != 3 ? ", rows of the channels alone" : "");
        return os.str();
    }
};

struct Inputs {
    Value k, v, x, conditions;
    ChannelWalk walk;
};

Inputs inputsFor(const Case &c, uint32_t seed) {
    const bool complexRun = c.mix.k || c.mix.x || (c.mix.iir && c.mix.v);
    const int32_t kColumns = c.sharing == Sharing::kShared ? 1 : c.channels;
    const int32_t xColumns = c.sharing == Sharing::xShared ? 1 : c.channels;
    Inputs in;
    in.k = valueOf(c.mix.k, std::size_t(c.stages) * kColumns, seed, 0.95, c.special);
    in.v = valueOf(c.mix.v, std::size_t(c.taps), seed + 10, 1.5, c.special);
    in.x = valueOf(c.mix.x, std::size_t(c.samples) * xColumns, seed + 20, 2.0, c.special);
    in.conditions = valueOf(complexRun, std::size_t(c.stages) * c.channels, seed + 30, 1.0, c.special);
    in.walk = {c.channels, kColumns == 1 ? 0 : c.stages, xColumns == 1 ? 0 : c.samples};
    return in;
}

Result startFrom(const Case &c, const Value &conditions) {
    const std::size_t outputs = std::size_t(c.samples) * c.channels;
    Result r;
    r.y.assign(outputs, 0.0), r.g.assign(outputs, 0.0);
    r.state = conditions.re;
    if (!conditions.im.empty()) {
        r.yIm.assign(outputs, 0.0), r.gIm.assign(outputs, 0.0);
        r.stateIm = conditions.im;
    }
    return r;
}

bool isComplexRun(const Case &c) { return c.mix.k || c.mix.x || (c.mix.iir && c.mix.v); }

// The plain kernels, channel after channel.
void runPlain(const Case &c, const Inputs &in, Result &r) {
    const ChannelWalk &walk = in.walk;
    std::vector<double> buffer(2 * (std::size_t(c.stages) + 1), -1.0);  // left over from another call
    for (int32_t ch = 0; ch < c.channels; ++ch) {
        const std::ptrdiff_t kAt = ch * walk.kStep, xAt = ch * walk.xStep;
        const std::ptrdiff_t sAt = std::ptrdiff_t(ch) * c.stages, oAt = std::ptrdiff_t(ch) * c.samples;
        if (!isComplexRun(c)) {
            if (c.mix.iir)
                iirLatticeLadderRealPlain(in.k.re.data() + kAt, c.stages, in.v.re.data(), c.taps, in.x.re.data() + xAt,
                                     c.samples, r.state.data() + sAt, buffer.data(), r.y.data() + oAt,
                                     r.g.data() + oAt);
            else
                firLatticeRealPlain(in.k.re.data() + kAt, c.stages, in.x.re.data() + xAt, c.samples,
                               r.state.data() + sAt, r.y.data() + oAt, r.g.data() + oAt);
            continue;
        }
        const ConstPlanes k = in.k.planes(), x = in.x.planes();
        const ConstPlanes kc = {k.re + kAt, k.im ? k.im + kAt : nullptr};
        const ConstPlanes xc = {x.re + xAt, x.im ? x.im + xAt : nullptr};
        const Planes state = {r.state.data() + sAt, r.stateIm.data() + sAt};
        const Planes y = {r.y.data() + oAt, r.yIm.data() + oAt}, g = {r.g.data() + oAt, r.gIm.data() + oAt};
        if (c.mix.iir) {
            const Planes w = {buffer.data(), buffer.data() + c.stages + 1};
            iirLatticeLadderComplexPlain(kc, c.stages, in.v.planes(), c.taps, xc, c.samples, state, w, y, g);
        } else {
            firLatticeComplexPlain(kc, c.stages, xc, c.samples, state, y, g);
        }
    }
}

// The variants of the real fast paths, each called by its lanes: the one the
// kernels choose, SSE2, AVX2 and AVX-512 over channels one after the other,
// and each over channels side by side in rows (with and without output 2).
enum class Variant { chosen, sse2, avx2, avx512, rowsSse2, rowsAvx2, rowsAvx512, rowsSse2NoG, rowsAvx2NoG, rowsAvx512NoG };
const char *nameOf(Variant v) {
    switch (v) {
    case Variant::chosen: return "chosen";
    case Variant::sse2: return "sse2";
    case Variant::avx2: return "avx2";
    case Variant::avx512: return "avx512";
    case Variant::rowsAvx512: return "rows avx512";
    case Variant::rowsAvx512NoG: return "rows avx512, no output 2";
    case Variant::rowsSse2: return "rows sse2";
    case Variant::rowsAvx2: return "rows avx2";
    case Variant::rowsSse2NoG: return "rows sse2, no output 2";
    case Variant::rowsAvx2NoG: return "rows avx2, no output 2";
    }
    return "?";
}
bool isRows(Variant v) { return v >= Variant::rowsSse2; }
bool withoutG(Variant v) {
    return v == Variant::rowsSse2NoG || v == Variant::rowsAvx2NoG || v == Variant::rowsAvx512NoG;
}
// The lanes a variant other than the chosen one asks for.
LatticeLanes lanesOf(Variant v) {
    switch (v) {
    case Variant::avx512:
    case Variant::rowsAvx512:
    case Variant::rowsAvx512NoG: return latticeAvx512;
    case Variant::avx2:
    case Variant::rowsAvx2:
    case Variant::rowsAvx2NoG: return latticeAvx2;
    default: return latticeSse2;
    }
}

// Every variant this processor runs.
std::vector<Variant> realVariants() {
    std::vector<Variant> all = {Variant::chosen, Variant::sse2, Variant::rowsSse2, Variant::rowsSse2NoG};
    if (cpuHasAvx2()) {
        all.push_back(Variant::avx2);
        all.push_back(Variant::rowsAvx2);
        all.push_back(Variant::rowsAvx2NoG);
    }
    if (cpuHasAvx512()) {
        all.push_back(Variant::avx512);
        all.push_back(Variant::rowsAvx512);
        all.push_back(Variant::rowsAvx512NoG);
    }
    return all;
}

// A run over rows: x laid out a row per sample (rows of `pad` more values
// than channels, never read), the outputs too, then taken back to a column
// per channel. Only K shared by every channel and lattices the row
// kernels take.
void runRows(const Case &c, const Inputs &in, Result &r, Variant variant) {
    const int32_t C = c.channels, pad = c.rowPad;
    const std::ptrdiff_t row = C + pad;
    std::vector<double> x(std::size_t(c.samples) * row + 1, fromBits(0x7ff0000000000badull));
    for (int32_t ch = 0; ch < C; ++ch)
        for (int32_t n = 0; n < c.samples; ++n)
            x[std::size_t(n) * row + ch] = in.x.re[std::size_t(ch) * in.walk.xStep + n];
    std::vector<double> f(std::size_t(c.samples) * row, -7.0), g = f;
    const bool noG = withoutG(variant);
    const LatticeLanes lanes = lanesOf(variant);
    const RowWalk walk = {C, row, row};
    if (c.mix.iir)
        iirLatticeLadderRealRows(in.k.re.data(), c.stages, in.v.re.data(), c.taps, x.data(), c.samples, walk,
                                 r.state.data(), f.data(), noG ? nullptr : g.data(), lanes);
    else
        firLatticeRealRows(in.k.re.data(), c.stages, x.data(), c.samples, walk, r.state.data(), f.data(),
                           noG ? nullptr : g.data(), lanes);
    for (int32_t ch = 0; ch < C; ++ch)
        for (int32_t n = 0; n < c.samples; ++n) {
            const std::size_t at = std::size_t(ch) * c.samples + n, from = std::size_t(n) * row + ch;
            r.y[at] = f[from];
            // Without output 2 the run leaves g as it was: the plain run's, as compared.
            if (!noG) r.g[at] = g[from];
        }
    // The padding is never written.
    for (int32_t n = 0; n < c.samples; ++n)
        for (int32_t p = C; p < row; ++p) {
            EXPECT_EQ(f[std::size_t(n) * row + p], -7.0);
            EXPECT_EQ(g[std::size_t(n) * row + p], -7.0);
        }
}

bool rowsTake(const Case &c) { return c.sharing == Sharing::kShared && c.stages <= fastStagesLimit; }

void runFast(const Case &c, const Inputs &in, Result &r, Variant variant = Variant::chosen) {
    std::vector<double> buffer(2 * (std::size_t(c.stages) + 1), -1.0);
    if (!isComplexRun(c)) {
        if (isRows(variant)) {
            runRows(c, in, r, variant);
            return;
        }
        const double *k = in.k.re.data(), *v = in.v.re.data(), *x = in.x.re.data();
        if (c.mix.iir) {
            if (variant == Variant::chosen)
                iirLatticeLadderReal(k, c.stages, v, c.taps, x, c.samples, in.walk, r.state.data(), buffer.data(),
                                     r.y.data(), r.g.data());
            else
                iirLatticeLadderReal(k, c.stages, v, c.taps, x, c.samples, in.walk, r.state.data(), buffer.data(),
                                     r.y.data(), r.g.data(), lanesOf(variant));
        } else {
            if (variant == Variant::chosen)
                firLatticeReal(k, c.stages, x, c.samples, in.walk, r.state.data(), r.y.data(), r.g.data());
            else
                firLatticeReal(k, c.stages, x, c.samples, in.walk, r.state.data(), r.y.data(), r.g.data(),
                               lanesOf(variant));
        }
        return;
    }
    if (c.mix.iir) {
        const Planes w = {buffer.data(), buffer.data() + c.stages + 1};
        iirLatticeLadderComplex(in.k.planes(), c.stages, in.v.planes(), c.taps, in.x.planes(), c.samples,
                                    in.walk, r.statePlanes(), w, r.yPlanes(), r.gPlanes());
    } else {
        firLatticeComplex(in.k.planes(), c.stages, in.x.planes(), c.samples, in.walk, r.statePlanes(),
                              r.yPlanes(), r.gPlanes());
    }
}

::testing::AssertionResult sameResults(const Result &fast, const Result &plain) {
    const std::vector<double> Result::*planes[] = {&Result::y, &Result::yIm, &Result::g,
                                                   &Result::gIm, &Result::state, &Result::stateIm};
    const char *names[] = {"output 1", "output 1 (imaginary)", "output 2", "output 2 (imaginary)",
                           "final conditions", "final conditions (imaginary)"};
    for (int i = 0; i < 6; ++i) {
        auto same = sameBits(fast.*planes[i], plain.*planes[i]);
        if (!same) return same << " in " << names[i];
    }
    return ::testing::AssertionSuccess();
}

// Each case runs twice: from its conditions, then on from the final
// conditions of the first run, which must agree too.
::testing::AssertionResult agree(const Case &c, uint32_t seed, Variant variant = Variant::chosen) {
    const Inputs in = inputsFor(c, seed);
    Result fast = startFrom(c, in.conditions), plain = startFrom(c, in.conditions);
    for (int pass = 0; pass < 2; ++pass) {
        runPlain(c, in, plain);
        // A run without output 2 leaves it as the plain run wrote it.
        if (withoutG(variant)) fast.g = plain.g;
        runFast(c, in, fast, variant);
        auto same = sameResults(fast, plain);
        if (!same) return same << " (" << nameOf(variant) << ", " << (pass ? "continued from zf" : "first run") << ")";
    }
    return ::testing::AssertionSuccess();
}

// Every variant the processor has on the real cases it takes.
::testing::AssertionResult agreeInEveryVariant(const Case &c, uint32_t seed) {
    if (isComplexRun(c)) return agree(c, seed);
    for (Variant variant : realVariants()) {
        if (isRows(variant) && !rowsTake(c)) continue;
        const auto same = agree(c, seed, variant);
        if (!same) return same;
    }
    return ::testing::AssertionSuccess();
}

class FastPath : public ::testing::TestWithParam<Mix> {};

TEST_P(FastPath, MatchesThePlainKernelBitForBit) {
    const Mix mix = GetParam();
    uint32_t seed = 1;
    int failures = 0;
    for (Sharing sharing : {Sharing::kShared, Sharing::xShared, Sharing::neither})
        for (int32_t channels : {1, 2, 3, 4, 5, 6, 7, 8, 9, 31})
            for (int32_t samples : {1, 2, 3, 7, 10, 128, 129, 257, 300})
                for (int32_t stages : {1, 2, 3, 4, 5, 8, 9})
                    for (int32_t taps : {1, 2, stages + 1}) {
                        if (!mix.iir && taps != 1) continue;
                        for (bool special : {false, true}) {
                            const Case c = {mix, sharing, channels, samples, stages, mix.iir ? taps : 0, special};
                            const auto same = agreeInEveryVariant(c, seed++);
                            if (!same && ++failures <= 3) ADD_FAILURE() << c.describe() << ": " << same.message();
                        }
                    }
    EXPECT_EQ(failures, 0);
}

std::vector<Mix> mixes() {
    std::vector<Mix> all;
    for (bool k : {false, true})
        for (bool x : {false, true}) {
            all.push_back({false, k, false, x});
            for (bool v : {false, true}) all.push_back({true, k, v, x});
        }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Kernels, FastPath, ::testing::ValuesIn(mixes()),
                         [](const auto &info) {
                             std::ostringstream os;
                             PrintTo(info.param, &os);
                             std::string name = os.str();
                             for (char &ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });

// Lattices longer than the fast paths hold in locals take the plain kernel.
TEST(FastPathLimits, LongLatticesAgreeToo) {
    for (const Mix mix : {Mix{false, false, false, false}, Mix{false, true, false, true},
                          Mix{true, false, false, false}, Mix{true, true, true, true}})
        for (int32_t stages : {fastStagesLimit, fastStagesLimit + 1}) {
            const Case c = {mix, Sharing::kShared, 3, 40, stages, mix.iir ? stages + 1 : 0, true};
            EXPECT_TRUE(agreeInEveryVariant(c, 99)) << c.describe();
        }
}

// The real variants at their switch points: every lattice length from 1
// to past fastStagesLimit (the one-channel IIR keeps its state in registers
// up to 16 stages), channel counts either side of the groups of two and
// four, runs either side of the chunks (128 samples for the stage blocks,
// 256 rows), with and without special values, every way of sharing.
TEST(FastPathVariants, EveryVariantAtItsSwitchPoints) {
    std::printf("variants here:");
    for (Variant v : realVariants()) std::printf(" [%s]", nameOf(v));
    std::printf("; chosen for large runs: %s\n", latticeLanesName(latticeLanesHere()));
    uint32_t seed = 5000;
    int failures = 0;
    for (bool iir : {false, true})
        for (int32_t stages = 1; stages <= fastStagesLimit + 2; ++stages)
            for (int32_t channels : {1, 3, 4, 5, 7, 8, 9, 12, 16, 17}) {
                const int32_t samples = std::array<int32_t, 6>{1, 127, 128, 129, 257, 300}[(stages + channels) % 6];
                const Sharing sharing = stages % 5 == 0 ? Sharing::xShared : stages % 7 == 0 ? Sharing::neither
                                                                                              : Sharing::kShared;
                for (int32_t taps : {1, stages + 1}) {
                    if (!iir && taps != 1) continue;
                    const Case c = {Mix{iir, false, false, false}, sharing, channels, samples, stages,
                                    iir ? taps : 0, (stages + channels) % 2 == 0};
                    const auto same = agreeInEveryVariant(c, seed++);
                    if (!same && ++failures <= 3) ADD_FAILURE() << c.describe() << ": " << same.message();
                }
            }
    EXPECT_EQ(failures, 0);
}

// Longer runs of the switch counts, every value special or none.
TEST(FastPathVariants, LongRunsOfEveryVariant) {
    for (bool iir : {false, true})
        for (int32_t stages : {1, 4, 8, 9, 16, 17, 64})
            for (int32_t channels : {1, 4, 8, 11, 16, 19})
                for (bool special : {false, true}) {
                    const Case c = {Mix{iir, false, false, false}, Sharing::kShared, channels, 1031, stages,
                                    iir ? stages + 1 : 0, special};
                    EXPECT_TRUE(agreeInEveryVariant(c, 700 + stages)) << c.describe();
                }
}

// Hostile values alone: NaNs of two payloads meeting in every operation,
// signalling NaNs, -0, infinities and subnormals, in K, V, X and the state.
TEST(FastPathVariants, HostileValuesOnly) {
    const uint64_t hostile[] = {0x7ff8000000000123ull, 0xfff80000000abcdeull, 0x7ff0000000000777ull,
                                0x7ff0000000000000ull, 0xfff0000000000000ull, 0x8000000000000000ull,
                                0x0000000000000001ull, 0x800fffffffffffffull, 0x0000000000000000ull};
    std::mt19937 engine(42);
    std::uniform_int_distribution<int> pick(0, 8);
    for (bool iir : {false, true})
        for (int32_t stages : {1, 3, 8, 16, 20})
            for (int32_t channels : {1, 4, 6, 8, 13}) {
                const Case c = {Mix{iir, false, false, false}, Sharing::kShared, channels, 200, stages,
                                iir ? stages + 1 : 0, true};
                Inputs in = inputsFor(c, 1);
                for (std::vector<double> *values : {&in.k.re, &in.v.re, &in.x.re, &in.conditions.re})
                    for (double &value : *values) value = fromBits(hostile[pick(engine)]);
                for (Variant variant : realVariants()) {
                    Result fast = startFrom(c, in.conditions), plain = startFrom(c, in.conditions);
                    runPlain(c, in, plain);
                    if (withoutG(variant)) fast.g = plain.g;
                    runFast(c, in, fast, variant);
                    EXPECT_TRUE(sameResults(fast, plain)) << c.describe() << ", " << nameOf(variant);
                }
            }
}

}  // namespace

namespace {

// Runs far longer than the caches write their outputs past them when the
// outputs are aligned for it; at an odd offset they cannot be. X at an odd
// offset is read where no packed operation may take it as its operand.
TEST(FastPathLimits, LongSingleChannelRunsAgreeAlignedOrNot) {
    const int32_t samples = (1 << 20) + 3, stages = 3;
    const Value k = valueOf(true, stages, 5, 0.9, true), x = valueOf(true, samples, 6, 2.0, true);
    const Value zi = valueOf(true, stages, 7, 1.0, true);
    for (bool complexK : {false, true})
        for (int offset : {0, 1}) {
            // Every output plane at the same offset into a buffer of its own.
            std::vector<std::vector<double>> fast(4, std::vector<double>(samples + 1, 0.0)), plain = fast;
            std::vector<double> fastState[2] = {zi.re, zi.im}, plainState[2] = {zi.re, zi.im};
            std::vector<double> xAt[2] = {std::vector<double>(offset, 0.0), std::vector<double>(offset, 0.0)};
            xAt[0].insert(xAt[0].end(), x.re.begin(), x.re.end());
            xAt[1].insert(xAt[1].end(), x.im.begin(), x.im.end());
            const ConstPlanes xPlanes = {xAt[0].data() + offset, xAt[1].data() + offset};
            const ConstPlanes kPlanes = {k.re.data(), complexK ? k.im.data() : nullptr};
            const ChannelWalk walk = {1, 0, 0};
            auto planes = [&](std::vector<std::vector<double>> &out, int first) {
                return Planes{out[first].data() + offset, out[first + 1].data() + offset};
            };
            firLatticeComplex(kPlanes, stages, xPlanes, samples, walk,
                                  Planes{fastState[0].data(), fastState[1].data()}, planes(fast, 0), planes(fast, 2));
            firLatticeComplexPlain(kPlanes, stages, xPlanes, samples, Planes{plainState[0].data(), plainState[1].data()},
                              planes(plain, 0), planes(plain, 2));
            for (int p = 0; p < 4; ++p)
                EXPECT_TRUE(sameBits(fast[p], plain[p])) << "plane " << p << ", K " << (complexK ? "complex" : "real")
                                                         << ", offset " << offset;
            for (int p = 0; p < 2; ++p) EXPECT_TRUE(sameBits(fastState[p], plainState[p])) << "state plane " << p;
        }
}

// Channels whose outputs together (4,194,304 values and more) are written
// past the caches, around that size: the odd last channel then writes past
// them, and an odd length leaves it a last sample of its own.
TEST(FastPathLimits, LongMultichannelRunsAgree) {
    for (int32_t samples : {699050, 699051, 699052}) {
        const Case c = {Mix{false, false, false, false}, Sharing::neither, 3, samples, 5, 0, true};
        EXPECT_TRUE(agree(c, 77)) << c.describe();
    }
    // And in groups of four or eight, past laneCheckWork: the widest lanes
    // here, whose outputs go past the caches from 2,097,152 values (each of
    // these runs has more, output 2 left out or not), each channel's column
    // 32-byte aligned or 16 or neither as the length has it; eight in rows
    // of the channels alone, the rows too. 13 stages: an FIR that takes
    // groups at every width, not lone channels.
    for (int32_t samples : {270000, 270001, 270002}) {
        const Case wide[] = {{Mix{false, false, false, false}, Sharing::neither, 7, samples, 5, 0, true},
                             {Mix{false, false, false, false}, Sharing::kShared, 8, samples, 13, 0, true, 0},
                             {Mix{true, false, false, false}, Sharing::kShared, 8, samples, 5, 6, true, 0}};
        for (const Case &w : wide) EXPECT_TRUE(agreeInEveryVariant(w, 78)) << w.describe();
    }
}

}  // namespace

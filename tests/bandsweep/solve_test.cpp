// The fused solve against the plain reference, bit for bit, with the same
// zero-pivot warnings, on generated systems: well-conditioned ones, ones full
// of special values (NaN payloads, infinities, -0, subnormals, extremes), and
// ones whose pivots come out exactly zero. The module itself is held to the
// reference as well.
#include "solve.h"
#include "testing.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

const double kEps = 0x1p-52;

struct System {
    std::vector<double> e, b, r;
};

struct Solved {
    std::vector<double> x;
    int warnings = 0;
    std::vector<double> work;
};

const uint64_t kUnwritten = 0xfff0000000c0ffeeull;

void countWarning(void *context) { ++*static_cast<int *>(context); }

// Scratch and output start as a NaN pattern, not zeros: neither path may
// read a slot it has not written.
Solved solve(const System &s, bool fast) {
    const int32_t n = static_cast<int32_t>(s.b.size());
    Solved out;
    out.x.assign(s.b.size(), fromBits(0x7ff4dead0000beefull));
    out.work.assign(2 * s.b.size() - 1, fromBits(kUnwritten));
    (fast ? solveTridiagonal : solveTridiagonalPlain)(s.e.data(), s.b.data(), s.r.data(), n, kEps, out.work.data(),
                                                      out.x.data(), countWarning, &out.warnings);
    return out;
}

// Values that every kind of system draws from now and then.
const uint64_t kSpecialBits[] = {
    0x0000000000000000ull, 0x8000000000000000ull,  // +0, -0
    0x7ff0000000000000ull, 0xfff0000000000000ull,  // +Inf, -Inf
    0x7ff8000000000000ull, 0x7ff8000000000001ull,  // NaNs with distinct payloads and signs
    0xfff80000deadbeefull, 0x7ffc0000000abcdeull,
    0x7ff0000000000123ull,                         // signalling
    0x0000000000000001ull, 0x800fffffffffffffull,  // subnormals
    0x0010000000000000ull,                         // smallest normal
    0x7fefffffffffffffull, 0xffefffffffffffffull,  // largest finite
    0x3ff0000000000000ull, 0xbfe0000000000000ull,  // 1, -0.5
};

enum class Kind { Dominant, Special, ZeroPivots };

// Dominant: b = 4 + u, |e|, |r| < 1, as a well-posed system. Special: the
// same with about one value in six replaced by a special one. ZeroPivots:
// small dyadic values (0, -0, 1, 2, 1/4 on the diagonal; 0, +-1, 1/2 off
// it), so that elimination often leaves a pivot exactly zero.
System generate(Kind kind, int32_t n, std::mt19937_64 &rng) {
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<std::size_t> special(0, sizeof kSpecialBits / sizeof kSpecialBits[0] - 1);
    std::uniform_int_distribution<int> sixth(0, 5);
    auto draw = [&](double ordinary) {
        return kind == Kind::Special && sixth(rng) == 0 ? fromBits(kSpecialBits[special(rng)]) : ordinary;
    };
    const double diagonal[] = {0.0, -0.0, 1.0, 2.0, 0.25};
    const double offDiagonal[] = {0.0, 1.0, -1.0, 0.5};
    std::uniform_int_distribution<int> pickDiagonal(0, 4), pickOff(0, 3);
    System s;
    for (int32_t i = 0; i < n; ++i) {
        if (kind == Kind::ZeroPivots) {
            s.b.push_back(diagonal[pickDiagonal(rng)]);
            s.r.push_back(offDiagonal[pickOff(rng)] + 1.0);
            if (i + 1 < n) s.e.push_back(offDiagonal[pickOff(rng)]);
        } else {
            s.b.push_back(draw(4.0 + unit(rng)));
            s.r.push_back(draw(unit(rng)));
            if (i + 1 < n) s.e.push_back(draw(unit(rng)));
        }
    }
    return s;
}

const int32_t kLengths[] = {1, 2, 3, 4, 5, 16, 17, 100, 101, 1000, 1001};

}  // namespace

class FusedSolve : public ::testing::TestWithParam<Kind> {};

TEST_P(FusedSolve, GivesThePlainBitsAndWarnings) {
    std::mt19937_64 rng(4000 + static_cast<int>(GetParam()));
    int warned = 0;
    for (const int32_t n : kLengths) {
        for (int trial = 0; trial < 40; ++trial) {
            const System s = generate(GetParam(), n, rng);
            const Solved plain = solve(s, false);
            const Solved fast = solve(s, true);
            ASSERT_TRUE(sameBits(fast.x, plain.x)) << "n = " << n << ", trial " << trial;
            ASSERT_EQ(fast.warnings, plain.warnings) << "n = " << n << ", trial " << trial;
            // Only the pivots p[0 ... n-2] are stored; the scratch past them
            // is never touched, so a fresh block is never faulted in there.
            for (std::size_t k = n - 1; k < fast.work.size(); ++k)
                ASSERT_EQ(bitsOf(fast.work[k]), kUnwritten) << "scratch slot " << k << ", n = " << n;
            warned += plain.warnings;
        }
    }
    if (GetParam() == Kind::ZeroPivots) {
        EXPECT_GT(warned, 1000);
    }
}

std::string kindName(const ::testing::TestParamInfo<Kind> &info) {
    return info.param == Kind::Dominant ? "Dominant" : info.param == Kind::Special ? "Special" : "ZeroPivots";
}

INSTANTIATE_TEST_SUITE_P(Systems, FusedSolve, ::testing::Values(Kind::Dominant, Kind::Special, Kind::ZeroPivots),
                         kindName);

// Pivots a NaN meets on its way: a NaN pivot is no zero pivot, and NaNs of
// different payloads meet in the products and differences of both sweeps.
TEST(FusedSolve, NaNPayloadsMeetingInOneOperation) {
    const double a = fromBits(0x7ff8000000000001ull), b = fromBits(0xfff80000deadbeefull),
                 c = fromBits(0x7ffc0000000abcdeull), d = fromBits(0x7ff0000000000123ull);
    const System systems[] = {
        {{a, 1, b}, {c, 2, d, 3}, {b, a, c, d}},
        {{1, 1, 1}, {a, b, c, d}, {d, c, b, a}},
        {{a, b, c}, {1, 2, 3, 4}, {d, 1, d, 1}},
        {{0, a}, {0, b, c}, {c, -0.0, a}},
    };
    for (const System &s : systems) {
        const Solved plain = solve(s, false);
        const Solved fast = solve(s, true);
        EXPECT_TRUE(sameBits(fast.x, plain.x));
        EXPECT_EQ(fast.warnings, plain.warnings);
    }
}

// The module's call against the reference kernel compiled here, warnings
// included.
TEST(FusedSolve, ModuleGivesThePlainBits) {
    std::mt19937_64 rng(4100);
    for (const Kind kind : {Kind::Dominant, Kind::Special, Kind::ZeroPivots}) {
        for (const int32_t n : {1, 2, 3, 17, 100}) {
            const System s = generate(kind, n, rng);
            const Solved plain = solve(s, false);
            const CallResult result = module("bandsweep").call(
                1, {Value::column(s.e), Value::column(s.b), Value::column(s.r), Value::scalar(n)});
            ASSERT_TRUE(completed(result));
            EXPECT_TRUE(sameBits(result.output().re(), plain.x)) << "n = " << n;
            EXPECT_EQ(result.warnings.size(), static_cast<std::size_t>(plain.warnings)) << "n = " << n;
        }
    }
}

// The run-time processor check (frame/cpu.h) against the kernel's own view
// of this processor, and the AVX2 and AVX-512 pins of frame/arith.h against
// the SSE2 pins: lane by lane the same bits, and of two NaNs the first
// operand's payload. Where the processor lacks the lanes, their tests skip.
#include "arith.h"
#include "cpu.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The flags of the first processor in /proc/cpuinfo; empty where there is none.
std::set<std::string> cpuinfoFlags() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 5, "flags") != 0) continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        std::set<std::string> flags;
        for (std::string w; words >> w;) flags.insert(w);
        return flags;
    }
    return {};
}

TEST(Cpu, AgreesWithTheKernelsFlags) {
    const std::set<std::string> flags = cpuinfoFlags();
    if (flags.empty()) GTEST_SKIP() << "no /proc/cpuinfo flags here";
    // The kernel lists avx2 and avx512* only when it saves their registers.
    const bool avx2 = flags.count("avx") && flags.count("avx2");
    const bool avx512 = avx2 && flags.count("avx512f") && flags.count("avx512dq") && flags.count("avx512vl");
    EXPECT_EQ(cpuHasAvx2(), avx2);
    EXPECT_EQ(cpuHasAvx512(), avx512);
    if (cpuHasAvx512()) {
        EXPECT_TRUE(cpuHasAvx2());
    }
}

TEST(Cpu, AnswersTheSameEveryCallAndCheaply) {
    const bool avx2 = cpuHasAvx2(), avx512 = cpuHasAvx512();
    const int calls = 2000;
    int agree = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) agree += (cpuHasAvx2() == avx2) + (cpuHasAvx512() == avx512);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(agree, 2 * calls);
    const double each = seconds / (2 * calls);
    // A bound far above the measured cost, so that a busy machine passes:
    // tens of nanoseconds on bare metal, but each cpuid leaves a guest, and
    // under this project's KVM one took about 10 us (a check makes two).
    EXPECT_LT(each, 200e-6) << "one check took " << each * 1e9 << " ns";
    RecordProperty("ns_per_check", std::to_string(each * 1e9));
    std::printf("one check: %.0f ns\n", each * 1e9);
}

#if defined(MEX_PINNED_SSE2)

uint64_t bitsOf(double x) {
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}
MEX_INLINE double fromBits(uint64_t b) {
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// Quiet NaNs of two payloads, signalling ones, and the values beside them.
std::vector<uint64_t> hostileBits() {
    return {
        0x7ff8000000000001ull,  // quiet NaN, payload 1
        0xfff8000000000abcull,  // quiet NaN, negative, payload 0xabc
        0x7ff0000000000005ull,  // signalling NaN, payload 5
        0xfff4000000000077ull,  // signalling NaN, negative
        0x7ff8000000000000ull,  // the default quiet NaN, positive
        0xfff8000000000000ull,  // the default NaN x86 makes
        0x7ff0000000000000ull,  // +Inf
        0xfff0000000000000ull,  // -Inf
        0x0000000000000000ull,  // +0
        0x8000000000000000ull,  // -0
        0x0000000000000001ull,  // the least subnormal
        0x800fffffffffffffull,  // the largest negative subnormal
        0x3ff0000000000000ull,  // 1
        0xbfe8000000000000ull,  // -0.75
        0x7fefffffffffffffull,  // the largest finite
        0x0010000000000000ull,  // the least normal
    };
}

// Every ordered pair of the hostile values, a and b.
struct Pairs {
    std::vector<double> a, b;
};
Pairs allPairs() {
    Pairs p;
    const std::vector<uint64_t> bits = hostileBits();
    for (uint64_t x : bits)
        for (uint64_t y : bits) {
            p.a.push_back(fromBits(x));
            p.b.push_back(fromBits(y));
        }
    // A whole number of eight-lane registers.
    while (p.a.size() % 8) {
        p.a.push_back(1.5);
        p.b.push_back(-2.5);
    }
    return p;
}

enum Op { opMul, opAdd, opSub };

std::vector<double> sse2(Op op, const Pairs &p) {
    std::vector<double> r(p.a.size());
    for (std::size_t i = 0; i < r.size(); i += 2) {
        const __m128d a = _mm_loadu_pd(&p.a[i]), b = _mm_loadu_pd(&p.b[i]);
        const __m128d v = op == opMul ? arith::mul(a, b) : op == opAdd ? arith::add(a, b) : arith::sub(a, b);
        _mm_storeu_pd(&r[i], v);
    }
    return r;
}

// The scalar pins, one at a time, as the plain kernels compute.
std::vector<double> scalar(Op op, const Pairs &p) {
    std::vector<double> r(p.a.size());
    for (std::size_t i = 0; i < r.size(); ++i) {
        const double a = p.a[i], b = p.b[i];
        r[i] = op == opMul ? arith::mul(a, b) : op == opAdd ? arith::add(a, b) : arith::sub(a, b);
    }
    return r;
}

MEX_TARGET_AVX2 std::vector<double> avx2(Op op, const Pairs &p, bool fromMemory) {
    std::vector<double> r(p.a.size());
    for (std::size_t i = 0; i < r.size(); i += 4) {
        const __m256d a = _mm256_loadu_pd(&p.a[i]);
        __m256d v;
        if (fromMemory) {
            // The second operand straight from an unaligned address.
            const __m256d b = _mm256_loadu_pd(&p.b[i]);
            v = op == opMul ? arith::mul(a, b) : op == opAdd ? arith::add(a, b) : arith::sub(a, b);
        } else {
            __m256d b = _mm256_loadu_pd(&p.b[i]);
            __asm__("" : "+x"(b));  // in a register
            v = op == opMul ? arith::mul(a, b) : op == opAdd ? arith::add(a, b) : arith::sub(a, b);
        }
        _mm256_storeu_pd(&r[i], v);
    }
    _mm256_zeroupper();
    return r;
}

MEX_TARGET_AVX512 std::vector<double> avx512(Op op, const Pairs &p) {
    std::vector<double> r(p.a.size());
    for (std::size_t i = 0; i < r.size(); i += 8) {
        const __m512d a = _mm512_loadu_pd(&p.a[i]), b = _mm512_loadu_pd(&p.b[i]);
        const __m512d v = op == opMul ? arith::mul(a, b) : op == opAdd ? arith::add(a, b) : arith::sub(a, b);
        _mm512_storeu_pd(&r[i], v);
    }
    _mm256_zeroupper();
    return r;
}

::testing::AssertionResult sameBits(const std::vector<double> &actual, const std::vector<double> &expected,
                                    const Pairs &p) {
    for (std::size_t i = 0; i < actual.size(); ++i)
        if (bitsOf(actual[i]) != bitsOf(expected[i]))
            return ::testing::AssertionFailure()
                   << std::hex << "a 0x" << bitsOf(p.a[i]) << ", b 0x" << bitsOf(p.b[i]) << ": 0x"
                   << bitsOf(actual[i]) << ", expected 0x" << bitsOf(expected[i]);
    return ::testing::AssertionSuccess();
}

const Op ops[] = {opMul, opAdd, opSub};

TEST(Pins, Sse2AgreesWithTheScalarPins) {
    const Pairs p = allPairs();
    for (Op op : ops) EXPECT_TRUE(sameBits(sse2(op, p), scalar(op, p), p)) << "operation " << op;
}

TEST(Pins, Avx2AgreesWithSse2LaneByLane) {
    if (!cpuHasAvx2()) GTEST_SKIP() << "this processor has no AVX2";
    const Pairs p = allPairs();
    for (Op op : ops) {
        EXPECT_TRUE(sameBits(avx2(op, p, false), sse2(op, p), p)) << "operation " << op << ", register";
        EXPECT_TRUE(sameBits(avx2(op, p, true), sse2(op, p), p)) << "operation " << op << ", memory";
    }
}

TEST(Pins, Avx2KeepsTheFirstOperandsPayloadOfTwoNans) {
    if (!cpuHasAvx2()) GTEST_SKIP() << "this processor has no AVX2";
    Pairs p;
    const uint64_t first = 0x7ff8000000000123ull, second = 0xfff8000000000456ull;
    for (int i = 0; i < 8; ++i) {
        p.a.push_back(fromBits(first));
        p.b.push_back(fromBits(second));
    }
    for (Op op : ops) {
        for (double r : avx2(op, p, false)) EXPECT_EQ(bitsOf(r), first) << "operation " << op;
        for (double r : avx2(op, p, true)) EXPECT_EQ(bitsOf(r), first) << "operation " << op;
    }
    // And the other way round.
    std::swap(p.a, p.b);
    for (Op op : ops)
        for (double r : avx2(op, p, false)) EXPECT_EQ(bitsOf(r), second) << "operation " << op;
}

TEST(Pins, Avx512AgreesWithSse2LaneByLane) {
    if (!cpuHasAvx512()) GTEST_SKIP() << "this processor has no AVX-512 F, DQ and VL";
    const Pairs p = allPairs();
    for (Op op : ops) EXPECT_TRUE(sameBits(avx512(op, p), sse2(op, p), p)) << "operation " << op;
    Pairs q;
    const uint64_t first = 0xfff800000000beefull, second = 0x7ff8000000000042ull;
    for (int i = 0; i < 8; ++i) {
        q.a.push_back(fromBits(first));
        q.b.push_back(fromBits(second));
    }
    for (Op op : ops)
        for (double r : avx512(op, q)) EXPECT_EQ(bitsOf(r), first) << "operation " << op;
}

#endif

}  // namespace

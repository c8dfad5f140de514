// The arithmetic every kernel computes with: each operation one SSE2
// instruction, its operands in the order of the formula it implements.
//
// Where both operands of a multiply, add or subtract are NaN, x86 keeps the
// payload of the instruction's first operand (its destination), and the
// compiler is free to swap the operands of a + or a *, and to turn a - (-b)
// into a + b, which it may then swap as well. So a kernel, and every build
// of it, pins such an operation here: the plain kernels and the fast paths
// then agree on every NaN payload, whichever registers they use.
//
// An operation needs no pin, and is written as a plain operator or a raw
// _mm_*_pd intrinsic, where no order of its operands can change its bits:
// - a division: it has one order, and nothing rewrites it into an operation
//   that commutes, so of two NaNs the dividend's payload is always kept;
// - a multiply, add or subtract of which one operand at most can be NaN (a
//   constant, an integer count): the result has that operand's payload, or
//   the default NaN of an invalid operation, in either order;
// - whatever does no arithmetic on payloads: loads, stores, shuffles,
//   comparisons, the and/or masks of their results, conversions.
//
// Always inlined: on 32-bit x86 a double returned from a call passes through
// the x87 stack, which would quieten a signalling NaN that is only copied.
//
// Wider lanes, chosen at run time (frame/cpu.h), in every build alike: the
// same operations on __m256d (AVX2) and __m512d (AVX-512 F, DQ and VL),
// each one VEX or EVEX instruction, usable only inside a function marked
// MEX_TARGET_AVX2 or MEX_TARGET_AVX512, whose callers must have asked
// cpuHasAvx2() or cpuHasAvx512() first. The build's own flags stay SSE2, so
// nothing outside such a function uses a wider instruction, and since these
// targets do not include FMA no multiply and add can be fused, whatever
// -ffp-contract says. The three-operand forms are written `vmulpd b, a, r`
// (AT&T order), which makes a the instruction's first source operand: of
// two NaNs, x86 keeps the first source's payload (quietened), as the
// two-operand SSE2 forms keep their destination's, so each lane gives the
// bits of the scalar operation above (tests/frame/cpu_test.cpp holds them
// to the SSE2 pins on pairs of NaNs, signalling and quiet). A VEX or EVEX
// memory operand needs no alignment, so b may be read from any address.
// Functions with these targets keep 32- or 64-byte values on the stack: the
// module build's stack rule makes them align their own frames.
#ifndef MEX_ARITH_H
#define MEX_ARITH_H

#define MEX_INLINE inline __attribute__((always_inline))

#if defined(__SSE2__) && (defined(__i386__) || defined(__x86_64__))
#include <emmintrin.h>
#include <immintrin.h>
#define MEX_PINNED_SSE2 1
#endif

namespace arith {

#ifdef MEX_PINNED_SSE2
// a * b, a + b, a - b, for one register type: each the instruction named by
// its operation and `form` ("sd", "pd"), two-operand SSE2 with a in the
// destination. The second operand may be read from memory, which a packed
// operation requires aligned to 16 bytes: an __m128d is by its type, and the
// module build keeps the stack so where one lives there
// (frame/MexModule.cmake).
#define MEX_SSE2_PINS(Type, form)                                   \
    MEX_INLINE Type mul(Type a, Type b) {                           \
        __asm__("mul" form " %1, %0" : "+x"(a) : "xm"(b));          \
        return a;                                                   \
    }                                                               \
    MEX_INLINE Type add(Type a, Type b) {                           \
        __asm__("add" form " %1, %0" : "+x"(a) : "xm"(b));          \
        return a;                                                   \
    }                                                               \
    MEX_INLINE Type sub(Type a, Type b) {                           \
        __asm__("sub" form " %1, %0" : "+x"(a) : "xm"(b));          \
        return a;                                                   \
    }

// The same in the three-operand VEX or EVEX forms, a the first source, for
// functions of `target`; `reg` the register class of the operands.
#define MEX_WIDE_PINS(target, Type, reg)                                   \
    target MEX_INLINE Type mul(Type a, Type b) {                           \
        Type r;                                                            \
        __asm__("vmulpd %2, %1, %0" : "=" reg(r) : reg(a), reg "m"(b));    \
        return r;                                                          \
    }                                                                      \
    target MEX_INLINE Type add(Type a, Type b) {                           \
        Type r;                                                            \
        __asm__("vaddpd %2, %1, %0" : "=" reg(r) : reg(a), reg "m"(b));    \
        return r;                                                          \
    }                                                                      \
    target MEX_INLINE Type sub(Type a, Type b) {                           \
        Type r;                                                            \
        __asm__("vsubpd %2, %1, %0" : "=" reg(r) : reg(a), reg "m"(b));    \
        return r;                                                          \
    }

MEX_SSE2_PINS(double, "sd")
// The same on both lanes of a register.
MEX_SSE2_PINS(__m128d, "pd")

// Two values from any address. The empty statement pins them in a register:
// else the compiler may hand the unaligned address itself to a packed
// operation as its memory operand, which faults.
MEX_INLINE __m128d loadUnaligned(const double *p) {
    __m128d r = _mm_loadu_pd(p);
    __asm__("" : "+x"(r));
    return r;
}

// AVX2: four lanes. Functions with this target may call its pins.
#define MEX_TARGET_AVX2 __attribute__((target("avx2")))
#define MEX_HAS_AVX2_PINS 1
MEX_WIDE_PINS(MEX_TARGET_AVX2, __m256d, "x")

// AVX-512: eight lanes ("v": any of the 32 zmm registers of 64-bit code).
#define MEX_TARGET_AVX512 __attribute__((target("avx2,avx512f,avx512dq,avx512vl")))
#define MEX_HAS_AVX512_PINS 1
MEX_WIDE_PINS(MEX_TARGET_AVX512, __m512d, "v")

#undef MEX_SSE2_PINS
#undef MEX_WIDE_PINS
#else
MEX_INLINE double mul(double a, double b) { return a * b; }
MEX_INLINE double add(double a, double b) { return a + b; }
MEX_INLINE double sub(double a, double b) { return a - b; }
#endif

}  // namespace arith

#endif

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
#ifndef MEX_ARITH_H
#define MEX_ARITH_H

#define MEX_INLINE inline __attribute__((always_inline))

#if defined(__SSE2__) && (defined(__i386__) || defined(__x86_64__))
#include <emmintrin.h>
#define MEX_PINNED_SSE2 1
#endif

namespace arith {

#ifdef MEX_PINNED_SSE2
// a * b, a + b, a - b
MEX_INLINE double mul(double a, double b) {
    __asm__("mulsd %1, %0" : "+x"(a) : "xm"(b));
    return a;
}
MEX_INLINE double add(double a, double b) {
    __asm__("addsd %1, %0" : "+x"(a) : "xm"(b));
    return a;
}
MEX_INLINE double sub(double a, double b) {
    __asm__("subsd %1, %0" : "+x"(a) : "xm"(b));
    return a;
}

// The same on both lanes of a register. The second operand may be read from
// memory, which a packed operation requires aligned to 16 bytes: an __m128d
// is by its type, and the module build keeps the stack so where one lives
// there (frame/MexModule.cmake).
MEX_INLINE __m128d mul(__m128d a, __m128d b) {
    __asm__("mulpd %1, %0" : "+x"(a) : "xm"(b));
    return a;
}
MEX_INLINE __m128d add(__m128d a, __m128d b) {
    __asm__("addpd %1, %0" : "+x"(a) : "xm"(b));
    return a;
}
MEX_INLINE __m128d sub(__m128d a, __m128d b) {
    __asm__("subpd %1, %0" : "+x"(a) : "xm"(b));
    return a;
}

// Two values from any address. The empty statement pins them in a register:
// else the compiler may hand the unaligned address itself to a packed
// operation as its memory operand, which faults.
MEX_INLINE __m128d loadUnaligned(const double *p) {
    __m128d r = _mm_loadu_pd(p);
    __asm__("" : "+x"(r));
    return r;
}
#else
MEX_INLINE double mul(double a, double b) { return a * b; }
MEX_INLINE double add(double a, double b) { return a + b; }
MEX_INLINE double sub(double a, double b) { return a - b; }
#endif

}  // namespace arith

#endif

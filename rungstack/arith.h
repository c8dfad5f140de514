// The operations every kernel computes with, in the operand order written.
//
// When both operands of an SSE2 multiply, add or subtract are NaN, the result
// carries the first operand's payload, and the compiler is free to swap the
// operands of + and *. So each operation is one instruction with its operands
// in the order of the formula it implements; the plain kernels and the fast
// paths then agree on every payload, whichever registers they use.
#ifndef RUNGSTACK_ARITH_H
#define RUNGSTACK_ARITH_H

#if defined(__SSE2__) && (defined(__i386__) || defined(__x86_64__))
#include <emmintrin.h>
#define RUNGSTACK_PINNED_SSE2 1
#endif

// Always inlined: on 32-bit x86 a double returned from a call passes through
// the x87 stack, which would quieten a signalling NaN that is only copied.
#define RUNGSTACK_INLINE __attribute__((always_inline))

namespace rung {

#ifdef RUNGSTACK_PINNED_SSE2
// a * b, a + b, a - b
inline RUNGSTACK_INLINE double mul(double a, double b) {
    __asm__("mulsd %1, %0" : "+x"(a) : "xm"(b));
    return a;
}
inline RUNGSTACK_INLINE double add(double a, double b) {
    __asm__("addsd %1, %0" : "+x"(a) : "xm"(b));
    return a;
}
inline RUNGSTACK_INLINE double sub(double a, double b) {
    __asm__("subsd %1, %0" : "+x"(a) : "xm"(b));
    return a;
}
#else
inline RUNGSTACK_INLINE double mul(double a, double b) { return a * b; }
inline RUNGSTACK_INLINE double add(double a, double b) { return a + b; }
inline RUNGSTACK_INLINE double sub(double a, double b) { return a - b; }
#endif

}  // namespace rung

#endif

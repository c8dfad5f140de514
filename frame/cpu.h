// What this processor can run, asked in the call: a kernel chooses its
// widest lanes from these at run time (never at build time: a later machine
// may be another processor), and keeps no answer between calls, since a
// module keeps no static or global state (tests/frame checks it has no
// writable data). So no __builtin_cpu_supports, which reads libgcc's global
// __cpu_model; the instructions are asked directly.
//
// A set of registers is usable when the processor has the instructions
// (cpuid) and the operating system saves the registers' state across
// context switches (OSXSAVE, then xgetbv's XCR0 bits): a processor with
// AVX2 under a kernel that does not save ymm state must take the SSE2 path.
//
// - cpuHasAvx2(): AVX and AVX2, and XCR0 saves xmm and ymm (bits 1, 2).
// - cpuHasAvx512(): AVX-512 F, DQ and VL besides, and XCR0 saves the
//   opmask and every zmm register (bits 5, 6, 7).
//
// Neither needs FMA, and no kernel uses it: a fused multiply-add rounds once
// where the plain kernels round twice.
//
// Cost: two cpuid instructions and one xgetbv. On bare metal that is tens
// of nanoseconds, but cpuid always leaves a virtual machine for its
// hypervisor: under this project's KVM one cpuid took about 10 us (xgetbv
// 11 ns), so a check costs about 20 us there (tests/frame/cpu_test.cpp
// prints it). A kernel therefore asks at most once per call, never per
// sample or per channel, and only when the call's work is large enough for
// the wider lanes to matter (rungstack/kernels.h says where).
#ifndef MEX_CPU_H
#define MEX_CPU_H

#include "arith.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>

namespace cpu {

// XCR0, the state components the operating system saves. Only valid when
// cpuid leaf 1 reports OSXSAVE. (Raw bytes of xgetbv: the mnemonic needs a
// target with XSAVE, which the module build does not assume.)
MEX_INLINE unsigned long long xcr0() {
    unsigned int lo, hi;
    __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(lo), "=d"(hi) : "c"(0));
    return ((unsigned long long)hi << 32) | lo;
}

// Leaf 1 ECX: OSXSAVE (27), AVX (28).
const unsigned int leaf1Osxsave = 1u << 27, leaf1Avx = 1u << 28;
// Leaf 7 subleaf 0 EBX: AVX2 (5), AVX512F (16), AVX512DQ (17), AVX512VL (31).
const unsigned int leaf7Avx2 = 1u << 5, leaf7Avx512f = 1u << 16, leaf7Avx512dq = 1u << 17,
                   leaf7Avx512vl = 1u << 31;
// XCR0: SSE (1), AVX upper halves (2); opmask (5), ZMM_Hi256 (6), Hi16_ZMM (7).
const unsigned long long xcr0Ymm = 0x6, xcr0Zmm = 0xe6;

// Leaf 7 EBX when the processor has AVX and the system saves ymm state; 0 otherwise.
MEX_INLINE unsigned int leaf7WithYmmState(unsigned long long *saved) {
    unsigned int a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return 0;
    if ((c & (leaf1Osxsave | leaf1Avx)) != (leaf1Osxsave | leaf1Avx)) return 0;
    *saved = xcr0();
    if ((*saved & xcr0Ymm) != xcr0Ymm) return 0;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return 0;
    return b;
}

}  // namespace cpu

MEX_INLINE bool cpuHasAvx2() {
    unsigned long long saved = 0;
    return (cpu::leaf7WithYmmState(&saved) & cpu::leaf7Avx2) != 0;
}

MEX_INLINE bool cpuHasAvx512() {
    unsigned long long saved = 0;
    const unsigned int b = cpu::leaf7WithYmmState(&saved);
    const unsigned int need = cpu::leaf7Avx2 | cpu::leaf7Avx512f | cpu::leaf7Avx512dq | cpu::leaf7Avx512vl;
    return (b & need) == need && (saved & cpu::xcr0Zmm) == cpu::xcr0Zmm;
}

#else
MEX_INLINE bool cpuHasAvx2() { return false; }
MEX_INLINE bool cpuHasAvx512() { return false; }
#endif

#endif

// The memory of the plain build (MEXHOST_GUARDS=0): heap blocks in place of
// guarded mappings, for hosts that run the modules inside their own process.
#pragma once

#include "core.h"

#include <cstddef>

namespace mexhost::plain {

// `bytes` zeroed bytes (at least one allocated, so the data is never null);
// throws std::bad_alloc when memory is short.
GuardedBlock heapBlock(std::size_t bytes);
// The caller's memory, used in place and never freed by the host.
GuardedBlock lentBlock(const unsigned char *data, std::size_t bytes);
void release(GuardedBlock &block);
// Heap blocks refused on this thread so far: a module's allocation message
// after one of them is a memory failure, not a refusal of the arguments.
long refusedBlocks();

// The interface guarded.h gives, over heap blocks: no guards, no protection.
inline constexpr bool guardPages = false;
inline GuardedBlock map(std::size_t bytes, std::size_t = 8) { return heapBlock(bytes); }
inline void unmap(GuardedBlock &block) { release(block); }
inline void protect(const GuardedBlock &, int) {}
// The caller's planes are used in place: they outlive the call, and no
// module writes its inputs. (The plane was made for no values.)
inline constexpr bool lendsInputs = true;
inline void holdInput(GuardedBlock &plane, const unsigned char *data, std::size_t bytes) {
    release(plane);
    plane = lentBlock(data, bytes);
}
// A read-only block showing `bytes` of `data`, which outlive it: `data` itself.
inline GuardedBlock viewOf(const unsigned char *data, std::size_t bytes, std::size_t) {
    return lentBlock(data, bytes);
}
// The process that runs the modules chooses its own memory's policy.
inline void adviseHugePages(unsigned char *, std::size_t) {}
inline std::size_t guardLength() { return 0; }
inline std::size_t held() { return 0; }

}  // namespace mexhost::plain

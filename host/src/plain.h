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

}  // namespace mexhost::plain

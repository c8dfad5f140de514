// The memory of the strict host: every block in a mapping of its own that
// ends at a no-access guard page, so the first byte past it faults.
#pragma once

#include "core.h"

#include <cstddef>

namespace mexhost::guarded {

inline constexpr bool guardPages = true;

// `alignment` is 8 for planes and scratch (doubles), the pointer size for the
// slot and input lists, so that one entry past their end is in the guard.
// The data start all zero. Throws std::bad_alloc when the block cannot be had.
GuardedBlock map(std::size_t bytes, std::size_t alignment = 8);
void unmap(GuardedBlock &block);
// Sets the protection of the block's data pages.
void protect(const GuardedBlock &block, int protection);
// An input's plane gets the input's `bytes`, copied into it (it was mapped
// to hold them), so that the module reads its own mapping.
inline constexpr bool lendsInputs = false;
void holdInput(GuardedBlock &plane, const unsigned char *data, std::size_t bytes);
// A read-only block showing `bytes` of `data`: a protected copy.
GuardedBlock viewOf(const unsigned char *data, std::size_t bytes, std::size_t alignment);
// Asks for huge pages over the whole pages of `bytes` at `data`, memory
// the host has just obtained and not touched yet, when there is enough of it
// to gain (guarded.cpp says why): for the host's own copies of large planes.
void adviseHugePages(unsigned char *data, std::size_t bytes);
// The length of each of a block's two guards.
std::size_t guardLength();
// Mappings held now, over every call in progress.
std::size_t held();

}  // namespace mexhost::guarded

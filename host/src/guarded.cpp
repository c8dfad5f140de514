// Guarded mappings for the strict host; see guarded.h.
#include "guarded.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

namespace mexhost::guarded {
namespace {

// Atomic, so that map and unmap running on different threads keep the count right.
std::atomic<std::size_t> mappings{0};

}  // namespace

std::size_t guardLength() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

// A length no address space holds is refused like one memory cannot give.
GuardedBlock map(std::size_t bytes, std::size_t alignment) {
    const std::size_t page = guardLength();
    // Keeps the addition in the next line from wrapping round to a small length.
    if (bytes > SIZE_MAX - alignment) throw std::bad_alloc();
    // Rounded up to a multiple of the alignment: 10 bytes at alignment 8 give 16.
    const std::size_t rounded = (bytes + alignment - 1) / alignment * alignment;
    const std::size_t dataPages = rounded / page + (rounded % page != 0);
    GuardedBlock block;
    // (dataPages + 2) * page: the data pages between two guard pages.
    if (__builtin_add_overflow(dataPages, std::size_t{2}, &block.mapLength) ||
        __builtin_mul_overflow(block.mapLength, page, &block.mapLength))
        throw std::bad_alloc();
    // The whole range starts without access and only the data pages are opened below, so the two
    // guards need no call of their own.
    void *mapping = mmap(nullptr, block.mapLength, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) throw std::bad_alloc();
    block.mapping = static_cast<unsigned char *>(mapping);
    // A block of zero bytes has no data pages: its data pointer is then not null but lies on the
    // second guard, where an access faults.
    if (dataPages > 0 &&
        mprotect(block.mapping + page, dataPages * page, PROT_READ | PROT_WRITE) != 0) {
        munmap(mapping, block.mapLength);
        throw std::bad_alloc();
    }
    // The data is pushed against the rear guard. With 4096-byte pages, 10 bytes take one data page
    // and start at offset 4096 + 4096 - 16 = 8176; the 6 bytes of rounding after them can still be
    // reached.
    block.data = block.mapping + page + dataPages * page - rounded;
    block.bytes = bytes;
    ++mappings;
    return block;
}

// Takes a block that was never mapped as well, and leaves the block blank, so a second call does
// nothing.
void unmap(GuardedBlock &block) {
    if (block.mapping) {
        munmap(block.mapping, block.mapLength);
        --mappings;
    }
    block = GuardedBlock{};
}

// The block must come from map, since two guards are subtracted from its length.
void protect(const GuardedBlock &block, int protection) {
    const std::size_t page = guardLength();
    const std::size_t dataLength = block.mapLength - 2 * page;
    if (dataLength > 0) mprotect(block.mapping + page, dataLength, protection);
}

void holdInput(GuardedBlock &plane, const unsigned char *data, std::size_t bytes) {
    // The plane must still be writable here, so protection against writing has to come after this
    // copy.
    if (bytes > 0) std::memcpy(plane.data, data, bytes);
}

std::size_t held() { return mappings; }

}  // namespace mexhost::guarded

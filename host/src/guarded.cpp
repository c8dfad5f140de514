// Guarded mappings for the strict host; see guarded.h.
#include "guarded.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace mexhost::guarded {
namespace {

// Atomic, so that map and unmap running on different threads keep the count right.
std::atomic<std::size_t> mappings{0};

// A block of this much data or more is laid out for huge pages: each fresh
// 4 KiB page faults once on first touch, which made up most of a large call
// (a 10^6-sample filter: 24 MB of inputs and outputs, about 11 ms of faults).
// Its data then end on a huge-page boundary, where the guard starts, and
// the kernel is asked for huge pages over them: fresh huge pages are zero
// like small ones, and the guard still faults on the first byte past the end.
constexpr std::size_t hugePageBytes = std::size_t{2} << 20;

// A mapping of `length` bytes, inaccessible, whose byte at `guardOffset`
// starts a huge page when `huge`: mapped with a huge page to spare, the
// spare trimmed from both ends.
unsigned char *reserve(std::size_t length, std::size_t guardOffset, bool huge) {
    const std::size_t spare = huge ? hugePageBytes : 0;
    if (length > SIZE_MAX - spare) throw std::bad_alloc();
    void *mapping = mmap(nullptr, length + spare, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) throw std::bad_alloc();
    auto *start = static_cast<unsigned char *>(mapping);
    if (!huge) return start;
    const auto guard = reinterpret_cast<std::uintptr_t>(start) + guardOffset;
    const std::size_t head = (hugePageBytes - guard % hugePageBytes) % hugePageBytes;
    if (head > 0) munmap(start, head);
    if (spare - head > 0) munmap(start + head + length, spare - head);
    return start + head;
}

// The mappings of calls that have ended, kept for later blocks of the same
// length: a fresh mapping costs three system calls and a fault for every
// page first touched, and the pages come zeroed by the kernel, which is the
// most of a call with large arrays and of a small call's fixed cost alike.
// A kept mapping is wholly inaccessible until it is taken again, so a stale
// address into it faults as one into an unmapped range does; taken, its
// data pages are zeroed as a fresh mapping's are. Blocks return here only
// as their call ends, never during it (a released block stays guarded until
// then), so no call sees its own memory again.
struct Kept {
    unsigned char *mapping;
    std::size_t mapLength;
};
constexpr std::size_t keptBytesMost = std::size_t{64} << 20;
constexpr std::size_t keptMost = 64;
std::mutex keptLock;
std::vector<Kept> kept;  // oldest first
std::size_t keptBytes = 0;

unsigned char *takeKept(std::size_t mapLength) {
    const std::lock_guard<std::mutex> lock(keptLock);
    for (auto it = kept.end(); it != kept.begin();) {
        --it;
        if (it->mapLength != mapLength) continue;
        unsigned char *mapping = it->mapping;
        keptBytes -= mapLength;
        kept.erase(it);
        return mapping;
    }
    return nullptr;
}

// Keeps the mapping if it fits, dropping the oldest kept ones to make room;
// false when it is too large to keep.
bool keep(unsigned char *mapping, std::size_t mapLength) {
    if (mapLength > keptBytesMost / 4 || mprotect(mapping, mapLength, PROT_NONE) != 0) return false;
    const std::lock_guard<std::mutex> lock(keptLock);
    while (!kept.empty() && (kept.size() >= keptMost || keptBytes + mapLength > keptBytesMost)) {
        munmap(kept.front().mapping, kept.front().mapLength);
        keptBytes -= kept.front().mapLength;
        kept.erase(kept.begin());
    }
    kept.push_back({mapping, mapLength});
    keptBytes += mapLength;
    return true;
}

}  // namespace

std::size_t guardLength() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

// A length no address space holds is refused like one memory cannot give.
GuardedBlock map(std::size_t bytes, std::size_t alignment) {
    const std::size_t page = guardLength();
    if (bytes > SIZE_MAX - alignment) throw std::bad_alloc();
    const std::size_t rounded = (bytes + alignment - 1) / alignment * alignment;
    const std::size_t dataPages = rounded / page + (rounded % page != 0);
    GuardedBlock block;
    // (dataPages + 2) * page: the data pages between two guard pages.
    if (__builtin_add_overflow(dataPages, std::size_t{2}, &block.mapLength) ||
        __builtin_mul_overflow(block.mapLength, page, &block.mapLength))
        throw std::bad_alloc();
    const std::size_t dataLength = dataPages * page;
    const bool huge = dataLength >= hugePageBytes;
    // A kept mapping of this length has this layout: the same guard offset
    // from the same start.
    unsigned char *reused = takeKept(block.mapLength);
    block.mapping = reused ? reused : reserve(block.mapLength, page + dataLength, huge);
    if (dataPages > 0 && mprotect(block.mapping + page, dataLength, PROT_READ | PROT_WRITE) != 0) {
        munmap(block.mapping, block.mapLength);
        throw std::bad_alloc();
    }
    if (reused)
        std::memset(block.mapping + page, 0, dataLength);
    else
        adviseHugePages(block.mapping + page, dataLength);
    block.data = block.mapping + page + dataLength - rounded;
    block.bytes = bytes;
    ++mappings;
    return block;
}

// Only advice: where the kernel has no huge pages to give, small ones serve.
void adviseHugePages(unsigned char *data, std::size_t bytes) {
    if (bytes < hugePageBytes) return;
    const std::size_t page = guardLength();
    const auto first = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) / page * page;
    madvise(reinterpret_cast<void *>(first), end - first, MADV_HUGEPAGE);
}

void unmap(GuardedBlock &block) {
    if (block.mapping) {
        if (!keep(block.mapping, block.mapLength)) munmap(block.mapping, block.mapLength);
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

GuardedBlock viewOf(const unsigned char *data, std::size_t bytes, std::size_t alignment) {
    GuardedBlock block = map(bytes, alignment);
    if (bytes > 0) std::memcpy(block.data, data, bytes);
    protect(block, PROT_READ);
    return block;
}

std::size_t held() { return mappings; }

}  // namespace mexhost::guarded

// Heap blocks for the plain build; see plain.h.
#include "plain.h"

#include <cstdlib>
#include <new>

namespace mexhost::plain {
namespace {

thread_local long refused = 0;

}  // namespace

GuardedBlock heapBlock(std::size_t bytes) {
    GuardedBlock block;
    // calloc: created arrays start with every value zero.
    block.mapping = static_cast<unsigned char *>(std::calloc(bytes ? bytes : 1, 1));
    if (!block.mapping) {
        ++refused;
        throw std::bad_alloc();
    }
    block.mapLength = bytes;
    block.data = block.mapping;
    block.bytes = bytes;
    return block;
}

GuardedBlock lentBlock(const unsigned char *data, std::size_t bytes) {
    GuardedBlock block;
    block.data = const_cast<unsigned char *>(data);
    block.bytes = bytes;
    return block;
}

void release(GuardedBlock &block) {
    std::free(block.mapping);
    block = GuardedBlock{};
}

long refusedBlocks() { return refused; }

}  // namespace mexhost::plain

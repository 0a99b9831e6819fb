#include <cstring>

#include "platform/memory.hpp"

namespace sb {

// Large pages on Windows need a privilege that ordinary accounts lack: plain
// zeroed blocks from the heap.
void* allocate_large(std::size_t bytes) { return std::memset(::operator new(bytes), 0, bytes); }
void release_large(void* block, std::size_t) noexcept { ::operator delete(block); }

}  // namespace sb

#include "platform/memory.hpp"

#include <cstdint>
#include <cstring>

#include <sys/mman.h>

namespace sb {

namespace {

// Below this an array is not worth a mapping of its own.
constexpr std::size_t LargeBytes = std::size_t{4} << 20;
constexpr std::size_t LargePage = std::size_t{2} << 20;

void* zeroed(std::size_t bytes) { return std::memset(::operator new(bytes), 0, bytes); }

}  // namespace

// A private mapping, zero from the start, with room to begin on a large-page
// boundary; the unaligned head and tail are given back at once.
void* allocate_large(std::size_t bytes) {
    if (bytes < LargeBytes) return zeroed(bytes);
    const std::size_t size = (bytes + LargePage - 1) / LargePage * LargePage;
    void* const raw = ::mmap(nullptr, size + LargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + LargePage - 1) / LargePage * LargePage;
    if (aligned > start) ::munmap(raw, aligned - start);
    if (const std::size_t tail = start + LargePage - aligned) ::munmap(reinterpret_cast<void*>(aligned + size), tail);
#ifdef MADV_HUGEPAGE
    ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);  // a hint: refused is as good as ignored
#endif
    return reinterpret_cast<void*>(aligned);
}

void release_large(void* block, std::size_t bytes) noexcept {
    if (bytes < LargeBytes) return ::operator delete(block);
    ::munmap(block, (bytes + LargePage - 1) / LargePage * LargePage);
}

}  // namespace sb

#pragma once
// Memory for the few large arrays of a run (the track plan: tens of megabytes
// filled once from start to end). Where the system offers large pages they are
// asked for: filling the arrays then costs a handful of page faults instead of
// thousands, which on the longest route took as long as computing the plan.

#include <cstddef>
#include <new>

namespace sb {

void* allocate_large(std::size_t bytes);  // throws std::bad_alloc
void release_large(void* block, std::size_t bytes) noexcept;

template <typename T>
struct LargeAllocator {
    using value_type = T;
    LargeAllocator() = default;
    template <typename U>
    LargeAllocator(const LargeAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(allocate_large(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { release_large(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const LargeAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace sb

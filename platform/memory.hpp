#pragma once
// Memory for the few large arrays of a run (the track plan: tens of megabytes
// filled once from start to end). Where the system offers large pages they are
// asked for: filling the arrays then costs a handful of page faults instead of
// thousands, which on the longest route took as long as computing the plan.

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace sb {

// The block comes filled with zero bytes; throws std::bad_alloc.
void* allocate_large(std::size_t bytes);
void release_large(void* block, std::size_t bytes) noexcept;

// For arrays sized once and then filled: an element made without a value is
// left as the fresh block has it, zero, rather than zeroed a second time (a
// pass over tens of megabytes). Never shrink such an array and grow it again.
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
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <typename U>
    bool operator==(const LargeAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace sb

#pragma once
// Replaces every form of the global operator new and delete with two functions that the including
// file defines; include it in exactly one .cpp of a binary (tests and benchmarks that count
// allocations). All forms are replaced together: a form left to the library (the nothrow one, which
// std::stable_partition's buffer uses, or an aligned one) would allocate there and be released
// here, which the address sanitizer reports as an alloc-dealloc mismatch.
//
//   void* replacedAllocate(std::size_t size, std::size_t alignment);  // nullptr when out of memory
//   void replacedRelease(void* p) noexcept;                           // p may be nullptr
//
// GlobalNew::systemAllocate is the plain malloc / aligned_alloc that both usually wrap.
#include <cstddef>
#include <cstdlib>
#include <new>

void* replacedAllocate(std::size_t size, std::size_t alignment);
void replacedRelease(void* p) noexcept;

namespace GlobalNew {
inline void* systemAllocate(std::size_t size, std::size_t alignment) {
    if (alignment <= alignof(std::max_align_t)) return std::malloc(size ? size : 1);
    const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
    return std::aligned_alloc(alignment, rounded ? rounded : alignment);
}
inline void* orThrow(void* p) {
    if (!p) throw std::bad_alloc();
    return p;
}
inline std::size_t alignmentOf(std::align_val_t a) { return static_cast<std::size_t>(a); }
}  // namespace GlobalNew

void* operator new(std::size_t n) { return GlobalNew::orThrow(replacedAllocate(n, 0)); }
void* operator new[](std::size_t n) { return GlobalNew::orThrow(replacedAllocate(n, 0)); }
void* operator new(std::size_t n, std::align_val_t a) {
    return GlobalNew::orThrow(replacedAllocate(n, GlobalNew::alignmentOf(a)));
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return GlobalNew::orThrow(replacedAllocate(n, GlobalNew::alignmentOf(a)));
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return replacedAllocate(n, 0); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return replacedAllocate(n, 0); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return replacedAllocate(n, GlobalNew::alignmentOf(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return replacedAllocate(n, GlobalNew::alignmentOf(a));
}

void operator delete(void* p) noexcept { replacedRelease(p); }
void operator delete[](void* p) noexcept { replacedRelease(p); }
void operator delete(void* p, std::size_t) noexcept { replacedRelease(p); }
void operator delete[](void* p, std::size_t) noexcept { replacedRelease(p); }
void operator delete(void* p, std::align_val_t) noexcept { replacedRelease(p); }
void operator delete[](void* p, std::align_val_t) noexcept { replacedRelease(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { replacedRelease(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { replacedRelease(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { replacedRelease(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { replacedRelease(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { replacedRelease(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { replacedRelease(p); }

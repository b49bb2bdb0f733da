// The one seam between the library and the system allocator.
//
// Every allocation the library makes goes through sys_malloc / sys_realloc /
// sys_free, so tests can make the Nth allocation fail. The hook costs one
// relaxed atomic load on the fast path.
#ifndef QN_INTERNAL_SYSALLOC_H
#define QN_INTERNAL_SYSALLOC_H

#include <cstddef>

namespace qn {

[[nodiscard]] void *sys_malloc(size_t size) noexcept;
[[nodiscard]] void *sys_calloc(size_t count, size_t size) noexcept;
[[nodiscard]] void *sys_realloc(void *ptr, size_t size) noexcept;
void sys_free(void *ptr) noexcept;

// Test hook: after this call, allocations 1 .. n-1 succeed and allocation n
// and every later one fail, until alloc_fail_clear(). n = 0 clears.
void alloc_fail_at(long n) noexcept;
void alloc_fail_clear() noexcept;
// Number of allocations attempted since the last alloc_fail_at/clear.
long alloc_attempts() noexcept;
// Number of blocks currently obtained through the seam and not yet freed
// (counted only while counting is on; see alloc_count_live).
long alloc_live() noexcept;
void alloc_count_live(bool on) noexcept;

}  // namespace qn

#endif

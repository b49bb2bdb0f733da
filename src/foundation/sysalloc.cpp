/*
 * Wraps the C allocator with an optional forced failure and an optional count of live blocks. Each
 * allocating call first asks should_fail, which numbers attempts while a failure is armed, and
 * then adjusts the live count if counting is on. Both are process-wide atomics with relaxed
 * ordering, so they are counters and do not synchronise other data between threads.
 */
#include "internal/sysalloc.h"

#include <atomic>
#include <cstdlib>

namespace qn {
namespace {
// Countdown to the failing allocation; 0 means no failure is armed.
std::atomic<long> g_fail_at{0};
std::atomic<long> g_attempts{0};
std::atomic<bool> g_armed{false};
std::atomic<bool> g_counting{false};
std::atomic<long> g_live{0};

inline bool should_fail() noexcept {
  if (!g_armed.load(std::memory_order_relaxed)) return false;
  // Attempts are numbered from 1. Armed with 3, attempts 1 and 2 go through, and the third and all
  // later ones fail until the setting changes.
  long n = g_attempts.fetch_add(1, std::memory_order_relaxed) + 1;
  long at = g_fail_at.load(std::memory_order_relaxed);
  return at > 0 && n >= at;
}
}  // namespace

void *sys_malloc(size_t size) noexcept {
  if (should_fail()) return nullptr;
  // malloc(0) may return null, which callers would take for a failure, so at least one byte is
  // requested.
  void *p = std::malloc(size ? size : 1);
  if (p && g_counting.load(std::memory_order_relaxed))
    g_live.fetch_add(1, std::memory_order_relaxed);
  return p;
}

void *sys_calloc(size_t count, size_t size) noexcept {
  if (should_fail()) return nullptr;
  void *p = std::calloc(count ? count : 1, size ? size : 1);
  if (p && g_counting.load(std::memory_order_relaxed))
    g_live.fetch_add(1, std::memory_order_relaxed);
  return p;
}

void *sys_realloc(void *ptr, size_t size) noexcept {
  if (should_fail()) return nullptr;
  void *p = std::realloc(ptr, size ? size : 1);
  // Only a realloc from null creates a block; resizing an existing one leaves the count alone.
  if (p && !ptr && g_counting.load(std::memory_order_relaxed))
    g_live.fetch_add(1, std::memory_order_relaxed);
  return p;
}

void sys_free(void *ptr) noexcept {
  if (ptr && g_counting.load(std::memory_order_relaxed))
    g_live.fetch_sub(1, std::memory_order_relaxed);
  std::free(ptr);
}

void alloc_fail_at(long n) noexcept {
  g_attempts.store(0, std::memory_order_relaxed);
  g_fail_at.store(n, std::memory_order_relaxed);
  g_armed.store(n > 0, std::memory_order_relaxed);
}

void alloc_fail_clear() noexcept { alloc_fail_at(0); }

long alloc_attempts() noexcept { return g_attempts.load(std::memory_order_relaxed); }

long alloc_live() noexcept { return g_live.load(std::memory_order_relaxed); }

// Counting restarts from zero, so freeing a block allocated earlier can take the count below zero.
void alloc_count_live(bool on) noexcept {
  g_live.store(0, std::memory_order_relaxed);
  g_counting.store(on, std::memory_order_relaxed);
}

}  // namespace qn

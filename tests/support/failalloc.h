// Allocation-failure sweeps and leak counting for the test suites.
//
//   qntest::LiveBlocks live;            // starts counting system blocks
//   ... work, then release everything ...
//   EXPECT_EQ(live.count(), 0);         // cached node blocks excluded
//
//   qntest::sweep_alloc_failures([&](long n) {
//     // allocation n fails in here; return true once the call succeeded
//   });
#ifndef QN_TESTS_SUPPORT_FAILALLOC_H
#define QN_TESTS_SUPPORT_FAILALLOC_H

#include <gtest/gtest.h>

#include "internal/memory_impl.h"
#include "internal/sysalloc.h"

namespace qntest {

// Counts blocks obtained from the system allocator through the library's
// seam while it lives. count() first empties this thread's node free
// caches, so blocks parked there do not read as leaks.
class LiveBlocks {
 public:
  LiveBlocks() {
    // Make sure this thread's cache table exists before counting starts, so
    // its one-off allocation is not counted.
    mem_handle *h = qn_mem_alloc_handle(nullptr);
    qn_mem_free(h, qn_mem_alloc_node(h, 8, 999));
    qn_mem_release_handle(h);
    qn::mem_cache_drain();
    qn::alloc_count_live(true);
  }
  ~LiveBlocks() { qn::alloc_count_live(false); }
  LiveBlocks(const LiveBlocks &) = delete;
  LiveBlocks &operator=(const LiveBlocks &) = delete;
  long count() {
    qn::mem_cache_drain();
    return qn::alloc_live();
  }
};

// Calls op(n) with the n-th system allocation failing, for n = 1, 2, ...
// until op returns true (the call succeeded with no failure reached).
// Returns the n at which it succeeded, or -1 (and fails the test) when it
// never did within limit tries.
template <typename Op>
long sweep_alloc_failures(Op op, long limit = 10000) {
  for (long n = 1; n <= limit; n++) {
    qn::alloc_fail_at(n);
    bool done = op(n);
    qn::alloc_fail_clear();
    if (done) return n;
  }
  ADD_FAILURE() << "operation never succeeded within " << limit << " allocations";
  return -1;
}

// RAII guard: allocation n (and every later one) fails while it lives.
class FailAllocAt {
 public:
  explicit FailAllocAt(long n) { qn::alloc_fail_at(n); }
  ~FailAllocAt() { qn::alloc_fail_clear(); }
  FailAllocAt(const FailAllocAt &) = delete;
  FailAllocAt &operator=(const FailAllocAt &) = delete;
};

}  // namespace qntest

#endif

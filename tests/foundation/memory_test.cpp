// Memory handles: tree and release order, sharing, the free caches, and
// allocation failure.
#include "qnsupp/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/failalloc.h"

namespace {

// Release hooks append the name written in the block to a log.
std::vector<std::string> g_log;
void log_hook(void *area) { g_log.emplace_back(static_cast<const char *>(area)); }

int g_hook_runs;
void count_hook(void *) { g_hook_runs++; }

void *named_block(mem_handle *h, const char *name) {
  auto *p = static_cast<char *>(qn_mem_alloc_ex(h, 16, log_hook));
  std::strncpy(p, name, 15);
  p[15] = '\0';
  return p;
}

class MemoryTest : public ::testing::Test {
 protected:
  void SetUp() override { g_log.clear(); }
};

TEST_F(MemoryTest, ReleaseGoesChildrenFirstThenBlocksNewestFirst) {
  mem_handle *root = qn_mem_alloc_handle(nullptr);
  named_block(root, "root1");
  mem_handle *c1 = qn_mem_alloc_handle(root);
  named_block(c1, "c1a");
  mem_handle *g = qn_mem_alloc_handle(c1);
  named_block(g, "g");
  named_block(c1, "c1b");
  mem_handle *g2 = qn_mem_alloc_handle(c1);
  named_block(qn_mem_alloc_handle(g2), "gg");
  named_block(g2, "g2");
  mem_handle *c2 = qn_mem_alloc_handle(root);
  named_block(c2, "c2");
  named_block(root, "root2");

  qn_mem_release_handle(root);
  // c2 is the newest child; c1 releases its children (g2 with its own
  // child first, then g) before its blocks.
  std::vector<std::string> want = {"c2", "gg", "g2", "g", "c1b", "c1a", "root2", "root1"};
  EXPECT_EQ(g_log, want);
}

// A release that recursed once per level would overflow the stack here.
TEST_F(MemoryTest, MillionNestedHandlesRelease) {
  constexpr int kDepth = 1000000;
  qntest::LiveBlocks live;
  mem_handle *root = qn_mem_alloc_handle(nullptr);
  named_block(root, "root");
  mem_handle *h = root;
  for (int i = 1; i < kDepth && h; i++) h = qn_mem_alloc_handle(h);
  ASSERT_NE(h, nullptr);
  named_block(h, "deepest");
  named_block(qn_mem_alloc_handle(root), "newest child");
  qn_mem_release_handle(root);
  EXPECT_EQ(g_log, (std::vector<std::string>{"newest child", "deepest", "root"}));
  EXPECT_EQ(live.count(), 0);
}

TEST_F(MemoryTest, ChildReleasedEarlyIsNotVisitedAgain) {
  mem_handle *root = qn_mem_alloc_handle(nullptr);
  mem_handle *a = qn_mem_alloc_handle(root);
  mem_handle *b = qn_mem_alloc_handle(root);
  mem_handle *c = qn_mem_alloc_handle(root);
  named_block(a, "a");
  named_block(b, "b");
  named_block(c, "c");
  qn_mem_release_handle(b);  // a middle child
  EXPECT_EQ(g_log, std::vector<std::string>{"b"});
  qn_mem_release_handle(c);  // the first child
  qn_mem_release_handle(root);
  EXPECT_EQ(g_log, (std::vector<std::string>{"b", "c", "a"}));
}

TEST_F(MemoryTest, CloneNeedsTwoFreesAndRunsHookOnce) {
  mem_handle *h = qn_mem_alloc_handle(nullptr);
  void *p = named_block(h, "x");
  EXPECT_EQ(qn_mem_clone(nullptr, p), p);
  qn_mem_free(nullptr, p);
  EXPECT_TRUE(g_log.empty());
  qn_mem_free(h, p);
  EXPECT_EQ(g_log, std::vector<std::string>{"x"});
  qn_mem_release_handle(h);
  EXPECT_EQ(g_log.size(), 1u);
}

TEST_F(MemoryTest, SharedBlockOutlivesItsHandle) {
  qntest::LiveBlocks live;
  mem_handle *h = qn_mem_alloc_handle(nullptr);
  named_block(h, "older");
  void *p = named_block(h, "shared");
  named_block(h, "newer");
  qn_mem_clone(h, p);
  qn_mem_release_handle(h);
  EXPECT_EQ(g_log, (std::vector<std::string>{"newer", "older"}));
  // The survivor is linked to nothing: freeing it touches no freed record
  // (ASan reports it if it did) and runs its hook.
  qn_mem_free(nullptr, p);
  EXPECT_EQ(g_log.back(), "shared");
  EXPECT_EQ(live.count(), 0);
}

TEST_F(MemoryTest, SharedNodeBlockOutlivesItsHandleAndIsCachedLater) {
  mem_handle *h = qn_mem_alloc_handle(nullptr);
  qn::mem_cache_drain();
  void *p = qn_mem_alloc_node(h, 32, 900);
  qn_mem_clone(h, p);
  qn_mem_release_handle(h);
  EXPECT_EQ(qn::mem_cache_count(900), 0);
  qn_mem_free(nullptr, p);
  EXPECT_EQ(qn::mem_cache_count(900), 1);
  mem_handle *h2 = qn_mem_alloc_handle(nullptr);
  EXPECT_EQ(qn_mem_alloc_node(h2, 32, 900), p);
  qn_mem_release_handle(h2);
}

TEST_F(MemoryTest, HookMayFreeOtherBlocksOfTheHandleDuringRelease) {
  static void *next_victim, *later_victim;
  mem_handle *h = qn_mem_alloc_handle(nullptr);
  later_victim = named_block(h, "later");
  named_block(h, "kept");
  next_victim = named_block(h, "next");
  qn_mem_alloc_ex(h, 8, [](void *) {
    qn_mem_free(nullptr, next_victim);   // the next record of the walk
    qn_mem_free(nullptr, later_victim);  // one further down the list
  });
  qn_mem_alloc(h, 8);        // a newer block without a hook goes first
  qn_mem_release_handle(h);  // ASan reports any touch of a freed record
  EXPECT_EQ(g_log, (std::vector<std::string>{"next", "later", "kept"}));
}

TEST_F(MemoryTest, NodeCacheKeepsAtMostTenBlocksPerType) {
  qn::mem_cache_drain();
  mem_handle *h = qn_mem_alloc_handle(nullptr);
  std::vector<void *> blocks;
  for (int i = 0; i < 11; i++) blocks.push_back(qn_mem_alloc_node(h, 24, 777));
  for (void *b : blocks) qn_mem_free(h, b);
  EXPECT_EQ(qn::mem_cache_count(777), QN_MEM_CACHE_LIMIT);
  // Cached blocks come back newest-released first.
  EXPECT_EQ(qn_mem_alloc_node(h, 24, 777), blocks[9]);
  EXPECT_EQ(qn::mem_cache_count(777), 9);
  qn_mem_release_handle(h);
  EXPECT_EQ(qn::mem_cache_count(777), 10);
}

TEST_F(MemoryTest, RecycledNodeKeepsContentsAndFirstSize) {
  qn::mem_cache_drain();
  mem_handle *h = qn_mem_alloc_handle(nullptr);
  auto *p = static_cast<unsigned char *>(qn_mem_alloc_node(h, 64, 778));
  std::memset(p, 0xAB, 64);
  qn_mem_free(h, p);

  auto *q = static_cast<unsigned char *>(qn_mem_alloc_node(h, 16, 778));
  ASSERT_EQ(q, p);
  for (int i = 0; i < 64; i++) ASSERT_EQ(q[i], 0xAB) << i;  // all 64 bytes still usable
  EXPECT_EQ(qn::mem_record_of(q)->size, 64u);
  qn_mem_free(h, q);

  // A request the cached block cannot hold gets a fresh block and leaves
  // the cached one where it is.
  void *big = qn_mem_alloc_node(h, 128, 778);
  EXPECT_NE(big, p);
  EXPECT_EQ(qn::mem_cache_count(778), 1);
  std::memset(big, 0, 128);
  qn_mem_release_handle(h);
}

TEST_F(MemoryTest, UncacheableTypesAndNullArguments) {
  qn_mem_free(nullptr, nullptr);
  qn_mem_release_handle(nullptr);
  EXPECT_EQ(qn_mem_alloc(nullptr, 8), nullptr);
  EXPECT_EQ(qn_mem_alloc_node(nullptr, 8, 5), nullptr);
  qn_mem_trace_init();
  qn_mem_trace_term();

  qntest::LiveBlocks live;
  mem_handle *h = qn_mem_alloc_handle(nullptr);
  for (int type : {-1, 1000, 123456}) qn_mem_free(h, qn_mem_alloc_node(h, 8, type));
  EXPECT_EQ(qn::mem_cache_count(1000), 0);
  EXPECT_EQ(qn_mem_alloc(h, SIZE_MAX - 2), nullptr);  // header would not fit
  void *zero = qn_mem_alloc(h, 0);
  EXPECT_NE(zero, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(zero) % 8, 0u);
  qn_mem_release_handle(h);
  EXPECT_EQ(live.count(), 0);
}

// Each allocating call: every failure point gives null and leaves nothing.
TEST_F(MemoryTest, AllocationFailureLeavesNothingAllocated) {
  qntest::LiveBlocks live;
  mem_handle *h = qn_mem_alloc_handle(nullptr);
  struct Case {
    const char *name;
    void *(*call)(mem_handle *);
    long succeeds_at;  // first failure point it survives: its allocations + 1
  } cases[] = {
      // A block and its record are one system allocation.
      {"alloc", [](mem_handle *m) { return qn_mem_alloc(m, 40); }, 2},
      {"alloc_ex", [](mem_handle *m) { return qn_mem_alloc_ex(m, 40, count_hook); }, 2},
      {"alloc_node", [](mem_handle *m) { return qn_mem_alloc_node(m, 40, 901); }, 2},
      {"handle", [](mem_handle *m) { return static_cast<void *>(qn_mem_alloc_handle(m)); }, 2},
  };
  for (const auto &c : cases) {
    long before = live.count();
    long n = qntest::sweep_alloc_failures([&](long) {
      void *p = c.call(h);
      if (!p) {
        EXPECT_EQ(live.count(), before) << c.name;
        return false;
      }
      return true;
    });
    EXPECT_EQ(n, c.succeeds_at) << c.name;
  }
  g_hook_runs = 0;
  qn_mem_release_handle(h);
  EXPECT_EQ(live.count(), 0);
  EXPECT_EQ(g_hook_runs, 1);  // only the block that was made has its hook run
}

// A thread's cached blocks go back to the system when it exits; its table
// is kept for the next thread, which takes it instead of making one.
TEST_F(MemoryTest, ThreadExitGivesItsCachedBlocksBack) {
  qntest::LiveBlocks live;
  auto park_five = [] {
    mem_handle *h = qn_mem_alloc_handle(nullptr);
    for (int i = 0; i < 5; i++) qn_mem_alloc_node(h, 48, 154);
    qn_mem_release_handle(h);  // five blocks parked in this thread's cache
    EXPECT_EQ(qn::mem_cache_count(154), 5);
  };
  int spares = qn::mem_cache_spares();
  std::thread(park_five).join();
  int made = qn::mem_cache_spares() - spares;  // 1 when no spare was there
  EXPECT_GE(made, 0);
  EXPECT_GE(qn::mem_cache_spares(), 1);
  EXPECT_EQ(qn::alloc_live(), made);  // only the kept table is left
  std::thread(park_five).join();
  EXPECT_EQ(qn::alloc_live(), made);  // the second thread reused it
  EXPECT_EQ(qn::mem_cache_spares() - spares, made);
}

// Many threads, each with its own handle tree, allocating and releasing
// node blocks of a few types; blocks also move between threads.
// ctest-label: concurrency
TEST(MemoryConcurrency, ThreadsWithTheirOwnHandles) {
  constexpr int kThreads = 16, kRounds = 200;
  std::atomic<void *> handoff[kThreads] = {};
  std::atomic<long> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([&, t] {
      mem_handle *env = qn_mem_alloc_handle(nullptr);
      for (int r = 0; r < kRounds; r++) {
        mem_handle *stmt = qn_mem_alloc_handle(env);
        void *kept = nullptr;
        for (int i = 0; i < 40; i++) {
          int type = 150 + (i % 4);
          auto *p = static_cast<int *>(qn_mem_alloc_node(stmt, 64, type));
          if (!p) {
            failures++;
            continue;
          }
          p[0] = t;
          if (i % 3 == 0)
            qn_mem_free(stmt, p);
          else if (i == 1)
            kept = qn_mem_clone(stmt, p);
        }
        qn_mem_release_handle(stmt);
        // A block that outlived its handle is freed on another thread.
        if (kept) {
          void *old = handoff[(t + 1) % kThreads].exchange(kept);
          if (old) qn_mem_free(nullptr, old);
        }
      }
      qn_mem_release_handle(env);
    });
  }
  for (auto &th : threads) th.join();
  for (auto &slot : handoff)
    if (void *p = slot.exchange(nullptr)) qn_mem_free(nullptr, p);
  EXPECT_EQ(failures.load(), 0);
}

// One handle passed back and forth between two threads: on its turn each
// thread frees the blocks the other allocated from the handle, which must
// land in its own cache, and allocates new ones, which must come from it.
// ctest-label: concurrency
TEST(MemoryConcurrency, HandleUsedFromTwoThreadsInTurn) {
  constexpr int kTurns = 200, kBlocks = 3, kType = 700;
  mem_handle *h = qn_mem_alloc_handle(nullptr);
  void *blocks[kBlocks] = {};
  std::atomic<int> turn{0};
  std::atomic<long> wrong{0};
  auto player = [&](int me) {
    qn::mem_cache_drain();
    for (int t = me; t < kTurns; t += 2) {
      for (int cur; (cur = turn.load()) != t;) turn.wait(cur);
      if (t > 0) {
        for (void *b : blocks) qn_mem_free(nullptr, b);
        if (qn::mem_cache_count(kType) != kBlocks) wrong++;
      }
      void *freed[kBlocks];
      std::memcpy(freed, blocks, sizeof blocks);
      for (void *&b : blocks) {
        b = qn_mem_alloc_node(h, 32, kType);
        if (!b) {
          wrong++;
          continue;
        }
        // From this thread's cache (LIFO) once it holds the freed blocks.
        if (t > 0 && std::find(freed, freed + kBlocks, b) == freed + kBlocks) wrong++;
        static_cast<int *>(b)[0] = t;
      }
      if (qn::mem_cache_count(kType) != 0) wrong++;
      turn.store(t + 1);
      turn.notify_all();
    }
  };
  std::thread a(player, 0), b(player, 1);
  a.join();
  b.join();
  EXPECT_EQ(wrong.load(), 0);
  qn_mem_release_handle(h);
}

// A handle whose thread has exited keeps working on another thread, even
// when a new thread has taken over the exited thread's table meanwhile: it
// never touches that thread's cached blocks.
// ctest-label: concurrency
TEST(MemoryConcurrency, HandleOutlivesItsThread) {
  constexpr int kType = 701;
  mem_handle *h = nullptr;
  std::thread([&] {
    h = qn_mem_alloc_handle(nullptr);
    for (int i = 0; i < 4; i++) qn_mem_alloc_node(h, 40, kType);
    qn_mem_free(nullptr, qn_mem_alloc_node(h, 40, kType));
  }).join();
  ASSERT_NE(h, nullptr);

  std::atomic<int> stage{0};
  void *theirs[4] = {};
  long kept_by_them = -1, still_theirs = 0;
  std::thread other([&] {
    // Most likely takes over the exited thread's table.
    mem_handle *mine = qn_mem_alloc_handle(nullptr);
    for (void *&p : theirs) p = qn_mem_alloc_node(mine, 40, kType);
    qn_mem_release_handle(mine);
    stage.store(1);
    stage.notify_all();
    stage.wait(1);
    kept_by_them = qn::mem_cache_count(kType);
    mem_handle *again = qn_mem_alloc_handle(nullptr);
    for (int i = 0; i < 4; i++)
      if (std::find(theirs, theirs + 4, qn_mem_alloc_node(again, 40, kType)) != theirs + 4)
        still_theirs++;
    qn_mem_release_handle(again);
  });
  stage.wait(0);
  qn::mem_cache_drain();
  for (int i = 0; i < 6; i++) {
    void *p = qn_mem_alloc_node(h, 40, kType);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::find(theirs, theirs + 4, p), theirs + 4) << "took another thread's block";
    if (i % 2) qn_mem_free(nullptr, p);
  }
  // Each freed block was taken again by the next allocation, here.
  EXPECT_EQ(qn::mem_cache_count(kType), 1);
  qn_mem_release_handle(h);  // its 4 old and 3 new blocks park here
  EXPECT_EQ(qn::mem_cache_count(kType), 8);
  stage.store(2);
  stage.notify_all();
  other.join();
  EXPECT_EQ(kept_by_them, 4);
  EXPECT_EQ(still_theirs, 4);
}

}  // namespace

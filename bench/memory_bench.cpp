// Memory handles against their baselines, in one run:
//  - a node allocation and release served by the free cache, against malloc
//    and free of the same size, on one thread and on 8 threads with their
//    own handles; beside it the cost of two empty exported calls (the
//    floor of any pair of calls through the PLT) and a model of the
//    alternative design (one process-wide cache under one mutex) to show
//    what the lock would cost;
//  - qn_mem_alloc + qn_mem_free against talloc_size + talloc_free;
//  - 10,000 qn_mem_alloc of 64 bytes and the release of their handle,
//    against 10,000 malloc of 64 bytes and a free of each; beside it the
//    release alone against the frees alone, for information.
// Every call goes through the shared library, as a driver's would.
// Prints the ratio of medians for each pair after the table.
#include <benchmark/benchmark.h>
#include <talloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "qnsupp/memory.h"
#include "qnsupp/nodes.h"
#include "ratio.h"

namespace {

constexpr size_t kNodeSize = sizeof(Value);

void BM_NodeCacheHit(benchmark::State &state) {
  mem_handle *h = qn_mem_alloc_handle(nullptr);
  qn_mem_free(h, qn_mem_alloc_node(h, kNodeSize, 154));  // warm this thread's cache
  for (auto _ : state) {
    void *p = qn_mem_alloc_node(h, kNodeSize, 154);
    benchmark::DoNotOptimize(p);
    qn_mem_free(h, p);
  }
  qn_mem_release_handle(h);
}

// The floor of any alloc+free pair made through the library: two calls of
// exported functions that do nothing, through the PLT as a driver calls them.
void BM_TwoEmptyCalls(benchmark::State &state) {
  for (auto _ : state) {
    qn_mem_trace_init();
    qn_mem_trace_term();
    benchmark::ClobberMemory();
  }
}

void BM_MallocNode(benchmark::State &state) {
  for (auto _ : state) {
    void *p = std::malloc(kNodeSize);
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
}

// The alternative: one process-wide cache (stacks of records per type, as
// the handles keep them) guarded by one mutex.
struct ModelRecord {
  ModelRecord *next, *prev;
  void *block;
};
struct ModelHandle {
  ModelRecord *records = nullptr;
};
std::mutex g_model_lock;
ModelRecord *g_model_cache[1000];
int g_model_count[1000];

void *model_alloc(ModelHandle *h, int type) {
  ModelRecord *r = nullptr;
  {
    std::lock_guard<std::mutex> g(g_model_lock);
    if ((r = g_model_cache[type])) {
      g_model_cache[type] = r->next;
      g_model_count[type]--;
    }
  }
  if (!r) {
    r = static_cast<ModelRecord *>(std::malloc(sizeof(ModelRecord)));
    r->block = std::malloc(kNodeSize + 8);
    std::memcpy(r->block, &r, sizeof r);
  }
  r->prev = nullptr;
  r->next = h->records;
  if (h->records) h->records->prev = r;
  h->records = r;
  return static_cast<char *>(r->block) + 8;
}

void model_free(ModelHandle *h, void *p, int type) {
  ModelRecord *r;
  std::memcpy(&r, static_cast<char *>(p) - 8, sizeof r);
  if (r->prev)
    r->prev->next = r->next;
  else
    h->records = r->next;
  if (r->next) r->next->prev = r->prev;
  std::lock_guard<std::mutex> g(g_model_lock);
  if (g_model_count[type] < 10) {
    r->next = g_model_cache[type];
    g_model_cache[type] = r;
    g_model_count[type]++;
    return;
  }
  std::free(r->block);
  std::free(r);
}

void BM_LockedCacheModel(benchmark::State &state) {
  ModelHandle h;
  for (auto _ : state) {
    void *p = model_alloc(&h, 154);
    benchmark::DoNotOptimize(p);
    model_free(&h, p, 154);
  }
}

void BM_MemAlloc(benchmark::State &state) {
  mem_handle *h = qn_mem_alloc_handle(nullptr);
  for (auto _ : state) {
    void *p = qn_mem_alloc(h, 64);
    benchmark::DoNotOptimize(p);
    qn_mem_free(h, p);
  }
  qn_mem_release_handle(h);
}

void BM_Talloc(benchmark::State &state) {
  void *ctx = talloc_new(nullptr);
  for (auto _ : state) {
    void *p = talloc_size(ctx, 64);
    benchmark::DoNotOptimize(p);
    talloc_free(p);
  }
  talloc_free(ctx);
}

constexpr int kBlocks = 10000;

// A statement's life: its blocks allocated one by one, then released with
// its handle, against the same number of malloc blocks freed one by one.
void BM_AllocRelease10k(benchmark::State &state) {
  for (auto _ : state) {
    mem_handle *h = qn_mem_alloc_handle(nullptr);
    for (int i = 0; i < kBlocks; i++) benchmark::DoNotOptimize(qn_mem_alloc(h, 64));
    qn_mem_release_handle(h);
  }
}

void BM_MallocFree10k(benchmark::State &state) {
  std::vector<void *> blocks(kBlocks);
  for (auto _ : state) {
    for (auto &b : blocks) {
      b = std::malloc(64);
      benchmark::DoNotOptimize(b);
    }
    for (void *b : blocks) std::free(b);
  }
}

void BM_ReleaseHandle10k(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    mem_handle *h = qn_mem_alloc_handle(nullptr);
    for (int i = 0; i < kBlocks; i++) benchmark::DoNotOptimize(qn_mem_alloc(h, 64));
    state.ResumeTiming();
    qn_mem_release_handle(h);
  }
}

void BM_FreeMalloc10k(benchmark::State &state) {
  std::vector<void *> blocks(kBlocks);
  for (auto _ : state) {
    state.PauseTiming();
    for (auto &b : blocks) b = std::malloc(64);
    state.ResumeTiming();
    for (void *b : blocks) std::free(b);
  }
}

BENCHMARK(BM_NodeCacheHit)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_MallocNode)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_TwoEmptyCalls)->UseRealTime();
BENCHMARK(BM_LockedCacheModel)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_MemAlloc);
BENCHMARK(BM_Talloc);
BENCHMARK(BM_AllocRelease10k);
BENCHMARK(BM_MallocFree10k);
BENCHMARK(BM_ReleaseHandle10k);
BENCHMARK(BM_FreeMalloc10k);

}  // namespace

int main(int argc, char **argv) {
  qnbench::Medians medians = qnbench::run(argc, argv);
  std::printf("\nratios of medians\n");
  qnbench::ratio(medians, "node alloc+free (cache hit) / malloc+free, 1 thread",
                 "BM_NodeCacheHit/real_time/threads:1", "BM_MallocNode/real_time/threads:1", 0.7);
  qnbench::ratio(medians, "node alloc+free (cache hit) / malloc+free, 8 threads",
                 "BM_NodeCacheHit/real_time/threads:8", "BM_MallocNode/real_time/threads:8", 0.7);
  qnbench::ratio(medians, "two empty exported calls (the floor) / malloc+free, 1 thread",
                 "BM_TwoEmptyCalls/real_time", "BM_MallocNode/real_time/threads:1", 0);
  qnbench::ratio(medians, "locked process-wide cache model / malloc+free, 1 thread",
                 "BM_LockedCacheModel/real_time/threads:1", "BM_MallocNode/real_time/threads:1", 0);
  qnbench::ratio(medians, "locked process-wide cache model / malloc+free, 8 threads",
                 "BM_LockedCacheModel/real_time/threads:8", "BM_MallocNode/real_time/threads:8", 0);
  qnbench::ratio(medians, "qn_mem_alloc+qn_mem_free 64 B / talloc_size+talloc_free", "BM_MemAlloc",
                 "BM_Talloc", 0.8);
  qnbench::ratio(medians, "10k qn_mem_alloc + handle release / 10k malloc + free",
                 "BM_AllocRelease10k", "BM_MallocFree10k", 1.2);
  qnbench::ratio(medians, "handle release alone / 10k frees alone", "BM_ReleaseHandle10k",
                 "BM_FreeMalloc10k", 0);
  benchmark::Shutdown();
  return 0;
}

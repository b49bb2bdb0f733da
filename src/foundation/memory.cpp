// Memory handles: a tree of handles, each holding its blocks newest first.
//
// Each block is [8-byte header holding its record's address][caller's area].
// Records are separate system allocations so that a block's bookkeeping can
// be linked and unlinked without touching the caller's area.
//
// Free caches: one stack of at most QN_MEM_CACHE_LIMIT records per type code,
// kept per thread. A process-wide stack under one lock would serialise every
// node allocation of every connection on one mutex and one cache line; with
// per-thread stacks the hot path is a pop and a push with no atomic at all
// (bench/memory_bench.cpp measures both designs). A block allocated on one
// thread and released on another simply joins the releasing thread's cache.
// Each thread also keeps up to 256 spare records, so an ordinary block costs
// one system allocation once the thread is warm.
#include "internal/memory_impl.h"

#include <cstring>
#include <new>

#include "internal/sysalloc.h"

namespace {

constexpr size_t kHeader = 8;
static_assert(sizeof(void *) <= kHeader, "the block header holds a record address");

struct ThreadCache {
  mem_record *head[QN_MEM_CACHE_TYPES];
  uint8_t count[QN_MEM_CACHE_TYPES];
  // Spare records: every block needs one, so records of released blocks are
  // kept (at most kSpareRecords) for the next allocation on this thread.
  mem_record *spare;
  int spare_count;
};
constexpr int kSpareRecords = 256;

// One trivially destructible thread-local pointer: null before first use,
// the live cache, or kGone once the thread's exit-time reaper has run (later
// releases on that thread go straight back to the system).
thread_local ThreadCache *t_cache = nullptr;
ThreadCache *const kGone = reinterpret_cast<ThreadCache *>(alignof(ThreadCache));

void drain(ThreadCache *c) noexcept {
  for (int t = 0; t < QN_MEM_CACHE_TYPES; t++) {
    mem_record *r = c->head[t];
    while (r) {
      mem_record *next = r->next;
      qn::sys_free(r->block);
      qn::sys_free(r);
      r = next;
    }
    c->head[t] = nullptr;
    c->count[t] = 0;
  }
  while (mem_record *r = c->spare) {
    c->spare = r->next;
    qn::sys_free(r);
  }
  c->spare_count = 0;
}

struct CacheReaper {
  ~CacheReaper() {
    ThreadCache *c = t_cache;
    t_cache = kGone;
    if (c && c != kGone) {
      drain(c);
      qn::sys_free(c);
    }
  }
};
thread_local CacheReaper t_reaper;

// Makes the calling thread's cache on first use. Null when it cannot be
// made (blocks then simply go back to the system: caching is an
// optimisation, and surviving without it is deliberate) or when the thread
// is exiting.
[[gnu::noinline]] ThreadCache *make_cache() noexcept {
  if (t_cache == kGone) return nullptr;
  auto *c = static_cast<ThreadCache *>(qn::sys_calloc(1, sizeof(ThreadCache)));
  if (!c) return nullptr;
  (void)&t_reaper;  // registers the exit-time destructor
  t_cache = c;
  return c;
}

inline ThreadCache *cache() noexcept {
  ThreadCache *c = t_cache;
  if (reinterpret_cast<uintptr_t>(c) > reinterpret_cast<uintptr_t>(kGone)) [[likely]]
    return c;
  return make_cache();
}

inline mem_record *get_record(ThreadCache *c) noexcept {
  if (c && c->spare) {
    mem_record *r = c->spare;
    c->spare = r->next;
    c->spare_count--;
    return r;
  }
  return static_cast<mem_record *>(qn::sys_malloc(sizeof(mem_record)));
}

inline void put_record(ThreadCache *c, mem_record *r) noexcept {
  if (c && c->spare_count < kSpareRecords) {
    r->next = c->spare;
    c->spare = r;
    c->spare_count++;
    return;
  }
  qn::sys_free(r);
}

inline void *area_of(mem_record *r) noexcept { return static_cast<char *>(r->block) + kHeader; }

inline void link_front(mem_handle *h, mem_record *r) noexcept {
  r->prev = nullptr;
  r->next = h->records;
  if (h->records) h->records->prev = r;
  h->records = r;
  r->owner = h;
}

// Takes r out of its owner's list (its own links are left as they are).
inline void unlink(mem_record *r) noexcept {
  mem_handle *h = r->owner;
  if (!h) return;  // outlived its handle: linked to nothing
  if (r->prev)
    r->prev->next = r->next;
  else
    h->records = r->next;
  if (r->next) r->next->prev = r->prev;
}

// A new block with its record, or null with nothing left allocated.
mem_record *new_block(ThreadCache *c, size_t size, int type, qn_release_hook hook) noexcept {
  if (size > SIZE_MAX - kHeader) return nullptr;
  void *block = qn::sys_malloc(size + kHeader);
  if (!block) return nullptr;
  mem_record *r = get_record(c);
  if (!r) {
    qn::sys_free(block);
    return nullptr;
  }
  r->block = block;
  r->size = size;
  r->release_hook = hook;
  r->ref_count = 1;
  r->type = type;
  std::memcpy(block, &r, sizeof r);
  return r;
}

// Releases an unlinked record whose last reference is gone.
void release_record(mem_record *r) noexcept {
  if (r->release_hook) r->release_hook(area_of(r));
  ThreadCache *c = cache();
  if (r->type >= 0 && c && c->count[r->type] < QN_MEM_CACHE_LIMIT) {
    r->next = c->head[r->type];
    c->head[r->type] = r;
    c->count[r->type]++;
    return;
  }
  qn::sys_free(r->block);
  put_record(c, r);
}

void release_handle(mem_handle *h) noexcept {
  while (h->first_child) release_handle(h->first_child);

  if (mem_handle *p = h->parent) {
    if (p->first_child == h) {
      p->first_child = h->next_sibling;
    } else {
      for (mem_handle *s = p->first_child; s; s = s->next_sibling) {
        if (s->next_sibling == h) {
          s->next_sibling = h->next_sibling;
          break;
        }
      }
    }
  }

  // Always take the current first record: a release hook may itself free
  // other blocks of this handle, so a saved "next" could be stale.
  while (mem_record *r = h->records) {
    unlink(r);
    if (r->ref_count > 1) {
      // Survives, owned by no handle and linked to nothing, so its last
      // qn_mem_free touches nothing of this handle.
      r->ref_count--;
      r->owner = nullptr;
      r->next = r->prev = nullptr;
    } else {
      release_record(r);
    }
  }
  qn::sys_free(h);
}

}  // namespace

namespace qn {

int mem_cache_count(int type) noexcept {
  ThreadCache *c = t_cache;
  if (type < 0 || type >= QN_MEM_CACHE_TYPES || !c || c == kGone) return 0;
  return c->count[type];
}

void mem_cache_drain() noexcept {
  ThreadCache *c = t_cache;
  if (c && c != kGone) drain(c);
}

}  // namespace qn

extern "C" {

QN_API mem_handle *qn_mem_alloc_handle(mem_handle *parent) {
  auto *h = static_cast<mem_handle *>(qn::sys_malloc(sizeof(mem_handle)));
  if (!h) return nullptr;
  h->records = nullptr;
  h->parent = parent;
  h->first_child = nullptr;
  h->next_sibling = nullptr;
  if (parent) {
    h->next_sibling = parent->first_child;
    parent->first_child = h;
  }
  return h;
}

QN_API void qn_mem_release_handle(mem_handle *handle) {
  if (handle) release_handle(handle);
}

QN_API void *qn_mem_alloc_ex(mem_handle *handle, size_t size, qn_release_hook hook) {
  if (!handle) return nullptr;
  mem_record *r = new_block(cache(), size, -1, hook);
  if (!r) return nullptr;
  link_front(handle, r);
  return area_of(r);
}

QN_API void *qn_mem_alloc(mem_handle *handle, size_t size) {
  return qn_mem_alloc_ex(handle, size, nullptr);
}

QN_API void *qn_mem_alloc_node(mem_handle *handle, size_t size, int type) {
  if (!handle) return nullptr;
  mem_record *r = nullptr;
  ThreadCache *c = cache();
  if (type >= 0 && type < QN_MEM_CACHE_TYPES) {
    // Only a cached block that can hold the request is handed out; a larger
    // request gets a fresh block and leaves the cache as it is.
    if (c && c->head[type] && c->head[type]->size >= size) {
      r = c->head[type];
      c->head[type] = r->next;
      c->count[type]--;
    }
  } else {
    type = -1;
  }
  if (!r) {
    r = new_block(c, size, type, nullptr);
    if (!r) return nullptr;
  }
  r->release_hook = nullptr;
  r->ref_count = 1;
  link_front(handle, r);
  return area_of(r);
}

QN_API void qn_mem_free(mem_handle *, void *ptr) {
  if (!ptr) return;
  mem_record *r = qn::mem_record_of(ptr);
  if (r->ref_count != 1) {
    r->ref_count--;
    return;
  }
  unlink(r);
  release_record(r);
}

QN_API void *qn_mem_clone(mem_handle *, void *ptr) {
  if (ptr) qn::mem_record_of(ptr)->ref_count++;
  return ptr;
}

QN_API void qn_mem_trace_init(void) {}
QN_API void qn_mem_trace_term(void) {}

}  // extern "C"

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
#include <cstring>
#include <new>

#include "internal/memsys.h"
#include "internal/sysalloc.h"

namespace {

constexpr size_t kHeader = 8;
static_assert(sizeof(void *) <= kHeader, "the block header holds a record address");

struct ThreadCache {
  mem_record *head[QN_MEM_CACHE_TYPES];
  uint8_t count[QN_MEM_CACHE_TYPES];
};

enum class CacheState : uint8_t { none, live, gone };

// Plain thread-locals (trivially destructible) plus one object whose
// destructor gives the cached blocks back when the thread exits.
thread_local ThreadCache *t_cache = nullptr;
thread_local CacheState t_state = CacheState::none;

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
}

struct CacheReaper {
  ~CacheReaper() {
    if (t_cache) {
      drain(t_cache);
      qn::sys_free(t_cache);
      t_cache = nullptr;
    }
    t_state = CacheState::gone;
  }
};
thread_local CacheReaper t_reaper;

// The calling thread's cache, made on first use; null when it cannot be made
// (then blocks simply go back to the system: caching is an optimisation, and
// surviving without it is deliberate) or when the thread is exiting.
ThreadCache *cache() noexcept {
  if (t_state == CacheState::live) [[likely]]
    return t_cache;
  if (t_state == CacheState::gone) return nullptr;
  auto *c = static_cast<ThreadCache *>(qn::sys_calloc(1, sizeof(ThreadCache)));
  if (!c) return nullptr;
  (void)&t_reaper;  // registers the exit-time destructor
  t_cache = c;
  t_state = CacheState::live;
  return c;
}

inline void *area_of(mem_record *r) noexcept { return static_cast<char *>(r->block) + kHeader; }

inline void link_front(mem_handle *h, mem_record *r) noexcept {
  r->prev = nullptr;
  r->next = h->records;
  if (h->records) h->records->prev = r;
  h->records = r;
  r->owner = h;
}

inline void unlink(mem_record *r) noexcept {
  mem_handle *h = r->owner;
  if (!h) return;  // outlived its handle: linked to nothing
  if (r->prev)
    r->prev->next = r->next;
  else
    h->records = r->next;
  if (r->next) r->next->prev = r->prev;
  r->next = r->prev = nullptr;
  r->owner = nullptr;
}

// A new block with its record, or null with nothing left allocated.
mem_record *new_block(size_t size, int type, qn_release_hook hook) noexcept {
  if (size > SIZE_MAX - kHeader) return nullptr;
  void *block = qn::sys_malloc(size + kHeader);
  if (!block) return nullptr;
  auto *r = static_cast<mem_record *>(qn::sys_malloc(sizeof(mem_record)));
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
  if (r->type >= 0) {
    ThreadCache *c = cache();
    if (c && c->count[r->type] < QN_MEM_CACHE_LIMIT) {
      r->next = c->head[r->type];
      c->head[r->type] = r;
      c->count[r->type]++;
      return;
    }
  }
  qn::sys_free(r->block);
  qn::sys_free(r);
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
    if (r->ref_count > 1)
      r->ref_count--;  // survives, owned by no handle
    else
      release_record(r);
  }
  qn::sys_free(h);
}

}  // namespace

namespace qn {

int mem_cache_count(int type) noexcept {
  if (type < 0 || type >= QN_MEM_CACHE_TYPES || t_state != CacheState::live) return 0;
  return t_cache->count[type];
}

void mem_cache_drain() noexcept {
  if (t_state == CacheState::live) drain(t_cache);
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
  mem_record *r = new_block(size, -1, hook);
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
  if (type >= 0 && type < QN_MEM_CACHE_TYPES) {
    ThreadCache *c = cache();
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
    r = new_block(size, type, nullptr);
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

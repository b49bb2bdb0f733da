// Memory handles: a tree of handles, each holding its blocks newest first.
//
// Each block is one system allocation: [record][8-byte header holding the
// record's address][caller's area] (see internal/memory_impl.h). Allocating
// an ordinary block is one malloc, releasing it one free, and the record is
// found through the header at a fixed offset from the caller's pointer.
//
// Free caches: one stack of at most QN_MEM_CACHE_LIMIT records per type code,
// kept per thread; a type's stack head and count sit side by side, so a
// cache hit touches one slot and the record. A process-wide stack under one
// lock would serialise every node allocation of every connection on one
// mutex and one cache line; with per-thread stacks the hot path is a pop and
// a push with no atomic at all (bench/memory_bench.cpp measures both
// designs). A block allocated on one thread and released on another simply
// joins the releasing thread's cache.
//
// The thread's cache is reached through one thread-local pointer. This file
// is compiled with TLS descriptors where the compiler has them, so reaching
// it from the shared library is a load rather than a call to
// __tls_get_addr, and the library stays loadable with dlopen.
//
// The allocating and freeing entry points are written as a short fast path
// (no call but the thread-local lookup) and a separate slow path, so the
// common case saves no registers and takes no branch it does not need.
#include <cstring>

#include "internal/memory_impl.h"
#include "internal/sysalloc.h"

namespace {

using qn::kMemHeaderBytes;
using qn::kMemOverhead;
using qn::kMemRecordBytes;

// A type's stack of released records and its length, in one 16-byte slot.
struct CacheSlot {
  mem_record *head;
  uint32_t count;
};

struct ThreadCache {
  CacheSlot slot[QN_MEM_CACHE_TYPES];
};

// One trivially destructible thread-local pointer: null before first use,
// the live cache, or kGone once the thread's exit-time reaper has run (later
// releases on that thread go straight back to the system).
thread_local ThreadCache *t_cache = nullptr;
ThreadCache *const kGone = reinterpret_cast<ThreadCache *>(alignof(ThreadCache));

inline bool usable(const ThreadCache *c) noexcept {
  return reinterpret_cast<uintptr_t>(c) > reinterpret_cast<uintptr_t>(kGone);
}

inline void *area_of(mem_record *r) noexcept { return reinterpret_cast<char *>(r) + kMemOverhead; }

// The record of a caller's pointer. The header in front of the area holds
// the record's address, but the record sits at a fixed offset from the
// area, so it is found without waiting for that load.
inline mem_record *record_at(void *ptr) noexcept {
  return reinterpret_cast<mem_record *>(static_cast<char *>(ptr) - kMemOverhead);
}

inline bool cacheable(int type) noexcept {
  return static_cast<unsigned>(type) < static_cast<unsigned>(QN_MEM_CACHE_TYPES);
}

void drain(ThreadCache *c) noexcept {
  for (CacheSlot &s : c->slot) {
    mem_record *r = s.head;
    while (r) {
      mem_record *next = r->next;
      qn::sys_free(r);
      r = next;
    }
    s.head = nullptr;
    s.count = 0;
  }
}

struct CacheReaper {
  ~CacheReaper() {
    ThreadCache *c = t_cache;
    t_cache = kGone;
    if (usable(c)) {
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
  if (usable(c)) [[likely]]
    return c;
  return make_cache();
}

inline void link_front(mem_handle *h, mem_record *r) noexcept {
  mem_record *first = h->records;
  r->prev = nullptr;
  r->next = first;
  if (first) first->prev = r;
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

// A new block with its record, linked at the front of h, or null with
// nothing left allocated.
mem_record *new_block(mem_handle *h, size_t size, int type, qn_release_hook hook) noexcept {
  if (size > SIZE_MAX - kMemOverhead) return nullptr;
  auto *r = static_cast<mem_record *>(qn::sys_malloc(size + kMemOverhead));
  if (!r) return nullptr;
  r->release_hook = hook;
  r->size = size;
  r->ref_count = 1;
  r->type = type;
  std::memcpy(reinterpret_cast<char *>(r) + kMemRecordBytes, &r, sizeof r);
  link_front(h, r);
  return r;
}

// Parks an unlinked, hook-run record in c's cache of its type, or gives it
// back to the system.
inline void put_back(ThreadCache *c, mem_record *r) noexcept {
  if (cacheable(r->type) && usable(c)) {
    CacheSlot &s = c->slot[r->type];
    if (s.count < QN_MEM_CACHE_LIMIT) {
      r->next = s.head;
      s.head = r;
      s.count++;
      return;
    }
  }
  qn::sys_free(r);
}

// Releases an unlinked record whose last reference is gone.
[[gnu::noinline]] void release_record(mem_record *r) noexcept {
  if (r->release_hook) r->release_hook(area_of(r));
  if (cacheable(r->type))
    put_back(cache(), r);
  else
    qn::sys_free(r);
}

// Releases h's own blocks, newest first, in one walk. The current first
// record is taken each time round: a release hook may itself free other
// blocks of this handle, so a "next" saved before the hook ran could be
// stale. While no hook runs nothing can look at the list, so the new first
// record's back link is cleared only before a hook runs (a hook that frees
// that record must find it first); the handle is gone afterwards anyway.
void release_records(mem_handle *h) noexcept {
  ThreadCache *c = nullptr;
  bool have_cache = false;
  while (mem_record *r = h->records) {
    mem_record *next = r->next;
    h->records = next;
    if (r->ref_count > 1) {
      // Survives, owned by no handle and linked to nothing, so its last
      // qn_mem_free touches nothing of this handle.
      r->ref_count--;
      r->owner = nullptr;
      r->next = r->prev = nullptr;
      continue;
    }
    if (r->release_hook) {
      if (next) next->prev = nullptr;
      r->release_hook(area_of(r));
    }
    if (r->type < 0) {
      qn::sys_free(r);
      continue;
    }
    if (!have_cache) {
      c = cache();
      have_cache = true;
    }
    put_back(c, r);
  }
}

// Takes h out of its parent's list of children.
void detach(mem_handle *h) noexcept {
  mem_handle *p = h->parent;
  if (!p) return;
  if (p->first_child == h) {
    p->first_child = h->next_sibling;
    return;
  }
  for (mem_handle *s = p->first_child; s; s = s->next_sibling) {
    if (s->next_sibling == h) {
      s->next_sibling = h->next_sibling;
      return;
    }
  }
}

// Releases top and its whole subtree without recursion, so a tree of any
// depth needs no stack: go down the newest-child links to a handle with no
// children, release it (it is then gone from its parent's list), and carry
// on from its parent. Each handle is thus released after all its children,
// newest child first, each with its whole subtree, exactly as a recursive
// walk would.
void release_tree(mem_handle *top) noexcept {
  mem_handle *h = top;
  for (;;) {
    while (h->first_child) h = h->first_child;
    mem_handle *parent = h->parent;
    bool last = h == top;
    detach(h);
    release_records(h);
    qn::sys_free(h);
    if (last) return;
    h = parent;
  }
}

[[gnu::noinline]] void *alloc_node_slow(mem_handle *handle, size_t size, int type) noexcept {
  if (!handle) return nullptr;
  if (!cacheable(type)) type = -1;
  mem_record *r = new_block(handle, size, type, nullptr);
  return r ? area_of(r) : nullptr;
}

inline void *alloc(mem_handle *handle, size_t size, qn_release_hook hook) noexcept {
  if (!handle) return nullptr;
  mem_record *r = new_block(handle, size, -1, hook);
  return r ? area_of(r) : nullptr;
}

}  // namespace

namespace qn {

int mem_cache_count(int type) noexcept {
  ThreadCache *c = t_cache;
  if (!cacheable(type) || !usable(c)) return 0;
  return static_cast<int>(c->slot[type].count);
}

void mem_cache_drain() noexcept {
  ThreadCache *c = t_cache;
  if (usable(c)) drain(c);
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
  if (handle) release_tree(handle);
}

QN_API void *qn_mem_alloc_ex(mem_handle *handle, size_t size, qn_release_hook hook) {
  return alloc(handle, size, hook);
}

QN_API void *qn_mem_alloc(mem_handle *handle, size_t size) { return alloc(handle, size, nullptr); }

QN_API void *qn_mem_alloc_node(mem_handle *handle, size_t size, int type) {
  ThreadCache *c = t_cache;
  if (handle && cacheable(type) && usable(c)) [[likely]] {
    CacheSlot &s = c->slot[type];
    mem_record *r = s.head;
    // Only a cached block that can hold the request is handed out; a larger
    // request gets a fresh block and leaves the cache as it is.
    if (r && r->size >= size) [[likely]] {
      s.head = r->next;
      s.count--;
      r->release_hook = nullptr;
      r->ref_count = 1;
      link_front(handle, r);
      return area_of(r);
    }
  }
  return alloc_node_slow(handle, size, type);
}

QN_API void qn_mem_free(mem_handle *, void *ptr) {
  if (!ptr) return;
  mem_record *r = record_at(ptr);
  if (r->ref_count != 1) {
    r->ref_count--;
    return;
  }
  unlink(r);
  if (r->release_hook) [[unlikely]] {
    release_record(r);
    return;
  }
  if (!cacheable(r->type)) {
    qn::sys_free(r);
    return;
  }
  ThreadCache *c = t_cache;
  if (usable(c)) [[likely]] {
    CacheSlot &s = c->slot[r->type];
    if (s.count < QN_MEM_CACHE_LIMIT) [[likely]] {
      r->next = s.head;
      s.head = r;
      s.count++;
      return;
    }
  }
  release_record(r);
}

QN_API void *qn_mem_clone(mem_handle *, void *ptr) {
  if (ptr) record_at(ptr)->ref_count++;
  return ptr;
}

QN_API void qn_mem_trace_init(void) {}
QN_API void qn_mem_trace_term(void) {}

}  // extern "C"

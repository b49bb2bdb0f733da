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
// Reaching the thread's cache: every handle keeps a pointer to the cache
// table of the thread that made or last used it, and each table records its
// owner's thread pointer (the register that identifies the running thread).
// A node allocation reaches the table through its handle, a release through
// the block's owner, and both check the owner word against the thread
// pointer: a register read and a compare instead of a thread-local lookup,
// which in a shared object that stays loadable with dlopen is an indirect
// call through a TLS descriptor (and a slower one when the library did come
// in through dlopen, as a driver's does). When the check fails, because the
// handle moved to another thread or its thread exited, the slow path finds
// the calling thread's table through the thread-local pointer and rebinds
// the handle.
//
// The tables are never freed: when a thread exits, its cached blocks go back
// to the system, its table is marked unowned and kept as a spare that the
// next new thread takes. So a handle's pointer always points at a live
// table, and a thread pointer reused by a later thread cannot make a handle
// use a table that is not that thread's: a table's owner word only ever
// names the thread that currently owns it. The owner word is the only field
// another thread may read (an atomic, relaxed: it only ever decides whether
// the caller is the owner, and only the owner writes it while it runs);
// the stacks are touched by their owner alone.
//
// The allocating and freeing entry points are written as a short fast path
// (no call at all) and a separate slow path, so the common case saves no
// registers and takes no branch it does not need.
#include <pthread.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "internal/memory_impl.h"
#include "internal/sysalloc.h"

namespace qn {

// A type's stack of released records and its length, in one 16-byte slot.
// Every record on a stack has no release hook and a reference count of 1,
// so handing it out again writes neither.
struct CacheSlot {
  mem_record *head;
  uint32_t count;
};

struct ThreadCache {
  // Thread pointer of the owning thread; 0 while the table is a spare.
  std::atomic<uintptr_t> owner;
  ThreadCache *next_spare;
  CacheSlot slot[QN_MEM_CACHE_TYPES];
};

}  // namespace qn

namespace {

using qn::CacheSlot;
using qn::kMemHeaderBytes;
using qn::kMemOverhead;
using qn::kMemRecordBytes;
using qn::ThreadCache;

// The calling thread's identity: its thread pointer, unique among live
// threads.
inline uintptr_t this_thread() noexcept {
  return reinterpret_cast<uintptr_t>(__builtin_thread_pointer());
}

// The stand-in for "no table": owned by no thread, so every check fails and
// the slow path runs. Its stacks are never touched.
constinit ThreadCache g_unowned{};

// The owner of every block that outlived its handle. Its table is the
// stand-in, so the fast path of qn_mem_free needs no test for it: the
// thread check fails and the slow path takes over. Nothing writes it.
constinit mem_handle g_outlived{nullptr, nullptr, nullptr, nullptr, &g_unowned};

// Tables of exited threads, emptied, for the next thread that needs one.
constinit std::mutex g_spares_lock;
ThreadCache *g_spares = nullptr;
int g_spare_count = 0;

// One trivially destructible thread-local pointer: null before first use,
// the live table, or kGone once the thread's exit-time reaper has run (later
// releases on that thread go straight back to the system).
thread_local ThreadCache *t_cache = nullptr;
ThreadCache *const kGone = reinterpret_cast<ThreadCache *>(alignof(ThreadCache));

inline bool usable(const ThreadCache *c) noexcept {
  return reinterpret_cast<uintptr_t>(c) > reinterpret_cast<uintptr_t>(kGone);
}

// True when c is the calling thread's table.
inline bool owned_here(const ThreadCache *c) noexcept {
  return c->owner.load(std::memory_order_relaxed) == this_thread();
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
    if (!usable(c)) return;
    // From here on no handle's check names this thread's table, so any
    // release later in this thread's exit goes straight to the system.
    c->owner.store(0, std::memory_order_relaxed);
    drain(c);
    std::lock_guard<std::mutex> g(g_spares_lock);
    c->next_spare = g_spares;
    g_spares = c;
    g_spare_count++;
  }
};
thread_local CacheReaper t_reaper;

// Gives the calling thread a table on first use: a spare left by an exited
// thread, or a new one. Null when none can be made (blocks then simply go
// back to the system: caching is an optimisation, and surviving without it
// is deliberate) or when the thread is exiting.
[[gnu::noinline]] ThreadCache *make_cache() noexcept {
  if (t_cache == kGone) return nullptr;
  // A child forked while another thread held the lock (starting or exiting)
  // would wait for it forever: the lock is taken across fork and let go on
  // both sides. Every thread that takes the lock has been here first.
  static const int fork_guard = pthread_atfork(
      [] { g_spares_lock.lock(); }, [] { g_spares_lock.unlock(); }, [] { g_spares_lock.unlock(); });
  (void)fork_guard;
  ThreadCache *c;
  {
    std::lock_guard<std::mutex> g(g_spares_lock);
    if ((c = g_spares)) {
      g_spares = c->next_spare;
      g_spare_count--;
    }
  }
  if (!c) c = static_cast<ThreadCache *>(qn::sys_calloc(1, sizeof(ThreadCache)));
  if (!c) return nullptr;
  (void)&t_reaper;  // registers the exit-time destructor
  c->next_spare = nullptr;
  c->owner.store(this_thread(), std::memory_order_relaxed);
  t_cache = c;
  return c;
}

// The calling thread's table, made on first use; null when there is none.
inline ThreadCache *cache() noexcept {
  ThreadCache *c = t_cache;
  if (usable(c)) [[likely]]
    return c;
  return make_cache();
}

// The calling thread's table for h, rebinding h to it when h last met
// another thread's (or none). Null when the thread has no table.
ThreadCache *cache_for(mem_handle *h) noexcept {
  ThreadCache *c = h->cache;
  if (owned_here(c)) return c;
  c = cache();
  h->cache = c ? c : &g_unowned;
  return c;
}

inline void link_front(mem_handle *h, mem_record *r) noexcept {
  mem_record *first = h->records;
  r->prev = nullptr;
  r->next = first;
  if (first) first->prev = r;
  h->records = r;
  r->owner = h;
}

// Takes r out of h's list (its own links are left as they are).
inline void unlink_from(mem_handle *h, mem_record *r) noexcept {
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

// Hands out the newest block cached in c for type when it can hold size
// bytes, linked at the front of h; null otherwise.
inline void *pop(ThreadCache *c, mem_handle *h, size_t size, int type) noexcept {
  CacheSlot &s = c->slot[type];
  mem_record *r = s.head;
  // Only a cached block that can hold the request is handed out; a larger
  // request gets a fresh block and leaves the cache as it is.
  if (!r || r->size < size) return nullptr;
  s.head = r->next;
  s.count--;
  link_front(h, r);
  return area_of(r);
}

// Parks an unlinked record whose hook has run (and is cleared) in c's
// cache of its type, or gives it back to the system.
inline void put_back(ThreadCache *c, mem_record *r) noexcept {
  if (cacheable(r->type) && c) {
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

// Releases a record whose last reference is gone, when the fast path of
// qn_mem_free could not: it has a hook, it outlived its handle, its type is
// not cached, its cache is full or its handle last met another thread.
[[gnu::noinline]] void release_slow(mem_record *r) noexcept {
  mem_handle *h = r->owner;
  ThreadCache *c = nullptr;
  if (h != &g_outlived) {
    unlink_from(h, r);
    // Rebound before the hook runs: the hook may release the handle.
    if (cacheable(r->type)) c = cache_for(h);
  } else if (cacheable(r->type)) {
    c = cache();
  }
  if (qn_release_hook hook = r->release_hook) {
    r->release_hook = nullptr;
    hook(area_of(r));
  }
  put_back(c, r);
}

// The calling thread's table for a release of the tree under top, looked up
// when the first node block needs it (a release of ordinary blocks alone
// never makes a table), through top's binding when that is this thread's.
struct LazyCache {
  mem_handle *top;
  ThreadCache *c = nullptr;
  bool known = false;
  ThreadCache *get() noexcept {
    if (!known) {
      c = owned_here(top->cache) ? top->cache : cache();
      known = true;
    }
    return c;
  }
};

// Releases h's own blocks, newest first, in one walk, parking node blocks
// in the calling thread's table. The current first record is taken each
// time round: a release hook may itself free other blocks of this handle,
// so a "next" saved before the hook ran could be stale. While no hook runs
// nothing can look at the list, so the new first record's back link is
// cleared only before a hook runs (a hook that frees that record must find
// it first); the handle is gone afterwards anyway.
void release_records(mem_handle *h, LazyCache &cache) noexcept {
  while (mem_record *r = h->records) {
    mem_record *next = r->next;
    h->records = next;
    if (r->ref_count > 1) {
      // Survives, owned by no handle and linked to nothing, so its last
      // qn_mem_free touches nothing of this handle.
      r->ref_count--;
      r->owner = &g_outlived;
      r->next = r->prev = nullptr;
      continue;
    }
    if (qn_release_hook hook = r->release_hook) {
      if (next) next->prev = nullptr;
      r->release_hook = nullptr;
      hook(area_of(r));
    }
    if (r->type < 0) {
      qn::sys_free(r);
      continue;
    }
    put_back(cache.get(), r);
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
// walk would. The whole tree is released on the calling thread, so its
// node blocks all go to that thread's table, looked up at most once.
void release_tree(mem_handle *top) noexcept {
  LazyCache c{top};
  mem_handle *h = top;
  for (;;) {
    while (h->first_child) h = h->first_child;
    mem_handle *parent = h->parent;
    bool last = h == top;
    detach(h);
    release_records(h, c);
    qn::sys_free(h);
    if (last) return;
    h = parent;
  }
}

[[gnu::noinline]] void *alloc_node_slow(mem_handle *handle, size_t size, int type) noexcept {
  if (!handle) return nullptr;
  if (cacheable(type)) {
    // The fast path already tried the table when the handle was bound to
    // this thread's; only a handle that met another thread tries again.
    if (!owned_here(handle->cache)) {
      if (ThreadCache *c = cache_for(handle))
        if (void *p = pop(c, handle, size, type)) return p;
    }
  } else {
    type = -1;
  }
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

const mem_handle *mem_outlived() noexcept { return &g_outlived; }

int mem_cache_spares() noexcept {
  std::lock_guard<std::mutex> g(g_spares_lock);
  return g_spare_count;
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
  // Bound to this thread's table if it has one; the first node allocation
  // makes it otherwise (so making a handle costs exactly one allocation).
  ThreadCache *c = t_cache;
  h->cache = usable(c) ? c : &g_unowned;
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
  if (handle && cacheable(type)) [[likely]] {
    ThreadCache *c = handle->cache;
    if (owned_here(c)) [[likely]] {
      if (void *p = pop(c, handle, size, type)) [[likely]]
        return p;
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
  mem_handle *h = r->owner;
  if (cacheable(r->type)) [[likely]] {
    // A node block has no hook. An outlived one fails the thread check.
    ThreadCache *c = h->cache;
    if (owned_here(c)) [[likely]] {
      CacheSlot &s = c->slot[r->type];
      if (s.count < QN_MEM_CACHE_LIMIT) [[likely]] {
        unlink_from(h, r);
        r->next = s.head;
        s.head = r;
        s.count++;
        return;
      }
    }
  } else if (!r->release_hook) {
    if (h != &g_outlived) unlink_from(h, r);
    qn::sys_free(r);
    return;
  }
  release_slow(r);
}

QN_API void *qn_mem_clone(mem_handle *, void *ptr) {
  if (ptr) record_at(ptr)->ref_count++;
  return ptr;
}

QN_API void qn_mem_trace_init(void) {}
QN_API void qn_mem_trace_term(void) {}

}  // extern "C"

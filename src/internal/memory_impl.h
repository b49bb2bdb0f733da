// Internal view of memory handles: the record layout and test probes.
#ifndef QN_INTERNAL_MEMORY_IMPL_H
#define QN_INTERNAL_MEMORY_IMPL_H

#include "qnsupp/memory.h"

// One system allocation holds a block's record, its 8-byte header and the
// caller's area, in that order:
//
//   [mem_record (48 bytes)][header: the record's address][caller's area]
//
// so a block costs one allocation and one free, and the record, the header
// and the start of the area share a cache line. The record's own address is
// the start of the system allocation.
namespace qn {
struct ThreadCache;  // one thread's free caches (memory.cpp)
}

struct mem_record {
  mem_record *next;              // older record of the owner, or next in a cache
  mem_record *prev;              // newer record of the owner; null for the first
  qn_release_hook release_hook;  // only ever set on blocks of type -1
  mem_handle *owner;             // qn::mem_outlived() once the block outlived its handle
  size_t size;                   // caller's area size of the first allocation
  int32_t ref_count;             // holders; 1 when allocated
  int32_t type;                  // free-cache type 0..999, or -1 (never cached)
};

struct mem_handle {
  mem_record *records;  // newest record first
  mem_handle *parent;
  mem_handle *next_sibling;
  mem_handle *first_child;  // newest child first
  // The free caches this handle last met: those of the thread that made or
  // last used it. Only a hint: each use checks that they belong to the
  // calling thread, so a handle that changes threads stays correct. Never
  // null (an unowned stand-in when no cache was at hand).
  qn::ThreadCache *cache;
};

namespace qn {

// Bytes in front of the caller's area: the record, then the header.
inline constexpr size_t kMemRecordBytes = sizeof(mem_record);
inline constexpr size_t kMemHeaderBytes = 8;
inline constexpr size_t kMemOverhead = kMemRecordBytes + kMemHeaderBytes;
static_assert(kMemRecordBytes % 8 == 0, "the header and the area stay 8-byte aligned");
static_assert(sizeof(void *) <= kMemHeaderBytes, "the block header holds a record address");

// The record of a caller's pointer (read from the header in front of it).
inline mem_record *mem_record_of(const void *ptr) noexcept {
  mem_record *r;
  __builtin_memcpy(&r, static_cast<const char *>(ptr) - kMemHeaderBytes, sizeof r);
  return r;
}

// Blocks cached for a type on the calling thread.
int mem_cache_count(int type) noexcept;
// Gives every block cached on the calling thread back to the system.
void mem_cache_drain() noexcept;
// The stand-in owner of blocks that outlived their handle: it holds no
// records and is bound to no thread's caches, so it is never written.
const mem_handle *mem_outlived() noexcept;
// Cache tables of exited threads, kept for the next thread that needs one.
int mem_cache_spares() noexcept;

}  // namespace qn

#endif

// Internal view of memory handles: the record layout and test probes.
#ifndef QN_INTERNAL_MEMORY_IMPL_H
#define QN_INTERNAL_MEMORY_IMPL_H

#include "qnsupp/memory.h"

struct mem_record {
  void *block;       // start of the system block (the 8-byte header)
  size_t size;       // caller's area size of the first allocation
  mem_record *next;  // older record of the owner, or next in a cache
  mem_record *prev;  // newer record of the owner; null for the first
  qn_release_hook release_hook;
  int32_t ref_count;  // holders; 1 when allocated
  int32_t type;       // free-cache type 0..999, or -1 (never cached)
  mem_handle *owner;  // null once the block outlived its handle
};

struct mem_handle {
  mem_record *records;  // newest record first
  mem_handle *parent;
  mem_handle *next_sibling;
  mem_handle *first_child;  // newest child first
};

namespace qn {

// The record of a caller's pointer (read from the header in front of it).
inline mem_record *mem_record_of(const void *ptr) noexcept {
  mem_record *r;
  __builtin_memcpy(&r, static_cast<const char *>(ptr) - 8, sizeof r);
  return r;
}

// Blocks cached for a type on the calling thread.
int mem_cache_count(int type) noexcept;
// Gives every block cached on the calling thread back to the system.
void mem_cache_drain() noexcept;

}  // namespace qn

#endif

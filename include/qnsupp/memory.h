/**
 * \defgroup qnsupp_memory qnsupp/memory.h - memory handles in a tree, with shared blocks, release hooks and per-type free caches.
 *
 * \details Every block the library hands out belongs to a memory handle. A driver
 * gives each of its objects (environment, connection, statement) its own
 * handle under its parent's, allocates from it, and releases everything at
 * once with qn_mem_release_handle, which releases the handle's children
 * first (newest child first, each with its whole subtree) and then its own
 * blocks, newest first, running their release hooks.
 *
 * Ownership: a block belongs to the handle it was allocated from until it is
 * released, by qn_mem_free or with its handle. A block shared with
 * qn_mem_clone survives the release of its handle with one reference less
 * and belongs to no handle afterwards; its last qn_mem_free releases it.
 *
 * Blocks: the caller's area of every block is 8-byte aligned (enough for
 * doubles and 64-bit integers) and is preceded by an 8-byte header that the
 * library owns; a caller never writes in front of its area.
 *
 * Free caches: blocks allocated with qn_mem_alloc_node under a type code
 * 0..999 are not returned to the system when released but kept, at most 10
 * per type, and handed out again to a later qn_mem_alloc_node of that type
 * whose size they can hold. A recycled block is not cleared: it keeps what
 * its previous user wrote. The caches are per thread (each thread keeps its
 * own ten blocks per type, and a thread's cached blocks are given back to
 * the system when it exits), so they are safe and need no lock when several
 * threads use their own handles at once. A node block always comes from, and
 * goes back to, the caches of the thread that makes the call.
 *
 * Threads: a handle and its blocks are used by one thread at a time. A
 * handle may be passed to another thread between calls (the application
 * orders the calls, as it does for any driver object), may outlive the
 * thread that made it, and may be released on any thread.
 * Failures: allocation failure returns null and leaves nothing allocated;
 * nothing is posted. Releasing never fails.
 * @{
 */
#ifndef QNSUPP_MEMORY_H
#define QNSUPP_MEMORY_H

#include "qnsupp/common.h"

QN_BEGIN_DECLS

/**
 * A memory handle; callers see only pointers to it.
 */
typedef struct mem_handle mem_handle;

/**
 * A release hook: called with the caller's pointer just before its block is
 * released (by the last qn_mem_free, or with its handle).
 */
typedef void (*qn_release_hook)(void *area);

/**
 * Number of free-cache type codes: codes 0 .. QN_MEM_CACHE_TYPES - 1.
 */
#define QN_MEM_CACHE_TYPES 1000
/**
 * Most blocks one free cache keeps.
 */
#define QN_MEM_CACHE_LIMIT 10

/**
 * \brief Creates an empty handle.
 *
 * \param[in] parent null allowed; the new handle becomes its newest child.
 *
 * \return the handle, or null when memory is exhausted.
 *
 * Ownership: released by qn_mem_release_handle of itself or of any handle
 * above it.
 */
QN_API mem_handle *qn_mem_alloc_handle(mem_handle *parent);

/**
 * \brief Releases a handle and everything that belongs to it: first each child
 * handle (newest first, each with its subtree), then each block (newest
 * first).
 *
 * A block with one reference is released (its hook runs, then it
 * goes to its free cache or back to the system); a block with more loses one
 * reference, survives and belongs to no handle. The handle is unlinked from
 * its parent and freed. The release does not recurse: a tree of any depth
 * (a chain of a million nested handles) is released in constant stack.
 *
 * \param[in] handle null allowed (nothing happens).
 */
QN_API void qn_mem_release_handle(mem_handle *handle);

/**
 * \brief Allocates a block of size bytes, not cleared, with reference count 1.
 *
 * \param[in] handle required.
 * \param[in] size in bytes, 0 allowed.
 *
 * \return the caller's area, or null when memory is exhausted (or the size
 * cannot be represented with the header).
 */
QN_API void *qn_mem_alloc(mem_handle *handle, size_t size);

/**
 * \brief As qn_mem_alloc, and hook (null allowed) runs when the block is released.
 *
 * \param[in] handle required, as for qn_mem_alloc.
 * \param[in] size in bytes, 0 allowed, as for qn_mem_alloc.
 * \param[in] hook null allowed; called with the caller's area just before the block is released.
 *
 * \return the caller's area, or null, as qn_mem_alloc returns.
 */
QN_API void *qn_mem_alloc_ex(mem_handle *handle, size_t size, qn_release_hook hook);

/**
 * \brief Allocates a node block of the free-cache type type (0..999).
 *
 * When this thread's cache of that type holds a block at least size bytes
 * large, that block is handed out as it is (not cleared; it keeps the size
 * of its first allocation and its previous contents); otherwise a fresh
 * block of size bytes is allocated. A type outside 0..999 gives a block
 * that is never cached.
 *
 * \param[in] handle required, as for qn_mem_alloc; the block belongs to it.
 * \param[in] size in bytes: the least size of the block handed out.
 * \param[in] type the free-cache type code, 0..999; any other value gives a block that is never
 *   cached.
 *
 * \return the caller's area, or null when memory is exhausted.
 */
QN_API void *qn_mem_alloc_node(mem_handle *handle, size_t size, int type);

/**
 * \brief Drops one reference to a block; the last reference releases it.
 *
 * The release: the block is unlinked from the handle it was allocated from, its hook runs with
 * ptr, and it goes to its free cache (node blocks, while the cache holds fewer than 10) or back to
 * the system.
 *
 * \param[in] handle not consulted (may be null).
 * \param[in] ptr a pointer returned by one of the allocating calls, or null (ignored).
 */
QN_API void qn_mem_free(mem_handle *handle, void *ptr);

/**
 * \brief Adds one reference to a block and returns ptr unchanged.
 *
 * The block stays with the handle it was allocated from.
 *
 * \param[in] handle not consulted (may be null).
 * \param[in] ptr required.
 *
 * \return ptr unchanged.
 */
QN_API void *qn_mem_clone(mem_handle *handle, void *ptr);

/**
 * \brief Does nothing.
 *
 * Kept for drivers that call them (qn_mem_trace_init and qn_mem_trace_term); they do nothing.
 */
QN_API void qn_mem_trace_init(void);
/**
 * \brief Does nothing.
 *
 * Kept for drivers that call it, as qn_mem_trace_init; it does nothing.
 */
QN_API void qn_mem_trace_term(void);

QN_END_DECLS

/** @} */

#endif /* QNSUPP_MEMORY_H */

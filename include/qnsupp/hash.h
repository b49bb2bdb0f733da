/**
 * \defgroup qnsupp_hash qnsupp/hash.h - chained hash tables keyed by zero-terminated texts.
 *
 * \details Sources: src/foundation/hash.cpp.
 *
 * For drivers that find things by name (catalog entries, prepared objects).
 * A table stores the caller's key pointer and one data word per item and
 * counts the successful lookups of each item. Keys compare byte for byte
 * (case matters). The table never grows: the bucket count given when it is
 * made stays.
 *
 * Ownership: tables and items come from the system allocator, not from
 * memory handles. A table lives until the caller flushes it
 * (qn_flush_hash_table releases the items) and disposes of it
 * (qn_dispose_hash_table releases the buckets and the table). The key text
 * is not copied: it must live as long as its item. An item unlinked by
 * qn_remove_hash_item, with its key and data, belongs to the caller, who
 * releases the item with free().
 *
 * Failures: a table or an item that cannot be allocated gives null and
 * leaves any existing table exactly as it was.
 *
 * Threads: no lock. Lookups change the table (the use counts), so even
 * concurrent readers must hold the caller's lock.
 * @{
 */
#ifndef QNSUPP_HASH_H
#define QNSUPP_HASH_H

#include "qnsupp/common.h"

QN_BEGIN_DECLS

/**
 * Bucket count of a table made with 0 buckets.
 */
#define QN_HASH_DEFAULT_SIZE 53

/**
 * qn_hash_string's answer for a null table (a bucket index is never
 * negative).
 */
enum { QN_HASH_NO_TABLE = -1 };

typedef struct hash_item {
  struct hash_item *next; /**< next item of the same bucket, null at the end */
  char *key;              /**< the caller's key, not copied */
  void *data;             /**< the caller's data; null when the item is made */
  int32_t use_count;      /**< successful lookups; 0 when the item is made */
} hash_item;

typedef struct hash_table {
  hash_item **buckets; /**< one chain head per bucket, null when empty */
  int32_t size;        /**< number of buckets */
  int32_t count;       /**< number of items */
} hash_table;

/**
 * Releases one item's data when a table is flushed with the release flag.
 */
typedef void (*qn_hash_release_fn)(void *data);

/**
 * \brief Makes an empty table of size buckets (0 means QN_HASH_DEFAULT_SIZE).
 *
 * \param[in] size the number of buckets; 0 means QN_HASH_DEFAULT_SIZE; negative gives null.
 *
 * \return the table, or null when size is negative or memory is exhausted.
 *
 * Ownership: the caller's, released with qn_flush_hash_table and then qn_dispose_hash_table.
 */
QN_API hash_table *qn_make_hash_table(int32_t size);

/**
 * \brief The bucket index of key in table, 0 .. size - 1: h = 0, then for each byte c taken as a
 * signed character h = 4 * h + c (32 bits, wrapping); the index is (h & 0x7FFFFFFF) % size.
 *
 * \param[in] key null reads as "".
 * \param[in] table required; a null table gives -1.
 *
 * \return the bucket index, 0 .. size - 1, or QN_HASH_NO_TABLE (-1) for a null table.
 */
QN_API int32_t qn_hash_string(const char *key, const hash_table *table);

/**
 * \brief The item whose key equals key byte for byte, with its use_count raised by one; null when
 * there is none or table is null.
 *
 * \param[in] key the key to look for, compared byte for byte.
 * \param[in,out] table the table searched; its item's use_count goes up; null gives null.
 *
 * \return the item, or null when there is none or table is null.
 */
QN_API hash_item *qn_find_hash_item(const char *key, hash_table *table);

/**
 * \brief The item for key: the existing one (its use_count raised by one, as by a lookup) or a
 * new one at the end of its bucket's chain, with data null and use_count 0, the key pointer
 * stored as given (it is not copied; a table flushed with the release flag frees it with free()).
 *
 * The caller then stores its data in the item.
 *
 * \param[in] key the item's key, stored as given (not copied); it must live as long as the item.
 * \param[in,out] table the table the item goes into; null gives null.
 *
 * \return the item (the existing one or the new one); null, changing nothing, when table is null
 * (no table is made behind the caller's back)
 * or the item cannot be allocated.
 */
QN_API hash_item *qn_add_hash_item(const char *key, hash_table *table);

/**
 * \brief Unlinks the item for key (no use is counted) and lowers count.
 *
 * The item, its key and its data now belong to the caller. Null when there is none or table is
 * null.
 *
 * \param[in] key the key of the item to unlink.
 * \param[in,out] table the table; null gives null.
 *
 * \return the unlinked item, now the caller's (release it with free()), or null.
 */
QN_API hash_item *qn_remove_hash_item(const char *key, hash_table *table);

/**
 * \brief The first item of bucket index, or null for a null table or an index outside 0 .. size -
 * 1.
 *
 * Walking every item: for each index take the bucket and follow next.
 *
 * \param[in] index the bucket index, 0 .. size - 1.
 * \param[in] table the table; null gives null.
 *
 * \return the bucket's first item (follow next for the others), or null.
 */
QN_API hash_item *qn_get_hash_bucket(int32_t index, const hash_table *table);

/**
 * \brief Releases every item; every bucket becomes empty and count 0.
 *
 * When release_flag is non-zero each item's data is released first (with release when it is
 * given, else with free()) and then its key (with free()); with the flag zero keys and data stay
 * the caller's.
 *
 * \param[in,out] table null allowed (nothing happens).
 * \param[in] release the release call for each item's data when release_flag is non-zero; null
 *   means free().
 * \param[in] release_flag non-zero releases each item's data and key; zero leaves them the
 *   caller's.
 */
QN_API void qn_flush_hash_table(hash_table *table, qn_hash_release_fn release, int release_flag);

/**
 * \brief Releases the bucket array and the table.
 *
 * Items still in it are not released: flush first.
 *
 * \param[in,out] table null allowed.
 */
QN_API void qn_dispose_hash_table(hash_table *table);

QN_END_DECLS

/** @} */

#endif /* QNSUPP_HASH_H */

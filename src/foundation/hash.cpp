// Chained hash tables keyed by texts, on the system allocator.
#include "qnsupp/hash.h"

#include <cstring>

#include "internal/sysalloc.h"

namespace qn {

// Empties every bucket; the items are not touched.
void qn_initialize_hash_table(hash_table *table) noexcept {
  for (int32_t i = 0; i < table->size; i++) table->buckets[i] = nullptr;
  table->count = 0;
}

}  // namespace qn

namespace {

bool same_key(const char *a, const char *b) noexcept {
  // The first characters are compared first: most items of a chain differ there.
  return a[0] == b[0] && std::strcmp(a, b) == 0;
}

// Finds key in its chain; *link receives the pointer that points at the
// item (the bucket head or the predecessor's next), or at the chain's end.
hash_item *lookup(const char *key, const hash_table *table, hash_item ***link) noexcept {
  hash_item **at = &table->buckets[qn_hash_string(key, table)];
  while (*at && !same_key((*at)->key, key)) at = &(*at)->next;
  *link = at;
  return *at;
}

}  // namespace

extern "C" {

QN_API hash_table *qn_make_hash_table(int32_t size) {
  if (size < 0) return nullptr;
  if (size == 0) size = QN_HASH_DEFAULT_SIZE;
  auto *table = static_cast<hash_table *>(qn::sys_malloc(sizeof(hash_table)));
  if (!table) return nullptr;
  table->buckets =
      static_cast<hash_item **>(qn::sys_malloc(static_cast<size_t>(size) * sizeof(hash_item *)));
  if (!table->buckets) {
    qn::sys_free(table);
    return nullptr;
  }
  table->size = size;
  qn::qn_initialize_hash_table(table);
  return table;
}

QN_API int32_t qn_hash_string(const char *key, const hash_table *table) {
  if (!table || table->size < 1) return QN_HASH_NO_TABLE;
  if (!key) key = "";
  uint32_t h = 0;
  for (const char *p = key; *p; p++) {
    auto c = static_cast<int32_t>(static_cast<signed char>(*p));
    h = 4u * h + static_cast<uint32_t>(c);
  }
  return static_cast<int32_t>((h & 0x7FFFFFFFu) % static_cast<uint32_t>(table->size));
}

QN_API hash_item *qn_find_hash_item(const char *key, hash_table *table) {
  if (!table) return nullptr;
  if (!key) key = "";
  hash_item **link;
  hash_item *item = lookup(key, table, &link);
  if (item) item->use_count++;
  return item;
}

QN_API hash_item *qn_add_hash_item(const char *key, hash_table *table) {
  if (!table || !key) return nullptr;
  hash_item **link;
  if (hash_item *found = lookup(key, table, &link)) {
    found->use_count++;
    return found;
  }
  auto *item = static_cast<hash_item *>(qn::sys_malloc(sizeof(hash_item)));
  if (!item) return nullptr;
  item->next = nullptr;
  // The key is kept as the caller's pointer; only a flush with the release
  // flag frees it, which the caller asked for by passing that flag.
  item->key = const_cast<char *>(key);
  item->data = nullptr;
  item->use_count = 0;
  *link = item;
  table->count++;
  return item;
}

QN_API hash_item *qn_remove_hash_item(const char *key, hash_table *table) {
  if (!table) return nullptr;
  if (!key) key = "";
  hash_item **link;
  hash_item *item = lookup(key, table, &link);
  if (!item) return nullptr;
  *link = item->next;
  item->next = nullptr;
  table->count--;
  return item;
}

QN_API hash_item *qn_get_hash_bucket(int32_t index, const hash_table *table) {
  if (!table || index < 0 || index >= table->size) return nullptr;
  return table->buckets[index];
}

QN_API void qn_flush_hash_table(hash_table *table, qn_hash_release_fn release, int release_flag) {
  if (!table) return;
  for (int32_t i = 0; i < table->size; i++) {
    for (hash_item *item = table->buckets[i]; item;) {
      hash_item *next = item->next;
      if (release_flag) {
        if (release) {
          release(item->data);
        } else {
          qn::sys_free(item->data);
        }
        qn::sys_free(item->key);
      }
      qn::sys_free(item);
      item = next;
    }
  }
  qn::qn_initialize_hash_table(table);
}

QN_API void qn_dispose_hash_table(hash_table *table) {
  if (!table) return;
  qn::sys_free(table->buckets);
  qn::sys_free(table);
}

}  // extern "C"

// Hash tables: the bucket function, chains in insertion order, use counts,
// removal, bucket walks, flushing with and without release, and allocation
// failure.
#include "qnsupp/hash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/failalloc.h"

namespace {

// Checks the hash table through its functions and its fields: chains, counts and use counts are
// read directly. The table keeps the caller's key pointer and makes no copy, so a key has to stay
// alive as long as its item. For that reason the deleter flushes with release off: the keys in the
// tests that use it are literals or string buffers, which must not go to the system free. Tests
// that hand over allocated keys flush and dispose of the table themselves.
struct TableDeleter {
  void operator()(hash_table *t) const {
    qn_flush_hash_table(t, nullptr, 0);
    qn_dispose_hash_table(t);
  }
};
using Table = std::unique_ptr<hash_table, TableDeleter>;

// Reference hash over signed bytes, written independently of the library.
int32_t reference_hash(const std::string &key, int32_t size) {
  int64_t h = 0;
  for (char ch : key) {
    // Masking after each step gives the wrap of a 32-bit value even when the byte is negative: for
    // 0xFF, h becomes -1 and then 0xFFFFFFFF.
    h = (4 * h + static_cast<signed char>(ch)) & 0xFFFFFFFFll;  // 32-bit wrap
  }
  // The top bit is dropped before the division, so the bucket cannot come out negative.
  return static_cast<int32_t>((h & 0x7FFFFFFF) % size);
}

TEST(HashTable, SizesAndBuckets) {
  struct Case {
    int32_t asked, size;
  };
  // A size of 0 asks for the default of 53 buckets; other sizes are taken as given, down to a
  // single bucket.
  for (Case c : {Case{0, 53}, Case{7, 7}, Case{1, 1}}) {
    Table t(qn_make_hash_table(c.asked));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->size, c.size);
    EXPECT_EQ(t->count, 0);
    for (int32_t i = 0; i < t->size; i++) EXPECT_EQ(qn_get_hash_bucket(i, t.get()), nullptr);
  }
  EXPECT_EQ(qn_make_hash_table(-1), nullptr);
}

TEST(HashTable, HashOfKeys) {
  Table t(qn_make_hash_table(0));
  EXPECT_EQ(qn_hash_string("AB", t.get()), 8);  // (4 * 65 + 66) % 53
  EXPECT_EQ(qn_hash_string("", t.get()), 0);
  EXPECT_EQ(qn_hash_string(nullptr, t.get()), 0);
  EXPECT_EQ(qn_hash_string("AB", nullptr), QN_HASH_NO_TABLE);
  // Bytes from 0x80 up tell signed from unsigned characters, and forty z's run far past 32 bits,
  // so both the sign and the wrap are put to the test.
  const std::string keys[] = {
      "a", "customer_orders_2024", "\xe9t\xe9", "\xff\xff\xff", std::string(40, 'z'), "x\x80y"};
  for (const auto &k : keys) {
    SCOPED_TRACE(k);
    EXPECT_EQ(qn_hash_string(k.c_str(), t.get()), reference_hash(k, 53));
  }
  // 0xFF counts as -1: "\xff" gives h = -1, masked to 0x7FFFFFFF.
  EXPECT_EQ(qn_hash_string("\xff", t.get()), static_cast<int32_t>(0x7FFFFFFFu % 53));
}

TEST(HashTable, AddFindAndUseCounts) {
  Table t(qn_make_hash_table(0));
  hash_item *a = qn_add_hash_item("AB", t.get());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->data, nullptr);
  EXPECT_EQ(a->use_count, 0);
  EXPECT_STREQ(a->key, "AB");
  // Adding a key that is already there makes no new item but counts as a use, as a find does: 0
  // becomes 1 here and 4 after the three finds. Misses leave the count alone.
  EXPECT_EQ(qn_add_hash_item("AB", t.get()), a);
  EXPECT_EQ(t->count, 1);
  EXPECT_EQ(a->use_count, 1);
  for (int i = 0; i < 3; i++) EXPECT_EQ(qn_find_hash_item("AB", t.get()), a);
  EXPECT_EQ(a->use_count, 4);
  EXPECT_EQ(qn_find_hash_item("ab", t.get()), nullptr);  // case matters
  EXPECT_EQ(qn_find_hash_item("A", t.get()), nullptr);
  EXPECT_EQ(qn_find_hash_item("AB", nullptr), nullptr);
  EXPECT_EQ(a->use_count, 4);
  EXPECT_EQ(qn_add_hash_item("AB", nullptr), nullptr);
}

TEST(HashTable, ChainsKeepInsertionOrderAndRemoveUnlinks) {
  Table t(qn_make_hash_table(1));  // one bucket: every key collides
  const char *keys[] = {"k1", "k2", "k3", "k4"};
  for (const char *k : keys) ASSERT_NE(qn_add_hash_item(k, t.get()), nullptr);
  auto chain = [&] {
    std::vector<std::string> out;
    for (hash_item *i = qn_get_hash_bucket(0, t.get()); i; i = i->next) out.push_back(i->key);
    return out;
  };
  EXPECT_EQ(chain(), (std::vector<std::string>{"k1", "k2", "k3", "k4"}));

  struct Case {
    const char *key;
    std::vector<std::string> rest;
  };
  // The cases build on each other: each removal works on the chain the one before it left, so
  // their order matters.
  const Case cases[] = {
      {"k2", {"k1", "k3", "k4"}},  // middle
      {"k1", {"k3", "k4"}},        // head
      {"k4", {"k3"}},              // tail
      {"k3", {}},                  // only
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.key);
    hash_item *removed = qn_remove_hash_item(c.key, t.get());
    ASSERT_NE(removed, nullptr);
    EXPECT_STREQ(removed->key, c.key);
    EXPECT_EQ(removed->use_count, 0);  // removal does not count a use
    // A removed item belongs to the caller. Only the item is freed, as its key is a literal.
    qn::sys_free(removed);
    EXPECT_EQ(chain(), c.rest);
    EXPECT_EQ(t->count, static_cast<int32_t>(c.rest.size()));
    EXPECT_EQ(qn_find_hash_item(c.key, t.get()), nullptr);
    EXPECT_EQ(qn_remove_hash_item(c.key, t.get()), nullptr);
  }
  EXPECT_EQ(qn_remove_hash_item("k1", nullptr), nullptr);
}

TEST(HashTable, BucketWalkVisitsEveryItemOnce) {
  Table t(qn_make_hash_table(7));
  std::vector<std::string> keys;
  for (int i = 0; i < 50; i++) keys.push_back("name" + std::to_string(i));
  for (const auto &k : keys) qn_add_hash_item(k.c_str(), t.get());
  EXPECT_EQ(t->count, 50);
  // A multiset keeps duplicates, so an item met twice would show. With 50 keys in 7 buckets at
  // least one chain holds 8 items, so the walk has to follow links.
  std::multiset<std::string> seen;
  for (int32_t b = 0; b < t->size; b++) {
    for (hash_item *i = qn_get_hash_bucket(b, t.get()); i; i = i->next) {
      EXPECT_EQ(qn_hash_string(i->key, t.get()), b);
      seen.insert(i->key);
    }
  }
  EXPECT_EQ(seen, std::multiset<std::string>(keys.begin(), keys.end()));
  // Buckets run from 0 to 6, so 7 is the first index out of range; it gives null like an empty
  // bucket.
  EXPECT_EQ(qn_get_hash_bucket(7, t.get()), nullptr);
  EXPECT_EQ(qn_get_hash_bucket(-1, t.get()), nullptr);
  EXPECT_EQ(qn_get_hash_bucket(0, nullptr), nullptr);
}

// Keys and data come from the system allocator because a flush with release hands them back to it.
char *sys_strdup(const char *s) {
  auto *p = static_cast<char *>(qn::sys_malloc(std::strlen(s) + 1));
  std::strcpy(p, s);
  return p;
}

std::vector<void *> released;
void record_release(void *data) {
  released.push_back(data);
  qn::sys_free(data);
}

TEST(HashTable, FlushReleasesOwnedKeysAndData) {
  struct Case {
    bool with_function;
  };
  for (Case c : {Case{true}, Case{false}}) {
    SCOPED_TRACE(c.with_function ? "release function" : "system free");
    // The counter starts before the table is made, so the table's own blocks are part of the final
    // zero.
    qntest::LiveBlocks live;
    hash_table *t = qn_make_hash_table(0);
    std::set<void *> datas;
    for (const char *k : {"alpha", "beta", "gamma"}) {
      hash_item *i = qn_add_hash_item(sys_strdup(k), t);
      i->data = sys_strdup("payload");
      datas.insert(i->data);
    }
    released.clear();
    // With the last argument set, the flush frees the keys itself and passes only the data to the
    // function; without a function the data goes to the system free.
    qn_flush_hash_table(t, c.with_function ? record_release : nullptr, 1);
    if (c.with_function) {
      EXPECT_EQ(std::set<void *>(released.begin(), released.end()), datas);
      // The set above would hide a block released twice; the number of calls does not.
      EXPECT_EQ(released.size(), 3u);
    }
    EXPECT_EQ(t->count, 0);
    for (int32_t b = 0; b < t->size; b++) EXPECT_EQ(qn_get_hash_bucket(b, t), nullptr);
    EXPECT_EQ(qn_find_hash_item("alpha", t), nullptr);
    qn_dispose_hash_table(t);
    EXPECT_EQ(live.count(), 0);  // items, keys, data, buckets and table all gone
  }
}

TEST(HashTable, FlushWithoutReleaseLeavesKeysAndDataToCaller) {
  qntest::LiveBlocks live;
  hash_table *t = qn_make_hash_table(0);
  char *key = sys_strdup("kept");
  char *data = sys_strdup("data");
  qn_add_hash_item(key, t)->data = data;
  // The last argument decides, not the function: with 0, record_release is not called although it
  // is given.
  qn_flush_hash_table(t, record_release, 0);
  EXPECT_EQ(t->count, 0);
  EXPECT_EQ(qn_find_hash_item("kept", t), nullptr);
  EXPECT_EQ(live.count(), 4);  // table, buckets, key, data: only the item went
  EXPECT_STREQ(key, "kept");
  qn::sys_free(key);
  qn::sys_free(data);
  qn_dispose_hash_table(t);
  qn_flush_hash_table(nullptr, nullptr, 1);
  EXPECT_EQ(live.count(), 0);
}

TEST(HashTable, AllocationFailureGivesNullAndLeavesTableAsItWas) {
  qntest::LiveBlocks live;
  hash_table *t = nullptr;
  // Each round fails a later allocation until the call succeeds. The table and its buckets are two
  // blocks, so a round that fails on the second has to give back the first.
  qntest::sweep_alloc_failures([&](long) {
    t = qn_make_hash_table(0);
    return t != nullptr;
  });
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(live.count(), 2);  // nothing left behind by the failed attempts
  ASSERT_NE(qn_add_hash_item("first", t), nullptr);
  {
    // The failure holds for this scope only. The add gives up before it links anything, so the
    // count stays at 1 and the lookups below run normally.
    qntest::FailAllocAt fail(1);
    EXPECT_EQ(qn_add_hash_item("second", t), nullptr);
  }
  EXPECT_EQ(t->count, 1);
  EXPECT_EQ(qn_find_hash_item("second", t), nullptr);
  ASSERT_NE(qn_find_hash_item("first", t), nullptr);
  qn_flush_hash_table(t, nullptr, 0);
  qn_dispose_hash_table(t);
  EXPECT_EQ(live.count(), 0);
}

}  // namespace

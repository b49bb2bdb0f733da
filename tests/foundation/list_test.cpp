// Lists: append, delete, merge and enumeration keep the header and links
// consistent; allocation failure leaves a list as it was.
#include "qnsupp/list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/failalloc.h"

namespace {

// Checks lists through their links as well as their headers. Integers serve as the data pointers:
// word() and val() convert between the two, and nothing dereferences them. The tests change a list
// and hand it to contents(), which walks it and returns its words for comparison. Nodes and
// headers made by an append come from a memory handle, whose release frees them together, so no
// test frees a list by itself.
void *word(intptr_t v) { return reinterpret_cast<void *>(v); }
intptr_t val(const ListNode *e) { return reinterpret_cast<intptr_t>(ListData(e)); }

// Walks the list both ways and checks every invariant of the header; returns
// the data words in order.
std::vector<intptr_t> contents(const List *list) {
  std::vector<intptr_t> out;
  const ListNode *prev = nullptr;
  // Each node's prior link must name the node just visited. After the loop prev is the last node,
  // or null for an empty list, which is what ListLast has to return.
  for (const ListNode *e = ListFirst(list); e; e = ListNext(e)) {
    EXPECT_EQ(ListPrior(e), prev);
    out.push_back(val(e));
    prev = e;
  }
  EXPECT_EQ(ListLast(list), prev);
  EXPECT_EQ(ListCount(list), static_cast<int32_t>(out.size()));
  std::vector<intptr_t> back;
  // Inserting at the front turns the backward walk round again, so a broken prior link shows as a
  // difference from the forward order.
  for (const ListNode *e = ListLast(list); e; e = ListPrior(e)) back.insert(back.begin(), val(e));
  EXPECT_EQ(back, out);
  return out;
}

class ListTest : public ::testing::Test {
 protected:
  void TearDown() override { qn_mem_release_handle(mem); }
  List *make(std::initializer_list<intptr_t> words) {
    // The first append creates the header, so with no words the result is a null list and not an
    // empty header.
    List *l = nullptr;
    for (intptr_t w : words) l = ListAppend(word(w), l, mem);
    return l;
  }
  mem_handle *mem = qn_mem_alloc_handle(nullptr);
};

TEST_F(ListTest, AppendToNullMakesOneElementList) {
  List *l = ListAppend(word(7), nullptr, mem);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(ListCount(l), 1);
  ASSERT_EQ(ListFirst(l), ListLast(l));
  EXPECT_EQ(ListNext(ListFirst(l)), nullptr);
  EXPECT_EQ(ListPrior(ListFirst(l)), nullptr);
  EXPECT_EQ(val(ListFirst(l)), 7);
  // Appending to an existing list returns the same header, so pointers to it stay good.
  EXPECT_EQ(ListAppend(word(8), l, mem), l);
  EXPECT_EQ(contents(l), (std::vector<intptr_t>{7, 8}));
}

TEST_F(ListTest, NullListReadsAsEmpty) {
  EXPECT_EQ(ListCount(nullptr), 0);
  EXPECT_EQ(ListFirst(nullptr), nullptr);
  EXPECT_EQ(ListLast(nullptr), nullptr);
  EXPECT_EQ(ListDelete(nullptr, nullptr, mem), nullptr);
}

TEST_F(ListTest, DeleteEachPosition) {
  struct Case {
    std::vector<intptr_t> words;
    size_t index;        // element to delete
    intptr_t following;  // data of the returned element, 0 for null
    std::vector<intptr_t> rest;
  };
  const Case cases[] = {
      {{1}, 0, 0, {}},           {{1, 2, 3}, 0, 2, {2, 3}}, {{1, 2, 3}, 1, 3, {1, 3}},
      {{1, 2, 3}, 2, 0, {1, 2}}, {{1, 2}, 1, 0, {1}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE("delete index " + std::to_string(c.index) + " of " +
                 std::to_string(c.words.size()));
    List *l = nullptr;
    for (intptr_t w : c.words) l = ListAppend(word(w), l, mem);
    ListNode *e = ListFirst(l);
    for (size_t i = 0; i < c.index; i++) e = ListNext(e);
    ListNode *next = ListDelete(l, e, mem);
    // Zero stands for a null result, so no case may use 0 as a data word.
    EXPECT_EQ(next ? val(next) : 0, c.following);
    EXPECT_EQ(contents(l), c.rest);
  }
}

TEST_F(ListTest, DeleteWhileWalkingAndOnEmptyList) {
  List *l = make({1, 2, 3, 4, 5});
  // A deleted node can no longer be asked for its successor, so the walk goes on from what
  // ListDelete returns. Removing 1, 3 and 5 this way leaves 2 and 4.
  for (ListNode *e = ListFirst(l); e;) e = (val(e) % 2) ? ListDelete(l, e, mem) : ListNext(e);
  EXPECT_EQ(contents(l), (std::vector<intptr_t>{2, 4}));
  // With both links null this node looks like the only element of a list. A delete that believed
  // the links would clear the header's first and last and lose 2 and 4.
  ListNode stray{word(5), nullptr, nullptr};
  EXPECT_EQ(ListDelete(l, &stray, mem), nullptr);  // not this list's first or last
  EXPECT_EQ(contents(l), (std::vector<intptr_t>{2, 4}));
  while (ListFirst(l)) ListDelete(l, ListFirst(l), mem);
  EXPECT_EQ(contents(l), std::vector<intptr_t>{});
  EXPECT_EQ(ListDelete(l, &stray, mem), nullptr);  // count 0
  EXPECT_EQ(ListCount(l), 0);
}

TEST_F(ListTest, DeleteRefusesEndsOfAnotherList) {
  List *a = make({1, 2, 3});
  List *b = make({7, 8, 9});
  // The first node of b has no prior, so judging by its links alone would make a start at b's
  // second node. The header's own ends have to be compared instead.
  EXPECT_EQ(ListDelete(a, ListFirst(b), mem), nullptr);
  EXPECT_EQ(ListDelete(a, ListLast(b), mem), nullptr);
  EXPECT_EQ(contents(a), (std::vector<intptr_t>{1, 2, 3}));
  EXPECT_EQ(contents(b), (std::vector<intptr_t>{7, 8, 9}));
}

TEST_F(ListTest, MergeJoinsInOrder) {
  struct Case {
    std::vector<intptr_t> a, b;
    bool a_null, b_null;
    std::vector<intptr_t> joined;
  };
  const Case cases[] = {
      {{1, 2}, {3, 4, 5}, false, false, {1, 2, 3, 4, 5}},
      {{1, 2}, {}, false, true, {1, 2}},
      {{}, {3}, true, false, {3}},
      {{1}, {}, false, false, {1}},        // b is an empty header
      {{}, {3, 4}, false, false, {3, 4}},  // a is an empty header
  };
  for (const auto &c : cases) {
    auto build = [&](const std::vector<intptr_t> &w, bool null) -> List * {
      if (null) return nullptr;
      // The empty header is made by hand, because an append to null gives a header that already
      // holds an element. Once it exists, the appends below fill it in place and their result can
      // be ignored.
      auto *l = static_cast<List *>(qn_mem_alloc(mem, sizeof(List)));
      *l = List{nullptr, nullptr, 0};
      for (intptr_t x : w) ListAppend(word(x), l, mem);
      return l;
    };
    List *a = build(c.a, c.a_null);
    List *b = build(c.b, c.b_null);
    List *m = ListMerge(a, b);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(contents(m), c.joined);
    if (a && ListCount(a) + ListCount(b) > 0) {
      EXPECT_EQ(m, a);
    }
  }
  EXPECT_EQ(ListMerge(nullptr, nullptr), nullptr);
  List *self = make({1, 2});
  // Joining a list to itself has to be noticed: linking its last node to its first would make a
  // ring, and a walk would never end.
  EXPECT_EQ(ListMerge(self, self), self);
  EXPECT_EQ(contents(self), (std::vector<intptr_t>{1, 2}));
}

TEST_F(ListTest, EnumerateFlagsTheLastElementAndMayRewrite) {
  List *l = make({10, 20, 30});
  std::vector<std::pair<intptr_t, int>> seen;
  // The lambda captures nothing so that it can be passed as a plain function; the vector reaches
  // it through the user pointer.
  auto fn = [](void *data, void *user, int last) -> int {
    static_cast<std::vector<std::pair<intptr_t, int>> *>(user)->emplace_back(
        reinterpret_cast<intptr_t>(data), last);
    return 0;
  };
  ListEnumerate(l, fn, &seen);
  EXPECT_EQ(seen, (std::vector<std::pair<intptr_t, int>>{{10, 0}, {20, 0}, {30, 1}}));

  List empty{nullptr, nullptr, 0};
  seen.clear();
  ListEnumerate(&empty, fn, &seen);
  EXPECT_TRUE(seen.empty());

  ListNode *mid = ListNext(ListFirst(l));
  // Only the data word changes. The node keeps its place and address, so pointers to it stay
  // valid.
  ListRewrite(mid, word(99));
  EXPECT_EQ(contents(l), (std::vector<intptr_t>{10, 99, 30}));
  EXPECT_EQ(ListNext(ListFirst(l)), mid);
}

TEST_F(ListTest, AllocationFailureLeavesListAsItWas) {
  // Counting starts after the fixture made its own handle, which is therefore left out. The lists
  // use a handle of their own, released before the count is read.
  qntest::LiveBlocks live;
  {
    mem_handle *h = qn_mem_alloc_handle(nullptr);
    List *l = nullptr;
    qntest::sweep_alloc_failures([&](long) {
      List *r = ListAppend(word(1), nullptr, h);
      if (!r) return false;
      l = r;
      return true;
    });
    EXPECT_EQ(contents(l), std::vector<intptr_t>{1});
    qntest::sweep_alloc_failures([&](long) {
      int32_t before = ListCount(l);
      // A failed append also returns the old list and not null, so the result cannot tell failure
      // from success; the changed count does, and ends the sweep.
      EXPECT_EQ(ListAppend(word(2), l, h), l);
      return ListCount(l) != before;
    });
    EXPECT_EQ(contents(l), (std::vector<intptr_t>{1, 2}));
    qn_mem_release_handle(h);
  }
  EXPECT_EQ(live.count(), 0);
}

}  // namespace

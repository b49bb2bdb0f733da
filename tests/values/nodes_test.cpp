// Node constructors and the statement accessor.
#include "qnsupp/nodes.h"

#include <gtest/gtest.h>

#include <cstring>

#include "qnsupp/literal.h"
#include "support/failalloc.h"

namespace {

// Tests work in a handle made before the body and released after it. The nodes they create are
// left to that release rather than freed one by one.
class NodesTest : public ::testing::Test {
 protected:
  void SetUp() override { mem = qn_mem_alloc_handle(nullptr); }
  void TearDown() override { qn_mem_release_handle(mem); }
  mem_handle *mem = nullptr;
};

TEST_F(NodesTest, NewNodeClearsEverythingButKindAndMemory) {
  // Dirty a recycled value-node block first: newNode must clear it.
  void *dirty = qn_mem_alloc_node(mem, sizeof(Value), NODE_VALUE);
  // Fill the block, then free it: without the stale bytes a newNode that skipped the clearing
  // could pass on memory that happened to be zero.
  std::memset(dirty, 0x5A, sizeof(Value));
  qn_mem_free(mem, dirty);

  auto *v = static_cast<Value *>(newNode(sizeof(Value), NODE_VALUE, mem));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->kind, NODE_VALUE);
  EXPECT_EQ(v->memory, mem);
  // The expected node is cleared with memset because memcmp below compares the whole block,
  // padding included.
  Value zero;
  std::memset(&zero, 0, sizeof zero);
  zero.kind = NODE_VALUE;
  zero.memory = mem;
  EXPECT_EQ(std::memcmp(v, &zero, sizeof zero), 0);

  // A second kind and size shows that the clearing and the stamped kind don't depend on Value.
  auto *t = static_cast<node_table_name *>(newNode(sizeof(node_table_name), NODE_TABLE_NAME, mem));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->kind, NODE_TABLE_NAME);
  EXPECT_EQ(t->table, nullptr);
}

// Null is the answer to a size of 2, to a value node 8 bytes short of Value, and to a null handle
// with a size that is otherwise accepted.
TEST_F(NodesTest, NewNodeRefusesSizesItCannotFill) {
  EXPECT_EQ(newNode(2, NODE_LIST, mem), nullptr);
  EXPECT_EQ(newNode(sizeof(Value) - 8, NODE_VALUE, mem), nullptr);
  EXPECT_EQ(newNode(sizeof(Value), NODE_VALUE, nullptr), nullptr);
}

TEST_F(NodesTest, NewValueShapes) {
  // Length 0 gets a bare node. 1 to 127 share a fixed 128-byte area under their own cache type.
  // 128 gets a block of the same size but uncached, and 1000 an area of exactly that length.
  struct Case {
    int32_t length;
    int cache_type;     // -1: uncached
    size_t block_size;  // caller's area
    bool inline_area;
  } cases[] = {
      {0, NODE_VALUE, sizeof(Value), false},
      {1, NODE_VALUE_INLINE_CACHE, sizeof(Value) + 128, true},
      {127, NODE_VALUE_INLINE_CACHE, sizeof(Value) + 128, true},
      {128, -1, sizeof(Value) + 128, true},
      {1000, -1, sizeof(Value) + 1000, true},
  };
  // Start from an empty cache, so that blocks left by earlier tests are not handed out here.
  qn::mem_cache_drain();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.length);
    Value *v = NewValue(mem, c.length);
    ASSERT_NE(v, nullptr);
    const mem_record *r = qn::mem_record_of(v);
    EXPECT_EQ(r->type, c.cache_type);
    EXPECT_EQ(r->size, c.block_size);
    EXPECT_EQ(v->kind, NODE_VALUE);
    EXPECT_EQ(v->share_count, 0);
    EXPECT_EQ(v->memory, mem);
    if (c.inline_area) {
      EXPECT_EQ(v->inline_data, 1);
      // The area begins directly behind the node, in the same block, so one free releases both.
      EXPECT_EQ(v->data.string_value, reinterpret_cast<char *>(v + 1));
      // Fills the area to its end: 128 bytes for lengths 1, 127 and 128, and 1000 bytes for 1000.
      std::memset(v->data.string_value, 'z', c.block_size - sizeof(Value));  // all writable
    }
  }
  EXPECT_EQ(NewValue(mem, -1), nullptr);
}

// Unlike newNode, NewValue does not clear a recycled block. Its callers must set the type, data
// and null indicator themselves; the share count and the owning handle are reset for them.
TEST_F(NodesTest, RecycledValueKeepsItsPreviousFields) {
  qn::mem_cache_drain();
  Value *v = NewValue(mem, 0);
  ASSERT_NE(v, nullptr);
  v->value_type = VT_DOUBLE;
  v->data.double_value = 2.5;
  v->share_count = 3;
  qn_mem_free(mem, v);
  mem_handle *other = qn_mem_alloc_handle(nullptr);
  Value *w = NewValue(other, 0);
  // An assertion, since the checks below mean something only if the same block came back, here
  // through a different handle.
  ASSERT_EQ(w, v);
  EXPECT_EQ(w->value_type, VT_DOUBLE);
  EXPECT_EQ(w->data.double_value, 2.5);
  EXPECT_EQ(w->share_count, 0);
  EXPECT_EQ(w->memory, other);
  qn_mem_release_handle(other);
}

TEST_F(NodesTest, ConstructorsReturnNullWhenMemoryIsExhausted) {
  // Created before the handle, so the final count of zero covers the handle and the nodes left in
  // it.
  qntest::LiveBlocks live;
  mem_handle *h = qn_mem_alloc_handle(nullptr);
  // One length for each shape of block: no area, the cached fixed area, and an uncached area.
  for (int32_t length : {0, 50, 500}) {
    qn::mem_cache_drain();
    // Taken anew for each length, because nodes built for the earlier lengths still live in the
    // handle. A failed NewValue must bring the count back to this number.
    long before = live.count();
    qntest::sweep_alloc_failures([&](long) {
      Value *v = NewValue(h, length);
      if (!v) {
        EXPECT_EQ(live.count(), before);
      }
      return v != nullptr;
    });
  }
  qntest::sweep_alloc_failures([&](long) { return newNode(64, NODE_EXPRESSION, h) != nullptr; });
  qn_mem_release_handle(h);
  EXPECT_EQ(live.count(), 0);
}

TEST_F(NodesTest, ExtractSelectReadsFieldFour) {
  // Just the addresses of the markers matter; the ints are never read as nodes.
  int marker_a = 0, marker_b = 0;
  node_select_prolog prolog = {};
  prolog.kind = NODE_SELECT_PROLOG;
  prolog.table_references = reinterpret_cast<node_list *>(&marker_a);
  EXPECT_EQ(extract_select(&prolog), &marker_a);

  // For a join the lookup takes two steps: select_node first, then slot 4 of the node found there.
  // A join without a select_node gives null.
  node_slots inner = {};
  inner.slot[0].kind = NODE_QUERY_EXPRESSION;
  inner.slot[4].ptr = &marker_b;
  node_qualified_join join = {};
  join.kind = NODE_QUALIFIED_JOIN;
  join.join_type = 2;  // field 4 of the join itself is not the answer
  join.select_node = reinterpret_cast<node_header *>(&inner);
  EXPECT_EQ(extract_select(&join), &marker_b);
  join.select_node = nullptr;
  EXPECT_EQ(extract_select(&join), nullptr);
  EXPECT_EQ(extract_select(nullptr), nullptr);
}

// Drivers' parsers and the printer agree on the node fields' codes by
// number, so every name must keep the number the catalogue gives it.
TEST(NodeFieldCodes, KeepTheirCatalogueNumbers) {
  struct Code {
    const char *name;
    long value, number;
  };
// Stringizes the name for the failure message and casts to long, so that constants of different
// types fit one table.
#define CODE(name, number) \
  { #name, static_cast < long>(name), number }
  // Numbers repeat from group to group and need not be consecutive: QN_COLCON goes from 3 to 5,
  // and the joins use 0, 1, 2, 4, 6 and 8.
  const Code codes[] = {
      CODE(QN_DROP_NONE, 0),
      CODE(QN_DROP_CASCADE, 1),
      CODE(QN_DROP_RESTRICT, 2),
      CODE(QN_SETQ_NONE, 0),
      CODE(QN_SETQ_ALL, 1),
      CODE(QN_SETQ_DISTINCT, 2),
      CODE(QN_ORDER_ASC, 1),
      CODE(QN_ORDER_DESC, 2),
      CODE(QN_PRIV_DELETE, 1),
      CODE(QN_PRIV_INSERT, 2),
      CODE(QN_PRIV_SELECT, 3),
      CODE(QN_PRIV_UPDATE, 4),
      CODE(QN_PRIV_REFERENCES, 5),
      CODE(QN_COLCON_UNIQUE, 1),
      CODE(QN_COLCON_PRIMARY_KEY, 2),
      CODE(QN_COLCON_CHECK, 3),
      CODE(QN_COLCON_NOT_NULL, 5),
      CODE(QN_COLCON_REFERENCES, 6),
      CODE(QN_COLCON_DEFAULT, 7),
      CODE(QN_TABCON_UNIQUE, 1),
      CODE(QN_TABCON_PRIMARY_KEY, 2),
      CODE(QN_TABCON_CHECK, 3),
      CODE(QN_TABCON_FOREIGN_KEY, 4),
      CODE(QN_ON_DELETE_NO_ACTION, 0),
      CODE(QN_ON_DELETE_CASCADE, 1),
      CODE(QN_ON_DELETE_SET_NULL, 2),
      CODE(QN_ON_DELETE_SET_DEFAULT, 3),
      CODE(QN_COLSPEC_NULL, 1),
      CODE(QN_COLSPEC_DEFAULT, 2),
      CODE(QN_JOIN_NATURAL, 1),
      CODE(QN_JOIN_LEFT, 4),
      CODE(QN_JOIN_RIGHT, 6),
      CODE(QN_JOIN_FULL, 8),
      CODE(QN_JOIN_OUTER, 0),
      CODE(QN_JOIN_INNER, 2),
      CODE(QN_IVF_YEAR, 1),
      CODE(QN_IVF_MONTH, 2),
      CODE(QN_IVF_DAY, 3),
      CODE(QN_IVF_HOUR, 4),
      CODE(QN_IVF_MINUTE, 5),
      CODE(QN_IVF_SECOND, 6),
      CODE(QN_IVF_SECOND_PREC, 7),
      CODE(QN_SETFN_COUNT, 1),
      CODE(QN_SETFN_MAX, 2),
      CODE(QN_SETFN_MIN, 3),
      CODE(QN_SETFN_SUM, 4),
      CODE(QN_SETFN_AVG, 5),
      CODE(QN_SETFN_COUNT_STAR, 6),
      CODE(QN_TRIM_NONE, 0),
      CODE(QN_TRIM_LEADING, 1),
      CODE(QN_TRIM_TRAILING, 2),
      CODE(QN_TRIM_BOTH, 3),
      CODE(QN_QUANT_SOME, 0),
      CODE(QN_QUANT_ALL, 1),
      CODE(QN_QUANT_ANY, 2),
      CODE(QN_EXPR_NOT, 1),
      CODE(QN_EXPR_AND, 2),
      CODE(QN_EXPR_OR, 3),
      CODE(QN_EXPR_OPERATOR, 4),
      // The older interval field spellings of qnsupp/literal.h.
      CODE(QN_FIELD_YEAR, 1),
      CODE(QN_FIELD_MONTH, 2),
      CODE(QN_FIELD_DAY, 3),
      CODE(QN_FIELD_HOUR, 4),
      CODE(QN_FIELD_MINUTE, 5),
      CODE(QN_FIELD_SECOND_END, 6),
      CODE(QN_FIELD_SECOND, 7),
  };
#undef CODE
  for (const Code &c : codes) EXPECT_EQ(c.value, c.number) << c.name;
}

}  // namespace

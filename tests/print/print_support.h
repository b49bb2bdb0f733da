// Building node trees and recording printed pieces, for the printer tests.
#ifndef QN_TESTS_PRINT_PRINT_SUPPORT_H
#define QN_TESTS_PRINT_PRINT_SUPPORT_H

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "qnsupp/list.h"
#include "qnsupp/memory.h"
#include "qnsupp/nodes.h"
#include "qnsupp/printer.h"

namespace qntest {

// Keeps every piece the printer hands out.
struct Pieces {
  std::vector<std::string> list;
  static int record(const char *text, void *user) {
    static_cast<Pieces *>(user)->list.emplace_back(text);
    return 0;
  }
  std::string joined() const {
    std::string s;
    for (const auto &p : list) s += p;
    return s;
  }
};

inline std::vector<std::string> print_pieces(const void *node, int mode = QN_PRINT_SQL92) {
  Pieces p;
  sql92_print_expression_ex(node, Pieces::record, &p, mode);
  return p.list;
}

// One row of a piece table: a node and the exact pieces it prints as, in
// the given mode.
struct PieceCase {
  const char *name;
  const void *node;
  std::vector<std::string> pieces;
  int mode = QN_PRINT_SQL92;
};

// Prints every row's node and compares its pieces, naming the row on a
// mismatch.
inline void check_pieces(const std::vector<PieceCase> &cases) {
  for (const PieceCase &c : cases) EXPECT_EQ(print_pieces(c.node, c.mode), c.pieces) << c.name;
}

inline std::string print_text(const void *node, int mode = QN_PRINT_SQL92) {
  Pieces p;
  sql92_print_expression_ex(node, Pieces::record, &p, mode);
  return p.joined();
}

// Makes nodes in a memory handle released with the tree.
class Tree {
 public:
  Tree() : memory_(qn_mem_alloc_handle(nullptr)) {}
  ~Tree() { qn_mem_release_handle(memory_); }
  Tree(const Tree &) = delete;
  Tree &operator=(const Tree &) = delete;

  mem_handle *memory() { return memory_; }

  // A zeroed node of the struct T with the kind set.
  template <typename T>
  T *make(int32_t kind) {
    auto *n = static_cast<T *>(newNode(sizeof(T), kind, memory_));
    EXPECT_NE(n, nullptr);
    return n;
  }

  node_header *id(const char *text, bool quoted = false) {
    auto *n = make<node_identifier>(NODE_IDENTIFIER);
    size_t len = std::strlen(text);
    n->text = static_cast<char *>(qn_mem_alloc(memory_, len + 1));
    std::memcpy(n->text, text, len + 1);
    n->quoted = quoted;
    return reinterpret_cast<node_header *>(n);
  }

  node_list *list(std::initializer_list<const void *> items) {
    auto *n = make<node_list>(NODE_LIST);
    for (const void *item : items) n->list = ListAppend(const_cast<void *>(item), n->list, memory_);
    return n;
  }

  Value *value(int32_t type) {
    auto *v = static_cast<Value *>(newNode(sizeof(Value), NODE_VALUE, memory_));
    v->value_type = type;
    return v;
  }
  node_header *integer(int32_t i) {
    Value *v = value(VT_INTEGER);
    v->data.int_value = i;
    return h(v);
  }
  node_header *text(const char *s) {
    Value *v = value(VT_CHAR);
    size_t len = std::strlen(s);
    v->data.string_value = static_cast<char *>(qn_mem_alloc(memory_, len + 1));
    std::memcpy(v->data.string_value, s, len + 1);
    v->length = static_cast<int32_t>(len);
    return h(v);
  }

  // A column name of one identifier.
  node_header *column(const char *name) {
    auto *c = make<node_column_name>(NODE_COLUMN_NAME);
    c->column = id(name);
    return h(c);
  }
  // A table name of one identifier.
  node_header *table(const char *name) {
    auto *t = make<node_table_name>(NODE_TABLE_NAME);
    t->table = id(name);
    return h(t);
  }
  // A class 4 operator expression.
  node_header *op(intptr_t code, const void *left, const void *right) {
    auto *e = make<node_expression>(NODE_EXPRESSION);
    e->expression_class = QN_EXPR_OPERATOR;
    e->op = code;
    e->left = h(left);
    e->right = h(right);
    return h(e);
  }
  node_header *data_type(intptr_t sql_type, intptr_t length = 0, intptr_t seconds = 0) {
    auto *d = make<node_data_type>(NODE_DATA_TYPE);
    d->sql_type = sql_type;
    d->length = length;
    d->seconds_precision = seconds;
    return h(d);
  }
  node_header *precision_scale(intptr_t p, intptr_t s) {
    auto *n = make<node_precision_scale>(NODE_PRECISION_SCALE);
    n->precision = p;
    n->scale = s;
    return h(n);
  }

  // SELECT * FROM table [WHERE condition] as a query block.
  node_header *select_all(const char *table_name, const void *where = nullptr) {
    auto *ref = make<node_table_reference>(NODE_TABLE_REFERENCE);
    ref->table_name = table(table_name);
    auto *prolog = make<node_select_prolog>(NODE_SELECT_PROLOG);
    prolog->table_references = list({ref});
    prolog->search_condition = h(where);
    auto *query_spec = make<node_query_specification>(NODE_QUERY_SPECIFICATION);
    query_spec->prolog = h(prolog);
    return h(query_spec);
  }

  static node_header *h(const void *n) { return static_cast<node_header *>(const_cast<void *>(n)); }

 private:
  mem_handle *memory_;
};

using PieceList = std::vector<std::string>;

}  // namespace qntest

#endif

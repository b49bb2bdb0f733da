// The SQL printer against the cost of its output, in one run: a statement
// of about 10,000 nodes (SELECT with 2,000 select items of the form
// a<i> + <i>, five nodes each) printed through a callback
// that appends every piece to a string, against appending the same pieces,
// recorded beforehand, to a string directly. The ratio of medians says what
// the tree walk, the dispatch and the formatting add to the output itself.
// The same tree is also printed through dialects that handle nothing: one
// whose node hook is called for every node and whose text hooks answer
// null, and one whose node hook is filtered to a kind the tree lacks; their
// ratios to plain printing say what the dialect mode costs a driver.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qnsupp/list.h"
#include "qnsupp/memory.h"
#include "qnsupp/nodes.h"
#include "qnsupp/printer.h"
#include "ratio.h"

namespace {

// Builds one syntax tree in memory and times how fast it can be turned into text. main calls
// build() before any benchmark runs, since all of them read the shared statements pointer and
// leave the tree in place between iterations. The printer hands its text piece by piece to a
// callback with a user pointer, and swapping that callback decides whether the pieces are joined,
// recorded or dropped. Nodes and their names live in one memory handle, released after the last
// run.
constexpr int kItems = 2000;  // 5 nodes each

mem_handle *memory = nullptr;
const node_list *statements = nullptr;
int nodes = 0;

template <typename T>
T *make(int32_t kind) {
  nodes++;
  return static_cast<T *>(newNode(sizeof(T), kind, memory));
}

node_header *h(void *n) { return static_cast<node_header *>(n); }

node_header *identifier(const char *text) {
  auto *id = make<node_identifier>(NODE_IDENTIFIER);
  size_t len = std::strlen(text);
  // The text is copied with its terminator into the handle's memory, because column() passes a
  // local array that is gone when it returns.
  id->text = static_cast<char *>(qn_mem_alloc(memory, len + 1));
  std::memcpy(id->text, text, len + 1);
  return h(id);
}

node_header *column(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "a%d", i);
  auto *c = make<node_column_name>(NODE_COLUMN_NAME);
  c->column = identifier(name);
  return h(c);
}

node_header *integer(int i) {
  auto *v = make<Value>(NODE_VALUE);
  v->value_type = VT_INTEGER;
  v->data.int_value = i;
  return h(v);
}

node_header *plus(node_header *l, node_header *r) {
  auto *e = make<node_expression>(NODE_EXPRESSION);
  e->expression_class = 4;
  e->op = QN_OP_PLUS;
  e->left = l;
  e->right = r;
  return h(e);
}

node_list *list() { return make<node_list>(NODE_LIST); }

// Works from the leaves up, so each parent is given finished children. The 2,000 items make 10,000
// nodes; three lists, the table name and its identifier, the table reference, the prolog, the
// query specification and the statement add nine, so main reports 10,009.
void build() {
  memory = qn_mem_alloc_handle(nullptr);
  node_list *items = list();
  for (int i = 0; i < kItems; i++) {
    auto *s = make<node_select_sublist>(NODE_SELECT_SUBLIST);
    s->expression = plus(column(i), integer(i));
    // The result is stored back because ListAppend returns the list to use from then on. The first
    // pass reads items->list before build() has set it, so it depends on the state newNode leaves
    // the field in.
    items->list = ListAppend(s, items->list, memory);
  }
  auto *table = make<node_table_name>(NODE_TABLE_NAME);
  table->table = identifier("t");
  auto *ref = make<node_table_reference>(NODE_TABLE_REFERENCE);
  ref->table_name = h(table);
  node_list *from = list();
  from->list = ListAppend(ref, from->list, memory);
  auto *prolog = make<node_select_prolog>(NODE_SELECT_PROLOG);
  prolog->select_list = items;
  prolog->table_references = from;
  auto *query_spec = make<node_query_specification>(NODE_QUERY_SPECIFICATION);
  query_spec->prolog = h(prolog);
  auto *select = make<node_select_statement>(NODE_SELECT_STATEMENT);
  select->query = h(query_spec);
  node_list *all = list();
  all->list = ListAppend(select, all->list, memory);
  statements = all;
}

int append(const char *text, void *user) {
  static_cast<std::string *>(user)->append(text);
  return 0;
}

// emplace_back makes a copy of each piece, so the recorded texts don't depend on the printer's own
// buffers after the call.
int record(const char *text, void *user) {
  static_cast<std::vector<std::string> *>(user)->emplace_back(text);
  return 0;
}

void BM_PrintThroughCallback(benchmark::State &state) {
  std::string out;
  for (auto _ : state) {
    // Empties the string but in practice keeps its capacity, so later iterations measure appending
    // rather than growth. The direct benchmark does the same.
    out.clear();
    sql92_print_parse_tree(statements, append, &out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["nodes"] = nodes;
  state.counters["bytes"] = static_cast<double>(out.size());
}

void BM_AppendPiecesDirectly(benchmark::State &state) {
  std::vector<std::string> recorded;
  sql92_print_parse_tree(statements, record, &recorded);
  std::vector<const char *> pieces;
  // Pointers are taken only once recorded is complete: a growing vector moves its strings, and a
  // short string may keep its characters inside the object, which would leave earlier pointers
  // dangling.
  for (const auto &p : recorded) pieces.push_back(p.c_str());
  std::string out;
  for (auto _ : state) {
    out.clear();
    // Goes through the same append() as the printer's callback, so both sides pay for finding each
    // piece's length.
    for (const char *p : pieces) append(p, &out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["pieces"] = static_cast<double>(pieces.size());
}

// For information: the walk alone, with a callback that keeps nothing.
int discard(const char *text, void *user) {
  *static_cast<size_t *>(user) += static_cast<unsigned char>(text[0]);
  return 0;
}

void BM_PrintToNothing(benchmark::State &state) {
  size_t sum = 0;
  for (auto _ : state) {
    sql92_print_parse_tree(statements, discard, &sum);
    benchmark::DoNotOptimize(sum);
  }
}

int not_handled(const void *, const qn_print_dialect *, PrintCallback, int) {
  return QN_PRINT_NOT_HANDLED;
}
const char *no_name(int32_t, char *, size_t, void *) { return nullptr; }
const char *no_identifier(const node_identifier *, char *, size_t, void *) { return nullptr; }
const char *no_type(const node_data_type *, char *, size_t, void *) { return nullptr; }

void print_through_dialect(benchmark::State &state, uint64_t kinds) {
  std::string out;
  qn_print_dialect d{};
  d.user_data = &out;
  d.size = sizeof d;
  d.node = not_handled;
  d.node_kinds = kinds;
  d.function_name = no_name;
  d.identifier = no_identifier;
  d.data_type = no_type;
  d.date_prefix = d.date_suffix = "'";
  const void *statement = statements->list->first->data;
  for (auto _ : state) {
    out.clear();
    sql92_print_expression_ex(statement, append, &d, QN_PRINT_DIALECT | QN_PRINT_SQL92);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}

// The baseline of the two above: the same statement, the same entry point,
// plain mode.
void BM_PrintStatementPlain(benchmark::State &state) {
  std::string out;
  const void *statement = statements->list->first->data;
  for (auto _ : state) {
    out.clear();
    sql92_print_expression_ex(statement, append, &out, QN_PRINT_SQL92);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}

void BM_PrintDialectHookEveryNode(benchmark::State &state) { print_through_dialect(state, 0); }
void BM_PrintDialectHookFiltered(benchmark::State &state) {
  print_through_dialect(state, QN_PRINT_KIND_BIT(NODE_SCALAR_FUNCTION));
}

BENCHMARK(BM_PrintThroughCallback);
BENCHMARK(BM_PrintStatementPlain);
BENCHMARK(BM_PrintDialectHookEveryNode);
BENCHMARK(BM_PrintDialectHookFiltered);
BENCHMARK(BM_PrintToNothing);
BENCHMARK(BM_AppendPiecesDirectly);

}  // namespace

int main(int argc, char **argv) {
  build();
  std::printf("tree of %d nodes\n", nodes);
  qnbench::Medians medians = qnbench::run(argc, argv);
  qnbench::ratio(medians, "print 10,000-node tree / append its pieces directly",
                 "BM_PrintThroughCallback", "BM_AppendPiecesDirectly", 1.5);
  qnbench::ratio(medians, "tree walk alone / append the pieces directly", "BM_PrintToNothing",
                 "BM_AppendPiecesDirectly", 0);
  qnbench::ratio(medians, "dialect, hook on every node, nothing handled / plain",
                 "BM_PrintDialectHookEveryNode", "BM_PrintStatementPlain", 1.3);
  qnbench::ratio(medians, "dialect, hook filtered to one kind / plain",
                 "BM_PrintDialectHookFiltered", "BM_PrintStatementPlain", 1.1);
  qn_mem_release_handle(memory);
  return 0;
}

// The printer's entry points, dispatch, identifiers, lists, the emitter's
// long pieces and the nesting limit.
#include <pthread.h>

#include <cinttypes>
#include <cstdio>
#include <thread>
#include <vector>

#include "internal/printer_impl.h"
#include "print_support.h"
#include "support/failalloc.h"

namespace {

using qntest::PieceList;
using qntest::Pieces;
using qntest::print_pieces;
using qntest::print_text;
using qntest::Tree;

std::string unexpected_text(const void *node, int kind) {
  char buf[80];
  // PRIxPTR prints the pointer at its full width in lower-case hex without a 0x prefix. With 16
  // hex digits and the longest 32-bit int the text needs 53 bytes including the terminator, so 80
  // are enough.
  std::snprintf(buf, sizeof buf, "<unexpected node type %" PRIxPTR "->%d>",
                reinterpret_cast<uintptr_t>(node), kind);
  return buf;
}

TEST(PrinterDispatch, StatementListSeparatesWithSemicolonOnlyBetween) {
  Tree t;
  auto *commit = t.make<node_commit>(NODE_COMMIT);
  auto *rollback = t.make<node_rollback>(NODE_ROLLBACK);
  Pieces two;
  // This entry point separates top-level items with "; ", while the expression printer tested next
  // uses ", " for the same kind of list.
  sql92_print_parse_tree(t.list({commit, rollback}), Pieces::record, &two);
  EXPECT_EQ(two.list, (PieceList{"COMMIT WORK ", "; ", "ROLLBACK WORK "}));

  Pieces one;
  sql92_print_parse_tree(t.list({commit}), Pieces::record, &one);
  EXPECT_EQ(one.list, (PieceList{"COMMIT WORK "}));

  // Both an empty list and a null tree go into one recorder, so a single check at the end covers
  // the two calls.
  Pieces none;
  sql92_print_parse_tree(t.list({}), Pieces::record, &none);
  sql92_print_parse_tree(nullptr, Pieces::record, &none);
  EXPECT_TRUE(none.list.empty());
}

TEST(PrinterDispatch, ElementListsSeparateWithComma) {
  Tree t;
  EXPECT_EQ(print_pieces(t.list({t.id("a")})), (PieceList{"a"}));
  EXPECT_EQ(print_pieces(t.list({t.id("a"), t.id("b"), t.id("c")})),
            (PieceList{"a", ", ", "b", ", ", "c"}));
  EXPECT_TRUE(print_pieces(t.list({})).empty());
  EXPECT_TRUE(print_pieces(nullptr).empty());
}

TEST(PrinterDispatch, KindsWithoutPrinterWriteTheirAddressAndKind) {
  Tree t;
  // Besides positive kinds without a printer, the list has zero, a negative number and 300, so
  // dispatch must cope with numbers outside a lookup range. The negative kind must appear with its
  // sign.
  for (int kind : {131, 149, 156, 99, 163, 0, -5, 300}) {
    auto *n = t.make<node_slots>(kind);
    EXPECT_EQ(print_pieces(n), (PieceList{unexpected_text(n, kind)})) << kind;
  }
  // The address is written whole, not cut to 32 bits.
  auto *n = t.make<node_slots>(131);
  std::string text = print_text(n);
  char full[32];
  std::snprintf(full, sizeof full, "%" PRIxPTR, reinterpret_cast<uintptr_t>(n));
  EXPECT_NE(text.find(full), std::string::npos) << text;
  // Printing goes on after an unexpected node.
  EXPECT_EQ(print_pieces(t.list({n, t.id("x")})), (PieceList{unexpected_text(n, 131), ", ", "x"}));
}

TEST(PrinterDispatch, IdentifiersQuoteAndDoubleInnerQuotes) {
  Tree t;
  // Unquoted text is copied as it is. Quoted text gets outer quotes and each inner quote is
  // doubled, so a lone quote becomes four and an empty name becomes two. The name with %s and %n
  // must come out unchanged, which fails if the text is ever used as a format string.
  struct Case {
    const char *text;
    bool quoted;
    const char *piece;
  } cases[] = {
      {"ab", false, "ab"},      {"ab", true, "\"ab\""}, {"a\"b", true, "\"a\"\"b\""},
      {"\"", true, "\"\"\"\""}, {"", true, "\"\""},     {"a%sb%n", true, "\"a%sb%n\""},
      {"it's", false, "it's"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(print_pieces(t.id(c.text, c.quoted)), (PieceList{c.piece})) << c.text;
}

TEST(PrinterEmit, LongQuotedIdentifierIsOnePiece) {
  Tree t;
  std::string name(5000, 'x');
  name[100] = '"';
  // The first part takes 101 characters so that it includes the quote at index 100; the extra
  // quote after it is the doubled one. The 5000 characters grow to 5003 with the outer pair.
  std::string expect = "\"" + name.substr(0, 101) + "\"" + name.substr(101) + "\"";
  EXPECT_EQ(print_pieces(t.id(name.c_str(), true)), (PieceList{expect}));
}

TEST(PrinterEmit, LongQuotedIdentifierWithoutMemoryStillWritesEveryByte) {
  Tree t;
  std::string name(3000, 'q');
  // The quote is the last character, so its doubling falls right before the closing quote, and the
  // output must end in three quotes.
  name[2999] = '"';
  node_header *id = t.id(name.c_str(), true);
  Pieces p;
  {
    // The failure is armed just for this block. The tree is built before it and the checks run
    // after it, so neither is affected.
    qntest::FailAllocAt fail(1);
    sql92_print_expression(id, Pieces::record, &p);
  }
  // More than one piece shows that the printer took its fallback path; the joined text then proves
  // that no byte was lost or repeated between pieces.
  EXPECT_GT(p.list.size(), 1u);
  EXPECT_EQ(p.joined(), "\"" + name + "\"\"");
}

TEST(PrinterEmit, FormattedPieceLongerThanTheStackBufferArrivesWhole) {
  Pieces p;
  qn::PrintContext ctx{&p, 0, 0, 0};
  std::string big(1000, 'z');
  qn::emit(Pieces::record, &ctx, "<%s|%d>", big.c_str(), 7);
  EXPECT_EQ(p.list, (PieceList{"<" + big + "|7>"}));
}

TEST(PrinterEntry, ModeZeroAndPrintExpressionAgree) {
  Tree t;
  auto *e = t.make<node_expression>(NODE_EXPRESSION);
  e->expression_class = QN_EXPR_OPERATOR;
  e->op = QN_OP_EQ;
  e->left = t.column("a");
  e->right = t.integer(1);
  e->pass_through = 1;
  auto *both = t.list({e, t.op(QN_OP_LT, t.column("b"), t.integer(2))});
  Pieces a;
  sql92_print_expression(both, Pieces::record, &a);
  EXPECT_EQ(a.list, print_pieces(both, QN_PRINT_SQL92));
  EXPECT_EQ(a.joined(), " (0=0) , ( b < 2  )");
}

// Prints a chain of nested operator expressions `levels` deep on a thread
// whose stack is only what the header promises to need.
struct DeepRun {
  const void *tree;
  // Filled by the printing thread and read by the caller after the join, so it needs no lock.
  std::string text;
};

// Runs on the small stack and does nothing there but print and join the pieces. The tree is built,
// and the text checked, on the caller's normal stack.
void *print_deep(void *arg) {
  auto *run = static_cast<DeepRun *>(arg);
  Pieces p;
  sql92_print_expression(run->tree, Pieces::record, &p);
  run->text = p.joined();
  return nullptr;
}

std::string print_on_small_stack(const void *tree) {
  size_t stack = QN_PRINT_STACK_NEED;
#if defined(__SANITIZE_ADDRESS__)
  stack *= 8;  // sanitizer frames carry red zones
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  // This check sits in its own nested condition because a preprocessor without __has_feature could
  // not parse the call, even behind a defined() test.
  stack *= 8;
#endif
#endif
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack);
  DeepRun run{tree, {}};
  pthread_t th;
  EXPECT_EQ(pthread_create(&th, &attr, print_deep, &run), 0);
  // The join must come before the return, since the thread writes into run, which lives in this
  // frame.
  pthread_join(th, nullptr);
  pthread_attr_destroy(&attr);
  return run.text;
}

const void *nested(Tree &t, int levels) {
  const void *e = t.integer(0);
  // Each round makes the previous expression the left operand, so the tree grows down its left
  // side. Two levels print as "( ( 0  + 1  ) + 1  )". Using a loop keeps the construction itself
  // from needing deep recursion.
  for (int i = 0; i < levels; i++) e = t.op(QN_OP_PLUS, e, t.integer(1));
  return e;
}

size_t count(const std::string &s, const std::string &what) {
  size_t n = 0;
  // The search resumes one character after each hit, so overlapping matches would be counted as
  // well.
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) n++;
  return n;
}

TEST(PrinterDepth, TreeAtTheSupportedDepthPrintsWhole) {
  Tree t;
  // The root is level 1; the deepest leaves sit one level below the last
  // expression.
  const int levels = QN_PRINT_MAX_DEPTH - 1;
  ASSERT_GE(levels, 10000);
  std::string text = print_on_small_stack(nested(t, levels));
  EXPECT_EQ(count(text, "( "), static_cast<size_t>(levels));
  EXPECT_EQ(count(text, " + "), static_cast<size_t>(levels));
  EXPECT_EQ(text.find("<nesting too deep>"), std::string::npos);
  EXPECT_EQ(text.substr(0, 6), "( ( ( ");
  // The innermost expression starts after levels - 1 opening brackets of two characters each; with
  // two levels it would be at offset 2. Together with the next check this covers both ends of the
  // text.
  EXPECT_EQ(text.find("( 0  + 1  )"), 2 * static_cast<size_t>(levels - 1));
  EXPECT_EQ(text.substr(text.size() - 8), ") + 1  )");
}

TEST(PrinterDepth, DeeperTreeIsCutWithAMarker) {
  Tree t;
  std::string text = print_on_small_stack(nested(t, QN_PRINT_MAX_DEPTH + 50));
  // The two children of the last expression within the limit are replaced;
  // every expression above them still closes.
  EXPECT_EQ(count(text, "<nesting too deep>"), 2u);
  // The 50 expressions beyond the limit add no brackets, so both counts equal the limit and not
  // the real depth of the tree.
  EXPECT_EQ(count(text, "( "), static_cast<size_t>(QN_PRINT_MAX_DEPTH));
  EXPECT_EQ(count(text, " )"), static_cast<size_t>(QN_PRINT_MAX_DEPTH));
}

// ctest-label: concurrency
TEST(PrinterConcurrency, EightThreadsPrintTheSameTree) {
  Tree t;
  auto *sel = t.make<node_select_statement>(NODE_SELECT_STATEMENT);
  sel->query = t.select_all("t", t.op(QN_OP_EQ, t.column("a"), t.text("x\"y'z")));
  // Combines a string and an identifier containing quotes with a 500-level expression, so the
  // threads go through quoting and deep recursion at the same time.
  auto *stmts = t.list({sel, t.id("q\"q", true), nested(t, 500)});
  Pieces one;
  sql92_print_parse_tree(stmts, Pieces::record, &one);
  std::string expect = one.joined();
  // Each thread keeps the first text that differs, or the expected one.
  std::vector<std::string> got(8, expect);
  std::vector<std::thread> threads;
  // Each thread holds a reference to its own element of got. The vector is not resized while they
  // run, so the references stay valid and no two threads write the same string.
  for (auto &g : got)
    threads.emplace_back([&stmts, &g] {
      for (int i = 0; i < 50; i++) {
        Pieces p;
        sql92_print_parse_tree(stmts, Pieces::record, &p);
        if (p.joined() != g) {
          g = p.joined();
          // Stops at the first difference; going on would compare later rounds with the wrong text
          // just stored.
          return;
        }
      }
    });
  for (auto &th : threads) th.join();
  // The comparison waits until all threads have been joined, so the strings are read after the
  // last write.
  for (const auto &g : got) EXPECT_EQ(g, expect);
}

// A statement list that reaches every way the printer hands out pieces:
// keyword texts, formatted pieces, identifiers (a quoted one longer than
// the stack buffer), lists, the per-element EXTRACT and POSITION
// arguments, and the character-by-character and byte-by-byte values.
node_list *sizable_statements(Tree &t) {
  auto *extract = t.make<node_scalar_function>(NODE_SCALAR_FUNCTION);
  extract->function_id = 25;
  extract->arguments = t.list({t.integer(1), t.column("d")});
  auto *position = t.make<node_scalar_function>(NODE_SCALAR_FUNCTION);
  position->function_id = 44;
  position->arguments = t.list({t.text("a"), t.column("s")});
  auto *bytes = t.value(VT_BINARY);
  static unsigned char data[] = {0x0A, 0xFF, 0x10};
  bytes->data.string_value = reinterpret_cast<char *>(data);
  bytes->length = 3;
  auto *cast = t.make<node_cast_expression>(NODE_CAST_EXPRESSION);
  cast->operand = t.column("n");
  cast->data_type = t.data_type(SQL_NUMERIC);
  reinterpret_cast<node_data_type *>(cast->data_type)->precision_scale = t.precision_scale(10, 2);
  auto *in = t.make<node_in_predicate>(NODE_IN_PREDICATE);
  in->operand = t.column("k");
  in->values = t.list({t.integer(1), t.integer(2), t.integer(3)});
  auto *both = t.make<node_expression>(NODE_EXPRESSION);
  both->expression_class = QN_EXPR_AND;
  both->left = t.op(QN_OP_EQ, t.column("name"), t.text("O'Brien"));
  both->right = Tree::h(in);

  auto *prolog = t.make<node_select_prolog>(NODE_SELECT_PROLOG);
  prolog->set_quantifier = QN_SETQ_DISTINCT;
  std::string long_name(400, 'w');
  prolog->select_list = t.list({extract, position, t.op(QN_OP_PLUS, t.column("a"), cast), bytes,
                                t.id(long_name.c_str(), true)});
  auto *ref = t.make<node_table_reference>(NODE_TABLE_REFERENCE);
  ref->table_name = t.table("t");
  prolog->table_references = t.list({ref});
  prolog->search_condition = Tree::h(both);
  auto *core = t.make<node_query_specification>(NODE_QUERY_SPECIFICATION);
  core->prolog = Tree::h(prolog);
  auto *sel = t.make<node_select_statement>(NODE_SELECT_STATEMENT);
  sel->query = Tree::h(core);

  auto *del = t.make<node_delete_searched>(NODE_DELETE_SEARCHED);
  del->table_name = t.table("u");
  del->search_condition = t.op(QN_OP_LT, t.column("x"), t.integer(10));
  return t.list({sel, t.make<node_commit>(NODE_COMMIT), del});
}

// A sink that takes the first fail_at - 1 pieces and refuses the next one
// with its own number.
struct FailingSink {
  explicit FailingSink(long n) : fail_at(n) {}
  long fail_at;
  long calls = 0;
  PieceList kept;
  static int take(const char *text, void *user) {
    auto *s = static_cast<FailingSink *>(user);
    if (++s->calls >= s->fail_at) return static_cast<int>(1000 + s->fail_at);
    s->kept.emplace_back(text);
    return 0;
  }
};

TEST(PrinterStop, RefusedPieceStopsTheWalkAndIsReturned) {
  Tree t;
  node_list *statements = sizable_statements(t);
  Pieces all;
  ASSERT_EQ(sql92_print_parse_tree(statements, Pieces::record, &all), 0);
  const long total = static_cast<long>(all.list.size());
  ASSERT_GT(total, 60);
  for (long n = 1; n <= total; n++) {
    FailingSink sink{n};
    int rc = sql92_print_parse_tree(statements, FailingSink::take, &sink);
    EXPECT_EQ(rc, 1000 + n) << "failing at piece " << n;
    EXPECT_EQ(sink.calls, n) << "the callback was called again after piece " << n;
    EXPECT_EQ(sink.kept, PieceList(all.list.begin(), all.list.begin() + (n - 1))) << n;
  }
  // A sink that never refuses sees every piece.
  FailingSink patient{total + 1};
  EXPECT_EQ(sql92_print_parse_tree(statements, FailingSink::take, &patient), 0);
  EXPECT_EQ(patient.kept, all.list);
}

TEST(PrinterStop, OneNodeEntryPointsReturnTheRefusal) {
  Tree t;
  node_list *statements = sizable_statements(t);
  Pieces all;
  ASSERT_EQ(sql92_print_expression_ex(statements, Pieces::record, &all, QN_PRINT_PASS), 0);
  const long total = static_cast<long>(all.list.size());
  for (long n = 1; n <= total; n++) {
    FailingSink ex{n}, plain{n};
    EXPECT_EQ(sql92_print_expression_ex(statements, FailingSink::take, &ex, QN_PRINT_PASS),
              1000 + n);
    EXPECT_EQ(ex.calls, n);
    EXPECT_EQ(sql92_print_expression(statements, FailingSink::take, &plain), 1000 + n);
    EXPECT_EQ(plain.calls, n);
  }
  // Any non-zero result stops, negative ones too.
  auto refuse = [](const char *, void *) { return -1; };
  EXPECT_EQ(sql92_print_expression(statements, refuse, nullptr), -1);
}

}  // namespace

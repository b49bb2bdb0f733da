// The function catalogues, their lookups, dispatch and the shared handler
// machinery (argument readers, long arguments, the error exit).
#include "qnsupp/functions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "internal/functions_impl.h"
#include "qnsupp/longdata.h"
#include "support/exec_fixture.h"
#include "support/failalloc.h"

namespace {

// The descriptor's layout on LP64 hosts: fields in their published order
// with natural alignment.
static_assert(offsetof(FunctionInfo, name) == 0);
static_assert(offsetof(FunctionInfo, id) == 8);
static_assert(offsetof(FunctionInfo, arg_count) == 12);
static_assert(offsetof(FunctionInfo, handler) == 16);
// The fields from result_types on leave no padding: arg_types starts at 28 and result_sql_type at
// 68, so the argument classes take exactly 40 bytes. The last field then ends at 72, a multiple of
// the 8-byte pointer alignment, so the size needs no tail padding. A changed QN_FUNCTION_MAX_ARGS
// or a reordered field fails to compile here.
static_assert(offsetof(FunctionInfo, result_types) == 24);
static_assert(offsetof(FunctionInfo, arg_types) == 28);
static_assert(offsetof(FunctionInfo, result_sql_type) == 68);
static_assert(sizeof(FunctionInfo) == 72);

// The table comes in as an array reference so that N is deduced and cannot disagree with the
// table. Comparing neighbours is enough for a total order, and the strict less-than also refuses
// two rows with the same name, which a search by name could not tell apart.
template <size_t N>
void expect_sorted(const FunctionInfo (&table)[N]) {
  for (size_t i = 1; i < N; i++)
    EXPECT_LT(qn::compare_function(&table[i - 1], &table[i]), 0)
        << table[i - 1].name << " must sort before " << table[i].name;
}

// The sizes are fixed as well as the order, so a row added or dropped has to be acknowledged here.
// The two tables are checked apart because each form of name is looked up in its own table.
TEST(FunctionCatalogue, TablesAreInSearchOrder) {
  ASSERT_EQ(std::size(qn::functions), 73u);
  ASSERT_EQ(std::size(qn::scalar_functions), 8u);
  expect_sorted(qn::functions);
  expect_sorted(qn::scalar_functions);
}

// The result is compared exactly with -1, 0 and 1, not only by sign. Letter case does not count,
// and the fold goes to upper case: 'A' is 0x41 and the underscore 0x5F, so CHARACTER_LENGTH
// precedes CHAR_LENGTH. Folding to lower case would put 'a', 0x61, after the underscore and
// reverse the two.
TEST(FunctionCatalogue, CompareFunctionOrdersNames) {
  struct Case {
    const char *a, *b;
    int expected;
  } cases[] = {
      {"", "", 0},
      {"", "A", -1},
      {"A", "", 1},
      {"char", "CHAR", 0},
      {"CHAR", "CHARACTER_LENGTH", -1},
      {"CHARACTER_LENGTH", "CHAR_LENGTH", -1},  // underscore after letters
      {"CURRENT_TIMESTAMP", "CURTIME", -1},
      {"LOG", "LOG10", -1},
      {"LOG10", "LOG", 1},
      {"\xe9", "A", -1},  // bytes above 0x7F are negative characters
  };
  for (const Case &c : cases) {
    const char *a = c.a, *b = c.b;
    // The comparison gets the address of a name pointer here and the address of a whole row in
    // expect_sorted. Both work because name is the first field of FunctionInfo, at offset 0, so
    // moving that field would break searches that pass a bare name.
    EXPECT_EQ(qn::compare_function(&a, &b), c.expected) << c.a << " vs " << c.b;
  }
}

TEST(FunctionCatalogue, EveryRowIsFoundByItsName) {
  for (const FunctionInfo &f : qn::functions) {
    std::string lower(f.name);
    // The cast to unsigned char matters because tolower is undefined for negative values other
    // than EOF, and plain char may be signed.
    for (char &ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(sql92_get_function_id(f.name, 0), f.id) << f.name;
    EXPECT_EQ(sql92_get_function_id(lower.c_str(), 0), f.id) << lower;
  }
  for (const FunctionInfo &f : qn::scalar_functions)
    EXPECT_EQ(sql92_get_function_id(f.name, 1), f.id) << f.name;
}

// The form chooses the table: 0 means the ordinary functions and a nonzero value the SQL-92 ones,
// so 7 acts like 1 and Char_Length gives -1. A match needs the whole name; SUBSTRIN and SUBSTRINGS
// both miss. ABS has id 0, so a caller must compare with QN_FUNCTION_UNKNOWN and not test for
// zero.
TEST(FunctionCatalogue, LookupByName) {
  struct Case {
    const char *name;
    int32_t form;
    int32_t id;
  } cases[] = {
      {"substring", 0, 60},
      {"SUBSTRING", 1, -4},
      {"LOWER", 0, QN_FUNCTION_UNKNOWN},
      {"LCASE", 1, QN_FUNCTION_UNKNOWN},
      {"LCASE", 0, 30},
      {"Char_Length", 7, -1},
      {"SUBSTRIN", 0, QN_FUNCTION_UNKNOWN},
      {"SUBSTRINGS", 0, QN_FUNCTION_UNKNOWN},
      {"", 0, QN_FUNCTION_UNKNOWN},
      {"TRIM", 1, QN_FUNCTION_UNKNOWN},
      {"log10", 0, 35},
      {"ABS", 0, 0},
      {"YEAR", 0, 68},
      {"UPPER", 1, -8},
      {"BIT_LENGTH", 1, -6},
  };
  for (const Case &c : cases)
    EXPECT_EQ(sql92_get_function_id(c.name, c.form), c.id) << c.name << " form " << c.form;
  EXPECT_EQ(sql92_get_function_id(nullptr, 0), QN_FUNCTION_UNKNOWN);
}

// No form is passed because the id alone tells the tables apart: the SQL-92 ids are negative.
// Names can share an id, and then the row that sorts first answers. SUBSTRING looks up as 60, yet
// 60 gives back SUBSTR, so going from name to id to name need not return the same name.
TEST(FunctionCatalogue, LookupById) {
  struct Case {
    int32_t id;
    const char *name;  // null: no row
  } cases[] = {
      {9, "CHARACTER_LENGTH"},
      {14, "CURDATE"},
      {15, "CURRENT_TIME"},
      {60, "SUBSTR"},
      {-1, "CHARACTER_LENGTH"},
      {-7, "LOWER"},
      {-4, "SUBSTRING"},
      {0, "ABS"},
      {68, "YEAR"},
      {-5, nullptr},
      {69, nullptr},
      {-99, nullptr},
  };
  for (const Case &c : cases) {
    const char *name = sql92_get_function_name(c.id);
    const FunctionInfo *info = sql92_get_function_info(c.id);
    if (!c.name) {
      EXPECT_EQ(name, nullptr) << c.id;
      EXPECT_EQ(info, nullptr) << c.id;
      continue;
    }
    ASSERT_NE(name, nullptr) << c.id;
    EXPECT_STREQ(name, c.name);
    ASSERT_NE(info, nullptr);
    // This compares pointers, not text: both lookups must lead to the same row, and the name
    // returned is the table's own storage, not a copy.
    EXPECT_EQ(info->name, name);  // the table's own text, first row wins
    EXPECT_EQ(info->id, c.id);
  }
}

TEST(FunctionCatalogue, ArgumentRanges) {
  struct Case {
    int32_t id, least, greatest;
  } cases[] = {
      {33, 2, 3}, {15, 0, 1}, {16, 0, 1}, {43, 0, 0}, {-4, 3, 3}, {48, 0, 1},
      {29, 4, 4}, {60, 3, 3}, {-3, 2, 2}, {-5, 0, 0}, {69, 0, 0}, {1000, 0, 0},
  };
  for (const Case &c : cases) {
    // Both outputs start at -1 so that the expected zeros prove a write. An id without a row, such
    // as -5, 69 or 1000, must still set both to 0; leaving them untouched would fail here.
    int32_t least = -1, greatest = -1;
    sql92_get_function_arg_range(c.id, &least, &greatest);
    EXPECT_EQ(least, c.least) << c.id;
    EXPECT_EQ(greatest, c.greatest) << c.id;
  }
}

TEST(FunctionCatalogue, UnusedArgumentPositionsAreZero) {
  auto check = [](const FunctionInfo &f) {
    EXPECT_EQ(f.result_sql_type, 0) << f.name;
    EXPECT_NE(f.handler, nullptr) << f.name;
    for (int i = f.arg_count; i < QN_FUNCTION_MAX_ARGS; i++)
      EXPECT_EQ(f.arg_types[i], 0u) << f.name;
    // A described position must name some class. By documented_in_class below, a zero mask admits
    // no value type, so a row with a forgotten class would refuse each argument that is not NULL.
    for (int i = 0; i < f.arg_count; i++) EXPECT_NE(f.arg_types[i], 0u) << f.name;
  };
  for (const FunctionInfo &f : qn::functions) check(f);
  for (const FunctionInfo &f : qn::scalar_functions) check(f);
}

TEST(FunctionCatalogue, IdNamesAgreeWithTheCatalogues) {
  struct Row {
    const char *name;
    int32_t id;
  };
// The row's own id is ignored on purpose: the stringized name is paired with the QN_FN_ constant
// made from the same token. The checks below therefore compare the constants with the catalogue,
// not the row list with itself.
#define QN_TEST_ROW(name, id) {#name, QN_FN_##name},
  const Row rows[] = {QN_FUNCTION_ROWS(QN_TEST_ROW)};
#undef QN_TEST_ROW
#define QN_TEST_ROW(name, id) {#name, QN_FN_SQL92_##name},
  const Row sql92_rows[] = {QN_SQL92_FUNCTION_ROWS(QN_TEST_ROW)};
#undef QN_TEST_ROW
  // Rows are compared by index, so the name list must follow the table's sort order as well as its
  // contents. The size check comes first to keep that index inside both arrays; a failed ASSERT
  // leaves only this lambda, and the second call of agree still runs.
  auto agree = [](const auto &table, const auto &names, int32_t form) {
    ASSERT_EQ(std::size(table), std::size(names));
    for (size_t i = 0; i < std::size(table); i++) {
      EXPECT_STREQ(table[i].name, names[i].name) << "row " << i;
      EXPECT_EQ(table[i].id, names[i].id) << names[i].name;
      EXPECT_EQ(sql92_get_function_id(names[i].name, form), names[i].id) << names[i].name;
    }
  };
  agree(qn::functions, rows, 0);
  agree(qn::scalar_functions, sql92_rows, 1);
  // The names other families use, and the form no catalogue holds.
  EXPECT_EQ(QN_FN_EXTRACT, 25);
  EXPECT_STREQ(sql92_get_function_name(QN_FN_EXTRACT), "EXTRACT");
  EXPECT_EQ(QN_FN_SQL92_TRIM, -5);
  // The id -5 has a constant but no row, so lookups by id give null and its argument range is 0 to
  // 0. Code that starts from this constant must be ready for the null.
  EXPECT_EQ(sql92_get_function_name(QN_FN_SQL92_TRIM), nullptr);
}

// ---- dispatch ---------------------------------------------------------------

struct Recorded {
  // What the last call of recording_handler received. The record is a global because a handler has
  // no place for test state, so each test resets it with Recorded{} before it dispatches.
  int calls;
  ExecContext *ctx;
  int32_t count;
  Value **args;
  int32_t ifnull_only;
  void *eval_data;
  const FunctionInfo *info;
} recorded;

Value *recording_handler(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                         void *eval_data, const FunctionInfo *info) {
  // The old call count is read before the assignment replaces the whole record, so calls keeps
  // counting while the other fields show the latest call. Returning args[0] lets the test see that
  // execute_function passes the handler's result through.
  recorded = Recorded{recorded.calls + 1, ctx, count, args, ifnull_only, eval_data, info};
  return args ? args[0] : nullptr;
}

class FunctionDispatch : public qntest::ExecFixture {};

TEST_F(FunctionDispatch, HandsEverythingToTheHandler) {
  FunctionInfo copy = *sql92_get_function_info(QN_FN_CONCAT);  // a caller's copy
  // Only the copy gets the new handler. That the recorder runs, and that it sees &copy as its
  // info, shows that dispatch uses the descriptor it is given and does not look the function up
  // again by id.
  copy.handler = recording_handler;
  Value a{}, b{};
  a.value_type = b.value_type = VT_CHAR;  // in CONCAT's classes
  Value *args[] = {&a, &b};
  int data = 0;
  recorded = Recorded{};
  EXPECT_EQ(execute_function(&copy, &ctx, 2, args, 0, &data), &a);
  EXPECT_EQ(recorded.calls, 1);
  EXPECT_EQ(recorded.ctx, &ctx);
  EXPECT_EQ(recorded.count, 2);
  EXPECT_EQ(recorded.args, args);
  EXPECT_EQ(recorded.ifnull_only, 0);
  EXPECT_EQ(recorded.eval_data, &data);
  EXPECT_EQ(recorded.info, &copy);
}

TEST_F(FunctionDispatch, IfnullOnlyRunsNothingElse) {
  Value a{};
  Value *args[] = {&a};
  recorded = Recorded{};
  FunctionInfo copy = *sql92_get_function_info(2);
  copy.handler = recording_handler;
  EXPECT_EQ(execute_function(&copy, &ctx, 1, args, 1, nullptr), nullptr);
  EXPECT_EQ(recorded.calls, 0);
  // A catalogue row is not run either: no result node, no record.
  for (const FunctionInfo &f : qn::functions) {
    // Rows handled by func_ifnull are left out because the null result is expected only of the
    // others.
    if (f.handler == func_ifnull) continue;
    EXPECT_EQ(execute_function(&f, &ctx, 1, args, 1, nullptr), nullptr) << f.name;
  }
  // The argument has value type 0, which a class such as YEAR's does not admit. A count of zero
  // therefore also shows that ifnull_only is looked at before the argument classes; a refusal
  // would have posted a record and jumped with no recovery point set.
  EXPECT_EQ(header->record_count, 0);
  EXPECT_EQ(execute_function(nullptr, &ctx, 0, nullptr, 0, nullptr), nullptr);
}

TEST_F(FunctionDispatch, RunsACatalogueHandler) {
  Value arg{};
  arg.kind = NODE_VALUE;
  arg.value_type = VT_CHAR;
  char text[] = "hello  ";
  arg.data.string_value = text;
  arg.length = 7;
  Value *args[] = {&arg};
  Value *r = nullptr;
  // A handler reports failure by jumping, so calls that may fail run inside run_guarded, which
  // gives 0 when the body came back normally and -1 after a jump. The result is stored through the
  // captured r. The text has 7 bytes, two of them trailing blanks that LENGTH does not count,
  // hence 5.
  ASSERT_EQ(run_guarded([&] {
              r = execute_function(sql92_get_function_info(32), &ctx, 1, args, 0, nullptr);
            }),
            0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->value_type, VT_INTEGER);
  EXPECT_EQ(r->data.int_value, 5);  // LENGTH
}

// ---- the error exit -------------------------------------------------------

TEST_F(FunctionDispatch, ErrorExitPostsAndJumps) {
  struct Case {
    const char *sqlstate, *message;
  } cases[] = {{"HY000", "Extract from LONG VARCHAR error"},
               {"22012", "Division by zero"},
               {"HY001", "100% of %s taken literally"}};
  for (const Case &c : cases) {
    // Records from earlier cases stay in the header, so each case expects one more than it found.
    // The two return codes are zeroed for the same reason: otherwise the SQL_ERROR of the case
    // before would satisfy the checks. The message with percent signs must arrive unchanged, so it
    // may not serve as a format string.
    int32_t before = header->record_count;
    header->return_code = 0;
    ctx.return_code = 0;
    bool after_call = false;
    int jumped = run_guarded([&] {
      qn::exec_distinct_error(&ctx, c.sqlstate, c.message);
      after_call = true;
    });
    EXPECT_EQ(jumped, -1);
    EXPECT_FALSE(after_call);
    EXPECT_EQ(header->record_count, before + 1);
    EXPECT_EQ(header->return_code, SQL_ERROR);
    EXPECT_EQ(ctx.return_code, SQL_ERROR);
    ASSERT_NE(last_record(), nullptr);
    EXPECT_EQ(last_sqlstate(), c.sqlstate);
    EXPECT_EQ(last_message(), std::string("[" QN_DIAG_DEFAULT_ORIGIN "]") + c.message);
    EXPECT_STREQ(last_record()->subclass_origin, "ODBC3.0");
    EXPECT_EQ(last_record()->class_origin, QN_CLASS_ODBC3);
    EXPECT_EQ(last_record()->native_error, 0);
    EXPECT_EQ(last_record()->column_number, 0);
    EXPECT_EQ(last_record()->row_number, 0);
  }
}

// ---- the start of a handler and its text result ---------------------------

class HandlerMachinery : public qntest::ExecFixture {};

TEST_F(HandlerMachinery, BeginResultLooksAtTheCountThenTheFirstNArguments) {
  Value given{}, missing{};
  given.value_type = VT_INTEGER;
  missing.value_type = VT_INTEGER;
  missing.null_indicator = SQL_NULL_DATA;
  Value *args[] = {&given, &missing};
  struct Case {
    const char *what;
    int32_t count;
    Value **args;
    int32_t n;
    bool has_result, is_null;
  } cases[] = {
      {"NULL past the first n is not looked at", 2, args, 1, true, false},
      {"a NULL among the first n", 2, args, 2, true, true},
      {"fewer than n arguments", 1, args, 2, false, false},
      {"no array though n > 0", 2, nullptr, 1, false, false},
      {"no arguments read", 0, nullptr, 0, true, false},
  };
  for (const Case &c : cases) {
    // Three outcomes have to be told apart. Too few arguments, or no array when n is above 0, give
    // no node; a NULL among the first n gives a node already marked NULL; otherwise the node is
    // ready for a value. With count 1 and n 2 the result is null, and no record is posted for it.
    Value *r = qn::begin_result(&ctx, c.count, c.args, c.n, VT_DOUBLE);
    if (!c.has_result) {
      EXPECT_EQ(r, nullptr) << c.what;
      continue;
    }
    ASSERT_NE(r, nullptr) << c.what;
    EXPECT_EQ(r->kind, NODE_VALUE) << c.what;
    EXPECT_EQ(r->value_type, VT_DOUBLE) << c.what;
    EXPECT_EQ(qn::is_null(r), c.is_null) << c.what;
  }
  EXPECT_EQ(header->record_count, 0);

  // No node: null, reported on the statement without a jump, the report
  // needing no memory of its own.
  qn::mem_cache_drain();  // so the node needs a system allocation
  {
    qntest::FailAllocAt fail(1);
    EXPECT_EQ(qn::begin_result(&ctx, 2, args, 2, VT_DOUBLE), nullptr);
  }
  ASSERT_EQ(header->record_count, 1);
  EXPECT_EQ(last_sqlstate(), "HY001");
  EXPECT_EQ(last_message(), "[" QN_DIAG_DEFAULT_ORIGIN "]Memory allocation error");
  EXPECT_STREQ(last_record()->subclass_origin, "ODBC3.0");
  EXPECT_EQ(header->return_code, SQL_ERROR);
  EXPECT_EQ(ctx.return_code, SQL_ERROR);
}

TEST_F(HandlerMachinery, SetTextCopyHoldsItsOwnTerminatedPrefix) {
  const char source[] = "abcdef";
  // The node starts as VT_INTEGER so that the check for VT_CHAR below proves that set_text_copy
  // changes the type itself. Three of six bytes are copied, so the terminator cannot come from the
  // source and must be added. A null source is accepted with length 0 and gives an empty text, not
  // a null pointer.
  Value *r = qn::new_result(&ctx, VT_INTEGER);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(run_guarded([&] { qn::set_text_copy(&ctx, nullptr, r, source, 3, qn::kMsgMemory); }),
            0);
  EXPECT_EQ(r->value_type, VT_CHAR);
  EXPECT_EQ(r->length, 3);
  EXPECT_NE(r->data.string_value, source);
  EXPECT_STREQ(r->data.string_value, "abc");
  ASSERT_EQ(run_guarded([&] { qn::set_text_copy(&ctx, nullptr, r, nullptr, 0, qn::kMsgMemory); }),
            0);
  EXPECT_EQ(r->length, 0);
  EXPECT_STREQ(r->data.string_value, "");

  // A length no result can hold is refused before anything is read.
  EXPECT_EQ(run_guarded([&] {
              qn::set_text_copy(&ctx, nullptr, r, source, qn::kMaxResultLength + 1,
                                qn::kMsgMemoryZimp);
            }),
            -1);
  // The text is that of kMsgMemoryZimp, the message handed in, so the exit uses the caller's
  // wording and not a fixed one.
  expect_error("HY001", "Memory allocation error zimp", "ODBC3.0");
}

// ---- reading long arguments -------------------------------------------------

// A long value played by a script: the total it reports and the bytes it
// holds. Each extract fills the destination up to its stated size, so an
// overstated size shows up as a write past the copy under ASan.
struct FakeLong {
  std::string data;
  // Kept apart from data.size() so that a script can report a wrong total, such as 4 for a text of
  // 14 bytes, or a negative one.
  int32_t reported_total;
  size_t position;
  int fail_on_call;  // 1-based extract call that fails; 0 none
  int calls;
  int rewinds;
};
FakeLong fake;

// The size includes the terminator, as in the real text extraction. For "hello world" and size 12
// the room is 11, all 11 bytes are copied, out[11] becomes 0 and the result is QN_OK. Only the
// first call since a rewind reports the total, so a reader has to keep it. Even with size 0 one
// byte is written, the terminator.
int fake_extract(long_buffer *, char *out, int32_t size, int32_t *total, int) {
  fake.calls++;
  if (fake.calls == fake.fail_on_call) return QN_LONG_READ_ERROR;
  if (total) *total = fake.calls == 1 ? fake.reported_total : 0;
  size_t room = size > 0 ? static_cast<size_t>(size) - 1 : 0;
  size_t n = std::min(room, fake.data.size() - fake.position);
  memcpy(out, fake.data.data() + fake.position, n);
  out[n] = 0;
  fake.position += n;
  return fake.position < fake.data.size() ? QN_TRUNCATED : QN_OK;
}

// The call count goes back to 0 too, so fail_on_call counts extractions from the latest rewind.
void fake_rewind(long_buffer *) {
  fake.position = 0;
  fake.calls = 0;
  fake.rewinds++;
}

class LongArguments : public qntest::ExecFixture {
 protected:
  void SetUp() override {
    ExecFixture::SetUp();
    connection.extract_long = fake_extract;
    connection.rewind_long = fake_rewind;
    value.kind = NODE_VALUE;
    value.value_type = VT_LONG_CHAR;
  }
  // Reads value; returns the text, or "<exit>" when the error exit was taken.
  std::string read() {
    qn::Scratch scratch{};
    qn::TextArg t{};
    if (run_guarded([&] { t = qn::read_text(&ctx, &scratch, &value); }) != 0) return "<exit>";
    // The string is built before the scratch memory is released, since t.text may point into it.
    std::string s(t.text, t.length);
    qn::release_scratch(&ctx, &scratch);
    return s;
  }
  Value value{};
};

TEST_F(LongArguments, ReadInFullAfterARewind) {
  struct Case {
    std::string data;
    int32_t total;
    const char *expected;
  } cases[] = {
      {"hello world", 11, "hello world"},
      {"", 0, ""},
      {"x", 1, "x"},
      {"more than said", 4, "more"},  // never past the copy of total + 1 bytes
  };
  for (const Case &c : cases) {
    // Reading starts at position 7, as if someone had read the value before. That is inside "hello
    // world" and past the end of "x", so the expected texts appear only if read_text rewinds
    // first, and it must do so exactly once.
    fake = FakeLong{c.data, c.total, 7, 0, 0, 0};
    EXPECT_EQ(read(), c.expected) << c.data;
    EXPECT_EQ(fake.rewinds, 1);
  }
}

TEST_F(LongArguments, FailuresTakeTheExtractExit) {
  struct Case {
    int fail_on_call;
    int32_t total;
  } cases[] = {{1, 5}, {2, 5}, {0, -1}};
  // The three cases are a failure of the first extraction, a failure of the second, and a first
  // one that succeeds but reports a total of -1. That the second can fail at all shows that
  // read_text extracts more than once. Each ends in the same message.
  for (const Case &c : cases) {
    fake = FakeLong{"abcde", c.total, 0, c.fail_on_call, 0, 0};
    EXPECT_EQ(read(), "<exit>") << c.fail_on_call;
    EXPECT_EQ(last_sqlstate(), "HY000");
    EXPECT_EQ(last_message(), "[" QN_DIAG_DEFAULT_ORIGIN "]Extract from LONG VARCHAR error");
  }
  connection.rewind_long = nullptr;
  fake = FakeLong{"abcde", 5, 0, 0, 0, 0};
  EXPECT_EQ(read(), "<exit>");
  EXPECT_EQ(last_sqlstate(), "HY000");
}

TEST_F(LongArguments, CopyThatCannotBeAllocated) {
  fake = FakeLong{"abcde", 5, 0, 0, 0, 0};
  std::string got;
  {
    qntest::FailAllocAt fail(1);
    got = read();
  }
  EXPECT_EQ(got, "<exit>");
  // The record itself could not be posted while memory was refused; the
  // return codes show the exit.
  EXPECT_EQ(ctx.return_code, SQL_ERROR);
  EXPECT_EQ(header->return_code, SQL_ERROR);
}

TEST(FunctionSizes, AddAndMultiplyRefuseWhatDoesNotFit) {
  // A size above the limit becomes kMax + 1, the value set_text_copy refuses, so sizes can be
  // chained and checked once at the end. 65536 times 32768 is 2147483648, beyond the limit, while
  // their sum, 98304, fits. SIZE_MAX plus 2 would wrap round to 1 in plain arithmetic and pass as
  // a small size.
  constexpr size_t kMax = qn::kMaxResultLength;
  struct Case {
    size_t a, b, sum, product;
  } cases[] = {
      {0, 0, 0, 0},
      {3, 4, 7, 12},
      {kMax, 0, kMax, 0},
      {kMax, 1, kMax + 1, kMax},
      {kMax - 1, 1, kMax, kMax - 1},
      {1u << 16, 1u << 15, (1u << 16) + (1u << 15), kMax + 1},
      {SIZE_MAX, 2, kMax + 1, kMax + 1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(qn::size_add(c.a, c.b), c.sum) << c.a << " + " << c.b;
    EXPECT_EQ(qn::size_mul(c.a, c.b), c.product) << c.a << " * " << c.b;
  }
}

// ---- argument classes at dispatch -----------------------------------------

// Every value type a driver may hand a function, 0 and an unknown code too.
constexpr int32_t kAllTypes[] = {0,
                                 VT_INTEGER,
                                 VT_DOUBLE,
                                 VT_CHAR,
                                 VT_BIT,
                                 VT_BINARY,
                                 VT_DATE,
                                 VT_TIME,
                                 VT_TIMESTAMP,
                                 VT_NUMERIC,
                                 VT_BIGINT,
                                 VT_INTERVAL_YM,
                                 VT_INTERVAL_DS,
                                 VT_CURRENT_DATE,
                                 VT_USER,
                                 VT_CURRENT_TIME,
                                 VT_CURRENT_TIMESTAMP,
                                 VT_LONG_CHAR,
                                 VT_LONG_BINARY,
                                 99};

// The classes as functions.h states them: which value types each admits.
bool documented_in_class(uint32_t mask, int32_t type) {
  // A VT_CHAR value is admitted for numbers as well as for texts, a VT_LONG_CHAR only for texts.
  // Binary values and the types without a case of their own fall to the default and are refused.
  // FN_ANY and FN_KEYWORD are not modelled, so callers must not ask about such masks.
  const bool text = mask & (FN_STRING | FN_CHARACTER);
  const bool number = mask & (FN_INTEGER | FN_DOUBLE);
  switch (type) {
    case VT_CHAR:
      return text || number;
    case VT_LONG_CHAR:
      return text;
    case VT_INTEGER:
    case VT_BIT:
    case VT_DOUBLE:
    case VT_NUMERIC:
    case VT_BIGINT:
      return number;
    case VT_DATE:
      return mask & FN_DATE;
    case VT_TIME:
      return mask & FN_TIME;
    case VT_TIMESTAMP:
      return mask & FN_TIMESTAMP;
    case VT_INTERVAL_YM:
    case VT_INTERVAL_DS:
      return mask & FN_INTERVAL;
    default:
      return false;
  }
}

class ArgumentClasses : public qntest::ExecFixture {
 protected:
  // A value of type with a payload of its own type (texts and bytes real,
  // long values without a buffer).
  Value *sample(int32_t type) {
    Value *v = static_cast<Value *>(newNode(sizeof(Value), NODE_VALUE, memory));
    v->value_type = type;
    switch (type) {
      case VT_INTEGER:
      case VT_BIT:
        v->data.int_value = 1;
        break;
      case VT_DOUBLE:
        v->data.double_value = 0.5;
        break;
      case VT_CHAR:
        v->data.string_value = text_;
        v->length = 3;
        break;
      case VT_BINARY:
        v->data.string_value = bytes_;
        v->length = v->data_size = 3;
        break;
      case VT_DATE:
        v->data.date_value = {2024, 2, 29};
        break;
      case VT_TIME:
        v->data.time_value = {10, 11, 12};
        break;
      case VT_TIMESTAMP:
        v->data.timestamp_value = {2024, 2, 29, 10, 11, 12, 0};
        break;
      case VT_NUMERIC:
        v->data.numeric_value.precision = 3;
        v->data.numeric_value.scale = 1;
        v->data.numeric_value.sign = 1;
        // The bytes of val run from the least significant up, so 125 with scale 1 stands for 12.5.
        v->data.numeric_value.val[0] = 125;
        v->precision = 3;
        v->scale = 1;
        break;
      case VT_BIGINT:
        v->data.bigint_value = 5;
        break;
      case VT_INTERVAL_YM:
        v->data.interval_value.interval_type = SQL_IS_YEAR;
        v->data.interval_value.intval.year_month.year = 1;
        break;
      case VT_INTERVAL_DS:
        v->data.interval_value.interval_type = SQL_IS_DAY;
        v->data.interval_value.intval.day_second.day = 1;
        break;
      default:
        break;
    }
    return v;
  }

  // A value the position's class admits.
  Value *filler(uint32_t mask) {
    // The tests run from the broadest class down and the first match wins, so a mask with several
    // bits still gets one admitted value. With fillers in the other positions, a refusal can come
    // only from the position under test.
    if (mask & (FN_STRING | FN_CHARACTER)) return sample(VT_CHAR);
    if (mask & (FN_INTEGER | FN_DOUBLE | FN_KEYWORD)) return sample(VT_INTEGER);
    if (mask & FN_TIMESTAMP) return sample(VT_TIMESTAMP);
    if (mask & FN_DATE) return sample(VT_DATE);
    if (mask & FN_TIME) return sample(VT_TIME);
    return sample(VT_INTERVAL_DS);
  }

  // Runs info on args with the recovery point set; true when it left with
  // 07006, which must then be the one record, with both return codes set.
  bool refused(const FunctionInfo &info, std::vector<Value *> &args) {
    // Clearing the header first is what lets expect_error ask for a single record.
    ClearErrorHeader(header);
    ctx.return_code = 0;
    int jumped = run_guarded([&] {
      execute_function(&info, &ctx, static_cast<int32_t>(args.size()), args.data(), 0, nullptr);
    });
    // Leaving by the error exit is not enough to count as refused. A handler may accept the class
    // and then fail on the value, for instance on 'abc' where it wants a number; that jump carries
    // another SQLSTATE and means the argument was admitted.
    if (jumped == 0 || last_sqlstate() != "07006") return false;
    expect_error("07006", "Restricted data type attribute violation", "ODBC3.0");
    return true;
  }

 private:
  char text_[4] = "abc";
  char bytes_[3] = {'\x01', '\x00', '\x7f'};
};

TEST_F(ArgumentClasses, EveryFunctionHoldsEachArgumentToItsClass) {
  auto sweep = [&](const FunctionInfo &f) {
    for (int p = 0; p < f.arg_count; p++) {
      const uint32_t mask = f.arg_types[p];
      if (mask & (FN_ANY | FN_KEYWORD)) continue;  // the driver's own nodes may stand there
      for (int32_t type : kAllTypes) {
        for (bool null : {false, true}) {
          std::vector<Value *> args;
          for (int i = 0; i < f.arg_count; i++) args.push_back(filler(f.arg_types[i]));
          args[static_cast<size_t>(p)] = sample(type);
          if (null) args[static_cast<size_t>(p)]->null_indicator = SQL_NULL_DATA;
          // A NULL is admitted whatever its value type, so the class is held only against real
          // values. Each position is run 40 times: 20 types, each with and without the NULL mark.
          const bool admitted = null || documented_in_class(mask, type);
          EXPECT_EQ(refused(f, args), !admitted)
              << f.name << " argument " << p + 1 << " of type " << type << (null ? " (NULL)" : "");
        }
      }
    }
  };
  for (const FunctionInfo &f : qn::functions) sweep(f);
  for (const FunctionInfo &f : qn::scalar_functions) sweep(f);
}

TEST_F(ArgumentClasses, ATextIsNoDate) {
  // YEAR('abc') once read the text's pointer as a date.
  std::vector<Value *> args = {sample(VT_CHAR)};
  EXPECT_TRUE(refused(*sql92_get_function_info(QN_FN_YEAR), args));
  args = {sample(VT_DATE)};
  Value *r = nullptr;
  ASSERT_EQ(run_guarded([&] {
              r = execute_function(sql92_get_function_info(QN_FN_YEAR), &ctx, 1, args.data(), 0,
                                   nullptr);
            }),
            0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->data.int_value, 2024);
}

TEST_F(ArgumentClasses, OnlyTheArgumentsGivenAndDescribedAreLookedAt) {
  // LOCATE without its optional start; a count past arg_count; no array.
  const FunctionInfo &locate = *sql92_get_function_info(QN_FN_LOCATE);
  std::vector<Value *> args = {sample(VT_CHAR), sample(VT_CHAR)};
  EXPECT_FALSE(refused(locate, args));
  args.push_back(sample(VT_INTEGER));
  args.push_back(sample(VT_BINARY));  // a fourth: no position describes it
  EXPECT_FALSE(refused(locate, args));
  std::vector<Value *> none;
  EXPECT_FALSE(refused(locate, none));
  // Each call of refused clears the header, so this count speaks for the last run alone, the one
  // with no arguments: too few arguments are no error at dispatch.
  EXPECT_EQ(header->record_count, 0);
}

}  // namespace

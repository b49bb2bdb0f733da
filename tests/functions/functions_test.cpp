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
// The 8-byte name pointer puts id at 8, and two 4-byte integers then bring handler to 16 with no
// gap. From 28 to 68 lie the 40 bytes of arg_types, and result_sql_type ends at 72, a multiple of
// 8, so no tail padding follows. Adding, resizing or moving a field breaks the build here.
static_assert(offsetof(FunctionInfo, id) == 8);
static_assert(offsetof(FunctionInfo, arg_count) == 12);
static_assert(offsetof(FunctionInfo, handler) == 16);
static_assert(offsetof(FunctionInfo, result_types) == 24);
static_assert(offsetof(FunctionInfo, arg_types) == 28);
static_assert(offsetof(FunctionInfo, result_sql_type) == 68);
static_assert(sizeof(FunctionInfo) == 72);

// Taking the table by reference lets N be deduced, so no row can be left out by a wrong count. The
// test is strictly less than, so two neighbouring rows with equal names fail as well as misplaced
// ones.
template <size_t N>
void expect_sorted(const FunctionInfo (&table)[N]) {
  // Each row is compared with the one before it, hence the start at 1. A row's address works as an
  // argument because name sits at offset 0, which lets the comparison read it as a pointer to a
  // name.
  for (size_t i = 1; i < N; i++)
    EXPECT_LT(qn::compare_function(&table[i - 1], &table[i]), 0)
        << table[i - 1].name << " must sort before " << table[i].name;
}

TEST(FunctionCatalogue, TablesAreInSearchOrder) {
  // The sizes are pinned, so adding or removing a row needs a change here too.
  ASSERT_EQ(std::size(qn::functions), 73u);
  ASSERT_EQ(std::size(qn::scalar_functions), 8u);
  expect_sorted(qn::functions);
  expect_sorted(qn::scalar_functions);
}

// The expected values are exact: -1, 0 or 1, not just a sign. Case is folded towards capitals,
// which matters for the underscore: at index 4, 'A' (0x41) sorts before '_' (0x5F), whereas 'a'
// (0x61) would sort after it. A table ordered by another rule would break the search.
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
    // The comparison takes the address of a name pointer, as it would get from a row, so each
    // string needs a local pointer whose address can be passed.
    const char *a = c.a, *b = c.b;
    EXPECT_EQ(qn::compare_function(&a, &b), c.expected) << c.a << " vs " << c.b;
  }
}

TEST(FunctionCatalogue, EveryRowIsFoundByItsName) {
  for (const FunctionInfo &f : qn::functions) {
    std::string lower(f.name);
    // The cast to unsigned char keeps tolower defined, since a negative char value is outside its
    // accepted range.
    for (char &ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // Both spellings must give the id of the row itself. Several names may share one id, but a
    // name must not lead to a row with a different id.
    EXPECT_EQ(sql92_get_function_id(f.name, 0), f.id) << f.name;
    EXPECT_EQ(sql92_get_function_id(lower.c_str(), 0), f.id) << lower;
  }
  for (const FunctionInfo &f : qn::scalar_functions)
    EXPECT_EQ(sql92_get_function_id(f.name, 1), f.id) << f.name;
}

TEST(FunctionCatalogue, LookupByName) {
  // Form 0 searches the main catalogue and a nonzero form, such as 7, the scalar one. The same
  // text can therefore give different ids: SUBSTRING is 60 in form 0 and -4 in form 1. LCASE and
  // LOWER are each known in one form and unknown in the other. SUBSTRIN and SUBSTRINGS show that
  // neither a prefix nor an extension matches. ABS has id 0, so zero is a valid answer and not a
  // sign of failure.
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

TEST(FunctionCatalogue, LookupById) {
  // Ids from 0 up come from the main catalogue and negative ones from the scalar catalogue. Where
  // rows share an id, the first in table order answers: 60 gives SUBSTR although SUBSTRING has
  // that id too. The id -5 is a gap between used ids, and 69 lies just past YEAR.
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
    // This compares pointers, not text: both lookups must hand out the string stored in the table,
    // so the caller has nothing to free.
    EXPECT_EQ(info->name, name);  // the table's own text, first row wins
    EXPECT_EQ(info->id, c.id);
  }
}

TEST(FunctionCatalogue, ArgumentRanges) {
  // An id without a row, such as -5, 69 or 1000, reports 0 to 0, the same as a function that takes
  // no arguments, such as 43. The range alone therefore can't tell a caller whether the id exists.
  struct Case {
    int32_t id, least, greatest;
  } cases[] = {
      {33, 2, 3}, {15, 0, 1}, {16, 0, 1}, {43, 0, 0}, {-4, 3, 3}, {48, 0, 1},
      {29, 4, 4}, {60, 3, 3}, {-3, 2, 2}, {-5, 0, 0}, {69, 0, 0}, {1000, 0, 0},
  };
  for (const Case &c : cases) {
    // Starting from -1, a value no case expects, shows that both outputs are written even for an
    // unknown id.
    int32_t least = -1, greatest = -1;
    sql92_get_function_arg_range(c.id, &least, &greatest);
    EXPECT_EQ(least, c.least) << c.id;
    EXPECT_EQ(greatest, c.greatest) << c.id;
  }
}

TEST(FunctionCatalogue, UnusedArgumentPositionsAreZero) {
  // arg_count splits arg_types in two: positions below it must carry a type mask and the rest must
  // be zero. A count changed without its types, or the reverse, fails in one of the two loops.
  auto check = [](const FunctionInfo &f) {
    EXPECT_EQ(f.result_sql_type, 0) << f.name;
    EXPECT_NE(f.handler, nullptr) << f.name;
    for (int i = f.arg_count; i < QN_FUNCTION_MAX_ARGS; i++)
      EXPECT_EQ(f.arg_types[i], 0u) << f.name;
    for (int i = 0; i < f.arg_count; i++) EXPECT_NE(f.arg_types[i], 0u) << f.name;
  };
  for (const FunctionInfo &f : qn::functions) check(f);
  for (const FunctionInfo &f : qn::scalar_functions) check(f);
}

// ---- dispatch ---------------------------------------------------------------

struct Recorded {
  // A handler is a plain function pointer, so what it received is kept in this shared object. Each
  // test resets it before dispatching.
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
  // The old call count is read before the whole record is replaced, so repeated calls still add
  // up.
  recorded = Recorded{recorded.calls + 1, ctx, count, args, ifnull_only, eval_data, info};
  // Returning the first argument gives the test a known pointer with which to check that dispatch
  // passes the handler's result through.
  return args ? args[0] : nullptr;
}

class FunctionDispatch : public qntest::ExecFixture {};

TEST_F(FunctionDispatch, HandsEverythingToTheHandler) {
  // The handler is replaced in a copy, leaving the catalogue untouched. The call also shows that
  // dispatch uses the descriptor it is given, since looking the row up again by id would run
  // CONCAT's own handler.
  FunctionInfo copy = *sql92_get_function_info(10);  // a caller's copy of CONCAT's row
  copy.handler = recording_handler;
  Value a{}, b{};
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
  // With ifnull_only set, dispatch returns null before reaching any handler other than
  // func_ifnull.
  EXPECT_EQ(execute_function(&copy, &ctx, 1, args, 1, nullptr), nullptr);
  EXPECT_EQ(recorded.calls, 0);
  // A catalogue row is not run either: no result node, no record.
  for (const FunctionInfo &f : qn::functions) {
    // Rows handled by func_ifnull are the exception to this rule, so they are left out.
    if (f.handler == func_ifnull) continue;
    EXPECT_EQ(execute_function(&f, &ctx, 1, args, 1, nullptr), nullptr) << f.name;
  }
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
  // run_guarded returns 0 when the call came back normally. A jump through the error exit would
  // leave r null and give a nonzero value.
  ASSERT_EQ(run_guarded([&] {
              r = execute_function(sql92_get_function_info(32), &ctx, 1, args, 0, nullptr);
            }),
            0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->value_type, VT_INTEGER);
  // Seven bytes go in and 5 comes out, because LENGTH doesn't count the two trailing blanks.
  EXPECT_EQ(r->data.int_value, 5);  // LENGTH
}

// ---- the error exit -------------------------------------------------------

TEST_F(FunctionDispatch, ErrorExitPostsAndJumps) {
  // The last message contains percent signs to show that the text is posted as it stands and not
  // used as a format string.
  struct Case {
    const char *sqlstate, *message;
  } cases[] = {{"HY000", "Extract from LONG VARCHAR error"},
               {"22012", "Division by zero"},
               {"HY001", "100% of %s taken literally"}};
  for (const Case &c : cases) {
    int32_t before = header->record_count;
    // Both return codes are cleared in each round, so an SQL_ERROR left by the previous case can't
    // satisfy the checks.
    header->return_code = 0;
    ctx.return_code = 0;
    bool after_call = false;
    int jumped = run_guarded([&] {
      qn::exec_distinct_error(&ctx, c.sqlstate, c.message);
      after_call = true;
    });
    EXPECT_EQ(jumped, -1);
    // The error exit must not return to its caller. Handlers can rely on nothing after the call
    // being run.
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

// ---- reading long arguments -------------------------------------------------

// A long value played by a script: the total it reports and the bytes it
// holds. Each extract fills the destination up to its stated size, so an
// overstated size shows up as a write past the copy under ASan.
struct FakeLong {
  // A rewind sets calls back to 0, so fail_on_call counts extracts from the latest rewind.
  std::string data;
  int32_t reported_total;
  size_t position;
  int fail_on_call;  // 1-based extract call that fails; 0 none
  int calls;
  int rewinds;
};
FakeLong fake;

int fake_extract(long_buffer *, char *out, int32_t size, int32_t *total, int) {
  fake.calls++;
  if (fake.calls == fake.fail_on_call) return QN_LONG_READ_ERROR;
  // The total is reported on the first extract after a rewind and is 0 from then on, so a reader
  // has to keep the first answer.
  if (total) *total = fake.calls == 1 ? fake.reported_total : 0;
  // One byte of the stated size is kept for the terminator: a size of 5 yields at most 4
  // characters.
  size_t room = size > 0 ? static_cast<size_t>(size) - 1 : 0;
  size_t n = std::min(room, fake.data.size() - fake.position);
  memcpy(out, fake.data.data() + fake.position, n);
  out[n] = 0;
  fake.position += n;
  return fake.position < fake.data.size() ? QN_TRUNCATED : QN_OK;
}

void fake_rewind(long_buffer *) {
  fake.position = 0;
  fake.calls = 0;
  fake.rewinds++;
}

class LongArguments : public qntest::ExecFixture {
 protected:
  void SetUp() override {
    ExecFixture::SetUp();
    // The long-data functions are reached through hooks on the connection, so replacing them is
    // enough to script a value. The fakes ignore the buffer pointer, which is why value carries
    // none.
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
    // The text is copied out by its stated length before the scratch memory is released, since
    // t.text may point into that memory.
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
    // The position starts at 7, so a reader that skipped the rewind would not begin at the first
    // byte.
    fake = FakeLong{c.data, c.total, 7, 0, 0, 0};
    EXPECT_EQ(read(), c.expected) << c.data;
    EXPECT_EQ(fake.rewinds, 1);
  }
}

TEST_F(LongArguments, FailuresTakeTheExtractExit) {
  // The first extract, the second extract and a negative total each lead to the same exit. The
  // third case has no failing call at all: the total of -1 is enough.
  struct Case {
    int fail_on_call;
    int32_t total;
  } cases[] = {{1, 5}, {2, 5}, {0, -1}};
  for (const Case &c : cases) {
    fake = FakeLong{"abcde", c.total, 0, c.fail_on_call, 0, 0};
    EXPECT_EQ(read(), "<exit>") << c.fail_on_call;
    EXPECT_EQ(last_sqlstate(), "HY000");
    EXPECT_EQ(last_message(), "[" QN_DIAG_DEFAULT_ORIGIN "]Extract from LONG VARCHAR error");
  }
  // A connection without a rewind hook must take the error exit too, not call through a null
  // pointer.
  connection.rewind_long = nullptr;
  fake = FakeLong{"abcde", 5, 0, 0, 0, 0};
  EXPECT_EQ(read(), "<exit>");
  EXPECT_EQ(last_sqlstate(), "HY000");
}

TEST_F(LongArguments, CopyThatCannotBeAllocated) {
  fake = FakeLong{"abcde", 5, 0, 0, 0, 0};
  std::string got;
  {
    // The inner scope ends the refusal of memory before the checks run, because they may allocate
    // themselves.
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
  constexpr size_t kMax = qn::kMaxResultLength;
  // kMax + 1 is the mark for a result that doesn't fit. In the last case plain size_t arithmetic
  // would wrap SIZE_MAX + 2 round to 1, a small and plausible size, so the mark must come from a
  // check made without relying on the wrapped result.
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

}  // namespace

// The function catalogues, their lookups, dispatch, and the machinery every
// handler shares: the result node, NULL checks, argument readers, scratch
// copies of long arguments and the function error exit.
#include <cstdlib>
#include <cstring>

#include "internal/exec_error.h"
#include "internal/functions_impl.h"
#include "qnsupp/memory.h"
#include "qnsupp/values.h"

namespace qn {

namespace {

constexpr uint32_t S = FN_STRING;
constexpr uint32_t I = FN_INTEGER;
constexpr uint32_t C = FN_CHARACTER;
constexpr uint32_t D = FN_DOUBLE;
constexpr uint32_t ANY = FN_ANY;
constexpr uint32_t KW = FN_KEYWORD;
// The optional bit lowers the least argument count reported by sql92_get_function_arg_range.
constexpr uint32_t OPT_I = FN_OPTIONAL | FN_INTEGER;
constexpr uint32_t DATEISH = FN_DATE | FN_TIMESTAMP;             // 0x50
constexpr uint32_t TIMEISH = FN_TIME | FN_TIMESTAMP;             // 0x60
constexpr uint32_t DATETIME = FN_DATE | FN_TIME | FN_TIMESTAMP;  // 0x70

}  // namespace

// Rows must stay in the order of compare_function, since names are found by binary search. That
// order compares upper-case letters, and '_' comes after 'Z', which is why CHARACTER_LENGTH stands
// before CHAR_LENGTH. Names may share an id, and a lookup by id then gives the first such row.
const FunctionInfo functions[kFunctionCount] = {
    {"ABS", 0, 1, func_abs, ANY | D, {D}, 0},
    {"ACOS", 1, 1, func_acos, D, {D}, 0},
    {"ASCII", 2, 1, func_ascii, I, {S}, 0},
    {"ASIN", 3, 1, func_asin, D, {D}, 0},
    {"ATAN", 4, 1, func_atan, D, {D}, 0},
    {"ATAN2", 5, 2, func_atan2, D, {D, D}, 0},
    {"BIT_LENGTH", 6, 1, func_bit_length, I, {S}, 0},
    {"CEILING", 7, 1, func_ceiling, I, {D}, 0},
    {"CHAR", 8, 1, func_char, C, {I}, 0},
    {"CHARACTER_LENGTH", 9, 1, func_char_length, I, {S}, 0},
    {"CHAR_LENGTH", 9, 1, func_char_length, I, {S}, 0},
    {"CONCAT", 10, 2, func_concat, S, {S, S}, 0},
    {"CONVERT", 11, 2, func_convert, ANY, {ANY, ANY}, 0},
    {"COS", 12, 1, func_cos, D, {D}, 0},
    {"COT", 13, 1, func_cot, D, {D}, 0},
    {"CURDATE", 14, 0, func_curdate, FN_DATE, {}, 0},
    {"CURRENT_DATE", 14, 0, func_curdate, FN_DATE, {}, 0},
    {"CURRENT_TIME", 15, 1, func_curtime, FN_TIME, {OPT_I}, 0},
    {"CURRENT_TIMESTAMP", 16, 1, func_curtstamp, FN_TIMESTAMP, {OPT_I}, 0},
    {"CURTIME", 15, 0, func_curtime, FN_TIME, {}, 0},
    {"DATABASE", 17, 0, func_database, S, {}, 0},
    {"DAYNAME", 18, 1, func_dayname, S, {DATEISH}, 0},
    {"DAYOFMONTH", 19, 1, func_dayofmonth, I, {DATEISH}, 0},
    {"DAYOFWEEK", 20, 1, func_dayofweek, I, {DATEISH}, 0},
    {"DAYOFYEAR", 21, 1, func_dayofyear, I, {DATEISH}, 0},
    {"DEGREES", 22, 1, func_degrees, D, {D}, 0},
    {"DIFFERENCE", 23, 2, func_difference, I, {S, S}, 0},
    {"EXP", 24, 1, func_exp, D, {D}, 0},
    {"EXTRACT", 25, 2, func_extract, I, {KW, DATETIME | FN_INTERVAL}, 0},
    {"FLOOR", 26, 1, func_floor, I, {D}, 0},
    {"HOUR", 27, 1, func_hour, I, {TIMEISH}, 0},
    {"IFNULL", 28, 2, func_ifnull, ANY, {ANY, ANY}, 0},
    {"INSERT", 29, 4, func_insert, S, {S, I, I, S}, 0},
    {"LCASE", 30, 1, func_lcase, S, {S}, 0},
    {"LEFT", 31, 2, func_left, S, {S, I}, 0},
    {"LENGTH", 32, 1, func_length, I, {S}, 0},
    {"LOCATE", 33, 3, func_locate, I, {S, S, OPT_I}, 0},
    {"LOG", 34, 1, func_log, D, {D}, 0},
    {"LOG10", 35, 1, func_log10, D, {D}, 0},
    {"LTRIM", 36, 1, func_ltrim, S, {S}, 0},
    {"MINUTE", 37, 1, func_minute, I, {TIMEISH}, 0},
    {"MOD", 38, 2, func_mod, I, {I, I}, 0},
    {"MONTH", 39, 1, func_month, I, {DATEISH}, 0},
    {"MONTHNAME", 40, 1, func_monthname, S, {DATEISH}, 0},
    {"NOW", 41, 0, func_now, FN_TIMESTAMP, {}, 0},
    {"OCTET_LENGTH", 42, 1, func_char_length, I, {S}, 0},
    {"PI", 43, 0, func_pi, D, {}, 0},
    {"POSITION", 44, 2, func_position, I, {C, C}, 0},
    {"POWER", 45, 2, func_power, D, {D, I}, 0},
    {"QUARTER", 46, 1, func_quarter, I, {DATEISH}, 0},
    {"RADIANS", 47, 1, func_radians, D, {D}, 0},
    {"RAND", 48, 1, func_rand, D, {OPT_I}, 0},
    {"REPEAT", 49, 2, func_repeat, S, {S, I}, 0},
    {"REPLACE", 50, 3, func_replace, S, {S, S, S}, 0},
    {"RIGHT", 51, 2, func_right, S, {S, I}, 0},
    {"ROUND", 52, 2, func_round, D, {D, I}, 0},
    {"RTRIM", 53, 1, func_rtrim, S, {S}, 0},
    {"SECOND", 54, 1, func_second, I, {TIMEISH}, 0},
    {"SIGN", 55, 1, func_sign, I, {D}, 0},
    {"SIN", 56, 1, func_sin, D, {D}, 0},
    {"SOUNDEX", 57, 1, func_soundex, S, {S}, 0},
    {"SPACE", 58, 1, func_space, S, {I}, 0},
    {"SQRT", 59, 1, func_sqrt, D, {D}, 0},
    {"SUBSTR", 60, 3, func_substring, S, {S, I, I}, 0},
    {"SUBSTRING", 60, 3, func_substring, S, {S, I, I}, 0},
    {"TAN", 61, 1, func_tan, D, {D}, 0},
    {"TIMESTAMPADD", 62, 3, func_timestampadd, FN_TIMESTAMP, {KW, FN_DOUBLE | I, DATETIME}, 0},
    {"TIMESTAMPDIFF", 63, 3, func_timestampdiff, I, {KW, DATETIME, DATETIME}, 0},
    {"TRUNCATE", 64, 2, func_truncate, D, {D, I}, 0},
    {"UCASE", 65, 1, func_ucase, S, {S}, 0},
    {"USER", 66, 0, func_user, S, {}, 0},
    {"WEEK", 67, 1, func_week, I, {DATEISH}, 0},
    {"YEAR", 68, 1, func_year, I, {DATEISH}, 0},
};

// The table for the SQL-92 forms, under the same ordering rule. Its ids are negative and those of
// the table above are not, so one id search can cover both.
const FunctionInfo scalar_functions[kScalarFunctionCount] = {
    {"BIT_LENGTH", -6, 1, func_bit_length, I, {S}, 0},
    {"CHARACTER_LENGTH", -1, 1, func_char_length, I, {S}, 0},
    {"CHAR_LENGTH", -1, 1, func_char_length, I, {S}, 0},
    {"LOWER", -7, 1, func_lcase, S, {S}, 0},
    {"OCTET_LENGTH", -2, 1, func_char_length, I, {S}, 0},
    {"POSITION", -3, 2, func_position, I, {C, C}, 0},
    {"SUBSTRING", -4, 3, func_substring, S, {S, I, I}, 0},
    {"UPPER", -8, 1, func_ucase, S, {S}, 0},
};

// Both arguments point at a char pointer. This works for table rows because the name is the first
// member of FunctionInfo, so a row's address is also the address of its name pointer. A name that
// is a prefix of another sorts first.
int compare_function(const void *key, const void *element) {
  const char *a = *static_cast<const char *const *>(key);
  const char *b = *static_cast<const char *const *>(element);
  for (;; a++, b++) {
    // Fixing the sign makes bytes above 0x7F negative on every platform, whatever the sign of
    // plain char.
    signed char ca = static_cast<signed char>(*a);
    signed char cb = static_cast<signed char>(*b);
    // The ends are tested before the values are compared, because a negative byte would otherwise
    // sort below the terminator and break the prefix rule.
    if (ca == 0) return cb == 0 ? 0 : -1;
    if (cb == 0) return 1;
    // Upper-case a-z only, as toupper does in the C locale, so the order
    // never depends on the caller's locale.
    if (ca >= 'a' && ca <= 'z') ca = static_cast<signed char>(ca - 'a' + 'A');
    if (cb >= 'a' && cb <= 'z') cb = static_cast<signed char>(cb - 'a' + 'A');
    if (ca < cb) return -1;
    if (ca > cb) return 1;
  }
}

namespace {

// Walks both tables in order, so with shared ids the earlier row wins: id 15 gives CURRENT_TIME,
// not CURTIME.
const FunctionInfo *find_by_id(int32_t id) {
  for (const FunctionInfo &f : functions)
    if (f.id == id) return &f;
  for (const FunctionInfo &f : scalar_functions)
    if (f.id == id) return &f;
  return nullptr;
}

}  // namespace

// ---- handler machinery ----------------------------------------------------

void exec_distinct_error(ExecContext *ctx, const char *sqlstate, const char *message) {
  // The message goes through "%s" so that a percent sign in it is not read as a format. Callers
  // rely on control not coming back from here: long_text_head, for one, uses its connection
  // without another check.
  eval_error_exit(ctx, kFunctionSubclassOrigin, sqlstate, "%s", message);
}

// Clears the slots and the count as it goes, so a second call on the same scratch does nothing.
void release_scratch(ExecContext *ctx, Scratch *scratch) {
  if (!scratch) return;
  for (int i = 0; i < scratch->used; i++) {
    qn_mem_free(ctx->memory, scratch->block[i]);
    scratch->block[i] = nullptr;
  }
  scratch->used = 0;
}

// Scratch blocks are released first, as the error exit leaves no later chance. The message
// therefore must not point into one of them.
void fail(ExecContext *ctx, Scratch *scratch, const char *sqlstate, const char *message) {
  release_scratch(ctx, scratch);
  exec_distinct_error(ctx, sqlstate, message);
}

// Can return null when the node cannot be made, so the caller has to check. Only the value type is
// filled in here.
Value *new_result(ExecContext *ctx, int32_t value_type) {
  Value *result = static_cast<Value *>(newNode(sizeof(Value), NODE_VALUE, ctx->memory));
  if (result) result->value_type = value_type;
  return result;
}

bool any_null(Value *const *args, int32_t n) {
  for (int32_t i = 0; i < n; i++)
    if (is_null(args[i])) return true;
  return false;
}

int32_t arg_int(const Value *value) { return get_int_from_value(value); }

double arg_double(const Value *value) { return get_double_from_value(value); }

// Returns the length without trailing spaces and leaves the text unchanged: "ab" followed by two
// spaces goes from 4 to 2, and all spaces give 0.
size_t trimmed_length(const char *text, size_t length) {
  while (length > 0 && text[length - 1] == ' ') length--;
  return length;
}

// length leaves out the terminator, which gets its own byte but is not written here. A length over
// the limit ends in the same error as a failed allocation. The block is not entered in scratch, so
// release_scratch does not free it.
char *alloc_text(ExecContext *ctx, Scratch *scratch, size_t length, const char *message) {
  char *text = nullptr;
  if (length <= kMaxResultLength) text = static_cast<char *>(qn_mem_alloc(ctx->memory, length + 1));
  if (!text) fail(ctx, scratch, kStateMemory, message);
  return text;
}

namespace {

// The connection's long-value callbacks, or the error exit when the
// statement, its connection or either callback is missing.
driver_connection *long_reader(ExecContext *ctx, Scratch *scratch) {
  driver_connection *conn = ctx->statement ? ctx->statement->connection : nullptr;
  if (!conn || !conn->extract_long || !conn->rewind_long)
    fail(ctx, scratch, kStateGeneral, kMsgLongExtract);
  return conn;
}

// Truncation counts as success because the head reads offer a buffer of two bytes on purpose.
bool extract_ok(int rc) { return rc == QN_OK || rc == QN_TRUNCATED; }

}  // namespace

// Returns the total length reported by the driver, not the number of bytes placed in buffer. size
// must be at least 1, as the first and last bytes are written regardless.
size_t long_text_head(ExecContext *ctx, Scratch *scratch, const Value *value, char *buffer,
                      int32_t size) {
  driver_connection *conn = long_reader(ctx, scratch);
  // Starts from the beginning whatever was read before. After the extract the position is left
  // behind the head, and read_text continues from there.
  conn->rewind_long(value->long_buffer);
  int32_t total = 0;
  // Leaves an empty string if the extract succeeds without storing anything.
  buffer[0] = 0;
  int rc = conn->extract_long(value->long_buffer, buffer, size, &total, 0);
  if (!extract_ok(rc) || total < 0) fail(ctx, scratch, kStateGeneral, kMsgLongExtract);
  buffer[size - 1] = 0;
  return static_cast<size_t>(total);
}

size_t long_text_length(ExecContext *ctx, Scratch *scratch, const Value *value) {
  char head[2];
  return long_text_head(ctx, scratch, value, head, sizeof head);
}

// A short value gives the pointer from get_string_from_value, which must not be null since its
// length is taken at once. A long value is copied into a block held by scratch, so that text is
// valid only until release_scratch or fail runs.
TextArg read_text(ExecContext *ctx, Scratch *scratch, const Value *value) {
  if (!is_long_text(value)) {
    const char *text = get_string_from_value(value);
    return TextArg{text, std::strlen(text)};
  }

  char head[2];
  size_t total = long_text_head(ctx, scratch, value, head, sizeof head);
  // Checked before allocating, so there is sure to be a free slot to record the copy in.
  if (scratch->used >= kMaxScratch || total > kMaxResultLength)
    fail(ctx, scratch, kStateMemory, kMsgMemory);
  char *copy = static_cast<char *>(qn_mem_alloc(ctx->memory, total + 1));
  if (!copy) fail(ctx, scratch, kStateMemory, kMsgMemory);
  // Recorded before the second extract, so that fail releases the copy if that extract goes wrong.
  scratch->block[scratch->used++] = copy;
  // A first byte of 0 ends the text there: nothing more is read.
  size_t have = (total > 0 && head[0] != 0) ? 1 : 0;
  copy[0] = head[0];
  copy[have] = 0;
  // For "hello" total is 5: the head read took "h", and the second extract is offered 5 + 1 - 1 =
  // 5 bytes, enough for "ello" and its terminator.
  if (have == 1 && total > 1) {
    // The rest goes in behind the first byte. The room offered is what is
    // left of the copy (total + 1 - have bytes, terminator included), so
    // the extract can never write past it.
    driver_connection *conn = ctx->statement->connection;
    int32_t ignored = 0;
    int rc = conn->extract_long(value->long_buffer, copy + have,
                                static_cast<int32_t>(total + 1 - have), &ignored, 0);
    if (!extract_ok(rc)) fail(ctx, scratch, kStateGeneral, kMsgLongExtract);
    copy[total] = 0;
  }
  // Measured again because the text may hold a 0 byte before total.
  return TextArg{copy, std::strlen(copy)};
}

}  // namespace qn

extern "C" {

// The form picks the table, so POSITION gives 44 in the plain form and -3 in the SQL-92 form,
// while LOWER is found only in the latter. Case does not matter.
QN_API int32_t sql92_get_function_id(const char *name, int32_t sql92_form) {
  if (!name) return QN_FUNCTION_UNKNOWN;
  const FunctionInfo *table = sql92_form ? qn::scalar_functions : qn::functions;
  size_t n = sql92_form ? qn::kScalarFunctionCount : qn::kFunctionCount;
  // bsearch hands the key on as an address, so it points at a name pointer, just as a table row
  // does.
  const char *key = name;
  const void *found = std::bsearch(&key, table, n, sizeof(FunctionInfo), qn::compare_function);
  return found ? static_cast<const FunctionInfo *>(found)->id : QN_FUNCTION_UNKNOWN;
}

// Need not return the name that was looked up: SUBSTRING has id 60 in the plain table, and id 60
// gives SUBSTR.
QN_API const char *sql92_get_function_name(int32_t id) {
  const FunctionInfo *f = qn::find_by_id(id);
  return f ? f->name : nullptr;
}

QN_API const FunctionInfo *sql92_get_function_info(int32_t id) { return qn::find_by_id(id); }

// The greatest count is the declared one, and the least leaves out optional arguments: LOCATE
// gives 2 and 3, CURRENT_TIME 0 and 1. An unknown id gives 0 and 0. Either output pointer may be
// null.
QN_API void sql92_get_function_arg_range(int32_t id, int32_t *least, int32_t *greatest) {
  const FunctionInfo *f = qn::find_by_id(id);
  int32_t lo = 0, hi = 0;
  if (f) {
    hi = f->arg_count;
    for (int32_t i = 0; i < f->arg_count && i < QN_FUNCTION_MAX_ARGS; i++)
      if (!(f->arg_types[i] & FN_OPTIONAL)) lo++;
  }
  if (least) *least = lo;
  if (greatest) *greatest = hi;
}

// With ifnull_only set, only the IFNULL handler runs and any other function returns null at once.
// The row is passed along too, so a handler used by several rows, such as func_char_length, can
// tell which one was called.
QN_API Value *execute_function(const FunctionInfo *info, ExecContext *ctx, int32_t count,
                               Value **args, int32_t ifnull_only, void *eval_data) {
  if (!info || !info->handler) return nullptr;
  if (ifnull_only && info->handler != func_ifnull) return nullptr;
  return info->handler(ctx, count, args, ifnull_only, eval_data, info);
}

}  // extern "C"

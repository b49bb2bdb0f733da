// The function catalogues, their lookups, dispatch, and the machinery every
// handler shares: the result node, NULL checks, argument readers, scratch
// copies of long arguments and the function error exit.
#include <cstdlib>
#include <cstring>

#include "internal/exec_error.h"
#include "internal/functions_impl.h"
#include "qnsupp/diag.h"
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

constexpr FunctionInfo functions[kFunctionCount] = {
    {"ABS", QN_FN_ABS, 1, func_abs, ANY | D, {D}, 0},
    {"ACOS", QN_FN_ACOS, 1, func_acos, D, {D}, 0},
    {"ASCII", QN_FN_ASCII, 1, func_ascii, I, {S}, 0},
    {"ASIN", QN_FN_ASIN, 1, func_asin, D, {D}, 0},
    {"ATAN", QN_FN_ATAN, 1, func_atan, D, {D}, 0},
    {"ATAN2", QN_FN_ATAN2, 2, func_atan2, D, {D, D}, 0},
    {"BIT_LENGTH", QN_FN_BIT_LENGTH, 1, func_bit_length, I, {S}, 0},
    {"CEILING", QN_FN_CEILING, 1, func_ceiling, I, {D}, 0},
    {"CHAR", QN_FN_CHAR, 1, func_char, C, {I}, 0},
    {"CHARACTER_LENGTH", QN_FN_CHARACTER_LENGTH, 1, func_char_length, I, {S}, 0},
    {"CHAR_LENGTH", QN_FN_CHAR_LENGTH, 1, func_char_length, I, {S}, 0},
    {"CONCAT", QN_FN_CONCAT, 2, func_concat, S, {S, S}, 0},
    {"CONVERT", QN_FN_CONVERT, 2, func_convert, ANY, {ANY, ANY}, 0},
    {"COS", QN_FN_COS, 1, func_cos, D, {D}, 0},
    {"COT", QN_FN_COT, 1, func_cot, D, {D}, 0},
    {"CURDATE", QN_FN_CURDATE, 0, func_curdate, FN_DATE, {}, 0},
    {"CURRENT_DATE", QN_FN_CURRENT_DATE, 0, func_curdate, FN_DATE, {}, 0},
    {"CURRENT_TIME", QN_FN_CURRENT_TIME, 1, func_curtime, FN_TIME, {OPT_I}, 0},
    {"CURRENT_TIMESTAMP", QN_FN_CURRENT_TIMESTAMP, 1, func_curtstamp, FN_TIMESTAMP, {OPT_I}, 0},
    {"CURTIME", QN_FN_CURTIME, 0, func_curtime, FN_TIME, {}, 0},
    {"DATABASE", QN_FN_DATABASE, 0, func_database, S, {}, 0},
    {"DAYNAME", QN_FN_DAYNAME, 1, func_dayname, S, {DATEISH}, 0},
    {"DAYOFMONTH", QN_FN_DAYOFMONTH, 1, func_dayofmonth, I, {DATEISH}, 0},
    {"DAYOFWEEK", QN_FN_DAYOFWEEK, 1, func_dayofweek, I, {DATEISH}, 0},
    {"DAYOFYEAR", QN_FN_DAYOFYEAR, 1, func_dayofyear, I, {DATEISH}, 0},
    {"DEGREES", QN_FN_DEGREES, 1, func_degrees, D, {D}, 0},
    {"DIFFERENCE", QN_FN_DIFFERENCE, 2, func_difference, I, {S, S}, 0},
    {"EXP", QN_FN_EXP, 1, func_exp, D, {D}, 0},
    {"EXTRACT", QN_FN_EXTRACT, 2, func_extract, I, {KW, DATETIME | FN_INTERVAL}, 0},
    {"FLOOR", QN_FN_FLOOR, 1, func_floor, I, {D}, 0},
    {"HOUR", QN_FN_HOUR, 1, func_hour, I, {TIMEISH}, 0},
    {"IFNULL", QN_FN_IFNULL, 2, func_ifnull, ANY, {ANY, ANY}, 0},
    {"INSERT", QN_FN_INSERT, 4, func_insert, S, {S, I, I, S}, 0},
    {"LCASE", QN_FN_LCASE, 1, func_lcase, S, {S}, 0},
    {"LEFT", QN_FN_LEFT, 2, func_left, S, {S, I}, 0},
    {"LENGTH", QN_FN_LENGTH, 1, func_length, I, {S}, 0},
    {"LOCATE", QN_FN_LOCATE, 3, func_locate, I, {S, S, OPT_I}, 0},
    {"LOG", QN_FN_LOG, 1, func_log, D, {D}, 0},
    {"LOG10", QN_FN_LOG10, 1, func_log10, D, {D}, 0},
    {"LTRIM", QN_FN_LTRIM, 1, func_ltrim, S, {S}, 0},
    {"MINUTE", QN_FN_MINUTE, 1, func_minute, I, {TIMEISH}, 0},
    {"MOD", QN_FN_MOD, 2, func_mod, I, {I, I}, 0},
    {"MONTH", QN_FN_MONTH, 1, func_month, I, {DATEISH}, 0},
    {"MONTHNAME", QN_FN_MONTHNAME, 1, func_monthname, S, {DATEISH}, 0},
    {"NOW", QN_FN_NOW, 0, func_now, FN_TIMESTAMP, {}, 0},
    {"OCTET_LENGTH", QN_FN_OCTET_LENGTH, 1, func_char_length, I, {S}, 0},
    {"PI", QN_FN_PI, 0, func_pi, D, {}, 0},
    {"POSITION", QN_FN_POSITION, 2, func_position, I, {C, C}, 0},
    {"POWER", QN_FN_POWER, 2, func_power, D, {D, I}, 0},
    {"QUARTER", QN_FN_QUARTER, 1, func_quarter, I, {DATEISH}, 0},
    {"RADIANS", QN_FN_RADIANS, 1, func_radians, D, {D}, 0},
    {"RAND", QN_FN_RAND, 1, func_rand, D, {OPT_I}, 0},
    {"REPEAT", QN_FN_REPEAT, 2, func_repeat, S, {S, I}, 0},
    {"REPLACE", QN_FN_REPLACE, 3, func_replace, S, {S, S, S}, 0},
    {"RIGHT", QN_FN_RIGHT, 2, func_right, S, {S, I}, 0},
    {"ROUND", QN_FN_ROUND, 2, func_round, D, {D, I}, 0},
    {"RTRIM", QN_FN_RTRIM, 1, func_rtrim, S, {S}, 0},
    {"SECOND", QN_FN_SECOND, 1, func_second, I, {TIMEISH}, 0},
    {"SIGN", QN_FN_SIGN, 1, func_sign, I, {D}, 0},
    {"SIN", QN_FN_SIN, 1, func_sin, D, {D}, 0},
    {"SOUNDEX", QN_FN_SOUNDEX, 1, func_soundex, S, {S}, 0},
    {"SPACE", QN_FN_SPACE, 1, func_space, S, {I}, 0},
    {"SQRT", QN_FN_SQRT, 1, func_sqrt, D, {D}, 0},
    {"SUBSTR", QN_FN_SUBSTR, 3, func_substring, S, {S, I, I}, 0},
    {"SUBSTRING", QN_FN_SUBSTRING, 3, func_substring, S, {S, I, I}, 0},
    {"TAN", QN_FN_TAN, 1, func_tan, D, {D}, 0},
    {"TIMESTAMPADD",
     QN_FN_TIMESTAMPADD,
     3,
     func_timestampadd,
     FN_TIMESTAMP,
     {KW, FN_DOUBLE | I, DATETIME},
     0},
    {"TIMESTAMPDIFF", QN_FN_TIMESTAMPDIFF, 3, func_timestampdiff, I, {KW, DATETIME, DATETIME}, 0},
    {"TRUNCATE", QN_FN_TRUNCATE, 2, func_truncate, D, {D, I}, 0},
    {"UCASE", QN_FN_UCASE, 1, func_ucase, S, {S}, 0},
    {"USER", QN_FN_USER, 0, func_user, S, {}, 0},
    {"WEEK", QN_FN_WEEK, 1, func_week, I, {DATEISH}, 0},
    {"YEAR", QN_FN_YEAR, 1, func_year, I, {DATEISH}, 0},
};

constexpr FunctionInfo scalar_functions[kScalarFunctionCount] = {
    {"BIT_LENGTH", QN_FN_SQL92_BIT_LENGTH, 1, func_bit_length, I, {S}, 0},
    {"CHARACTER_LENGTH", QN_FN_SQL92_CHARACTER_LENGTH, 1, func_char_length, I, {S}, 0},
    {"CHAR_LENGTH", QN_FN_SQL92_CHAR_LENGTH, 1, func_char_length, I, {S}, 0},
    {"LOWER", QN_FN_SQL92_LOWER, 1, func_lcase, S, {S}, 0},
    {"OCTET_LENGTH", QN_FN_SQL92_OCTET_LENGTH, 1, func_char_length, I, {S}, 0},
    {"POSITION", QN_FN_SQL92_POSITION, 2, func_position, I, {C, C}, 0},
    {"SUBSTRING", QN_FN_SQL92_SUBSTRING, 3, func_substring, S, {S, I, I}, 0},
    {"UPPER", QN_FN_SQL92_UPPER, 1, func_ucase, S, {S}, 0},
};

namespace {

// The order of compare_function on two names.
constexpr int compare_names(const char *a, const char *b) {
  for (;; a++, b++) {
    signed char ca = static_cast<signed char>(*a);
    signed char cb = static_cast<signed char>(*b);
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

// A catalogue agrees with its id list when it has the list's rows, in the
// list's order, with the list's names and ids, and is sorted strictly by
// name for the binary search.
struct IdRow {
  const char *name;
  int32_t id;
};
#define QN_ID_ROW_(name, id) {#name, id},
constexpr IdRow kFunctionRows[] = {QN_FUNCTION_ROWS(QN_ID_ROW_)};
constexpr IdRow kSql92Rows[] = {QN_SQL92_FUNCTION_ROWS(QN_ID_ROW_)};
#undef QN_ID_ROW_

template <size_t N, size_t M>
constexpr bool agrees(const FunctionInfo (&table)[N], const IdRow (&rows)[M]) {
  if (N != M) return false;
  for (size_t i = 0; i < N; i++) {
    if (compare_names(table[i].name, rows[i].name) != 0 || table[i].id != rows[i].id) return false;
    if (i > 0 && compare_names(table[i - 1].name, table[i].name) >= 0) return false;
  }
  return true;
}
static_assert(agrees(functions, kFunctionRows), "functions disagrees with QN_FUNCTION_ROWS");
static_assert(agrees(scalar_functions, kSql92Rows),
              "scalar_functions disagrees with QN_SQL92_FUNCTION_ROWS");

}  // namespace

int compare_function(const void *key, const void *element) {
  return compare_names(*static_cast<const char *const *>(key),
                       *static_cast<const char *const *>(element));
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

void report_no_memory(ExecContext *ctx) {
  ErrorHeader *header = ctx->statement ? ctx->statement->error_header : nullptr;
  SetReturnCode(header, SQL_ERROR);
  PostError(header, QN_CLASS_ODBC3, 0, nullptr, 0, 0, kFunctionSubclassOrigin, kStateMemory, "%s",
            kMsgMemory);
  ctx->return_code = SQL_ERROR;
}

Value *new_result(ExecContext *ctx, int32_t value_type) {
  Value *result = static_cast<Value *>(newNode(sizeof(Value), NODE_VALUE, ctx->memory));
  if (!result) {
    report_no_memory(ctx);
    return nullptr;
  }
  result->value_type = value_type;
  return result;
}

bool any_null(Value *const *args, int32_t n) {
  for (int32_t i = 0; i < n; i++)
    if (is_null(args[i])) return true;
  return false;
}

Value *begin_result(ExecContext *ctx, int32_t count, Value *const *args, int32_t n,
                    int32_t value_type) {
  if (too_few(count, args, n)) return nullptr;
  Value *result = new_result(ctx, value_type);
  if (result && any_null(args, n)) set_null(result);
  return result;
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

Value *set_text_copy(ExecContext *ctx, Scratch *scratch, Value *result, const char *text,
                     size_t length, const char *message) {
  char *out = alloc_text(ctx, scratch, length, message);
  if (length) std::memcpy(out, text, length);
  out[length] = 0;
  return set_text(result, out, length);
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

bool value_in_class(uint32_t mask, const Value *value) {
  if (mask & (FN_ANY | FN_KEYWORD)) return true;
  if (is_null(value)) return true;
  const uint32_t text = FN_STRING | FN_CHARACTER;
  const uint32_t number = FN_INTEGER | FN_DOUBLE;
  switch (value->value_type) {
    case VT_LONG_CHAR:
      return (mask & text) != 0;
    case VT_CHAR:
      return (mask & (text | number)) != 0;
    case VT_INTEGER:
    case VT_BIT:
    case VT_DOUBLE:
    case VT_NUMERIC:
    case VT_BIGINT:
      return (mask & number) != 0;
    case VT_DATE:
      return (mask & FN_DATE) != 0;
    case VT_TIME:
      return (mask & FN_TIME) != 0;
    case VT_TIMESTAMP:
      return (mask & FN_TIMESTAMP) != 0;
    case VT_INTERVAL_YM:
    case VT_INTERVAL_DS:
      return (mask & FN_INTERVAL) != 0;
    default:
      return false;
  }
}

void check_argument_types(ExecContext *ctx, const FunctionInfo *info, int32_t count,
                          Value *const *args) {
  if (!args) return;
  int32_t n = count < info->arg_count ? count : info->arg_count;
  if (n > QN_FUNCTION_MAX_ARGS) n = QN_FUNCTION_MAX_ARGS;
  for (int32_t i = 0; i < n; i++)
    if (!value_in_class(info->arg_types[i], args[i]))
      exec_distinct_error(ctx, kStateRestricted, kMsgRestricted);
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

QN_API Value *execute_function(const FunctionInfo *info, ExecContext *ctx, int32_t count,
                               Value **args, int32_t ifnull_only, void *eval_data) {
  if (!info || !info->handler) return nullptr;
  if (ifnull_only && info->handler != func_ifnull) return nullptr;
  qn::check_argument_types(ctx, info, count, args);
  return info->handler(ctx, count, args, ifnull_only, eval_data, info);
}

}  // extern "C"

// Machinery shared by the scalar-function handlers of every group.
//
// A handler follows one shape:
//
//   Value *func_x(ExecContext *ctx, int32_t count, Value **args, ...) {
//     Value *result = qn::begin_result(ctx, count, args, 2, VT_CHAR);
//     if (!result || qn::is_null(result)) return result;  // none, or NULL
//     qn::Scratch scratch{};
//     qn::TextArg a = qn::read_text(ctx, &scratch, args[0]);
//     ...
//     char *text = qn::alloc_text(ctx, &scratch, n, qn::kMsgMemory);
//     ...
//     qn::release_scratch(ctx, &scratch);
//     return result;
//   }
//
// Everything here is trivially destructible: the error exit leaves by
// longjmp and skips destructors. Scratch copies of long arguments are
// remembered in a Scratch so that every exit (normal or the error exit
// through fail) releases them first.
#ifndef QN_INTERNAL_FUNCTIONS_IMPL_H
#define QN_INTERNAL_FUNCTIONS_IMPL_H

#include <cstddef>
#include <cstdint>

#include "qnsupp/exec.h"
#include "qnsupp/functions.h"
#include "qnsupp/nodes.h"

namespace qn {

// The catalogues, in ascending order of name under compare_function.
inline constexpr int kFunctionCount = 73;
inline constexpr int kScalarFunctionCount = 8;
extern const FunctionInfo functions[kFunctionCount];
extern const FunctionInfo scalar_functions[kScalarFunctionCount];

// Orders two names: key and element each point at something whose first
// word is a name pointer (a descriptor, or a one-word holder of the
// searched name). Bytes are compared as signed characters after a-z are
// upper-cased; a name that is a prefix of another is the smaller.
// Returns -1, 0 or 1.
int compare_function(const void *key, const void *element);

// True when an argument of class mask (a FunctionInfo arg_types entry) may
// be value: always for FN_ANY and FN_KEYWORD positions (their arguments may
// be the driver's own nodes, never read here) and for a NULL (a null
// pointer, a null indicator, VT_NULL); otherwise by value type:
//   FN_STRING, FN_CHARACTER   VT_CHAR, VT_LONG_CHAR
//   FN_INTEGER, FN_DOUBLE     VT_INTEGER, VT_BIT, VT_DOUBLE, VT_NUMERIC,
//                             VT_BIGINT, and VT_CHAR (read as its leading
//                             number)
//   FN_DATE, FN_TIME, FN_TIMESTAMP   VT_DATE, VT_TIME, VT_TIMESTAMP
//   FN_INTERVAL               VT_INTERVAL_YM, VT_INTERVAL_DS
// Any other type (binary, long binary, the keyword placeholders 15 to 18,
// unknown codes) is in no class but FN_ANY.
bool value_in_class(uint32_t mask, const Value *value);

// Takes the error exit 07006 "Restricted data type attribute violation"
// when one of the first min(count, arg_count) arguments lies outside its
// position's class, before any handler reads it. Returns otherwise.
void check_argument_types(ExecContext *ctx, const FunctionInfo *info, int32_t count,
                          Value *const *args);

// Subclass origin of every record the function error exit posts.
inline constexpr const char *kFunctionSubclassOrigin = "ODBC3.0";

// SQLSTATEs and messages of the function error exit.
inline constexpr const char *kStateGeneral = "HY000";
inline constexpr const char *kStateMemory = "HY001";
inline constexpr const char *kStateDivision = "22012";
inline constexpr const char *kMsgLongExtract = "Extract from LONG VARCHAR error";
inline constexpr const char *kMsgMemory = "Memory allocation error";
inline constexpr const char *kMsgMemoryZimp = "Memory allocation error zimp";
inline constexpr const char *kMsgDomain = "DOMAIN error";
inline constexpr const char *kMsgDivision = "Division by zero";
inline constexpr const char *kStateRestricted = "07006";
inline constexpr const char *kMsgRestricted = "Restricted data type attribute violation";
inline constexpr const char *kStateRange = "22003";
inline constexpr const char *kMsgRange = "Numeric value out of range";

// Most scratch copies one handler holds at a time.
inline constexpr int kMaxScratch = 4;

// The scratch blocks a handler allocated and must release (never an
// argument's own text). Zero-initialise it: Scratch scratch{};
struct Scratch {
  void *block[kMaxScratch];
  int used;
};

// A character argument as the handler works on it: text points at
// length bytes followed by a zero byte. For a VT_CHAR argument text is the
// argument's own string_value (read only: handlers never write into it);
// for a long argument it is a scratch copy remembered in the Scratch.
struct TextArg {
  const char *text;
  size_t length;
};

// The function error exit: posts sqlstate and message (taken literally, not
// as a format) on the statement's error header with subclass origin
// "ODBC3.0", sets both return codes to SQL_ERROR and jumps to the context's
// recovery point with -1. Does not return.
[[noreturn]] void exec_distinct_error(ExecContext *ctx, const char *sqlstate, const char *message);

// The error exit for an integer result its type cannot hold: 22003
// "Numeric value out of range". Does not return.
[[noreturn]] inline void out_of_range(ExecContext *ctx) {
  exec_distinct_error(ctx, kStateRange, kMsgRange);
}

// As exec_distinct_error, after releasing every block in scratch (null
// allowed).
[[noreturn]] void fail(ExecContext *ctx, Scratch *scratch, const char *sqlstate,
                       const char *message);

// Reports that memory ran out without leaving: posts HY001 "Memory
// allocation error" on the statement's error header (the header's ready
// record when there is no memory to post with), sets its return code and
// ctx->return_code to SQL_ERROR. A missing statement or header is skipped.
void report_no_memory(ExecContext *ctx);

// Allocates the result value node (kind 154, all zero) from ctx->memory
// and sets its value_type. Returns null, after report_no_memory, when the
// node cannot be allocated.
Value *new_result(ExecContext *ctx, int32_t value_type);

// Makes result a NULL of its type (null_indicator SQL_NULL_DATA) and
// returns it.
inline Value *set_null(Value *result) {
  result->null_indicator = SQL_NULL_DATA;
  return result;
}

// True when the value is NULL: a null pointer, a null_indicator other than
// 0, or the NULL literal (VT_NULL).
inline bool is_null(const Value *value) {
  return !value || value->null_indicator != 0 || value->value_type == VT_NULL;
}

// True when any of the first n arguments is NULL.
bool any_null(Value *const *args, int32_t n);

// True when a call gives fewer than the n arguments a handler reads (or no
// argument array while n > 0): such a call has no result.
inline bool too_few(int32_t count, Value *const *args, int32_t n) {
  return count < n || (n > 0 && !args);
}

// The start of a handler that reads n arguments: null when the call gives
// too few of them (nothing read or posted) or the result node cannot be
// allocated (reported as new_result does); otherwise the result node of value_type, made NULL
// when any of the first n arguments is NULL. The caller tells the two
// apart with is_null(result).
Value *begin_result(ExecContext *ctx, int32_t count, Value *const *args, int32_t n,
                    int32_t value_type);

// Integer and double readers (get_int_from_value, get_double_from_value).
int32_t arg_int(const Value *value);
double arg_double(const Value *value);

// True for a long character argument (VT_LONG_CHAR).
inline bool is_long_text(const Value *value) { return value && value->value_type == VT_LONG_CHAR; }

// Reads a character argument. VT_CHAR: a view of the argument's own text
// (a null string_value reads as ""). VT_LONG_CHAR: the whole value copied
// out through the connection's rewind_long and extract_long into a block
// from ctx->memory that is added to scratch. Any other type reads as "".
// Errors (after releasing scratch): HY000 "Extract from LONG VARCHAR error"
// when an extract fails, reports a negative total or the connection has no
// callbacks; HY001 "Memory allocation error" when the copy cannot be
// allocated.
TextArg read_text(ExecContext *ctx, Scratch *scratch, const Value *value);

// Total byte length of a long character argument, from one extract into a
// small scratch after a rewind; fails as read_text does.
size_t long_text_length(ExecContext *ctx, Scratch *scratch, const Value *value);

// Reads the first piece of a long character argument into buffer (size
// bytes, zero-terminated) after a rewind; returns the total length. Fails
// as read_text does.
size_t long_text_head(ExecContext *ctx, Scratch *scratch, const Value *value, char *buffer,
                      int32_t size);

// The length of text without its trailing blanks (0x20 only).
size_t trimmed_length(const char *text, size_t length);
inline TextArg trimmed(TextArg arg) {
  return TextArg{arg.text, trimmed_length(arg.text, arg.length)};
}

// Largest text a character result may hold (its length field is 32-bit).
inline constexpr size_t kMaxResultLength = INT32_MAX;

// Allocates a result text of length bytes plus the terminating zero from
// ctx->memory. A length above kMaxResultLength, or a failed allocation,
// takes the error exit HY001 with message (after releasing scratch).
char *alloc_text(ExecContext *ctx, Scratch *scratch, size_t length, const char *message);

// Adds a + b, or gives kMaxResultLength + 1 when the sum passes
// kMaxResultLength (so alloc_text refuses it).
inline size_t size_add(size_t a, size_t b) {
  return (a > kMaxResultLength || b > kMaxResultLength - a) ? kMaxResultLength + 1 : a + b;
}
// Multiplies a * b the same way.
inline size_t size_mul(size_t a, size_t b) {
  return (b != 0 && a > kMaxResultLength / b) ? kMaxResultLength + 1 : a * b;
}

// Makes result a character value holding text and length (text from
// alloc_text, zero-terminated by the caller) and returns it.
inline Value *set_text(Value *result, char *text, size_t length) {
  result->value_type = VT_CHAR;
  result->data.string_value = text;
  result->length = static_cast<int32_t>(length);
  return result;
}

// Makes result a character value holding a copy of the first length bytes
// at text (null allowed when length is 0), zero-terminated, in a block from
// alloc_text (which takes the error exit with message, after releasing
// scratch, when it cannot be had). Returns result.
Value *set_text_copy(ExecContext *ctx, Scratch *scratch, Value *result, const char *text,
                     size_t length, const char *message);

// Makes result an integer value holding v and returns it.
inline Value *set_int(Value *result, int32_t v) {
  result->value_type = VT_INTEGER;
  result->data.int_value = v;
  return result;
}

// Makes result a double value holding v and returns it.
inline Value *set_double(Value *result, double v) {
  result->value_type = VT_DOUBLE;
  result->data.double_value = v;
  return result;
}

// Releases every block in scratch and empties it (null allowed).
void release_scratch(ExecContext *ctx, Scratch *scratch);

// Makes the four-character code of text into code (five bytes): the
// first byte upper-cased, then up to three digits; see functions.h.
// Returns 0 when a code was made, 1 when the text does not begin with a
// letter (code then holds the upper-cased first byte and "000").
int soundex(const char *text, char code[5]);

}  // namespace qn

#endif

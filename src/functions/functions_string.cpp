// The string functions. Every handler reads its arguments without changing
// them: trailing blanks are left out of a view of the text (or of a scratch
// copy of a long value), never cut from the argument itself, so a literal
// reused by the next execution or a value shared by several holders keeps
// its text. Result sizes are computed before anything is allocated and
// refused when they do not fit a value's 32-bit length.
#include <cctype>
#include <cstring>

#include "internal/functions_impl.h"

namespace {

using qn::Scratch;
using qn::TextArg;

// Position (0-based) of the first occurrence of needle in hay at or after
// from, or -1. An empty needle is found at from itself.
long find_text(TextArg hay, size_t from, TextArg needle) {
  // Guards the subtraction below, which would wrap for a from beyond the end. A from equal to the
  // length is allowed, and there only an empty needle is found.
  if (from > hay.length) return -1;
  if (needle.length == 0) return static_cast<long>(from);
  const void *at = memmem(hay.text + from, hay.length - from, needle.text, needle.length);
  return at ? static_cast<const char *>(at) - hay.text : -1;
}

// Makes result a character value holding a copy of the first length bytes
// at text.
Value *copy_result(ExecContext *ctx, Scratch *scratch, Value *result, const char *text,
                   size_t length, const char *message) {
  // The copy has to be made before the caller releases the scratch, since text may point into it.
  // alloc_text leaves room for the terminator beyond length.
  char *out = qn::alloc_text(ctx, scratch, length, message);
  if (length) std::memcpy(out, text, length);
  out[length] = 0;
  return qn::set_text(result, out, length);
}

// The start of a handler: the result node of the given type, or null; a
// NULL result when any of the first n arguments is NULL. Returns null when
// the call gave fewer than n arguments (nothing is read or posted).
Value *begin(ExecContext *ctx, int32_t count, Value **args, int32_t n, int32_t type,
             bool *is_null) {
  *is_null = false;
  // Callers test both outcomes with "!result || null": a null pointer means no node to fill, and
  // is_null means the node is already finished.
  if (count < n || (n > 0 && !args)) return nullptr;
  Value *result = qn::new_result(ctx, type);
  // Only the first n arguments are tested, so a handler with an optional further argument has to
  // check that one itself.
  if (result && qn::any_null(args, n)) {
    qn::set_null(result);
    *is_null = true;
  }
  return result;
}

// The byte count of a character argument: of the whole long value, or of
// the text.
size_t text_length(ExecContext *ctx, const Value *value) {
  // A long value is measured without being read in as text. Trailing blanks count here, unlike in
  // func_length.
  Scratch scratch{};
  if (qn::is_long_text(value)) return qn::long_text_length(ctx, &scratch, value);
  return qn::read_text(ctx, &scratch, value).length;
}

// Makes result an integer holding n; a count beyond INT32_MAX becomes a
// VT_BIGINT holding it exactly.
Value *set_count(Value *result, uint64_t n) {
  // The node was made as VT_INTEGER, so the larger case has to change its type along with its
  // data. A bit length passes the limit at 268,435,456 bytes, which is 2,147,483,648 bits.
  if (n <= INT32_MAX) return qn::set_int(result, static_cast<int32_t>(n));
  result->value_type = VT_BIGINT;
  result->data.bigint_value = static_cast<int64_t>(n);
  return result;
}

enum CaseMap { kLower, kUpper };

// Works byte by byte through the C library, so the current locale decides what changes and the
// result is exactly as long as the text.
Value *map_case(ExecContext *ctx, int32_t count, Value **args, CaseMap map) {
  bool null;
  Value *result = begin(ctx, count, args, 1, VT_CHAR, &null);
  if (!result || null) return result;
  Scratch scratch{};
  TextArg t = qn::read_text(ctx, &scratch, args[0]);
  char *out = qn::alloc_text(ctx, &scratch, t.length, qn::kMsgMemory);
  for (size_t i = 0; i < t.length; i++) {
    // tolower and toupper are undefined for negative values other than EOF, which a plain char
    // above 127 could become.
    int c = static_cast<unsigned char>(t.text[i]);
    out[i] = static_cast<char>(map == kLower ? std::tolower(c) : std::toupper(c));
  }
  out[t.length] = 0;
  // The scratch can go before out is used: the result buffer outlives it, while t.text must not be
  // touched after this.
  qn::release_scratch(ctx, &scratch);
  return qn::set_text(result, out, t.length);
}

}  // namespace

extern "C" {

QN_API Value *func_ascii(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                         const FunctionInfo *) {
  bool null;
  Value *result = begin(ctx, count, args, 1, VT_INTEGER, &null);
  if (!result || null) return result;
  Scratch scratch{};
  // Stays 0 for an empty text. The byte is taken as signed, so 0xE9 gives 233 - 256 = -23, not
  // 233.
  int32_t first = 0;
  if (qn::is_long_text(args[0])) {
    char head[20];
    // Only the start of a long value is fetched, as one byte is all that is needed.
    if (qn::long_text_head(ctx, &scratch, args[0], head, sizeof head) > 0)
      first = static_cast<signed char>(head[0]);
  } else {
    TextArg t = qn::read_text(ctx, &scratch, args[0]);
    if (t.length > 0) first = static_cast<signed char>(t.text[0]);
  }
  return qn::set_int(result, first);
}

QN_API Value *func_char(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                        const FunctionInfo *) {
  bool null;
  Value *result = begin(ctx, count, args, 1, VT_CHAR, &null);
  if (!result || null) return result;
  // No scratch is passed because no argument is read as text.
  char *out = qn::alloc_text(ctx, nullptr, 1, qn::kMsgMemoryZimp);
  // Only the low eight bits count: 321 gives 65, the letter A, and -1 gives byte 255. A zero byte
  // is still a text of length 1.
  out[0] = static_cast<char>(qn::arg_int(args[0]) & 0xFF);
  out[1] = 0;
  return qn::set_text(result, out, 1);
}

QN_API Value *func_bit_length(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                              const FunctionInfo *) {
  bool null;
  Value *result = begin(ctx, count, args, 1, VT_INTEGER, &null);
  if (!result || null) return result;
  // The widening comes before the multiplication, so the product can't wrap where size_t has 32
  // bits.
  return set_count(result, 8 * static_cast<uint64_t>(text_length(ctx, args[0])));
}

QN_API Value *func_char_length(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                               const FunctionInfo *) {
  bool null;
  Value *result = begin(ctx, count, args, 1, VT_INTEGER, &null);
  if (!result || null) return result;
  // The unit is bytes, so a character encoded in two bytes counts as 2.
  return set_count(result, text_length(ctx, args[0]));
}

QN_API Value *func_length(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                          const FunctionInfo *) {
  bool null;
  Value *result = begin(ctx, count, args, 1, VT_INTEGER, &null);
  if (!result || null) return result;
  Scratch scratch{};
  // "ab" followed by two blanks gives 2 here and 4 in func_char_length. The length was copied into
  // t, so it may be used after the release.
  TextArg t = qn::trimmed(qn::read_text(ctx, &scratch, args[0]));
  qn::release_scratch(ctx, &scratch);
  return set_count(result, t.length);
}

QN_API Value *func_concat(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                          const FunctionInfo *) {
  bool null;
  Value *result = begin(ctx, count, args, 2, VT_CHAR, &null);
  if (!result || null) return result;
  Scratch scratch{};
  // Both sides lose their trailing blanks before joining, so "ab " and "cd" give "abcd". Leading
  // blanks of the second text stay.
  TextArg a = qn::trimmed(qn::read_text(ctx, &scratch, args[0]));
  TextArg b = qn::trimmed(qn::read_text(ctx, &scratch, args[1]));
  // The checked addition has to come before the allocation, since the two copies below rely on n
  // covering both lengths.
  size_t n = qn::size_add(a.length, b.length);
  char *out = qn::alloc_text(ctx, &scratch, n, qn::kMsgMemoryZimp);
  std::memcpy(out, a.text, a.length);
  std::memcpy(out + a.length, b.text, b.length);
  out[n] = 0;
  qn::release_scratch(ctx, &scratch);
  return qn::set_text(result, out, n);
}

QN_API Value *func_insert(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                          const FunctionInfo *) {
  bool null;
  Value *result = begin(ctx, count, args, 4, VT_CHAR, &null);
  if (!result || null) return result;
  Scratch scratch{};
  TextArg a = qn::trimmed(qn::read_text(ctx, &scratch, args[0]));
  TextArg b = qn::trimmed(qn::read_text(ctx, &scratch, args[3]));
  // As unsigned, a negative start becomes a very large one, and the cap on keep then places text2
  // after the whole of text1. Starts 0 and 1 both insert at the front.
  uint32_t start = static_cast<uint32_t>(qn::arg_int(args[1]));
  int32_t removed = qn::arg_int(args[2]);
  // Bytes of text1 kept in front of text2.
  size_t keep = start < 2 ? 0 : start - 1;
  if (keep > a.length) keep = a.length;
  // text1 resumes after the removed bytes; a negative length removes none.
  size_t resume = keep + (removed > 0 ? static_cast<size_t>(removed) : 0);
  // With "abcdef", start 3, length 2 and "XY", keep is 2, resume is 4 and tail is 2, giving
  // "abXYef". If the removal reaches past the end, tail is 0 where the subtraction would wrap.
  size_t tail = resume < a.length ? a.length - resume : 0;
  size_t n = qn::size_add(qn::size_add(keep, b.length), tail);
  char *out = qn::alloc_text(ctx, &scratch, n, qn::kMsgMemory);
  std::memcpy(out, a.text, keep);
  std::memcpy(out + keep, b.text, b.length);
  // The tail is addressed from the end of text1, so the source pointer stays within the text even
  // when resume lies beyond it.
  std::memcpy(out + keep + b.length, a.text + a.length - tail, tail);
  out[n] = 0;
  qn::release_scratch(ctx, &scratch);
  return qn::set_text(result, out, n);
}

QN_API Value *func_left(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                        const FunctionInfo *) {
  bool null;
  Value *result = begin(ctx, count, args, 2, VT_CHAR, &null);
  if (!result || null) return result;
  Scratch scratch{};
  // The text is not trimmed, so blanks inside the requested length are kept.
  TextArg t = qn::read_text(ctx, &scratch, args[0]);
  // A negative count turns into a large unsigned one and yields the whole text.
  uint32_t want = static_cast<uint32_t>(qn::arg_int(args[1]));
  size_t n = t.length < want ? t.length : want;
  copy_result(ctx, &scratch, result, t.text, n, qn::kMsgMemory);
  qn::release_scratch(ctx, &scratch);
  return result;
}

QN_API Value *func_right(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                         const FunctionInfo *) {
  bool null;
  Value *result = begin(ctx, count, args, 2, VT_CHAR, &null);
  if (!result || null) return result;
  Scratch scratch{};
  // Trimming comes before counting from the end: the last 2 bytes of "abc  " are "bc", not two
  // blanks.
  TextArg t = qn::trimmed(qn::read_text(ctx, &scratch, args[0]));
  uint32_t want = static_cast<uint32_t>(qn::arg_int(args[1]));
  size_t n = t.length < want ? t.length : want;
  copy_result(ctx, &scratch, result, t.text + t.length - n, n, qn::kMsgMemory);
  qn::release_scratch(ctx, &scratch);
  return result;
}

QN_API Value *func_substring(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                             const FunctionInfo *) {
  bool null;
  // The length takes part in the NULL test only when it was given, so a NULL length makes the
  // result NULL while a missing one doesn't.
  int32_t given = count >= 3 ? 3 : 2;
  Value *result = begin(ctx, count, args, given, VT_CHAR, &null);
  if (!result || null) return result;
  Scratch scratch{};
  TextArg t = qn::trimmed(qn::read_text(ctx, &scratch, args[0]));
  uint32_t start = static_cast<uint32_t>(qn::arg_int(args[1]));
  // 0 stands for "up to the end", so an explicit length of 0 acts like a missing one.
  int32_t length = given == 3 ? qn::arg_int(args[2]) : 0;
  if (start == 0) start = 1;  // position 0 reads as the first byte
  size_t n = 0, from = 0;
  // A start past the end gives an empty text, and so does a negative one, which is huge as
  // unsigned. Otherwise "abcdef" with start 3 and length 2 has from 2 and 4 bytes left, cut to 2:
  // "cd".
  if (start <= t.length) {
    from = start - 1;
    n = t.length - from;
    if (length < 0)
      n = 0;
    else if (length > 0 && static_cast<size_t>(length) < n)
      n = static_cast<size_t>(length);
  }
  copy_result(ctx, &scratch, result, t.text + from, n, qn::kMsgMemory);
  qn::release_scratch(ctx, &scratch);
  return result;
}

QN_API Value *func_locate(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                          const FunctionInfo *) {
  bool null;
  Value *result = begin(ctx, count, args, 2, VT_INTEGER, &null);
  if (!result || null) return result;
  int64_t offset = 0;
  // The subtraction is done in 64 bits because INT32_MIN - 1 would overflow in 32. A NULL start is
  // treated as if it were missing and doesn't make the result NULL.
  if (count >= 3 && !qn::is_null(args[2])) offset = int64_t{qn::arg_int(args[2])} - 1;
  if (offset < 0) offset = 0;
  Scratch scratch{};
  TextArg needle = qn::read_text(ctx, &scratch, args[0]);
  TextArg hay = qn::read_text(ctx, &scratch, args[1]);
  // The needle keeps its trailing blanks here, and they must match too.
  long at = find_text(hay, static_cast<size_t>(offset), needle);
  qn::release_scratch(ctx, &scratch);
  // Turns a 0-based position into a 1-based one and -1 into 0 for "not found". Looking for "b" in
  // "abcb" from 3 searches from offset 2, finds it at 3 and returns 4.
  return qn::set_int(result, static_cast<int32_t>(at + 1));
}

QN_API Value *func_position(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                            const FunctionInfo *) {
  bool null;
  Value *result = begin(ctx, count, args, 2, VT_INTEGER, &null);
  if (!result || null) return result;
  Scratch scratch{};
  // Unlike in func_locate the needle is trimmed, so "b " is found in "abc". A needle of blanks
  // only becomes empty and is found at position 1.
  TextArg needle = qn::trimmed(qn::read_text(ctx, &scratch, args[0]));
  TextArg hay = qn::read_text(ctx, &scratch, args[1]);
  long at = find_text(hay, 0, needle);
  qn::release_scratch(ctx, &scratch);
  return qn::set_int(result, static_cast<int32_t>(at + 1));
}

QN_API Value *func_ltrim(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                         const FunctionInfo *) {
  bool null;
  Value *result = begin(ctx, count, args, 1, VT_CHAR, &null);
  if (!result || null) return result;
  Scratch scratch{};
  TextArg t = qn::read_text(ctx, &scratch, args[0]);
  // For a text of blanks only, skip reaches the length and the result is empty. Trailing blanks of
  // other texts are kept.
  size_t skip = 0;
  while (skip < t.length && t.text[skip] == ' ') skip++;
  copy_result(ctx, &scratch, result, t.text + skip, t.length - skip, qn::kMsgMemory);
  qn::release_scratch(ctx, &scratch);
  return result;
}

QN_API Value *func_rtrim(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                         const FunctionInfo *) {
  bool null;
  Value *result = begin(ctx, count, args, 1, VT_CHAR, &null);
  if (!result || null) return result;
  Scratch scratch{};
  // Trimming only shortens the view; the copy made from it is what the result holds.
  TextArg t = qn::trimmed(qn::read_text(ctx, &scratch, args[0]));
  copy_result(ctx, &scratch, result, t.text, t.length, qn::kMsgMemory);
  qn::release_scratch(ctx, &scratch);
  return result;
}

QN_API Value *func_lcase(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                         const FunctionInfo *) {
  return map_case(ctx, count, args, kLower);
}

QN_API Value *func_ucase(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                         const FunctionInfo *) {
  return map_case(ctx, count, args, kUpper);
}

QN_API Value *func_repeat(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                          const FunctionInfo *) {
  bool null;
  Value *result = begin(ctx, count, args, 2, VT_CHAR, &null);
  if (!result || null) return result;
  Scratch scratch{};
  TextArg t = qn::trimmed(qn::read_text(ctx, &scratch, args[0]));
  int32_t times = qn::arg_int(args[1]);
  // Zero and negative counts give an empty text.
  size_t reps = times > 0 ? static_cast<size_t>(times) : 0;
  // "ab " repeated 3 times needs 2 * 3 = 6 bytes, because the trailing blank was trimmed first.
  size_t n = qn::size_mul(t.length, reps);
  char *out = qn::alloc_text(ctx, &scratch, n, qn::kMsgMemory);
  // The length test avoids up to two billion empty rounds when there is nothing to copy.
  for (size_t i = 0; i < reps && t.length > 0; i++)
    std::memcpy(out + i * t.length, t.text, t.length);
  out[n] = 0;
  qn::release_scratch(ctx, &scratch);
  return qn::set_text(result, out, n);
}

QN_API Value *func_replace(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                           const FunctionInfo *) {
  bool null;
  Value *result = begin(ctx, count, args, 3, VT_CHAR, &null);
  if (!result || null) return result;
  Scratch scratch{};
  TextArg t = qn::trimmed(qn::read_text(ctx, &scratch, args[0]));
  TextArg search = qn::trimmed(qn::read_text(ctx, &scratch, args[1]));
  // The replacement is trimmed as well, so replacing with a single blank removes the matches.
  TextArg with = qn::trimmed(qn::read_text(ctx, &scratch, args[2]));
  // This exit is also needed for the loops below: find_text reports an empty needle at from
  // itself, so the search would never move forward.
  if (search.length == 0) {
    // Nothing to look for: an empty search text matches nowhere.
    copy_result(ctx, &scratch, result, t.text, t.length, qn::kMsgMemory);
    qn::release_scratch(ctx, &scratch);
    return result;
  }
  // First pass: the size of the result, so it is allocated once and only
  // when it fits.
  size_t hits = 0;
  // The search goes on behind each hit, so hits don't overlap: "aa" occurs once in "aaa".
  for (long at = find_text(t, 0, search); at >= 0;
       at = find_text(t, static_cast<size_t>(at) + search.length, search))
    hits++;
  size_t n = t.length - hits * search.length;  // every hit lies inside t
  // Replacing "-" by "+=" in "a-b-c" gives 5 - 2 = 3 bytes kept, plus 2 * 2, so 7.
  n = qn::size_add(n, qn::size_mul(hits, with.length));
  char *out = qn::alloc_text(ctx, &scratch, n, qn::kMsgMemory);
  size_t from = 0, w = 0;
  // This pass must find the same hits as the counting pass, since n was computed from those; a
  // different stepping could write past the buffer.
  for (long at = find_text(t, 0, search); at >= 0; at = find_text(t, from, search)) {
    size_t before = static_cast<size_t>(at) - from;
    std::memcpy(out + w, t.text + from, before);
    w += before;
    std::memcpy(out + w, with.text, with.length);
    w += with.length;
    from = static_cast<size_t>(at) + search.length;
  }
  // Copies what follows the last hit, or the whole text when there was none.
  std::memcpy(out + w, t.text + from, t.length - from);
  w += t.length - from;
  out[w] = 0;
  qn::release_scratch(ctx, &scratch);
  return qn::set_text(result, out, w);
}

QN_API Value *func_space(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                         const FunctionInfo *) {
  bool null;
  Value *result = begin(ctx, count, args, 1, VT_CHAR, &null);
  if (!result || null) return result;
  int32_t want = qn::arg_int(args[0]);
  // A negative or zero count gives an empty text, and the terminator is still written.
  size_t n = want > 0 ? static_cast<size_t>(want) : 0;
  char *out = qn::alloc_text(ctx, nullptr, n, qn::kMsgMemory);
  std::memset(out, ' ', n);
  out[n] = 0;
  return qn::set_text(result, out, n);
}

}  // extern "C"

// Literal construction: value nodes for character, bit, hexadecimal, date,
// time, timestamp and keyword literals, numbers, NULL and parameter markers.
#include "qnsupp/literal.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "qnsupp/numeric.h"

namespace qn {

namespace {

// Numbers below this many characters are small enough for int and double.
constexpr size_t kShortNumber = 7;

const char *or_empty(const char *text) { return text ? text : ""; }

Value *new_plain_value(int32_t type, mem_handle *memory) {
  auto *v = static_cast<Value *>(newNode(sizeof(Value), NODE_VALUE, memory));
  if (v != nullptr) v->value_type = type;
  return v;
}

Value *make_char(const char *text, mem_handle *memory) {
  size_t len = std::strlen(text);
  // n: the length of the text after its opening quote.
  size_t n = len > 0 ? len - 1 : 0;
  if (n > static_cast<size_t>(INT32_MAX) - 1) return nullptr;
  Value *v = NewValue(memory, n == 0 ? 2 : static_cast<int32_t>(n));
  if (v == nullptr) return nullptr;
  // A recycled node keeps its old contents: clear all but what NewValue set.
  char *area = v->data.string_value;
  int32_t inline_data = v->inline_data;
  std::memset(v, 0, sizeof(Value));
  v->kind = NODE_VALUE;
  v->memory = memory;
  v->inline_data = inline_data;
  v->data.string_value = area;
  v->value_type = VT_CHAR;
  size_t chars = n > 0 ? n - 1 : 0;  // between the first and the last character
  std::memcpy(area, text + 1, chars);
  area[chars] = '\0';
  v->length = static_cast<int32_t>(chars);
  return v;
}

Value *make_bit(const char *text, mem_handle *memory) {
  Value *v = new_plain_value(VT_BIT, memory);
  if (v == nullptr) return nullptr;
  // Only the third character counts; a shorter text has none.
  if (text[0] == '\0' || text[1] == '\0') return nullptr;
  if (text[2] == '1')
    v->data.int_value = 1;
  else if (text[2] == '0')
    v->data.int_value = 0;
  else
    return nullptr;
  return v;
}

int tohex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Value *make_hex(const char *text, mem_handle *memory) {
  Value *v = new_plain_value(VT_BINARY, memory);
  if (v == nullptr) return nullptr;
  size_t len = std::strlen(text);
  size_t rest = len > 2 ? len - 2 : 0;
  const char *digits = text + (len > 2 ? 2 : len);
  // The X'..' forms end with the closing quote, which is not a digit.
  if ((text[0] == 'X' || text[0] == 'x') && rest > 0) rest--;
  size_t bytes = (rest + 1) / 2;
  if (bytes > static_cast<size_t>(INT32_MAX)) return nullptr;
  auto *out = static_cast<unsigned char *>(qn_mem_alloc(memory, bytes > 0 ? bytes : 1));
  if (out == nullptr) return nullptr;
  // Position in the digit string as if a '0' stood before an odd count.
  size_t pos = rest % 2 == 1 ? 1 : 0;
  auto digit_at = [&](size_t i) -> int {  // i counts in the padded string
    if (pos == 1 && i == 0) return 0;
    size_t k = i - pos;
    return k < rest ? tohex(digits[k]) : -1;
  };
  size_t total = rest + pos;
  size_t converted = 0;
  for (size_t i = 0; i < total;) {
    int high = digit_at(i);
    if (high < 0) break;
    int low = i + 1 < total ? digit_at(i + 1) : -1;
    // A pair whose second character is no digit is the first digit alone.
    out[converted++] = static_cast<unsigned char>(low < 0 ? high : high << 4 | low);
    i += 2;
  }
  v->data.string_value = reinterpret_cast<char *>(out);
  v->data_size = static_cast<int32_t>(bytes);
  v->length = static_cast<int32_t>(converted);
  return v;
}

// The text after the first single quote, or the end of the text.
const char *after_quote(const char *text) {
  const char *q = std::strchr(text, '\'');
  return q ? q + 1 : text + std::strlen(text);
}

// Reads the number at p as atoi does (white space, a sign, digits), but
// saturating at the range of int where atoi is undefined. end, when not
// null, receives the text after the number, or p itself when there is no
// number (so a sign alone is not taken for one).
int read_int(const char *p, const char **end) {
  const char *start = p;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') p++;
  const char *digits = p;
  long long v = 0;  // stays within INT_MAX + 1 by the saturation below
  for (; *p >= '0' && *p <= '9'; p++) {
    v = v * 10 + (*p - '0');
    if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
  }
  if (end != nullptr) *end = p == digits ? start : p;  // no number: nothing read
  if (negative) return static_cast<int>(-v < INT_MIN ? INT_MIN : -v);
  return static_cast<int>(v > INT_MAX ? INT_MAX : v);
}

// Reads the number at p as read_int does (saturating) and finds the separator
// sep after it. Returns the text after the separator, or null when there is
// none.
const char *next_part(const char *p, char sep, int *out) {
  const char *end = nullptr;
  *out = read_int(p, &end);
  const char *s = std::strchr(end, sep);
  return s ? s + 1 : nullptr;
}

Value *make_date(const char *text, mem_handle *memory) {
  Value *v = new_plain_value(VT_DATE, memory);
  if (v == nullptr) return nullptr;
  int year, month, day;
  const char *p = next_part(after_quote(text), '-', &year);
  if (p == nullptr) return nullptr;
  p = next_part(p, '-', &month);
  if (p == nullptr) return nullptr;
  day = read_int(p, nullptr);
  v->data.date_value.year = static_cast<SQLSMALLINT>(year);
  v->data.date_value.month = static_cast<SQLUSMALLINT>(month);
  v->data.date_value.day = static_cast<SQLUSMALLINT>(day);
  return v;
}

// Reads hour:minute:second at p; false when a ':' is missing.
bool read_time(const char *p, int *hour, int *minute, int *second) {
  p = next_part(p, ':', hour);
  if (p == nullptr) return false;
  p = next_part(p, ':', minute);
  if (p == nullptr) return false;
  *second = read_int(p, nullptr);
  return true;
}

Value *make_time(const char *text, mem_handle *memory) {
  Value *v = new_plain_value(VT_TIME, memory);
  if (v == nullptr) return nullptr;
  int hour, minute, second;
  if (!read_time(after_quote(text), &hour, &minute, &second)) return nullptr;
  v->data.time_value.hour = static_cast<SQLUSMALLINT>(hour);
  v->data.time_value.minute = static_cast<SQLUSMALLINT>(minute);
  v->data.time_value.second = static_cast<SQLUSMALLINT>(second);
  return v;
}

Value *make_timestamp(const char *text, mem_handle *memory) {
  Value *v = new_plain_value(VT_TIMESTAMP, memory);
  if (v == nullptr) return nullptr;
  int year, month, day, hour, minute, second;
  const char *p = next_part(after_quote(text), '-', &year);
  if (p == nullptr) return nullptr;
  p = next_part(p, '-', &month);
  if (p == nullptr) return nullptr;
  const char *end = nullptr;
  day = read_int(p, &end);
  (void)end;
  // The time part follows the first blank after the day.
  const char *blank = std::strchr(p, ' ');
  if (blank == nullptr) return nullptr;
  while (*blank == ' ') blank++;
  if (!read_time(blank, &hour, &minute, &second)) return nullptr;
  SQL_TIMESTAMP_STRUCT &ts = v->data.timestamp_value;
  ts.year = static_cast<SQLSMALLINT>(year);
  ts.month = static_cast<SQLUSMALLINT>(month);
  ts.day = static_cast<SQLUSMALLINT>(day);
  ts.hour = static_cast<SQLUSMALLINT>(hour);
  ts.minute = static_cast<SQLUSMALLINT>(minute);
  ts.second = static_cast<SQLUSMALLINT>(second);
  return v;
}

bool all_digits(const char *s) {
  for (; *s; s++)
    if (*s < '0' || *s > '9') return false;
  return true;
}

// Longest precision the numeric structure carries.
constexpr size_t kMaxPrecision = 255;

// An exact numeric of the digits a followed directly by the digits b, at
// precision and scale; null when a part is not all digits or they do not
// fit the structure.
Value *numeric_value(const char *a, const char *b, size_t precision, int scale,
                     mem_handle *memory) {
  size_t la = std::strlen(a), lb = std::strlen(b);
  if (precision > kMaxPrecision || la + lb > kMaxPrecision) return nullptr;
  if (!all_digits(a) || !all_digits(b)) return nullptr;
  char digits[kMaxPrecision + 1];
  std::memcpy(digits, a, la);
  std::memcpy(digits + la, b, lb);
  digits[la + lb] = '\0';
  Value *v = new_plain_value(VT_NUMERIC, memory);
  if (v == nullptr) return nullptr;
  int p = static_cast<int>(precision);
  if (string_to_numeric(digits, &v->data.numeric_value, p, scale) != 0) return nullptr;
  v->precision = p;
  v->scale = scale;
  return v;
}

// A double read with atof from integer digits, '.' and fraction digits, each
// fewer than kShortNumber characters.
Value *double_of(const char *integer_digits, const char *fraction_digits, mem_handle *memory) {
  char text[2 * kShortNumber + 2];
  size_t li = std::strlen(integer_digits), lf = std::strlen(fraction_digits);
  std::memcpy(text, integer_digits, li);
  text[li] = '.';
  std::memcpy(text + li + 1, fraction_digits, lf);
  text[li + 1 + lf] = '\0';
  Value *v = new_plain_value(VT_DOUBLE, memory);
  if (v != nullptr) v->data.double_value = std::strtod(text, nullptr);
  return v;
}

}  // namespace

}  // namespace qn

extern "C" {

QN_API Value *MakeLiteral(int literal_class, const char *text, mem_handle *memory) {
  text = qn::or_empty(text);
  switch (literal_class) {
    case QN_LIT_CHAR:
      return qn::make_char(text, memory);
    case QN_LIT_BIT:
      return qn::make_bit(text, memory);
    case QN_LIT_HEX:
      return qn::make_hex(text, memory);
    case QN_LIT_DATE:
      return qn::make_date(text, memory);
    case QN_LIT_TIME:
      return qn::make_time(text, memory);
    case QN_LIT_TIMESTAMP:
      return qn::make_timestamp(text, memory);
    case QN_LIT_USER:
      return qn::new_plain_value(VT_USER, memory);
    case QN_LIT_CURRENT_TIMESTAMP:
      return qn::new_plain_value(VT_CURRENT_TIMESTAMP, memory);
    case QN_LIT_CURRENT_TIME:
      return qn::new_plain_value(VT_CURRENT_TIME, memory);
    case QN_LIT_CURRENT_DATE:
      return qn::new_plain_value(VT_CURRENT_DATE, memory);
    default:
      return nullptr;
  }
}

QN_API Value *MakeLiteralWithPrec(int literal_class, const char *, int32_t precision,
                                  mem_handle *memory) {
  Value *v = qn::new_plain_value(0, memory);
  if (v == nullptr) return nullptr;
  if (literal_class == QN_LIT_CURRENT_TIMESTAMP || literal_class == QN_LIT_CURRENT_TIME) {
    v->value_type =
        literal_class == QN_LIT_CURRENT_TIMESTAMP ? VT_CURRENT_TIMESTAMP : VT_CURRENT_TIME;
    v->precision = precision;
  }
  return v;
}

QN_API Value *MakeNumeric(const char *integer_part, const char *fraction_part, mem_handle *memory) {
  const char *ip = qn::or_empty(integer_part);
  size_t i = std::strlen(ip);
  bool has_integer = i > 0;
  bool has_fraction = fraction_part != nullptr;
  size_t f = has_fraction ? std::strlen(fraction_part) : 0;
  if (has_integer && has_fraction) {
    if (i < qn::kShortNumber && f < qn::kShortNumber)
      return qn::double_of(ip, fraction_part, memory);
    return qn::numeric_value(ip, fraction_part, i + f + 2, static_cast<int>(f), memory);
  }
  if (has_integer) {
    if (i < qn::kShortNumber) {
      Value *v = qn::new_plain_value(VT_INTEGER, memory);
      if (v != nullptr) v->data.int_value = qn::read_int(ip, nullptr);
      return v;
    }
    return qn::numeric_value(ip, "", i, 0, memory);
  }
  if (has_fraction) {
    if (f < qn::kShortNumber) return qn::double_of("", fraction_part, memory);
    return qn::numeric_value("", fraction_part, f + 3, static_cast<int>(f), memory);
  }
  return qn::new_plain_value(0, memory);
}

QN_API Value *MakeInteger(const char *digits, mem_handle *memory) {
  digits = qn::or_empty(digits);
  if (std::strlen(digits) < qn::kShortNumber) {
    Value *v = qn::new_plain_value(VT_INTEGER, memory);
    if (v != nullptr) v->data.int_value = qn::read_int(digits, nullptr);
    return v;
  }
  return MakeNumeric(digits, nullptr, memory);
}

QN_API Value *MakeFloat(const char *text, mem_handle *memory) {
  Value *v = qn::new_plain_value(VT_DOUBLE, memory);
  if (v != nullptr) v->data.double_value = std::strtod(qn::or_empty(text), nullptr);
  return v;
}

QN_API Value *MakeNull(mem_handle *memory) { return qn::new_plain_value(VT_NULL, memory); }

QN_API node_parameter *MakeDynamic(int32_t number, mem_handle *memory) {
  auto *p = static_cast<node_parameter *>(newNode(sizeof(node_parameter), NODE_PARAMETER, memory));
  if (p != nullptr) p->number = number;
  return p;
}

QN_API long ConvertToInteger(const char *digits) {
  return std::strtol(qn::or_empty(digits), nullptr, 10);
}

}  // extern "C"

// Value text rendering: a value as SQL literal text, with the library's own
// escape clauses or the caller's text around dates, times and binaries, and
// intervals as bare fields or full interval literals.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "internal/values_impl.h"
#include "qnsupp/numeric.h"
#include "qnsupp/values.h"

namespace qn {
namespace {

// Appends to a caller's buffer of cap bytes (terminator included), never
// past it: what does not fit is dropped and the text stays terminated.
class TextOut {
 public:
  // Ends the buffer at once, so a caller that then appends nothing still gets an empty string. A
  // capacity of 0 leaves the buffer untouched.
  TextOut(char *buf, size_t cap) : buf_(buf), cap_(cap) {
    if (cap_ > 0) buf_[0] = '\0';
  }
  void put(char c) {
    // One byte is held back for the terminator: with cap_ 4, the third character fills buf_[2] and
    // the null goes to buf_[3]. The sum is on the left so that a cap_ of 0 cannot wrap around.
    if (n_ + 1 < cap_) {
      buf_[n_++] = c;
      buf_[n_] = '\0';
    }
  }
  // A null pointer appends nothing, which lets value_as_text_ex pass on a prefix or suffix the
  // caller left out.
  void puts(const char *s) {
    if (s == nullptr) return;
    while (*s != '\0') put(*s++);
  }
  __attribute__((format(printf, 2, 3))) void printf(const char *fmt, ...) {
    if (n_ + 1 >= cap_) return;
    va_list ap;
    va_start(ap, fmt);
    int r = std::vsnprintf(buf_ + n_, cap_ - n_, fmt, ap);
    va_end(ap);
    // On a formatting error the terminator is put back at the old end, so the text stays as it was
    // before the call.
    if (r < 0) {
      buf_[n_] = '\0';
      return;
    }
    // vsnprintf returns the length it wanted, not the length it wrote, so n_ moves by the smaller
    // of that and the room. With cap_ 10 and n_ 4 the room is 5: a wanted length of 8 moves n_ to
    // 9, where the terminator stands.
    size_t room = cap_ - n_ - 1;
    n_ += static_cast<size_t>(r) < room ? static_cast<size_t>(r) : room;
  }

 private:
  char *buf_;
  size_t cap_;
  size_t n_ = 0;
};

// The capacity given to TextOut for v, and so the least size the caller's buffer must have. Text
// and binary grow with the value, a negative length counting as 0. A result of 0 marks a type
// without a text form, so the types here must match those in put_value.
size_t text_size(const Value *v) {
  switch (v->value_type) {
    case VT_INTEGER:
    case VT_BIT:
      return QN_TEXT_SIZE_INTEGER;
    case VT_BIGINT:
      return QN_TEXT_SIZE_BIGINT;
    case VT_DOUBLE:
      return QN_TEXT_SIZE_DOUBLE;
    case VT_NUMERIC:
      return QN_TEXT_SIZE_NUMERIC;
    case VT_DATE:
      return QN_TEXT_SIZE_DATE;
    case VT_TIME:
      return QN_TEXT_SIZE_TIME;
    case VT_TIMESTAMP:
      return QN_TEXT_SIZE_TIMESTAMP;
    case VT_INTERVAL_YM:
    case VT_INTERVAL_DS:
      return QN_TEXT_SIZE_INTERVAL;
    case VT_NULL:
      return QN_TEXT_SIZE_NULL;
    case VT_CHAR:
      return QN_TEXT_SIZE_CHAR(v->length > 0 ? v->length : 0);
    case VT_BINARY:
      return QN_TEXT_SIZE_BINARY(v->data_size > 0 ? v->data_size : 0);
    default:
      return 0;
  }
}

size_t length_of(const char *s) { return s != nullptr ? std::strlen(s) : 0; }

// "%f" with its trailing fraction zeros and a bare point removed, when that
// reads back as d; otherwise the shortest text that does. "%f" keeps only
// six decimals, which would turn 1e-7 into 0 and 0.1234567 into 0.123457.
void put_double(TextOut &out, double d) {
  char fixed[QN_TEXT_SIZE_DOUBLE];
  std::snprintf(fixed, sizeof fixed, "%f", d);
  // Infinities and not-a-numbers have no point and are left alone. With a point present, the zero
  // stripping cannot pass it, so 100 goes from 100.000000 to 100. and then to 100.
  if (std::strchr(fixed, '.') != nullptr) {
    size_t n = std::strlen(fixed);
    while (n > 0 && fixed[n - 1] == '0') fixed[--n] = '\0';
    if (n > 0 && fixed[n - 1] == '.') fixed[--n] = '\0';
  }
  if (std::isfinite(d)) {
    // strtod may set errno, so the caller's value is put back and rendering a double does not
    // disturb it.
    int saved = errno;
    double back = std::strtod(fixed, nullptr);
    errno = saved;
    if (back != d) {
      char shortest[32];
      // One byte is kept free because to_chars writes no terminator. The shortest form of a double
      // takes at most 24 characters, so the call cannot run out of room.
      auto r = std::to_chars(shortest, shortest + sizeof shortest - 1, d);
      *r.ptr = '\0';
      out.puts(shortest);
      return;
    }
  }
  out.puts(fixed);
}

// Two digits a byte, high half first: the byte 31 gives 1F. A null pointer or a data_size below 1
// writes nothing, and the quotes or prefix around the digits are the caller's part.
void put_hex(TextOut &out, const Value *v) {
  static const char hex[] = "0123456789ABCDEF";
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(v->data.string_value);
  if (bytes == nullptr) return;
  for (int32_t i = 0; i < v->data_size; i++) {
    out.put(hex[bytes[i] >> 4]);
    out.put(hex[bytes[i] & 0x0F]);
  }
}

void put_quoted(TextOut &out, const Value *v) {
  const char *s = v->data.string_value != nullptr ? v->data.string_value : "";
  out.put('\'');
  // Stops at length or at the first null, whichever comes first. An embedded quote is doubled so
  // that it does not end the literal: O'Neil becomes 'O''Neil'.
  for (int32_t i = 0; i < v->length && s[i] != '\0'; i++) {
    if (s[i] == '\'') out.put('\'');
    out.put(s[i]);
  }
  out.put('\'');
}

void put_date(TextOut &out, const SQL_DATE_STRUCT &d) {
  out.printf("%04d-%02d-%02d", d.year, d.month, d.day);
}

void put_time(TextOut &out, unsigned hour, unsigned minute, unsigned second) {
  out.printf("%02u:%02u:%02u", hour, minute, second);
}

void put_timestamp(TextOut &out, const SQL_TIMESTAMP_STRUCT &t) {
  out.printf("%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// The fraction (billionths of a second) as nine digits without trailing
// zeros: half a second is 5, one billionth 000000001.
void make_int_fract_str(char *text, size_t size, unsigned long fraction) {
  std::snprintf(text, size, "%09lu", fraction);
  // Only zeros at the right go, since those at the left give the digits their place: 120000000
  // becomes 12 and 001000000 becomes 001. The first digit is kept in any case.
  size_t n = std::strlen(text);
  while (n > 1 && text[n - 1] == '0') text[--n] = '\0';
}

// Writes the sign, then the fields chosen by the interval's type. The keyword form adds INTERVAL,
// the quotes and the qualifier with its precisions: minus three days is -3 as bare fields and
// INTERVAL -'3' DAY in full.
void put_interval(TextOut &out, const Value *v, bool keyword) {
  const SQL_INTERVAL_STRUCT &iv = v->data.interval_value;
  // Both references look at the same union, so only the one that fits the type holds meaningful
  // fields. The other is read below too, but its numbers are not printed.
  const SQL_YEAR_MONTH_STRUCT &ym = iv.intval.year_month;
  const SQL_DAY_SECOND_STRUCT &ds = iv.intval.day_second;
  int type = interval_type_of(iv);
  long y = ym.year, mo = ym.month;
  long d = ds.day, h = ds.hour, mi = ds.minute, s = ds.second;
  char fract[16] = "";
  bool has_fract = ds.fraction != 0;
  if (has_fract) make_int_fract_str(fract, sizeof fract, ds.fraction);

  if (keyword) out.puts("INTERVAL ");
  // The fields hold magnitudes and the sign is kept apart from them. In the keyword form it must
  // come before the opening quote.
  if (iv.interval_sign == SQL_TRUE) out.put('-');
  if (keyword) out.put('\'');
  const char *lead = nullptr;  // the leading field's name in the keyword form
  switch (type) {
    case SQL_IS_YEAR:
      out.printf("%ld", y), lead = "YEAR";
      break;
    case SQL_IS_MONTH:
      out.printf("%ld", mo), lead = "MONTH";
      break;
    case SQL_IS_DAY:
      out.printf("%ld", d), lead = "DAY";
      break;
    case SQL_IS_HOUR:
      out.printf("%ld", h), lead = "HOUR";
      break;
    case SQL_IS_MINUTE:
      out.printf("%ld", mi), lead = "MINUTE";
      break;
    case SQL_IS_SECOND:
      out.printf("%ld", s);
      lead = "SECOND";
      break;
    // In the two-field and longer forms the leading field is printed at its natural width and
    // those after it with at least two digits: 1 year 2 months is 1-02.
    case SQL_IS_YEAR_TO_MONTH:
      out.printf("%ld-%02ld", y, mo), lead = "YEAR";
      break;
    case SQL_IS_DAY_TO_HOUR:
      out.printf("%ld %02ld", d, h), lead = "DAY";
      break;
    case SQL_IS_DAY_TO_MINUTE:
      out.printf("%ld %02ld:%02ld", d, h, mi), lead = "DAY";
      break;
    case SQL_IS_DAY_TO_SECOND:
      out.printf("%ld %02ld:%02ld:%02ld", d, h, mi, s), lead = "DAY";
      break;
    case SQL_IS_HOUR_TO_MINUTE:
      out.printf("%ld:%02ld", h, mi), lead = "HOUR";
      break;
    case SQL_IS_HOUR_TO_SECOND:
      out.printf("%ld:%02ld:%02ld", h, mi, s), lead = "HOUR";
      break;
    case SQL_IS_MINUTE_TO_SECOND:
      out.printf("%ld:%02ld", mi, s), lead = "MINUTE";
      break;
    default:
      return;
  }
  // Only a type whose last field is seconds may take a fraction. For year-month types has_fract
  // comes from union bytes that mean something else, so this test must stay in front of it.
  bool ends_in_seconds = type == SQL_IS_SECOND || type == SQL_IS_DAY_TO_SECOND ||
                         type == SQL_IS_HOUR_TO_SECOND || type == SQL_IS_MINUTE_TO_SECOND;
  if (ends_in_seconds && has_fract) out.printf(".%s", fract);
  if (!keyword) return;
  out.printf("' %s", lead);

  int lp = v->leading_precision, sp = v->seconds_precision;
  // A leading precision of 2 or 0 is left out of the qualifier. With lp 3 and sp 3, a day to
  // second interval ends in DAY(3) TO SECOND(3); with 2 and 6 it ends in DAY TO SECOND.
  bool write_lp = lp != 2 && lp != 0;
  switch (type) {
    case SQL_IS_SECOND:
      // A lone seconds field carries both precisions in one pair of brackets, so if either differs
      // from 2 and 6 both are written: 2 and 3 give SECOND(2,3).
      if (!(lp == 2 && sp == 6)) out.printf("(%d,%d)", lp, sp);
      break;
    case SQL_IS_YEAR_TO_MONTH:
    case SQL_IS_DAY_TO_HOUR:
    case SQL_IS_DAY_TO_MINUTE:
    case SQL_IS_HOUR_TO_MINUTE: {
      if (write_lp) out.printf("(%d)", lp);
      const char *end = type == SQL_IS_YEAR_TO_MONTH ? " TO MONTH"
                        : type == SQL_IS_DAY_TO_HOUR ? " TO HOUR"
                                                     : " TO MINUTE";
      out.puts(end);
      break;
    }
    case SQL_IS_DAY_TO_SECOND:
    case SQL_IS_HOUR_TO_SECOND:
    case SQL_IS_MINUTE_TO_SECOND:
      if (write_lp) out.printf("(%d)", lp);
      if (sp != 6 && sp != 0)
        out.printf(" TO SECOND(%d)", sp);
      else
        out.puts(" TO SECOND");
      break;
    default:  // the single fields of types 1 to 5
      if (write_lp) out.printf("(%d)", lp);
      break;
  }
}

// value_as_text's rendering of a non-null value into out; false for a type
// without a text form (nothing written).
bool put_value(TextOut &out, const Value *v) {
  switch (v->value_type) {
    case VT_INTEGER:
    case VT_BIT:
      out.printf("%d", v->data.int_value);
      return true;
    case VT_BIGINT:
      out.printf("%lld", static_cast<long long>(v->data.bigint_value));
      return true;
    case VT_DOUBLE:
      put_double(out, v->data.double_value);
      return true;
    case VT_NUMERIC: {
      // Rendered into a local buffer first so that the copy into out is bounded by the caller's
      // capacity.
      char text[1024];
      numeric_to_string(&v->data.numeric_value, text, sizeof text, nullptr);
      out.puts(text);
      return true;
    }
    case VT_CHAR:
      put_quoted(out, v);
      return true;
    case VT_BINARY:
      out.puts("B'");
      put_hex(out, v);
      out.put('\'');
      return true;
    case VT_DATE:
      out.puts("{d'");
      put_date(out, v->data.date_value);
      out.puts("'}");
      return true;
    case VT_TIME: {
      const SQL_TIME_STRUCT &t = v->data.time_value;
      out.puts("{t'");
      put_time(out, t.hour, t.minute, t.second);
      out.puts("'}");
      return true;
    }
    case VT_TIMESTAMP:
      out.puts("{ts'");
      put_timestamp(out, v->data.timestamp_value);
      out.puts("'}");
      return true;
    case VT_INTERVAL_YM:
    case VT_INTERVAL_DS:
      out.put('{');
      put_interval(out, v, true);
      out.put('}');
      return true;
    case VT_NULL:
      out.puts(" NULL ");
      return true;
    default:
      return false;
  }
}

}  // namespace
}  // namespace qn

extern "C" {

QN_API const char *value_as_text(const Value *value, char *buffer) {
  // The result here is a constant and the buffer is not written, so callers must use the returned
  // pointer and not the buffer they passed.
  if (value->null_indicator != 0) return "NULL";
  if (buffer == nullptr) return "";
  size_t size = qn::text_size(value);
  // This must come before TextOut is built, because its constructor would empty the buffer.
  if (size == 0) return buffer;  // no text form: the buffer as it was
  qn::TextOut out(buffer, size);
  qn::put_value(out, value);
  return buffer;
}

QN_API const char *value_as_text_ex(const Value *value, char *buffer, const char *date_prefix,
                                    const char *date_suffix, const char *time_prefix,
                                    const char *time_suffix, const char *timestamp_prefix,
                                    const char *timestamp_suffix, const char *binary_prefix,
                                    const char *binary_suffix, int timestamp_mode) {
  if (buffer == nullptr) return value->null_indicator != 0 ? "NULL" : "";
  if (value->null_indicator != 0) {
    // Unlike value_as_text, this puts the word into the buffer, so the buffer and the returned
    // pointer agree.
    qn::TextOut(buffer, QN_TEXT_SIZE_NULL).puts("NULL");
    return buffer;
  }
  const char *prefix = nullptr, *suffix = nullptr;
  switch (value->value_type) {
    case VT_DATE:
      prefix = date_prefix, suffix = date_suffix;
      break;
    case VT_TIME:
      prefix = time_prefix, suffix = time_suffix;
      break;
    case VT_TIMESTAMP:
      prefix = timestamp_prefix, suffix = timestamp_suffix;
      break;
    case VT_BINARY:
      prefix = binary_prefix, suffix = binary_suffix;
      break;
    default:
      // The remaining types have no caller-supplied text around them and take the library's own
      // form.
      return value_as_text(value, buffer);
  }
  // The buffer must have room for the value's own text size plus both affixes. A missing affix
  // counts as 0 here and is skipped by puts.
  qn::TextOut out(buffer, qn::text_size(value) + qn::length_of(prefix) + qn::length_of(suffix));
  switch (value->value_type) {
    case VT_DATE:
      out.puts(prefix);
      qn::put_date(out, value->data.date_value);
      out.puts(suffix);
      break;
    case VT_TIME: {
      const SQL_TIME_STRUCT &t = value->data.time_value;
      out.puts(prefix);
      qn::put_time(out, t.hour, t.minute, t.second);
      out.puts(suffix);
      break;
    }
    case VT_TIMESTAMP: {
      const SQL_TIMESTAMP_STRUCT &t = value->data.timestamp_value;
      bool no_date = t.year == 0 && t.month == 0 && t.day == 0;
      bool no_time = t.hour == 0 && t.minute == 0 && t.second == 0;
      // A non-zero timestamp_mode drops the half that is all zero: 2024-05-01 00:00:00 is written
      // as the date alone, and a zero date with 10:30:00 as the time alone. With both halves zero
      // the text is NULL without prefix or suffix, so this test must come first.
      if (timestamp_mode && no_date && no_time) {
        out.puts("NULL");
        break;
      }
      out.puts(prefix);
      if (timestamp_mode && no_time) {
        SQL_DATE_STRUCT d = {t.year, t.month, t.day};
        qn::put_date(out, d);
      } else if (timestamp_mode && no_date) {
        qn::put_time(out, t.hour, t.minute, t.second);
      } else {
        qn::put_timestamp(out, t);
      }
      out.puts(suffix);
      break;
    }
    default:  // VT_BINARY
      // A binary without bytes becomes an empty quoted string, and the caller's prefix and suffix
      // are not used.
      if (value->data_size < 1) {
        out.puts("''");
        break;
      }
      out.puts(prefix);
      qn::put_hex(out, value);
      out.puts(suffix);
      break;
  }
  return buffer;
}

// Returns null for a null buffer and an empty string for a null value. The null indicator is not
// looked at, so callers must test it themselves.
QN_API char *interval_as_text(const Value *value, char *buffer, int keyword_form) {
  if (buffer == nullptr) return nullptr;
  qn::TextOut out(buffer, QN_TEXT_SIZE_INTERVAL);
  if (value != nullptr) qn::put_interval(out, value, keyword_form != 0);
  return buffer;
}

}  // extern "C"

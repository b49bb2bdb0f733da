// Value conversions, readers, writers and sharing: ODBC type codes, the dm
// record, a value read as a number or text, written from a double or a truth
// value, and duplicated, shared and released with its text and long data.
#include "qnsupp/values.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "internal/values_impl.h"
#include "qnsupp/longdata.h"
#include "qnsupp/numeric.h"

namespace qn {
namespace {

// A missing value counts as NULL, which lets the readers below accept a null pointer.
bool is_null(const Value *v) { return v == nullptr || v->null_indicator != 0; }

const char *text_of(const Value *v) { return v->data.string_value ? v->data.string_value : ""; }

// Truncates toward zero and clamps to [lo, hi]; not-a-number gives 0.
template <typename Int>
Int truncate_double(double d, Int lo, Int hi) {
  // Comparisons with not-a-number are false, so without this test it would slip past both limits
  // into a cast that is undefined for it.
  if (std::isnan(d)) return 0;
  double t = std::trunc(d);
  // lo is a power of two, so it is exact as a double; hi + 1 is -lo.
  if (t <= static_cast<double>(lo)) return lo;
  // INT64_MAX has no exact double and would round up to 2^63, so the upper limit is tested as -lo.
  // For int32_t, 2147483648.0 gives hi, while 2147483647.9 has become 2147483647 and is cast.
  if (t >= -static_cast<double>(lo)) return hi;
  return static_cast<Int>(t);
}

// The leading integer of a text as strtoll reads it, leaving errno as it was.
long long leading_integer(const char *text) {
  // On overflow strtoll returns the nearest 64-bit limit and sets errno, which callers of a plain
  // reader should not see. "12abc" gives 12 and "abc" gives 0.
  int saved = errno;
  long long r = std::strtoll(text, nullptr, 10);
  errno = saved;
  return r;
}

}  // namespace

// Gives the payload bytes that follow the record header. Text and binary return kDmVariable,
// meaning the length must come from the value or the record; types with no payload here, the long
// ones included, return 0.
int32_t dm_payload_size(int32_t value_type) {
  switch (value_type) {
    case VT_INTEGER:
    case VT_BIT:
      return 4;
    case VT_DOUBLE:
    case VT_BIGINT:
      return 8;
    case VT_DATE:
    case VT_TIME:
      return 6;
    case VT_TIMESTAMP:
      return 16;
    case VT_NUMERIC:
      return 19;
    case VT_INTERVAL_YM:
    case VT_INTERVAL_DS:
      return 28;
    case VT_CHAR:
    case VT_BINARY:
      return kDmVariable;
    default:
      return 0;
  }
}

// The literal sizes in dm_payload_size drive raw copies between a record and the data union, so
// they must equal the struct sizes, and the union must hold the largest of them, 28 bytes.
static_assert(sizeof(int32_t) == 4 && sizeof(double) == 8 && sizeof(int64_t) == 8);
static_assert(sizeof(SQL_DATE_STRUCT) == 6 && sizeof(SQL_TIME_STRUCT) == 6);
static_assert(sizeof(SQL_TIMESTAMP_STRUCT) == 16 && sizeof(SQL_NUMERIC_STRUCT) == 19);
static_assert(sizeof(SQL_INTERVAL_STRUCT) == 28);
static_assert(sizeof(Value{}.data) >= 28);

namespace {

bool is_text_or_binary(int32_t type) { return type == VT_CHAR || type == VT_BINARY; }
bool is_long(int32_t type) { return type == VT_LONG_CHAR || type == VT_LONG_BINARY; }

int32_t column_bytes(int32_t column_size) { return column_size > 0 ? column_size : 0; }

// Copying bytes instead of storing through an int32_t pointer means the record needs no particular
// alignment.
void put_word(unsigned char *dm, int offset, int32_t word) {
  std::memcpy(dm + offset, &word, sizeof word);
}

}  // namespace
}  // namespace qn

extern "C" {

// Several SQL types share one value type: the integers up to 32 bits and SQL_BIT become
// VT_INTEGER, and SQL_REAL widens to VT_DOUBLE. An unlisted code gives QN_NO_VALUE_TYPE, which
// callers must check for.
QN_API int32_t sql_to_value_type(int32_t sql_type) {
  switch (sql_type) {
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_INTEGER:
    case SQL_SMALLINT:
      return VT_INTEGER;
    case SQL_BIGINT:
      return VT_BIGINT;
    case SQL_LONGVARBINARY:
      return VT_LONG_BINARY;
    case SQL_VARBINARY:
    case SQL_BINARY:
      return VT_BINARY;
    case SQL_LONGVARCHAR:
      return VT_LONG_CHAR;
    case SQL_CHAR:
    case SQL_VARCHAR:
      return VT_CHAR;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
      return VT_NUMERIC;
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE:
      return VT_DOUBLE;
    case SQL_DATE:
    case SQL_TYPE_DATE:
      return VT_DATE;
    case SQL_TIME:
    case SQL_TYPE_TIME:
      return VT_TIME;
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP:
      return VT_TIMESTAMP;
    case SQL_INTERVAL_YEAR:
    case SQL_INTERVAL_MONTH:
    case SQL_INTERVAL_YEAR_TO_MONTH:
      return VT_INTERVAL_YM;
    case SQL_INTERVAL_DAY:
    case SQL_INTERVAL_HOUR:
    case SQL_INTERVAL_MINUTE:
    case SQL_INTERVAL_SECOND:
    case SQL_INTERVAL_DAY_TO_HOUR:
    case SQL_INTERVAL_DAY_TO_MINUTE:
    case SQL_INTERVAL_DAY_TO_SECOND:
    case SQL_INTERVAL_HOUR_TO_MINUTE:
    case SQL_INTERVAL_HOUR_TO_SECOND:
    case SQL_INTERVAL_MINUTE_TO_SECOND:
      return VT_INTERVAL_DS;
    default:
      return QN_NO_VALUE_TYPE;
  }
}

// Payload size for a column, without the record header. The fixed sizes must agree with
// dm_payload_size for the type that sql_to_value_type picks, so SQL_BIT takes 4 bytes here, not 1.
// Character and binary columns use the column size, with zero or negative giving 0.
QN_API int32_t get_dm_length(int32_t sql_type, int32_t column_size) {
  switch (sql_type) {
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_INTEGER:
    case SQL_SMALLINT:
      return 4;
    case SQL_BIGINT:
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE:
      return 8;
    case SQL_VARBINARY:
    case SQL_BINARY:
    case SQL_CHAR:
    case SQL_VARCHAR:
      return qn::column_bytes(column_size);
    case SQL_NUMERIC:
    case SQL_DECIMAL:
      return 19;
    case SQL_DATE:
    case SQL_TIME:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
      return 6;
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP:
      return 16;
    default:
      // The ODBC interval codes are consecutive, so a range test covers all thirteen. Long types
      // fall through to 0.
      return sql_type >= SQL_INTERVAL_YEAR && sql_type <= SQL_INTERVAL_MINUTE_TO_SECOND ? 28 : 0;
  }
}

// Sizes an application buffer, not a record, so the narrow C types keep their own width: SQL_C_BIT
// is 1 byte here against 4 for SQL_BIT in get_dm_length. For text the result is the column size
// alone, with no byte added for a terminating null.
QN_API int32_t get_buffer_length(int32_t column_size, int32_t type) {
  switch (type) {
    case SQL_C_UTINYINT:
    case SQL_C_STINYINT:
    case SQL_C_BIT:
    case SQL_C_TINYINT:
      return 1;
    case SQL_C_USHORT:
    case SQL_C_SSHORT:
    case SQL_C_SHORT:
      return 2;
    case SQL_C_ULONG:
    case SQL_C_SLONG:
    case SQL_C_LONG:
    case SQL_C_FLOAT:
      return 4;
    case SQL_C_UBIGINT:
    case SQL_C_SBIGINT:
    case SQL_BIGINT:
    case SQL_FLOAT:
    case SQL_C_DOUBLE:
      return 8;
    case SQL_C_NUMERIC:
    case SQL_DECIMAL:
      return 19;
    case SQL_DATE:
    case SQL_TIME:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
      return 6;
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP:
      return 16;
    case SQL_VARBINARY:
    case SQL_BINARY:
    case SQL_C_CHAR:
    case SQL_VARCHAR:
    case SQL_C_DEFAULT:
      return qn::column_bytes(column_size);
    default:
      return type >= SQL_INTERVAL_YEAR && type <= SQL_INTERVAL_MINUTE_TO_SECOND ? 28 : 0;
  }
}

// Writes the length at offset 0, the binary data size at 4, the value type at 8, and the payload
// after the header. The caller must provide room for the header and payload, as no capacity is
// passed in.
QN_API void value_to_dm(void *dm, const Value *value) {
  if (dm == nullptr || value == nullptr) return;
  auto *rec = static_cast<unsigned char *>(dm);
  // Type and data size are stored before the NULL test so that a NULL record still has a complete
  // header; only its payload is left untouched.
  qn::put_word(rec, 8, value->value_type);
  qn::put_word(rec, 4, 0);
  if (value->null_indicator != 0) {
    qn::put_word(rec, 0, SQL_NULL_DATA);
    return;
  }
  int32_t n = qn::dm_payload_size(value->value_type);
  const void *from = &value->data;
  if (n == qn::kDmVariable) {
    // Text and binary live behind a pointer rather than in the union. A null pointer or a length
    // of zero or less produces an empty record, which is distinct from a NULL one.
    from = value->data.string_value;
    n = from != nullptr && value->length > 0 ? value->length : 0;
    if (value->value_type == VT_BINARY) qn::put_word(rec, 4, value->data_size);
  }
  qn::put_word(rec, 0, n);
  if (n > 0) std::memcpy(rec + QN_DM_HEADER_SIZE, from, static_cast<size_t>(n));
}

// The value's own type, not the one stored in the record, decides how the payload is read, so it
// must be set before the call and match the record.
QN_API void dm_to_value(const void *dm, Value *value) {
  if (dm == nullptr || value == nullptr) return;
  const auto *rec = static_cast<const unsigned char *>(dm);
  int32_t n = qn::dm_word(rec, 0);
  // A negative length marks NULL. Type and data stay as they were, so readers must look at the
  // null indicator first.
  if (n < 0) {
    value->null_indicator = SQL_NULL_DATA;
    return;
  }
  value->null_indicator = 0;
  value->no_share = 0;
  const unsigned char *data = rec + QN_DM_HEADER_SIZE;
  switch (value->value_type) {
    case VT_CHAR:
      value->length = n;
      // The destination area must already hold n + 1 bytes, since the null is added here and is
      // not part of the record. Without an area only the length is taken over.
      if (value->data.string_value != nullptr) {
        std::memcpy(value->data.string_value, data, static_cast<size_t>(n));
        value->data.string_value[n] = '\0';
      }
      break;
    case VT_BINARY:
      value->data_size = qn::dm_word(rec, 4);
      value->length = n;
      if (value->data.string_value != nullptr)
        std::memcpy(value->data.string_value, data, static_cast<size_t>(n));
      break;
    default: {
      // The size comes from the type, not from the record's length word; a type without a payload
      // copies nothing.
      int32_t size = qn::dm_payload_size(value->value_type);
      if (size > 0) std::memcpy(&value->data, data, static_cast<size_t>(size));
      break;
    }
  }
}

// Only text and binary report the length stored in the record. Fixed types report their size by
// type, and NULL reports 0.
QN_API int32_t get_length_from_dm(const void *dm, const Value *value) {
  if (dm == nullptr || value == nullptr) return 0;
  int32_t n = qn::dm_word(static_cast<const unsigned char *>(dm), 0);
  if (n < 0) return 0;
  int32_t size = qn::dm_payload_size(value->value_type);
  return size == qn::kDmVariable ? n : size;
}

QN_API int32_t get_int_from_value(const Value *value) {
  if (qn::is_null(value)) return 0;
  switch (value->value_type) {
    case VT_INTEGER:
    case VT_BIT:
      return value->data.int_value;
    case VT_DOUBLE:
      return qn::truncate_double<int32_t>(value->data.double_value, INT32_MIN, INT32_MAX);
    case VT_CHAR: {
      long long r = qn::leading_integer(qn::text_of(value));
      // A text is clamped to the int32_t range: "3000000000" gives INT32_MAX.
      if (r < INT32_MIN) return INT32_MIN;
      if (r > INT32_MAX) return INT32_MAX;
      return static_cast<int32_t>(r);
    }
    case VT_NUMERIC: {
      int32_t r;
      numeric_to_int(&value->data.numeric_value, &r);
      return r;
    }
    case VT_BIGINT:
      // Unlike text and doubles, a bigint is not clamped but keeps its low 32 bits: 4294967297
      // gives 1.
      return static_cast<int32_t>(static_cast<uint32_t>(value->data.bigint_value));
    default:
      return 0;
  }
}

QN_API double get_double_from_value(const Value *value) {
  if (qn::is_null(value)) return 0.0;
  switch (value->value_type) {
    case VT_INTEGER:
    case VT_BIT:
      return value->data.int_value;
    case VT_DOUBLE:
      return value->data.double_value;
    case VT_CHAR: {
      // strtod may set errno when the text is out of range, so the caller's value is put back.
      int saved = errno;
      double r = std::strtod(qn::text_of(value), nullptr);
      errno = saved;
      return r;
    }
    case VT_NUMERIC: {
      double r;
      numeric_to_double(&value->data.numeric_value, &r);
      return r;
    }
    case VT_BIGINT:
      // Beyond 2^53 not every integer has an exact double, so large values may be rounded.
      return static_cast<double>(value->data.bigint_value);
    default:
      return 0.0;
  }
}

QN_API int64_t get_bigint_from_value(const Value *value) {
  if (qn::is_null(value)) return 0;
  switch (value->value_type) {
    case VT_INTEGER:
    case VT_BIT:
      return value->data.int_value;
    case VT_DOUBLE:
      return qn::truncate_double<int64_t>(value->data.double_value, INT64_MIN, INT64_MAX);
    case VT_CHAR:
      // No clamp is needed, because strtoll already stops at the 64-bit limits.
      return qn::leading_integer(qn::text_of(value));
    case VT_NUMERIC: {
      int64_t r;
      numeric_to_bigint(&value->data.numeric_value, &r);
      return r;
    }
    case VT_BIGINT:
      return value->data.bigint_value;
    default:
      return 0;
  }
}

// The result is never null, but it may point into the value itself: it must not be freed and is
// good only while that text exists. Other types are not rendered and give an empty string.
QN_API const char *get_string_from_value(const Value *value) {
  if (qn::is_null(value) || value->value_type != VT_CHAR) return "";
  return qn::text_of(value);
}

// The value type must be set beforehand, as it selects the conversion. The null indicator is not
// touched, so a value marked NULL stays NULL; types not listed are left unchanged.
QN_API void set_value_to_double(Value *value, double d) {
  if (value == nullptr) return;
  switch (value->value_type) {
    case VT_INTEGER:
    case VT_BIT:
      value->data.int_value = qn::truncate_double<int32_t>(d, INT32_MIN, INT32_MAX);
      break;
    case VT_DOUBLE:
      value->data.double_value = d;
      break;
    case VT_NUMERIC: {
      SQL_NUMERIC_STRUCT *n = &value->data.numeric_value;
      // The destination's own precision and scale define the result, so they must be filled in
      // before the call.
      double_to_numeric(d, n, n->precision, n->scale);
      break;
    }
    case VT_BIGINT:
      value->data.bigint_value = qn::truncate_double<int64_t>(d, INT64_MIN, INT64_MAX);
      break;
    default:
      break;
  }
}

QN_API int get_trivalue_from_value(const Value *value) {
  if (qn::is_null(value)) return QN_UNKNOWN;
  // The integer member is read whatever the type says, so the value should be VT_INTEGER or
  // VT_BIT, as set_trivalue_in_value leaves it.
  return value->data.int_value != 0 ? QN_TRUE : QN_FALSE;
}

// Stores unknown as an SQL NULL, which get_trivalue_from_value maps back to QN_UNKNOWN. In that
// case the old integer stays in place.
QN_API void set_trivalue_in_value(Value *value, int t) {
  if (value == nullptr) return;
  value->value_type = VT_INTEGER;
  value->null_indicator = 0;
  if (t == QN_UNKNOWN)
    value->null_indicator = SQL_NULL_DATA;
  else
    value->data.int_value = (t == QN_TRUE) ? 1 : 0;
}

QN_API void set_value_to_interval(Value *dst, const Value *src) {
  if (dst == nullptr || src == nullptr || dst == src) return;
  // The share count and the handle belong to the node, not to its value: a
  // shared destination keeps its holders and stays where it was allocated.
  int32_t share_count = dst->share_count;
  mem_handle *memory = dst->memory;
  // The whole struct is copied, including value type and null indicator, so dst takes on whatever
  // kind of value src holds.
  std::memcpy(dst, src, sizeof *dst);
  dst->share_count = share_count;
  dst->memory = memory;
}

QN_API int32_t get_long_from_interval(const Value *value, int32_t *fraction) {
  // The results start at 0, which is what a null value or an unlisted interval type returns. The
  // interval's sign is not read, so the result is a magnitude in the smallest unit of the type.
  uint32_t r = 0, f = 0;
  if (value != nullptr) {
    const SQL_INTERVAL_STRUCT &iv = value->data.interval_value;
    const SQL_YEAR_MONTH_STRUCT &ym = iv.intval.year_month;
    const SQL_DAY_SECOND_STRUCT &ds = iv.intval.day_second;
    // Unsigned arithmetic: the 32-bit wrap is defined.
    switch (qn::interval_type_of(iv)) {
      case SQL_IS_YEAR:
        r = ym.year;
        break;
      case SQL_IS_MONTH:
        r = ym.month;
        break;
      case SQL_IS_DAY:
        r = ds.day;
        break;
      case SQL_IS_HOUR:
        r = ds.hour;
        break;
      case SQL_IS_MINUTE:
        r = ds.minute;
        break;
      case SQL_IS_SECOND:
        r = ds.second;
        f = ds.fraction;
        break;
      case SQL_IS_YEAR_TO_MONTH:
        // Counted in months: 2 years 3 months gives 27.
        r = ym.year * 12u + ym.month;
        break;
      case SQL_IS_DAY_TO_HOUR:
        r = ds.day * 24u + ds.hour;
        break;
      case SQL_IS_DAY_TO_MINUTE:
        r = ds.day * 1440u + ds.hour * 60u + ds.minute;
        break;
      case SQL_IS_DAY_TO_SECOND:
        // Counted in seconds: 1 day 02:03:04 gives 86400 + 7200 + 180 + 4 = 93784. The fraction is
        // returned apart.
        r = ds.day * 86400u + ds.hour * 3600u + ds.minute * 60u + ds.second;
        f = ds.fraction;
        break;
      case SQL_IS_HOUR_TO_MINUTE:
        r = ds.hour * 60u + ds.minute;
        break;
      case SQL_IS_HOUR_TO_SECOND:
        r = ds.hour * 3600u + ds.minute * 60u + ds.second;
        f = ds.fraction;
        break;
      case SQL_IS_MINUTE_TO_SECOND:
        r = ds.minute * 60u + ds.second;
        f = ds.fraction;
        break;
      default:
        break;
    }
  }
  if (fraction != nullptr) *fraction = static_cast<int32_t>(f);
  return static_cast<int32_t>(r);
}

// Makes an independent copy under the given handle, with its own text and its own long buffer. A
// null source yields a VT_NULL value, so a null result means a missing handle or a failed copy.
QN_API Value *duplicate_value(mem_handle *memory, const Value *source) {
  if (memory == nullptr) return nullptr;
  if (source == nullptr) {
    Value *v = NewValue(memory, 0);
    if (v == nullptr) return nullptr;
    // NewValue leaves most fields unset; clearing them also wipes the kind and the handle, which
    // are therefore stored again.
    std::memset(v, 0, sizeof *v);
    v->kind = NODE_VALUE;
    v->memory = memory;
    v->value_type = VT_NULL;
    v->null_indicator = SQL_NULL_DATA;
    return v;
  }
  Value *v;
  if (qn::is_text_or_binary(source->value_type) && source->data.string_value != nullptr) {
    // The data go inside the new node. A binary block is as large as the
    // larger of its length and its data size (rendering and comparison read
    // data_size bytes); a text is its length and the null.
    int32_t n = source->length > 0 ? source->length : 0;
    if (source->value_type == VT_BINARY && source->data_size > n) n = source->data_size;
    // Room for the null needs n + 1, which would overflow here.
    if (n == INT32_MAX) return nullptr;
    // The length is at least 1, so even an empty text gets an area.
    v = NewValue(memory, n + 1);
    if (v == nullptr) return nullptr;
    // The struct copy below overwrites the new node's pointer with the source's, so its own area
    // is remembered first and put back.
    char *area = v->data.string_value;
    std::memcpy(v, source, sizeof *v);
    v->data.string_value = area;
    v->inline_data = 1;
    v->no_share = 0;
    // The copied pointer belongs to the source; keeping it would make release_value free a buffer
    // this node holds no reference to.
    v->long_buffer = nullptr;
    std::memcpy(area, source->data.string_value, static_cast<size_t>(n));
    area[n] = '\0';
  } else {
    v = NewValue(memory, 0);
    if (v == nullptr) return nullptr;
    std::memcpy(v, source, sizeof *v);
    if (qn::is_text_or_binary(source->value_type)) v->no_share = 0;
    v->long_buffer = nullptr;
  }
  // The struct copy also brought over the source's share count and handle. The new node starts
  // with a single holder under its own handle.
  v->share_count = 0;
  v->memory = memory;
  if (qn::is_long(source->value_type) && source->long_buffer != nullptr) {
    v->long_buffer = clone_long_buffer(source->long_buffer, memory);
    if (v->long_buffer == nullptr) {
      qn_mem_free(memory, v);
      return nullptr;
    }
  }
  return v;
}

// Shares the node when the handle matches and no_share is clear, otherwise makes a full copy. A
// shared result is the source pointer itself, so a change through one holder is seen by the
// others, and each holder must call release_value once.
QN_API Value *duplicate_value_ex(mem_handle *memory, Value *source) {
  if (source != nullptr && source->memory == memory && memory != nullptr && source->no_share == 0) {
    source->share_count++;
    // The new holder holds the long buffer too; its release_value drops
    // this reference again.
    if (qn::is_long(source->value_type) && source->long_buffer != nullptr)
      qn_mem_clone(memory, source->long_buffer);
    return source;
  }
  return duplicate_value(memory, source);
}

QN_API void release_value(mem_handle *memory, Value *value) {
  if (value == nullptr) return;
  // The count holds the extra holders, not the total. After two shares it is 2: two releases only
  // count down, and the third frees the node.
  if (value->share_count > 0) {
    value->share_count--;
    if (qn::is_long(value->value_type) && value->long_buffer != nullptr)
      qn_mem_free(memory, value->long_buffer);
    return;
  }
  // An inline text is part of the node's block and goes with it; only a separately allocated one
  // is freed here.
  if (qn::is_text_or_binary(value->value_type) && value->data.string_value != nullptr &&
      value->inline_data == 0)
    qn_mem_free(memory, value->data.string_value);
  if (value->long_buffer != nullptr) {
    qn_mem_free(memory, value->long_buffer);
    value->long_buffer = nullptr;
  }
  // The node goes last because its fields are still read above.
  qn_mem_free(memory, value);
}

}  // extern "C"

// Value conversions, readers, writers and sharing: type codes, dm records,
// a value read as a number, text or truth value, a double or truth value
// stored into one, and values duplicated, shared and released.
#include "qnsupp/values.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "qnsupp/longdata.h"
#include "support/failalloc.h"
#include "support/value_make.h"

namespace {

using namespace qntest;

// Builds the numeric at a given scale with precision 10. Both go into the structure alone; the
// node's own precision and scale stay zero, unlike with numeric_value.
Value numeric_at(const char *text, int scale) {
  Value v = blank(VT_NUMERIC);
  create_numeric(text, &v.data.numeric_value, 10, scale);
  return v;
}

// One value and what the three numeric readers must make of it.
struct ReadCase {
  const char *what;
  Value v;
  int32_t as_int;
  double as_double;
  int64_t as_bigint;
};

TEST(ValueReaders, ReadEveryTypeAsEachTarget) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Value text_null = blank(VT_CHAR);  // no text pointer: the empty text
  Value bit = blank(VT_BIT);
  bit.data.int_value = 1;
  Value date = blank(VT_DATE);
  // A non-zero year makes sure that the expected zeros come from the type having no numeric
  // reading, not from empty data.
  date.data.date_value.year = 2026;
  // Doubles, texts and numerics outside the target's range clamp to its nearest limit, but a
  // bigint read as an int keeps its low 32 bits: 4294967301 is 2^32 + 5 and gives 5. 0x1p63 - 1024
  // is the largest double below 2^63, the last one to convert without clamping. The integer
  // readers stop a text at the decimal point, so "-12.75e1x" gives -12, while the double reader
  // takes the exponent too and gives -127.5.
  const ReadCase cases[] = {
      {"integer", int_value(-7), -7, -7.0, -7},
      {"integer extremes", int_value(INT32_MIN), INT32_MIN, -2147483648.0, INT32_MIN},
      {"bit", bit, 1, 1.0, 1},
      {"double truncated toward zero", double_value(-2.7), -2, -2.7, -2},
      {"double beyond 32 bits", double_value(5e9), INT32_MAX, 5e9, 5000000000},
      {"double beyond 64 bits", double_value(-1e30), INT32_MIN, -1e30, INT64_MIN},
      {"double just below 2^63", double_value(0x1p63 - 1024), INT32_MAX, 0x1p63 - 1024,
       static_cast<int64_t>(0x1p63 - 1024)},
      {"double 2^63", double_value(0x1p63), INT32_MAX, 0x1p63, INT64_MAX},
      {"not-a-number double", double_value(nan), 0, nan, 0},
      {"text with a leading blank", char_value(" 42abc"), 42, 42.0, 42},
      {"text with a fraction", char_value("-12.75e1x"), -12, -127.5, -12},
      {"text beyond 32 bits", char_value("4294967301"), INT32_MAX, 4294967301.0, 4294967301},
      {"text beyond 64 bits", char_value("-99999999999999999999"), INT32_MIN, -1e20, INT64_MIN},
      {"text that is not a number", char_value("abc"), 0, 0.0, 0},
      {"text without a pointer", text_null, 0, 0.0, 0},
      {"numeric", numeric_at("-12.7", 1), -12, -12.7, -12},
      {"numeric beyond 64 bits", numeric_at("99999999999999999999", 0), INT32_MAX, 1e20, INT64_MAX},
      {"bigint", bigint_value(4294967301), 5, 4294967301.0, 4294967301},  // low 32 bits
      {"bigint low bits negative", bigint_value(0xFFFFFFFFLL), -1, 4294967295.0, 0xFFFFFFFFLL},
      {"null integer", null_value(VT_INTEGER), 0, 0.0, 0},
      {"null double", null_value(VT_DOUBLE), 0, 0.0, 0},
      {"date", date, 0, 0.0, 0},
      {"type 0", blank(0), 0, 0.0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(get_int_from_value(&c.v), c.as_int);
    double d = get_double_from_value(&c.v);
    // NaN is unequal to itself, so EXPECT_EQ could not confirm it.
    if (std::isnan(c.as_double))
      EXPECT_TRUE(std::isnan(d));
    else
      EXPECT_EQ(d, c.as_double);
    EXPECT_EQ(get_bigint_from_value(&c.v), c.as_bigint);
  }
  // A null pointer reads as zero, the same as a null value.
  EXPECT_EQ(get_int_from_value(nullptr), 0);
  EXPECT_EQ(get_double_from_value(nullptr), 0.0);
  EXPECT_EQ(get_bigint_from_value(nullptr), 0);
}

TEST(ValueReaders, NumericReadsClampAndRoundCorrectly) {
  Value big = blank(VT_NUMERIC);
  // Thirty digits need more than 64 bits, so both integer readers clamp to their minimum, while
  // the double reader must deliver the nearest double.
  string_to_numeric("-123456789012345678901234567890", &big.data.numeric_value, 30, 0);
  EXPECT_EQ(get_int_from_value(&big), INT32_MIN);
  EXPECT_EQ(get_bigint_from_value(&big), INT64_MIN);
  EXPECT_EQ(get_double_from_value(&big), -1.2345678901234568e29);
  // Held as 3 with scale 1. The result must be exactly the double 0.3: multiplying 3 by 0.1 would
  // give a neighbouring double, so the scaling has to round correctly.
  Value tenth = numeric_at("0.3", 1);
  EXPECT_EQ(get_double_from_value(&tenth), 0.3);
}

// The C library's number parsers set errno to ERANGE on overflow. The readers must not let that
// reach their caller, who may be checking errno for something else.
TEST(ValueReaders, ReadingLeavesErrnoAlone) {
  Value v = char_value("99999999999999999999999");
  errno = 0;
  get_bigint_from_value(&v);
  get_int_from_value(&v);
  Value d = char_value("1e999");
  // Overflowing text gives infinity from the double reader, where the integer readers clamp.
  EXPECT_EQ(get_double_from_value(&d), HUGE_VAL);
  EXPECT_EQ(errno, 0);
}

// The target's type stays as it is and decides how the double is stored: truncated, clamped,
// scaled or ignored.
TEST(SetValueToDouble, StoresByTheCurrentType) {
  struct Case {
    const char *what;
    Value v;
    double d;
  };
  // The checks below address these rows by index, so new rows belong at the end.
  Case cases[] = {
      {"integer", int_value(0), -3.99},       {"bit", blank(VT_BIT), 1.5},
      {"double", double_value(0), 2.25},      {"bigint", bigint_value(0), -1e17 - 0.5},
      {"numeric", numeric_at("0", 2), 1.235},
  };
  cases[0].v.null_indicator = SQL_NULL_DATA;  // not touched
  for (auto &c : cases) set_value_to_double(&c.v, c.d);
  // Truncated toward zero, not rounded: -3.99 becomes -3. The bit value below follows the same
  // rule, 1.5 becoming 1.
  EXPECT_EQ(cases[0].v.data.int_value, -3);
  EXPECT_EQ(cases[0].v.null_indicator, SQL_NULL_DATA);
  EXPECT_EQ(cases[1].v.data.int_value, 1);
  EXPECT_EQ(cases[2].v.data.double_value, 2.25);
  // Doubles near 1e17 are 16 apart, so the half is already lost in the table's expression and the
  // stored value is exactly -10^17.
  EXPECT_EQ(cases[3].v.data.bigint_value, -100000000000000000LL);
  char buf[64];
  numeric_to_string(&cases[4].v.data.numeric_value, buf, sizeof buf, nullptr);
  EXPECT_STREQ(buf, "1.24");  // at the structure's own scale 2
  EXPECT_EQ(cases[4].v.data.numeric_value.precision, 10);

  Value i = int_value(5);
  // Storing follows the readers' limits: too large clamps to the type's end, and NaN becomes 0.
  set_value_to_double(&i, 1e20);
  EXPECT_EQ(i.data.int_value, INT32_MAX);
  set_value_to_double(&i, std::nan(""));
  EXPECT_EQ(i.data.int_value, 0);
  Value b = bigint_value(5);
  set_value_to_double(&b, -1e30);
  EXPECT_EQ(b.data.bigint_value, INT64_MIN);

  // A double the numeric cannot hold leaves it unchanged.
  Value n = numeric_at("7.5", 1);
  // 1e300 is far beyond the 16-byte magnitude of SQL_NUMERIC_STRUCT. The whole structure is
  // compared, so a partly written result would show.
  SQL_NUMERIC_STRUCT before = n.data.numeric_value;
  set_value_to_double(&n, 1e300);
  EXPECT_EQ(std::memcmp(&n.data.numeric_value, &before, sizeof before), 0);

  // Other types are left as they are.
  Value t = char_value("x");
  Value copy = t;
  set_value_to_double(&t, 3.0);
  EXPECT_EQ(std::memcmp(&t, &copy, sizeof t), 0);
  // A null target is ignored.
  set_value_to_double(nullptr, 1.0);
}

// A null value or a null pointer reads as unknown. An integer that is not null reads as true
// unless it is zero, so -4 is true.
TEST(TruthValues, ReadAndWrite) {
  Value null_text = null_value(VT_CHAR);
  EXPECT_EQ(get_trivalue_from_value(&null_text), QN_UNKNOWN);
  Value odd = null_value(VT_INTEGER);
  odd.null_indicator = 5;  // any non-zero indicator is null
  EXPECT_EQ(get_trivalue_from_value(&odd), QN_UNKNOWN);
  Value t = int_value(-4);
  EXPECT_EQ(get_trivalue_from_value(&t), QN_TRUE);
  Value f = int_value(0);
  EXPECT_EQ(get_trivalue_from_value(&f), QN_FALSE);
  EXPECT_EQ(get_trivalue_from_value(nullptr), QN_UNKNOWN);

  struct Case {
    int t;
    int32_t null_indicator;
    int32_t int_value;
  };
  // Only 1 is stored as true. 0, 7 and -1 become false, and 2 sets the null indicator and leaves
  // the integer alone, which is why 55 survives there.
  const Case cases[] = {{1, 0, 1}, {0, 0, 0}, {7, 0, 0}, {-1, 0, 0}, {2, SQL_NULL_DATA, 55}};
  for (const auto &c : cases) {
    // Starts as a null of another type holding 55, so a type, indicator or integer that the call
    // fails to set is noticed.
    Value v = null_value(VT_DOUBLE);
    v.data.int_value = 55;
    set_trivalue_in_value(&v, c.t);
    EXPECT_EQ(v.value_type, VT_INTEGER) << c.t;
    EXPECT_EQ(v.null_indicator, c.null_indicator) << c.t;
    EXPECT_EQ(v.data.int_value, c.int_value) << c.t;
    EXPECT_EQ(get_trivalue_from_value(&v), c.t == 1 ? 1 : (c.t == 2 ? 2 : 0));
  }
  set_trivalue_in_value(nullptr, 1);
}

// Maps SQL column types to value types and gives the data length of their dm records. Character
// and binary columns take the column size, the other types have a fixed length, and long types and
// types without a value type give 0.
TEST(ValueTypes, SqlTypeCodes) {
  struct Case {
    int32_t sql_type;
    int32_t value_type;
    int32_t dm_length;  // of a column of size 10
  };
  const Case cases[] = {
      {SQL_BIT, VT_INTEGER, 4},
      {SQL_TINYINT, VT_INTEGER, 4},
      {SQL_SMALLINT, VT_INTEGER, 4},
      {SQL_INTEGER, VT_INTEGER, 4},
      {SQL_BIGINT, VT_BIGINT, 8},
      {SQL_LONGVARBINARY, VT_LONG_BINARY, 0},
      {SQL_VARBINARY, VT_BINARY, 10},
      {SQL_BINARY, VT_BINARY, 10},
      {SQL_LONGVARCHAR, VT_LONG_CHAR, 0},
      {SQL_CHAR, VT_CHAR, 10},
      {SQL_VARCHAR, VT_CHAR, 10},
      {SQL_NUMERIC, VT_NUMERIC, 19},
      {SQL_DECIMAL, VT_NUMERIC, 19},
      {SQL_FLOAT, VT_DOUBLE, 8},
      {SQL_REAL, VT_DOUBLE, 8},
      {SQL_DOUBLE, VT_DOUBLE, 8},
      {SQL_DATE, VT_DATE, 6},
      {SQL_TYPE_DATE, VT_DATE, 6},
      {SQL_TIME, VT_TIME, 6},
      {SQL_TYPE_TIME, VT_TIME, 6},
      {SQL_TIMESTAMP, VT_TIMESTAMP, 16},
      {SQL_TYPE_TIMESTAMP, VT_TIMESTAMP, 16},
      {SQL_INTERVAL_YEAR, VT_INTERVAL_YM, 28},
      {SQL_INTERVAL_MONTH, VT_INTERVAL_YM, 28},
      {SQL_INTERVAL_YEAR_TO_MONTH, VT_INTERVAL_YM, 28},
      {SQL_INTERVAL_DAY, VT_INTERVAL_DS, 28},
      {SQL_INTERVAL_SECOND, VT_INTERVAL_DS, 28},
      {SQL_INTERVAL_DAY_TO_HOUR, VT_INTERVAL_DS, 28},
      {SQL_INTERVAL_MINUTE_TO_SECOND, VT_INTERVAL_DS, 28},
      {SQL_WCHAR, QN_NO_VALUE_TYPE, 0},
      {SQL_WVARCHAR, QN_NO_VALUE_TYPE, 0},
      {100, QN_NO_VALUE_TYPE, 0},
      {114, QN_NO_VALUE_TYPE, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(sql_to_value_type(c.sql_type), c.value_type) << c.sql_type;
    EXPECT_EQ(get_dm_length(c.sql_type, 10), c.dm_length) << c.sql_type;
  }
  // A negative column size counts as 0 rather than coming through as a negative length.
  EXPECT_EQ(get_dm_length(SQL_CHAR, -5), 0);
}

// Lengths of application buffers, which differ from dm lengths for some codes: a bit or tinyint
// takes 1 byte here but 4 in a record, and a C float takes 4 where the record holds an 8-byte
// double.
TEST(ValueTypes, BufferLengths) {
  struct Case {
    int32_t type;
    int32_t bytes;  // for a column of size 10
  };
  const Case cases[] = {
      {SQL_C_UTINYINT, 1},
      {SQL_C_STINYINT, 1},
      {SQL_C_BIT, 1},
      {SQL_C_TINYINT, 1},
      {SQL_C_USHORT, 2},
      {SQL_C_SSHORT, 2},
      {SQL_C_SHORT, 2},
      {SQL_C_ULONG, 4},
      {SQL_C_SLONG, 4},
      {SQL_C_LONG, 4},
      {SQL_C_FLOAT, 4},
      {SQL_C_UBIGINT, 8},
      {SQL_C_SBIGINT, 8},
      {SQL_BIGINT, 8},
      {SQL_FLOAT, 8},
      {SQL_C_DOUBLE, 8},
      {SQL_C_NUMERIC, 19},
      {SQL_DECIMAL, 19},
      {SQL_DATE, 6},
      {SQL_TYPE_TIME, 6},
      {SQL_TIMESTAMP, 16},
      {SQL_C_TYPE_TIMESTAMP, 16},
      {SQL_INTERVAL_DAY_TO_SECOND, 28},
      {SQL_C_BINARY, 10},
      {SQL_VARBINARY, 10},
      {SQL_C_CHAR, 10},
      {SQL_VARCHAR, 10},
      {SQL_C_DEFAULT, 10},
      {SQL_LONGVARCHAR, 0},
      {SQL_LONGVARBINARY, 0},
      {SQL_C_WCHAR, 0},
  };
  // Size first and type second, the reverse of get_dm_length; both are integers, so swapped
  // arguments would still compile.
  for (const Case &c : cases) EXPECT_EQ(get_buffer_length(10, c.type), c.bytes) << c.type;
}

// A record buffer with room for any value of these tests, used at an odd
// offset so that no field of the record is aligned.
struct DmSlot {
  // One byte to skip, the header, and 64 bytes for the data.
  alignas(8) unsigned char bytes[1 + QN_DM_HEADER_SIZE + 64];
  void *record() { return bytes + 1; }
  // Header word i, copied with memcpy because the record is unaligned. Word 0 is the data length
  // or SQL_NULL_DATA, word 1 the data size of a binary, word 2 the value type.
  int32_t word(int i) {
    int32_t w;
    std::memcpy(&w, bytes + 1 + 4 * i, 4);
    return w;
  }
};

// Writes a value to a record, checks the header and the end of the data, then reads the record
// into a new node of the same type and compares.
TEST(DmRecords, EveryTypeRoundTrips) {
  Value date = date_value(2004, 2, 29);
  Value time = time_value(23, 59, 58);
  Value ts = blank(VT_TIMESTAMP);
  ts.data.timestamp_value = {1999, 12, 31, 23, 59, 59, 123456789};
  Value ym = blank(VT_INTERVAL_YM);
  ym.data.interval_value.interval_type = SQL_IS_YEAR_TO_MONTH;
  ym.data.interval_value.interval_sign = SQL_TRUE;
  ym.data.interval_value.intval.year_month = {3, 7};
  Value dsv = blank(VT_INTERVAL_DS);
  dsv.data.interval_value.interval_type = SQL_IS_DAY_TO_SECOND;
  dsv.data.interval_value.intval.day_second = {1, 2, 3, 4, 500};
  Value bit = blank(VT_BIT);
  bit.data.int_value = 1;
  // The zero byte at the front means a length taken with strlen would be 0, so the copy must go by
  // the value's length.
  char bin_bytes[] = "\x00\xff\x10";
  Value bin = binary(bin_bytes, 3);

  struct Case {
    const char *what;
    Value v;
    int32_t bytes;
  };
  const Case cases[] = {
      {"integer", int_value(-123456), 4},
      {"bit", bit, 4},
      {"double", double_value(-2.5e-300), 8},
      {"bigint", bigint_value(INT64_MIN + 7), 8},
      {"date", date, 6},
      {"time", time, 6},
      {"timestamp", ts, 16},
      {"numeric", numeric_value("-1234.5678", 12), 19},
      {"year-month interval", ym, 28},
      {"day-second interval", dsv, 28},
      {"text", char_value("abc"), 3},
      {"empty text", char_value(""), 0},
      {"binary", bin, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    DmSlot slot;
    // The fill makes a byte written past the data visible: the one right behind it must still be
    // 0xA5.
    std::memset(slot.bytes, 0xA5, sizeof slot.bytes);
    value_to_dm(slot.record(), &c.v);
    EXPECT_EQ(slot.word(0), c.bytes);
    EXPECT_EQ(slot.word(1), c.v.value_type == VT_BINARY ? 3 : 0);
    EXPECT_EQ(slot.word(2), c.v.value_type);
    // Nothing past the data (a text has no null in its record).
    EXPECT_EQ(slot.bytes[1 + QN_DM_HEADER_SIZE + c.bytes], 0xA5);
    EXPECT_EQ(get_length_from_dm(slot.record(), &c.v), c.bytes);

    char area[64];
    // With the area full of 'z', the text comparison below succeeds only if dm_to_value adds the
    // terminating null that the record does not hold.
    std::memset(area, 'z', sizeof area);
    Value back = blank(c.v.value_type);
    // Set beforehand to show that reading a record with data clears both the null indicator and
    // no_share.
    back.null_indicator = SQL_NULL_DATA;
    back.no_share = 1;
    // dm_to_value copies texts and binaries into memory the caller provides through string_value,
    // so it must be set and large enough before the call.
    if (c.v.value_type == VT_CHAR || c.v.value_type == VT_BINARY) back.data.string_value = area;
    dm_to_value(slot.record(), &back);
    EXPECT_EQ(back.null_indicator, 0);
    EXPECT_EQ(back.no_share, 0);
    if (c.v.value_type == VT_CHAR) {
      EXPECT_EQ(back.length, c.bytes);
      EXPECT_STREQ(area, c.v.data.string_value);
    } else if (c.v.value_type == VT_BINARY) {
      EXPECT_EQ(back.length, 3);
      EXPECT_EQ(back.data_size, 3);
      EXPECT_EQ(std::memcmp(area, bin_bytes, 3), 0);
    } else {
      // Only the bytes the record carried are compared; the rest of the data union is not part of
      // the value.
      EXPECT_EQ(std::memcmp(&back.data, &c.v.data, static_cast<size_t>(c.bytes)), 0);
    }
  }
}

TEST(DmRecords, NullsAndTypesWithoutADmForm) {
  DmSlot slot;
  Value null_text = null_value(VT_CHAR);
  value_to_dm(slot.record(), &null_text);
  // For a null, word 0 holds SQL_NULL_DATA in place of a length, yet get_length_from_dm reports 0.
  EXPECT_EQ(slot.word(0), SQL_NULL_DATA);
  EXPECT_EQ(slot.word(2), VT_CHAR);
  EXPECT_EQ(get_length_from_dm(slot.record(), &null_text), 0);

  // Read back, only the indicator changes.
  char area[8] = "keep";
  Value target = char_value("xy");
  target.data.string_value = area;
  target.no_share = 1;
  Value before = target;
  dm_to_value(slot.record(), &target);
  EXPECT_EQ(target.null_indicator, SQL_NULL_DATA);
  // Put the one expected difference back, so the whole node can be compared. no_share must still
  // be 1: a null record does not clear it as a record with data does.
  target.null_indicator = 0;
  EXPECT_EQ(std::memcmp(&target, &before, sizeof target), 0);
  EXPECT_STREQ(area, "keep");

  // The record's type word is not consulted: the target's type decides.
  Value i = int_value(77);
  value_to_dm(slot.record(), &i);
  // An integer record read into a bit value gives 77, so nothing narrows the number to 0 or 1.
  Value as_bit = blank(VT_BIT);
  dm_to_value(slot.record(), &as_bit);
  EXPECT_EQ(as_bit.data.int_value, 77);

  // These types still get a complete header, with length 0 and their own type word, so a reader
  // finds no data rather than leftover bytes.
  for (int type : {int{VT_NULL}, int{VT_USER}, int{VT_CURRENT_TIMESTAMP}, int{VT_LONG_CHAR},
                   int{VT_LONG_BINARY}, 6}) {
    Value v = blank(type);
    value_to_dm(slot.record(), &v);
    EXPECT_EQ(slot.word(0), 0) << type;
    EXPECT_EQ(get_length_from_dm(slot.record(), &v), 0) << type;
  }
  // A text without data writes none.
  Value no_text = blank(VT_CHAR);
  // The length claims 5 bytes, but the missing pointer decides and the record is written empty.
  no_text.length = 5;
  value_to_dm(slot.record(), &no_text);
  EXPECT_EQ(slot.word(0), 0);
}

// A text value lends its own pointer, which is good for as long as the value's text is. The other
// cases give an empty string instead of null, so callers can use the result unchecked.
TEST(ValueReaders, StringOfAValue) {
  Value text = char_value("abc");
  EXPECT_EQ(get_string_from_value(&text), text.data.string_value);  // not a copy
  // Still points at "abc", to show that the null indicator wins over a text that is present.
  Value null_text = char_value("abc");
  null_text.null_indicator = SQL_NULL_DATA;
  const Value others[] = {null_text, blank(VT_CHAR), int_value(5), double_value(1.5),
                          null_value(VT_INTEGER)};
  for (const Value &v : others) EXPECT_STREQ(get_string_from_value(&v), "");
  EXPECT_STREQ(get_string_from_value(nullptr), "");
}

TEST(Intervals, CountOfTheSmallestUnit) {
  // The count is in the smallest unit of the interval type, with larger fields converted: 2 years
  // 3 months are 2 * 12 + 3 = 27, and 3 minutes 4 seconds are 184. The fraction is delivered
  // separately and is zero unless the type ends in seconds.
  struct Case {
    SQLINTERVAL type;
    int32_t count;
    int32_t fraction;
  };
  // Fields: year 2, month 3 / day 1, hour 2, minute 3, second 4, fraction 5.
  const Case cases[] = {
      {SQL_IS_YEAR, 2, 0},
      {SQL_IS_MONTH, 3, 0},
      {SQL_IS_DAY, 1, 0},
      {SQL_IS_HOUR, 2, 0},
      {SQL_IS_MINUTE, 3, 0},
      {SQL_IS_SECOND, 4, 5},
      {SQL_IS_YEAR_TO_MONTH, 27, 0},
      {SQL_IS_DAY_TO_HOUR, 26, 0},
      {SQL_IS_DAY_TO_MINUTE, 1440 + 120 + 3, 0},
      {SQL_IS_DAY_TO_SECOND, 86400 + 7200 + 180 + 4, 5},
      {SQL_IS_HOUR_TO_MINUTE, 123, 0},
      {SQL_IS_HOUR_TO_SECOND, 7200 + 180 + 4, 5},
      {SQL_IS_MINUTE_TO_SECOND, 184, 5},
      {static_cast<SQLINTERVAL>(14), 0, 0},  // no such type
  };
  for (const Case &c : cases) {
    for (SQLSMALLINT sign : {SQL_FALSE, SQL_TRUE}) {  // the sign is not applied
      // Chooses the union member to fill: year, month and year-to-month use year_month and the
      // others day_second, including the unknown type 14.
      Value v = blank(c.type <= SQL_IS_MONTH || c.type == SQL_IS_YEAR_TO_MONTH ? VT_INTERVAL_YM
                                                                               : VT_INTERVAL_DS);
      v.data.interval_value.interval_type = c.type;
      v.data.interval_value.interval_sign = sign;
      if (v.value_type == VT_INTERVAL_YM)
        v.data.interval_value.intval.year_month = {2, 3};
      else
        v.data.interval_value.intval.day_second = {1, 2, 3, 4, 5};
      // Preset to -1, so the zero expected for types without seconds has to be written by the
      // call.
      int32_t fraction = -1;
      EXPECT_EQ(get_long_from_interval(&v, &fraction), c.count) << c.type;
      EXPECT_EQ(fraction, c.fraction) << c.type;
      // The fraction pointer is optional.
      EXPECT_EQ(get_long_from_interval(&v, nullptr), c.count) << c.type;
    }
  }
  // 32-bit arithmetic wraps.
  Value big = blank(VT_INTERVAL_DS);
  big.data.interval_value.interval_type = SQL_IS_DAY_TO_SECOND;
  big.data.interval_value.intval.day_second = {50000, 0, 0, 0, 0};
  // 50000 days are 4320000000 seconds, which wraps to 25032704. The expected product is unsigned
  // because signed overflow is undefined in C++.
  EXPECT_EQ(get_long_from_interval(&big, nullptr), static_cast<int32_t>(50000u * 86400u));
  EXPECT_EQ(get_long_from_interval(nullptr, nullptr), 0);
}

// Copies type, leading precision and data, but keeps the target's share count and handle. Those
// describe the target's own block and its holders, and taking the source's would upset later
// releases.
TEST(Intervals, SetValueToIntervalKeepsTheNodesOwnCounts) {
  Value src = blank(VT_INTERVAL_DS);
  src.data.interval_value.interval_type = SQL_IS_HOUR;
  src.data.interval_value.intval.day_second.hour = 9;
  src.leading_precision = 4;
  src.share_count = 3;
  // The two handle addresses are markers to tell the nodes apart and must not be followed.
  src.memory = reinterpret_cast<mem_handle *>(0x1000);
  Value dst = int_value(1);
  dst.share_count = 1;  // two holders
  dst.memory = reinterpret_cast<mem_handle *>(0x2000);
  set_value_to_interval(&dst, &src);
  EXPECT_EQ(dst.value_type, VT_INTERVAL_DS);
  EXPECT_EQ(dst.leading_precision, 4);
  EXPECT_EQ(std::memcmp(&dst.data, &src.data, sizeof dst.data), 0);
  EXPECT_EQ(dst.share_count, 1);
  EXPECT_EQ(dst.memory, reinterpret_cast<mem_handle *>(0x2000));
}

// Gives the tests two handles: values are made in memory_, and other_ plays the foreign handle for
// which a duplicate has to be a real copy.
class ValueSharing : public ::testing::Test {
 protected:
  void SetUp() override {
    memory_ = qn_mem_alloc_handle(nullptr);
    other_ = qn_mem_alloc_handle(nullptr);
    // A failed assertion in SetUp keeps the test body from running without a handle.
    ASSERT_NE(memory_, nullptr);
    ASSERT_NE(other_, nullptr);
  }
  void TearDown() override {
    qn_mem_release_handle(other_);
    qn_mem_release_handle(memory_);
  }
  // Makes an integer node on the heap. NewValue leaves old fields in a recycled node, so the whole
  // struct is overwritten.
  Value *new_int(int32_t i) {
    Value *v = NewValue(memory_, 0);
    if (v == nullptr) return nullptr;
    Value src = int_value(i);
    // Set before the assignment; the zeroed handle of a stack value would otherwise replace the
    // one NewValue stored.
    src.memory = memory_;
    *v = src;
    return v;
  }
  // Makes a long text value whose data sits in a long_buffer from the same handle; releasing the
  // value's last holder releases the buffer as well.
  Value *new_long(const char *text) {
    long_buffer *b = allocate_long_buffer(memory_, 0, 0, nullptr, SQL_LONGVARCHAR);
    if (b == nullptr) return nullptr;
    EXPECT_EQ(append_to_long_buffer(b, text, SQL_NTS), QN_OK);
    Value *v = new_int(0);
    v->value_type = VT_LONG_CHAR;
    v->long_buffer = b;
    return v;
  }
  // Rewinds before reading, so the same value can be read repeatedly. A failed read returns a
  // marker text that matches none of the expected ones.
  static std::string read_long(const Value *v) {
    char out[256];
    rewind_long_buffer(v->long_buffer);
    if (extract_from_long_buffer(v->long_buffer, out, sizeof out, nullptr, 0) != QN_OK)
      return "<error>";
    return out;
  }
  mem_handle *memory_ = nullptr;
  mem_handle *other_ = nullptr;
};

// share_count counts the additional holders, so 0 means one holder. Sharing returns the same
// pointer and adds one, a release takes one away, and the release that finds 0 frees the node.
TEST_F(ValueSharing, SharedInItsOwnHandleUntilTheLastRelease) {
  qntest::LiveBlocks live;
  Value *v = new_int(42);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(duplicate_value_ex(memory_, v), v);
  EXPECT_EQ(v->share_count, 1);
  release_value(memory_, v);
  EXPECT_EQ(v->share_count, 0);
  EXPECT_EQ(v->data.int_value, 42);  // still held
  release_value(memory_, v);
  EXPECT_EQ(live.count(), 0);
  // Releasing null does nothing.
  release_value(memory_, nullptr);
}

TEST_F(ValueSharing, CopiedInAnotherHandleOrWhenSharingIsForbidden) {
  Value *v = new_int(7);
  ASSERT_NE(v, nullptr);
  v->reserved[2] = 99;
  // A node belongs to one handle, so duplicating into another makes a copy with its own handle and
  // a count of 0, and the source's count does not move.
  Value *c = duplicate_value_ex(other_, v);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c, v);
  EXPECT_EQ(c->memory, other_);
  EXPECT_EQ(c->share_count, 0);
  EXPECT_EQ(c->data.int_value, 7);
  EXPECT_EQ(c->reserved[2], 99);  // whole-node copies carry the driver's words
  EXPECT_EQ(v->share_count, 0);

  v->no_share = 1;
  // no_share forces a new node even within the same handle.
  Value *d = duplicate_value_ex(memory_, v);
  ASSERT_NE(d, nullptr);
  EXPECT_NE(d, v);
  EXPECT_EQ(d->memory, memory_);
  EXPECT_EQ(d->no_share, 1);  // carried for types other than text and binary

  // Duplicating null gives a new SQL null value rather than a null pointer, so a null result can
  // be taken as failed allocation.
  Value *n = duplicate_value_ex(memory_, nullptr);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->kind, NODE_VALUE);
  EXPECT_EQ(n->value_type, VT_NULL);
  EXPECT_EQ(n->null_indicator, SQL_NULL_DATA);
  EXPECT_EQ(n->long_buffer, nullptr);
  EXPECT_EQ(n->data.string_value, nullptr);
  EXPECT_EQ(n->memory, memory_);
}

TEST_F(ValueSharing, TextAndBinaryCopiesHoldTheirDataInside) {
  qntest::LiveBlocks live;
  // 200 bytes exceed the fixed 128-byte area, so the copy needs a block sized for its text.
  std::string text(200, 'q');
  text[10] = '\'';
  char *outside = static_cast<char *>(qn_mem_alloc(memory_, text.size() + 1));
  ASSERT_NE(outside, nullptr);
  std::memcpy(outside, text.c_str(), text.size() + 1);
  Value *v = new_int(0);
  ASSERT_NE(v, nullptr);
  v->value_type = VT_CHAR;
  v->data.string_value = outside;
  v->length = 200;
  // Forbids sharing the source. The copy below comes back with 0, since it holds a text of its
  // own.
  v->no_share = 1;

  Value *c = duplicate_value(memory_, v);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->inline_data, 1);
  EXPECT_EQ(c->data.string_value, reinterpret_cast<char *>(c + 1));
  // Compares up to the terminating null, so it also shows that the copy ends after 200 characters.
  EXPECT_EQ(c->data.string_value, std::string(text));
  EXPECT_EQ(c->no_share, 0);
  release_value(memory_, c);  // the text goes with the node (counted below)

  // A short text lies in the fixed inline area; a binary copies its bytes.
  char bytes[] = "\x01\x00\x02";
  Value *b = new_int(0);
  ASSERT_NE(b, nullptr);
  b->value_type = VT_BINARY;
  // The bytes belong to the test's stack, not to a handle, so this node must not go through
  // release_value.
  b->data.string_value = bytes;
  b->length = 3;
  b->data_size = 3;
  Value *bc = duplicate_value(other_, b);
  ASSERT_NE(bc, nullptr);
  EXPECT_EQ(bc->inline_data, 1);
  EXPECT_EQ(bc->memory, other_);
  EXPECT_EQ(std::memcmp(bc->data.string_value, bytes, 3), 0);
  EXPECT_NE(bc->data.string_value, bytes);

  // The original owns its outside text: releasing it frees both blocks.
  release_value(other_, bc);
  qn_mem_free(memory_, b);  // its bytes are not a block of its own
  release_value(memory_, v);
  EXPECT_EQ(live.count(), 0);
}

TEST_F(ValueSharing, LongValuesShareOrCloneTheirBuffer) {
  Value *v = new_long("long data");
  ASSERT_NE(v, nullptr);
  long_buffer *buffer = v->long_buffer;

  // Within one handle the copy refers to the same buffer; the data is not duplicated.
  Value *same = duplicate_value(memory_, v);
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(same->long_buffer, buffer);  // the same buffer, one more reference
  // Across handles the buffer is cloned, so that the copy depends on other_ alone and survives the
  // release of both values in memory_.
  Value *across = duplicate_value(other_, v);
  ASSERT_NE(across, nullptr);
  EXPECT_NE(across->long_buffer, buffer);
  EXPECT_EQ(across->long_buffer->memory, other_);
  EXPECT_EQ(read_long(across), "long data");

  release_value(memory_, v);  // the copy still reads
  EXPECT_EQ(read_long(same), "long data");
  release_value(memory_, same);
  EXPECT_EQ(read_long(across), "long data");  // its own stream
  release_value(other_, across);
}

TEST_F(ValueSharing, SharedLongValueReleasesItsBufferWithTheLastHolder) {
  qntest::LiveBlocks live;
  Value *v = new_long("shared");
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(duplicate_value_ex(memory_, v), v);
  ASSERT_EQ(duplicate_value_ex(memory_, v), v);
  // Two duplicates on top of the original make three holders, so the third release is the one that
  // frees.
  EXPECT_EQ(v->share_count, 2);
  release_value(memory_, v);
  release_value(memory_, v);
  // Two holders have let go and the buffer must still be readable through the remaining one.
  EXPECT_EQ(read_long(v), "shared");
  release_value(memory_, v);
  // Node and buffer are released, not parked in the handle until it goes.
  EXPECT_EQ(live.count(), 0);
}

TEST_F(ValueSharing, ExhaustedMemoryGivesNullAndLeavesNothing) {
  Value *text = new_int(0);
  ASSERT_NE(text, nullptr);
  // 299 characters are filled in; the last byte stays zero because static storage starts zeroed,
  // and it ends the text.
  static char chars[300];
  std::memset(chars, 'x', sizeof chars - 1);
  text->value_type = VT_CHAR;
  text->data.string_value = chars;
  text->length = 299;
  Value *lng = new_long("abc");
  ASSERT_NE(lng, nullptr);
  // The text needs an area for its characters, and the long value also a cloned buffer, so an
  // allocation can fail after an earlier one succeeded and that one must be given back.
  for (Value *src : {text, lng}) {
    // Counts from here for each source, so the two sources themselves, still alive in memory_,
    // don't enter the total.
    qntest::LiveBlocks live;
    qntest::sweep_alloc_failures([&](long) {
      Value *c = duplicate_value(other_, src);
      // The callback reports whether the copy succeeded. A successful copy is released first, so
      // the final count covers both outcomes.
      if (c == nullptr) return false;
      release_value(other_, c);
      return true;
    });
    EXPECT_EQ(live.count(), 0);
  }
}

}  // namespace

// Literal construction: character, bit, hexadecimal, date, time, timestamp
// and keyword literals, numbers, NULL and parameter markers.
#include "qnsupp/literal.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "qnsupp/numeric.h"
#include "support/failalloc.h"

namespace {

// Turns literal token texts into values through the builders and checks the type, payload and size
// fields of the result. Each test gets a fresh memory handle from SetUp, and TearDown releases it,
// so values that a test builds on that handle need no freeing of their own. Most tests run a table
// of texts through one builder and compare field by field. A refused text comes back as a null
// pointer, so results are asserted non-null before they are read.
class Literal : public ::testing::Test {
 protected:
  void SetUp() override { memory = qn_mem_alloc_handle(nullptr); }
  void TearDown() override { qn_mem_release_handle(memory); }
  mem_handle *memory = nullptr;
};

// Gives the numeric payload as decimal text, so that tests compare digits and the place of the
// point without knowing how the number is stored. The longest text expected here is 33 characters,
// well inside the 64-byte buffer. It reads numeric_value without looking at value_type, so use it
// on VT_NUMERIC values.
std::string numeric_text(const Value *v) {
  char buf[64];
  numeric_to_string(&v->data.numeric_value, buf, sizeof buf, nullptr);
  return buf;
}

// The first and last characters are dropped whatever they are, with no check that they are quotes:
// "'ab" loses its quote and its b and leaves "a". Texts shorter than two characters give the empty
// string. Doubled quotes inside stay doubled, and percent signs pass through as plain text.
TEST_F(Literal, CharacterStrings) {
  struct Case {
    const char *text;
    const char *value;
  } cases[] = {
      {"'abc'", "abc"}, {"''", ""}, {"'it''s'", "it''s"}, {"'", ""},
      {"", ""},         {"'a", ""}, {"'ab", "a"},         {"'%s%n'", "%s%n"},
  };
  for (const Case &c : cases) {
    Value *v = MakeLiteral(QN_LIT_CHAR, c.text, memory);
    ASSERT_NE(v, nullptr) << c.text;
    EXPECT_EQ(v->value_type, VT_CHAR);
    EXPECT_STREQ(v->data.string_value, c.value) << c.text;
    // The length counts characters without the closing null, so "'abc'" gives 3.
    EXPECT_EQ(v->length, static_cast<int32_t>(std::strlen(c.value))) << c.text;
    EXPECT_EQ(v->inline_data, 1);
  }
  // Long texts get an area of their own, still with the text and its null.
  std::string long_text = "'" + std::string(300, 'z') + "'";
  // The text is 302 characters with its quotes, of which 300 remain. The inline flag is not
  // compared for this one, as the short texts above are the inline case.
  Value *v = MakeLiteral(QN_LIT_CHAR, long_text.c_str(), memory);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->length, 300);
  EXPECT_EQ(std::string(v->data.string_value), std::string(300, 'z'));
}

TEST_F(Literal, RecycledCharacterNodeIsCleared) {
  // Fill a node of the inline cache with junk, give it back, and build a
  // character literal that reuses it.
  Value *junk = NewValue(memory, 10);
  ASSERT_NE(junk, nullptr);
  // The fill runs from value_type up to, but not including, long_buffer. The byte 0x5A leaves
  // every filled integer field nonzero, so a field the builder forgets to reset shows up in the
  // checks for 0 below.
  std::memset(&junk->value_type, 0x5A, offsetof(Value, long_buffer) - offsetof(Value, value_type));
  // Set on its own, so the later check for 0 holds a known nonzero start wherever this field lies
  // in the node.
  junk->share_count = 7;
  qn_mem_free(memory, junk);
  Value *v = MakeLiteral(QN_LIT_CHAR, "'xy'", memory);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->value_type, VT_CHAR);
  EXPECT_EQ(v->length, 2);
  // A character literal reports its size in length alone; data_size stays 0, unlike the
  // hexadecimal literals, where it is filled in.
  EXPECT_EQ(v->data_size, 0);
  EXPECT_EQ(v->precision, 0);
  EXPECT_EQ(v->scale, 0);
  EXPECT_EQ(v->null_indicator, 0);
  EXPECT_EQ(v->share_count, 0);
  EXPECT_EQ(v->memory, memory);
  EXPECT_STREQ(v->data.string_value, "xy");
}

// The character after the two-character prefix decides: 0 or 1 is accepted, while another digit or
// a missing one gives null. The closing quote is not required and the prefix may be lower case, so
// "b'1" is the bit 1.
TEST_F(Literal, BitStrings) {
  struct Case {
    const char *text;
    bool ok;
    int32_t bit;
  } cases[] = {
      {"B'0'", true, 0}, {"B'1'", true, 1}, {"B'2'", false, 0}, {"B'", false, 0},
      {"B", false, 0},   {"", false, 0},    {"b'1", true, 1},
  };
  for (const Case &c : cases) {
    Value *v = MakeLiteral(QN_LIT_BIT, c.text, memory);
    if (!c.ok) {
      EXPECT_EQ(v, nullptr) << c.text;
      continue;
    }
    ASSERT_NE(v, nullptr) << c.text;
    EXPECT_EQ(v->value_type, VT_BIT);
    EXPECT_EQ(v->data.int_value, c.bit);
  }
}

// Both the X' and the 0x prefix are accepted, and the closing quote may be missing. An odd count
// of digits is read as if a 0 stood in front, so ABC becomes 0A BC. Texts with no digits give an
// empty binary value, not a null pointer.
TEST_F(Literal, HexadecimalStrings) {
  struct Case {
    const char *text;
    std::vector<unsigned char> bytes;
    int32_t data_size;
  } cases[] = {
      {"X'ABC'", {0x0A, 0xBC}, 2},
      {"x'0aff'", {0x0A, 0xFF}, 2},
      {"0x0AFF", {0x0A, 0xFF}, 2},
      {"0x1", {0x01}, 1},
      {"X''", {}, 0},
      {"X'", {}, 0},
      {"X", {}, 0},
      {"", {}, 0},
      {"0x", {}, 0},
      {"X'AG12'", {0x0A, 0x12}, 2},         // the pair "AG" is A alone
      {"X'G1'", {}, 1},                     // a pair starting with a non-digit ends the data
      {"X'12 34'", {0x01, 0x02, 0x34}, 3},  // odd count: read as 012 34
  };
  for (const Case &c : cases) {
    Value *v = MakeLiteral(QN_LIT_HEX, c.text, memory);
    ASSERT_NE(v, nullptr) << c.text;
    EXPECT_EQ(v->value_type, VT_BINARY);
    // data_size is the room for all digit pairs, while length is the bytes really converted. For
    // "X'G1'" the one pair gives data_size 1, but conversion stops at once and length is 0.
    EXPECT_EQ(v->data_size, c.data_size) << c.text;
    // The bytes are taken by length and not as a C string, since binary data may contain zero
    // bytes. Storing them as unsigned char makes 0xFF compare as 255 even where char is signed.
    std::vector<unsigned char> got(v->data.string_value, v->data.string_value + v->length);
    EXPECT_EQ(got, c.bytes) << c.text;
    EXPECT_LE(v->length, v->data_size);
  }
}

// The escape form in braces, the keyword form and the bare quoted form all lead to the same parts.
// What decides acceptance is the presence of the separators, not the values between them.
TEST_F(Literal, DatesTimesAndTimestamps) {
  Value *d = MakeLiteral(QN_LIT_DATE, "{d '2001-02-03'}", memory);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->value_type, VT_DATE);
  EXPECT_EQ(d->data.date_value.year, 2001);
  EXPECT_EQ(d->data.date_value.month, 2);
  EXPECT_EQ(d->data.date_value.day, 3);
  Value *kw = MakeLiteral(QN_LIT_DATE, "DATE '1999-12-31'", memory);
  ASSERT_NE(kw, nullptr);
  EXPECT_EQ(kw->data.date_value.year, 1999);
  EXPECT_EQ(kw->data.date_value.day, 31);
  // No range checks: parts are stored as read.
  Value *odd = MakeLiteral(QN_LIT_DATE, "'2001-13-45'", memory);
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(odd->data.date_value.month, 13);
  EXPECT_EQ(odd->data.date_value.day, 45);
  // A year beyond 16 bits keeps its low 16 bits; a huge one saturates first.
  Value *big = MakeLiteral(QN_LIT_DATE, "'99999999999999999999-1-1'", memory);
  ASSERT_NE(big, nullptr);
  // With a 32-bit int, INT_MAX is 0x7FFFFFFF. Its low 16 bits are 0xFFFF, so the signed year is
  // expected to be -1.
  EXPECT_EQ(big->data.date_value.year, static_cast<SQLSMALLINT>(INT_MAX));

  Value *t = MakeLiteral(QN_LIT_TIME, "{t '10:20:30'}", memory);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->value_type, VT_TIME);
  EXPECT_EQ(t->data.time_value.hour, 10);
  EXPECT_EQ(t->data.time_value.minute, 20);
  EXPECT_EQ(t->data.time_value.second, 30);

  // The two blanks between date and time are deliberate input: the time must still be found after
  // more than one.
  Value *ts = MakeLiteral(QN_LIT_TIMESTAMP, "{ts '2001-02-03  10:20:30.5'}", memory);
  ASSERT_NE(ts, nullptr);
  EXPECT_EQ(ts->value_type, VT_TIMESTAMP);
  const SQL_TIMESTAMP_STRUCT &s = ts->data.timestamp_value;
  EXPECT_EQ(s.year, 2001);
  EXPECT_EQ(s.month, 2);
  EXPECT_EQ(s.day, 3);
  EXPECT_EQ(s.hour, 10);
  EXPECT_EQ(s.minute, 20);
  EXPECT_EQ(s.second, 30);
  // The ".5" after the seconds is accepted but not stored, so the fraction stays 0.
  EXPECT_EQ(s.fraction, 0u);

  // Each text lacks a separator its class needs: a date wants two dashes, a time two colons, and a
  // timestamp both. "'2001-02-03'" is a good date but is refused as a timestamp because no time
  // follows.
  struct Refused {
    int cls;
    const char *text;
  } refused[] = {
      {QN_LIT_DATE, "20010203"},
      {QN_LIT_DATE, "'2001-02'"},
      {QN_LIT_DATE, ""},
      {QN_LIT_DATE, "'"},
      {QN_LIT_TIME, "'10:20'"},
      {QN_LIT_TIME, "1020"},
      {QN_LIT_TIMESTAMP, "'2001-02-03'"},
      {QN_LIT_TIMESTAMP, "'2001-02-03 10:20'"},
      {QN_LIT_TIMESTAMP, "'2001-02'"},
      {QN_LIT_TIMESTAMP, ""},
  };
  for (const Refused &r : refused) EXPECT_EQ(MakeLiteral(r.cls, r.text, memory), nullptr) << r.text;
  // A date without digits has its separators: zeros.
  Value *z = MakeLiteral(QN_LIT_DATE, "'--'", memory);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->data.date_value.year, 0);
}

// For the keyword classes the class number alone sets the type; the text is not read, which is why
// "ignored" or a null pointer will do.
TEST_F(Literal, KeywordsAndClasses) {
  struct Case {
    int cls;
    int32_t type;
  } cases[] = {{QN_LIT_USER, VT_USER},
               {QN_LIT_CURRENT_TIMESTAMP, VT_CURRENT_TIMESTAMP},
               {QN_LIT_CURRENT_TIME, VT_CURRENT_TIME},
               {QN_LIT_CURRENT_DATE, VT_CURRENT_DATE}};
  for (const Case &c : cases) {
    Value *v = MakeLiteral(c.cls, "ignored", memory);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->value_type, c.type);
    EXPECT_EQ(v->precision, 0);
  }
  // Numbers that name no literal class give null even though the text itself would be a valid
  // character literal.
  for (int cls : {0, 1, 9, 13, -1, 1000})
    EXPECT_EQ(MakeLiteral(cls, "'x'", memory), nullptr) << cls;
  // A null text reads as the empty text.
  Value *empty = MakeLiteral(QN_LIT_CHAR, nullptr, memory);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->length, 0);

  // The precision is passed as an argument and ends up in the value, where plain MakeLiteral
  // leaves 0.
  Value *ts = MakeLiteralWithPrec(QN_LIT_CURRENT_TIMESTAMP, nullptr, 3, memory);
  ASSERT_NE(ts, nullptr);
  EXPECT_EQ(ts->value_type, VT_CURRENT_TIMESTAMP);
  EXPECT_EQ(ts->precision, 3);
  Value *t = MakeLiteralWithPrec(QN_LIT_CURRENT_TIME, nullptr, 2, memory);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->value_type, VT_CURRENT_TIME);
  EXPECT_EQ(t->precision, 2);
  // A class that takes no precision still yields a node, but an untyped one: value_type and
  // precision are both 0, and neither the text nor the 2 is used.
  Value *other = MakeLiteralWithPrec(QN_LIT_CHAR, "'x'", 2, memory);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->value_type, 0);
  EXPECT_EQ(other->precision, 0);
}

// Up to six digits in each part give an integer, or a double when a fraction is passed; seven or
// more in either part give a numeric. An empty fraction still counts as one, so "12" with "" is a
// double, while a null fraction keeps "123456" an integer. With a fraction, the expected precision
// is the digits of both parts plus 2: 7 + 1 + 2 = 10 and 20 + 10 + 2 = 32. A missing integer part
// counts as the single digit 0.
TEST_F(Literal, NumbersByDigitCount) {
  struct Case {
    const char *integer;
    const char *fraction;
    int32_t type;
    double d;          // VT_DOUBLE, VT_INTEGER
    const char *text;  // VT_NUMERIC
    int32_t precision, scale;
  } cases[] = {
      {"123", "45", VT_DOUBLE, 123.45, nullptr, 0, 0},
      {"123456", "123456", VT_DOUBLE, 123456.123456, nullptr, 0, 0},
      {"1234567", "5", VT_NUMERIC, 0, "1234567.5", 10, 1},
      {"1", "1234567", VT_NUMERIC, 0, "1.1234567", 10, 7},
      {"123456", nullptr, VT_INTEGER, 123456, nullptr, 0, 0},
      {"1234567", nullptr, VT_NUMERIC, 0, "1234567", 7, 0},
      {nullptr, "5", VT_DOUBLE, 0.5, nullptr, 0, 0},
      {"", "5", VT_DOUBLE, 0.5, nullptr, 0, 0},
      {nullptr, "1234567", VT_NUMERIC, 0, "0.1234567", 10, 7},
      {"12", "", VT_DOUBLE, 12.0, nullptr, 0, 0},
      {"123456789012345678901234567890", nullptr, VT_NUMERIC, 0, "123456789012345678901234567890",
       30, 0},
      {"12345678901234567890", "1234567891", VT_NUMERIC, 0, "12345678901234567890.1234567891", 32,
       10},
  };
  for (const Case &c : cases) {
    Value *v = MakeNumeric(c.integer, c.fraction, memory);
    ASSERT_NE(v, nullptr) << (c.integer ? c.integer : "-") << "."
                          << (c.fraction ? c.fraction : "-");
    EXPECT_EQ(v->value_type, c.type);
    if (c.type == VT_DOUBLE) {
      EXPECT_DOUBLE_EQ(v->data.double_value, c.d);
    }
    if (c.type == VT_INTEGER) {
      // The expected integer is kept in the table's double column; 123456 is exact there, so the
      // cast back loses nothing.
      EXPECT_EQ(v->data.int_value, static_cast<int32_t>(c.d));
    }
    if (c.type == VT_NUMERIC) {
      EXPECT_EQ(numeric_text(v), c.text);
      EXPECT_EQ(v->precision, c.precision);
      EXPECT_EQ(v->scale, c.scale);
    }
  }
  // With neither part there is no number to build, yet the result is a node of type 0 and not a
  // null pointer.
  Value *none = MakeNumeric(nullptr, nullptr, memory);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->value_type, 0);
  // Digits the structure cannot hold, or that are not digits, are refused.
  std::string forty(40, '9');
  EXPECT_EQ(MakeNumeric(forty.c_str(), nullptr, memory), nullptr);
  std::string many(300, '1');
  EXPECT_EQ(MakeNumeric(many.c_str(), "5", memory), nullptr);
  // Seven characters send this text down the numeric path, where the letter makes the conversion
  // fail.
  EXPECT_EQ(MakeNumeric("12a4567", nullptr, memory), nullptr);
}

// MakeInteger chooses by the length of the text, not by its value. "999999" is the largest
// six-digit number and stays an integer, while "0000001" has seven characters and becomes a
// numeric 1 with precision 7.
TEST_F(Literal, IntegersFloatsNullAndParameters) {
  Value *small = MakeInteger("999999", memory);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->value_type, VT_INTEGER);
  EXPECT_EQ(small->data.int_value, 999999);
  Value *seven = MakeInteger("0000001", memory);
  ASSERT_NE(seven, nullptr);
  EXPECT_EQ(seven->value_type, VT_NUMERIC);
  EXPECT_EQ(numeric_text(seven), "1");
  EXPECT_EQ(seven->precision, 7);
  Value *empty = MakeInteger("", memory);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->value_type, VT_INTEGER);
  EXPECT_EQ(empty->data.int_value, 0);

  Value *f = MakeFloat("1.5e3", memory);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->value_type, VT_DOUBLE);
  EXPECT_EQ(f->data.double_value, 1500.0);
  Value *huge = MakeFloat("1e999", memory);
  ASSERT_NE(huge, nullptr);
  // A float that overflows is not refused; it is stored as HUGE_VAL, the value strtod returns on
  // overflow.
  EXPECT_EQ(huge->data.double_value, HUGE_VAL);

  Value *n = MakeNull(memory);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->value_type, VT_NULL);
  // NULL is carried by the type VT_NULL alone; the indicator field stays 0.
  EXPECT_EQ(n->null_indicator, 0);

  node_parameter *p = MakeDynamic(7, memory);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->kind, NODE_PARAMETER);
  EXPECT_EQ(p->number, 7);
  EXPECT_EQ(p->reserved2, 0);
  EXPECT_EQ(p->reserved3, 0);
  EXPECT_EQ(p->reserved4, 0);

  // Leading blanks are skipped, the sign is read, and reading stops at the first character that is
  // no digit. A null pointer counts as 0, and a number too large for long stops at LONG_MAX.
  EXPECT_EQ(ConvertToInteger("  -42xyz"), -42L);
  EXPECT_EQ(ConvertToInteger(nullptr), 0L);
  EXPECT_EQ(ConvertToInteger("99999999999999999999999"), LONG_MAX);
}

TEST_F(Literal, AllocationFailureGivesNull) {
  // The callback builds its own handle, because the allocation of the handle is among those that
  // may fail. It returns true only when everything was built, and false when some allocation gave
  // null.
  qntest::sweep_alloc_failures([&](long) {
    mem_handle *h = qn_mem_alloc_handle(nullptr);
    if (h == nullptr) return false;
    Value *a = MakeLiteral(QN_LIT_HEX, "X'0102'", h);
    Value *b = MakeLiteral(QN_LIT_CHAR, "'abc'", h);
    Value *c = MakeNumeric("12345678", "9", h);
    node_parameter *d = MakeDynamic(1, h);
    bool done = a && b && c && d;
    // The contents are read only when all four results exist; on a failed pass some of these
    // pointers are null.
    if (done) {
      EXPECT_EQ(a->length, 2);
      EXPECT_STREQ(b->data.string_value, "abc");
    }
    // Releasing the handle on both outcomes also gives back the values built before a later one
    // failed.
    qn_mem_release_handle(h);
    return done;
  });
}

}  // namespace

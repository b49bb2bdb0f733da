// Leaf printers: data types, precision and scale, interval qualifiers and
// fields, values and parameter markers.
#include <cmath>
#include <cstdlib>
#include <limits>

#include "print_support.h"

namespace {

using qntest::PieceList;
using qntest::print_pieces;
using qntest::print_text;
using qntest::Tree;

using Case = qntest::PieceCase;

void check(const std::vector<Case> &cases) { qntest::check_pieces(cases); }

// Each row builds one data type node, prints it and compares the output piece by piece, so the
// split counts as well as the text: CHARACTER( 10 ) is a single piece, while FLOAT and ( 24 ) are
// two. A length of 0 drops the parentheses for CHARACTER but prints as ( 0 ) for CHARACTER
// VARYING. The last three rows expect an empty list, so those codes must print nothing at all.
TEST(PrinterLeaf, EveryDataTypeCode) {
  Tree t;
  struct Type {
    // Depending on the code, length is a character or byte length, a precision or the leading
    // precision of an interval; seconds matters to interval types that end in SECOND. DAY TO
    // SECOND with length 0 and seconds 6 prints ( 6 ) after SECOND and nothing after DAY.
    intptr_t code, length, seconds;
    bool with_scale;
    PieceList pieces;
  } types[] = {
      {SQL_CHAR, 10, 0, false, {" CHARACTER( 10 ) "}},
      {SQL_CHAR, 0, 0, false, {" CHARACTER "}},
      {SQL_CHAR, -1, 0, false, {" CHARACTER "}},
      {SQL_VARCHAR, 20, 0, false, {" CHARACTER VARYING( 20 ) "}},
      {SQL_VARCHAR, 0, 0, false, {" CHARACTER VARYING( 0 ) "}},
      {SQL_LONGVARCHAR, 0, 0, false, {" LONG VARCHAR "}},
      {SQL_NUMERIC, 0, 0, false, {" NUMERIC "}},
      {SQL_NUMERIC, 0, 0, true, {" NUMERIC ", " ( 10", ", 2 ) "}},
      {SQL_DECIMAL, 0, 0, true, {" DECIMAL ", " ( 10", ", 2 ) "}},
      {SQL_DECIMAL, 0, 0, false, {" DECIMAL "}},
      {SQL_INTEGER, 0, 0, false, {" INTEGER "}},
      {SQL_SMALLINT, 0, 0, false, {" SMALLINT "}},
      {SQL_TINYINT, 0, 0, false, {" TINYINT "}},
      {SQL_BIGINT, 0, 0, false, {" BIGINT "}},
      {SQL_REAL, 0, 0, false, {" REAL "}},
      {SQL_FLOAT, 0, 0, false, {" FLOAT "}},
      {SQL_FLOAT, -3, 0, false, {" FLOAT "}},
      {SQL_FLOAT, 24, 0, false, {" FLOAT ", "( 24 ) "}},
      {SQL_DOUBLE, 0, 0, false, {" DOUBLE PRECISION "}},
      {SQL_BIT, 0, 0, false, {" BIT "}},
      {SQL_BINARY, 4, 0, false, {" BINARY( 4 ) "}},
      {SQL_VARBINARY, 8, 0, false, {" VARBINARY( 8 ) "}},
      {SQL_LONGVARBINARY, 0, 0, false, {" LONG VARBINARY "}},
      {SQL_DATE, 0, 0, false, {" DATE "}},
      {SQL_TYPE_DATE, 0, 0, false, {" DATE "}},
      {SQL_TIME, 0, 0, false, {" TIME "}},
      {SQL_TYPE_TIME, 3, 0, false, {" TIME ", "( 3 ) "}},
      {SQL_TIMESTAMP, -1, 0, false, {" TIMESTAMP "}},
      {SQL_TYPE_TIMESTAMP, 6, 0, false, {" TIMESTAMP ", "( 6 ) "}},
      {SQL_INTERVAL_YEAR, 0, 0, false, {" INTERVAL YEAR ", " "}},
      {SQL_INTERVAL_YEAR, 4, 0, false, {" INTERVAL YEAR ", "( 4 ) "}},
      {SQL_INTERVAL_MONTH, 3, 0, false, {" INTERVAL MONTH", "( 3 ) "}},
      {SQL_INTERVAL_MONTH, 0, 0, false, {" INTERVAL MONTH", " "}},
      {SQL_INTERVAL_DAY, 0, 0, false, {" INTERVAL DAY", " "}},
      {SQL_INTERVAL_HOUR, 2, 0, false, {" INTERVAL HOUR", "( 2 ) "}},
      {SQL_INTERVAL_MINUTE, 0, 0, false, {" INTERVAL MINUTE", " "}},
      {SQL_INTERVAL_SECOND, 0, 0, false, {" INTERVAL SECOND", " "}},
      {SQL_INTERVAL_SECOND, 0, 0, true, {" INTERVAL SECOND", " ( 10", ", 2 ) "}},
      {SQL_INTERVAL_YEAR_TO_MONTH, 0, 0, false, {" INTERVAL YEAR", " TO MONTH "}},
      {SQL_INTERVAL_YEAR_TO_MONTH, 5, 0, false, {" INTERVAL YEAR", "( 5 )", " TO MONTH "}},
      {SQL_INTERVAL_DAY_TO_HOUR, 3, 0, false, {" INTERVAL DAY", "( 3 )", " TO HOUR "}},
      {SQL_INTERVAL_DAY_TO_MINUTE, 0, 0, false, {" INTERVAL DAY", " TO MINUTE "}},
      {SQL_INTERVAL_DAY_TO_SECOND, 0, 6, false, {" INTERVAL DAY", " TO SECOND ", "( 6 )"}},
      {SQL_INTERVAL_DAY_TO_SECOND, 2, 0, false, {" INTERVAL DAY", "( 2 )", " TO SECOND "}},
      {SQL_INTERVAL_HOUR_TO_MINUTE, 0, 0, false, {" INTERVAL HOUR", " TO MINUTE "}},
      {SQL_INTERVAL_HOUR_TO_SECOND,
       4,
       3,
       false,
       {" INTERVAL HOUR", "( 4 )", " TO SECOND ", "( 3 )"}},
      {SQL_INTERVAL_MINUTE_TO_SECOND, 0, -1, false, {" INTERVAL MINUTE", " TO SECOND "}},
      {0, 5, 5, true, {}},
      {SQL_WCHAR, 5, 0, false, {}},
      {114, 5, 0, false, {}},
  };
  for (const Type &ty : types) {
    auto *d = reinterpret_cast<node_data_type *>(t.data_type(ty.code, ty.length, ty.seconds));
    // Precision and scale live in a child node, which is attached once the type exists. For
    // NUMERIC it adds the pieces for ( 10 and , 2 ); without it the bare keyword remains.
    if (ty.with_scale) d->precision_scale = t.precision_scale(10, 2);
    // Several rows share a code, so the failure message names the length too.
    EXPECT_EQ(print_pieces(d), ty.pieces) << ty.code << " " << ty.length;
  }
}

TEST(PrinterLeaf, PrecisionScaleAndIntervalQualifiers) {
  Tree t;
  auto field = [&](intptr_t code, intptr_t leading, const void *precision = nullptr) {
    // A leading precision of 0 leaves the parentheses out. Codes 1 to 6 print this number, so code
    // 3 with 5 gives DAY( 5 ). Code 7 takes its digits from the precision node instead, and the 9
    // passed in its rows must not show up in the output.
    auto *f = t.make<node_interval_field>(NODE_INTERVAL_FIELD);
    f->field = code;
    f->leading_precision = leading;
    f->precision_node = Tree::h(precision);
    return f;
  };
  // Both a single field and a start field are set. The expected output is DAY alone, so the single
  // field takes precedence and the YEAR in start_field is not printed.
  auto *single = t.make<node_interval_qualifier>(NODE_INTERVAL_QUALIFIER);
  single->single_field = Tree::h(field(3, 0));
  single->start_field = Tree::h(field(1, 0));
  // Without a single field the two ends are joined by a TO piece and each prints its own
  // precision: codes 3 and 6 with precisions 4 and 3 give DAY( 4 ) TO SECOND( 3 ).
  auto *range = t.make<node_interval_qualifier>(NODE_INTERVAL_QUALIFIER);
  range->start_field = Tree::h(field(3, 4));
  range->end_field = Tree::h(field(6, 3));
  check({
      {"precision only", t.precision_scale(5, 0), {" ( 5", " ) "}},
      {"precision and scale", t.precision_scale(10, 2), {" ( 10", ", 2 ) "}},
      {"negative scale is written", t.precision_scale(10, -2), {" ( 10", ", -2 ) "}},
      {"year", field(1, 0), {" YEAR "}},
      {"year(4)", field(1, 4), {" YEAR( 4 ) "}},
      {"month", field(2, 0), {" MONTH "}},
      {"month(3)", field(2, 3), {" MONTH( 3 ) "}},
      {"day", field(3, 0), {" DAY "}},
      {"day(5)", field(3, 5), {" DAY( 5 ) "}},
      {"hour", field(4, 0), {" HOUR "}},
      {"hour(2)", field(4, 2), {" HOUR( 2 ) "}},
      {"minute", field(5, 0), {" MINUTE "}},
      {"minute(2)", field(5, 2), {" MINUTE( 2 ) "}},
      {"second end", field(6, 0), {" SECOND "}},
      {"second end(3)", field(6, 3), {" SECOND( 3 ) "}},
      {"second with precision node",
       field(7, 9, t.precision_scale(3, 2)),
       {" SECOND ", " ( 3", ", 2 ) "}},
      {"second without precision node", field(7, 9), {" SECOND "}},
      {"unknown field", field(8, 2), {}},
      {"single field wins", single, {" DAY "}},
      {"range", range, {" DAY( 4 ) ", " TO ", " SECOND( 3 ) "}},
  });
}

TEST(PrinterLeaf, ValuesOfEveryType) {
  Tree t;
  auto v = [&](int32_t type) { return t.value(type); };
  Value *integer = v(VT_INTEGER);
  integer->data.int_value = -42;
  Value *bit = v(VT_BIT);
  bit->data.int_value = 1;
  Value *obrien = reinterpret_cast<Value *>(t.text("O'Brien"));
  Value *percent = reinterpret_cast<Value *>(t.text("5%d%s"));
  Value *empty = reinterpret_cast<Value *>(t.text(""));
  Value *embedded = reinterpret_cast<Value *>(t.text("abcdef"));
  // Text ends at a null character or at the length, whichever comes first. The null at index 2
  // leaves "ab" here; in the next value a length of 2 cuts six characters down to the same two.
  embedded->data.string_value[2] = '\0';
  Value *short_length = reinterpret_cast<Value *>(t.text("abcdef"));
  short_length->length = 2;
  Value *no_text = v(VT_CHAR);
  // The length claims five characters although no text is assigned, so the printer may not go by
  // the length alone; it writes just the two quotes.
  no_text->length = 5;
  Value *binary = v(VT_BINARY);
  static unsigned char bytes[] = {0x0A, 0xFF, 0x00};
  binary->data.string_value = reinterpret_cast<char *>(bytes);
  // The length, not data_size, decides how many bytes are printed: 2 gives 0A and FF, and the
  // third byte of the array stays out.
  binary->length = 2;
  binary->data_size = 3;
  Value *date = v(VT_DATE);
  date->data.date_value = {5, 1, 2};
  Value *bc = v(VT_DATE);
  // The year is padded with zeros to a width of four that includes the sign, so -44 becomes -044,
  // while the 5 above becomes 0005.
  bc->data.date_value = {-44, 3, 15};
  Value *time = v(VT_TIME);
  time->data.time_value = {7, 8, 9};
  Value *ts = v(VT_TIMESTAMP);
  ts->data.timestamp_value = {2001, 2, 3, 10, 20, 30, 500000000};
  Value *current_time = v(VT_CURRENT_TIME);
  current_time->precision = 3;
  Value *big = v(VT_BIGINT);
  // The value holds a valid number, yet this type prints the same placeholder text as type codes 0
  // and 6.
  big->data.bigint_value = 1;
  check({
      {"integer", integer, {"-42 "}},
      {"bit", bit, {"B'1' "}},
      {"O'Brien: one piece per character", obrien, {"'", "O", "''", "B", "r", "i", "e", "n", "' "}},
      {"percent signs written once", percent, {"'", "5", "%", "d", "%", "s", "' "}},
      {"empty text", empty, {"'", "' "}},
      {"stops at an embedded null", embedded, {"'", "a", "b", "' "}},
      {"stops at the length", short_length, {"'", "a", "b", "' "}},
      {"no text pointer", no_text, {"'", "' "}},
      {"binary: one piece per byte", binary, {"X'", "0A", "FF", "'"}},
      {"date", date, {"{d'0005-01-02'}"}},
      {"negative year keeps its sign", bc, {"{d'-044-03-15'}"}},
      {"time", time, {"{t'07:08:09'}"}},
      {"timestamp ignores the fraction", ts, {"{ts'2001-02-03 10:20:30'}"}},
      {"null literal", v(VT_NULL), {" NULL "}},
      {"current date", v(VT_CURRENT_DATE), {"CURRENT_DATE "}},
      {"user", v(VT_USER), {"USER "}},
      {"current time ignores its precision", current_time, {"CURRENT_TIME "}},
      {"current timestamp", v(VT_CURRENT_TIMESTAMP), {"CURRENT_TIMESTAMP "}},
      {"bigint", big, {"<unexpected value type>"}},
      {"long char", v(VT_LONG_CHAR), {"<unexpected value type>"}},
      {"type 0", v(0), {"<unexpected value type>"}},
      {"type 6", v(6), {"<unexpected value type>"}},
      {"parameter", t.make<node_parameter>(NODE_PARAMETER), {" ? "}},
  });
}

// A double prints as one piece, without the blank that follows an integer. It needs enough digits
// for strtod to return the identical value, but no surplus ones: 0.1 must not come out as
// 0.10000000000000001.
TEST(PrinterLeaf, DoublesKeepEveryDigit) {
  Tree t;
  struct DoubleCase {
    double d;
    const char *text;
  } cases[] = {
      {2.5, "2.5"},
      {100.0, "100"},
      {0.0, "0"},
      {-0.5, "-0.5"},
      {123456.789, "123456.789"},
      {1e-7, "1e-07"},
      {0.1234567, "0.1234567"},
      {-0.0000001, "-1e-07"},
      {1e300, nullptr},  // checked by reading back below
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
  };
  for (const DoubleCase &c : cases) {
    Value *v = t.value(VT_DOUBLE);
    v->data.double_value = c.d;
    PieceList pieces = print_pieces(v);
    // The checks below index the first piece, so a wrong count has to end the test here.
    ASSERT_EQ(pieces.size(), 1u);
    if (c.text != nullptr) {
      EXPECT_EQ(pieces[0], c.text) << c.d;
    }
    EXPECT_EQ(std::strtod(pieces[0].c_str(), nullptr), c.d) << pieces[0];
    EXPECT_EQ(pieces[0].find(' '), std::string::npos);
  }
  // Random doubles of every magnitude read back exactly, null or not.
  unsigned seed = 20261224;
  std::srand(seed);
  Value *v = t.value(VT_DOUBLE);
  for (int i = 0; i < 2000; i++) {
    // The fraction lies between -0.5 and 0.5 and the exponent between -100 and 99, so the values
    // range from tiny ones to about 2 to the power 98, with either sign.
    v->data.double_value =
        std::ldexp(static_cast<double>(std::rand()) / RAND_MAX - 0.5, std::rand() % 200 - 100);
    // Odd rounds mark the value as null. A double must print its number all the same, unlike the
    // numeric value in the next test, which turns into NULL.
    v->null_indicator = i % 2 ? SQL_NULL_DATA : 0;
    std::string text = print_text(v);
    ASSERT_EQ(std::strtod(text.c_str(), nullptr), v->data.double_value)
        << "seed " << seed << " text " << text;
  }
  // The null mark from the last round, number 1999, is still set. At this end of the range, digits
  // rounded away from zero would make strtod overflow to infinity, so the text has to be exact.
  v->data.double_value = -std::numeric_limits<double>::max();
  EXPECT_EQ(std::strtod(print_text(v).c_str(), nullptr), v->data.double_value);
}

TEST(PrinterLeaf, NumericValuesThroughTheValueText) {
  Tree t;
  Value *num = t.value(VT_NUMERIC);
  num->data.numeric_value.precision = 10;
  num->data.numeric_value.scale = 2;
  // In this ODBC structure a sign of 0 means negative. The magnitude is stored low byte first:
  // 0x39 + 0x30 * 256 is 57 + 12288 = 12345, and the scale of 2 then gives -123.45.
  num->data.numeric_value.sign = 0;
  num->data.numeric_value.val[0] = 0x39;  // 12345
  num->data.numeric_value.val[1] = 0x30;
  EXPECT_EQ(print_pieces(num), (PieceList{"-123.45"}));
  // The null mark overrides the number that is still stored. The text has no blanks around it,
  // whereas a VT_NULL literal prints one on each side.
  num->null_indicator = SQL_NULL_DATA;
  EXPECT_EQ(print_pieces(num), (PieceList{"NULL"}));
  EXPECT_EQ(print_text(num), "NULL");
}

TEST(PrinterLeaf, IntervalValuesInTheirKeywordForm) {
  Tree t;
  auto interval = [&](int32_t vt, SQLINTERVAL type, int32_t lp, int32_t sp) {
    // Precisions of 2 and 6 leave no trace in DAY TO SECOND. A different leading precision brings
    // the parentheses: 4 gives YEAR(4), and 3 on a plain SECOND gives both numbers, SECOND(3,6).
    Value *v = t.value(vt);
    v->data.interval_value.interval_type = type;
    v->leading_precision = lp;
    v->seconds_precision = sp;
    return v;
  };
  Value *ym = interval(VT_INTERVAL_YM, SQL_IS_YEAR_TO_MONTH, 4, 6);
  ym->data.interval_value.intval.year_month = {1, 2};
  // The sign goes outside the quotes and the month is padded to two digits, so 1 and 2 become
  // -'1-02'.
  ym->data.interval_value.interval_sign = SQL_TRUE;
  Value *ds = interval(VT_INTERVAL_DS, SQL_IS_DAY_TO_SECOND, 2, 6);
  // The last member counts nanoseconds, and trailing zeros are dropped: 250000000 prints as .25.
  // Hours, minutes and seconds take two digits each, the day takes as many as it needs.
  ds->data.interval_value.intval.day_second = {3, 4, 5, 6, 250000000};
  Value *sec = interval(VT_INTERVAL_DS, SQL_IS_SECOND, 3, 6);
  sec->data.interval_value.intval.day_second.second = 7;
  check({
      {"year to month", ym, {"INTERVAL -'1-02' YEAR(4) TO MONTH"}},
      {"day to second", ds, {"INTERVAL '3 04:05:06.25' DAY TO SECOND"}},
      {"second", sec, {"INTERVAL '7' SECOND(3,6)"}},
  });
}

}  // namespace

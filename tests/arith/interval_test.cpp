// Interval structures: base values, writing an amount back into the fields
// of a type (with its borrows), the combined type of two intervals,
// multipliers and comparison.
#include "qnsupp/interval.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace {

// Codes run from 1 to 13: YEAR to SEC name one field, Y_MO to MI_S a range of fields. 0 and 14
// therefore lie just outside and serve as unknown codes below.
enum : int { YEAR = 1, MONTH, DAY, HOUR, MIN, SEC, Y_MO, D_H, D_MI, D_S, H_MI, H_S, MI_S };

// Any code may be stored, as a driver can; stored as bytes, not as the
// enumeration.
SQL_INTERVAL_STRUCT make(int code, unsigned f0, unsigned f1 = 0, unsigned f2 = 0, unsigned f3 = 0,
                         unsigned f4 = 0, int sign = 0) {
  SQL_INTERVAL_STRUCT iv;
  std::memset(&iv, 0, sizeof iv);
  // Copying four raw bytes lets codes such as -3 or 42 be stored without converting them to an
  // enumerator.
  int32_t c = code;
  std::memcpy(&iv.interval_type, &c, sizeof c);
  iv.interval_sign = static_cast<SQLSMALLINT>(sign);
  const unsigned f[5] = {f0, f1, f2, f3, f4};
  // The five values overlay the union from its start: f0 and f1 become year and month for a
  // year-month type, while f0 to f4 become day, hour, minute, second and fraction for a day-time
  // type. So seven months is make(MONTH, 0, 7).
  std::memcpy(&iv.intval, f, sizeof f);
  return iv;
}

TEST(BaseValue, CountsMonthsOrSecondsWithSignAndFraction) {
  struct Case {
    SQL_INTERVAL_STRUCT iv;
    int32_t base, fraction;
  };
  // The nines sit in fields the type does not own and must not count: H_MI with 9, 2, 3, 9, 9 is 2
  // * 3600 + 3 * 60 = 7380. A sign of 1 negates both base and fraction. In the wrapping rows,
  // 0x20000000 * 12 is 0x180000000, whose low 32 bits are INT32_MIN, and 0x2000000 * 86400 is a
  // multiple of 2^32, leaving only the one second.
  const Case cases[] = {
      {make(YEAR, 3, 99), 36, 0},  // month is not a field of YEAR
      {make(MONTH, 0, 7), 7, 0},
      {make(Y_MO, 2, 5), 29, 0},
      {make(DAY, 2, 9, 9, 9, 9), 172800, 0},
      {make(HOUR, 0, 5, 9, 9, 9), 18000, 0},
      {make(MIN, 0, 0, 7, 9, 9), 420, 0},
      {make(SEC, 0, 0, 0, 42, 500), 42, 500},
      {make(D_H, 1, 2, 9, 9, 9), 93600, 0},
      {make(D_MI, 1, 2, 3, 9, 9), 93780, 0},
      {make(D_S, 1, 2, 3, 4, 5), 93784, 5},
      {make(H_MI, 9, 2, 3, 9, 9), 7380, 0},
      {make(H_S, 9, 2, 3, 4, 5), 7384, 5},
      {make(MI_S, 9, 9, 3, 4, 5), 184, 5},
      {make(D_S, 1, 2, 3, 4, 5, 1), -93784, -5},
      {make(Y_MO, 2, 5, 0, 0, 0, 1), -29, 0},
      {make(0, 1, 2, 3, 4, 5), 0, 0},
      {make(14, 1, 2, 3, 4, 5), 0, 0},
      {make(-3, 1, 2, 3, 4, 5), 0, 0},
      // 32-bit totals wrap.
      {make(YEAR, 0x20000000u), INT32_MIN, 0},
      {make(D_S, 0x2000000u, 0, 0, 1, 0), 1, 0},
      {make(SEC, 0, 0, 0, 0x80000000u, 0, 1), INT32_MIN, 0},
  };
  for (const Case &c : cases) {
    int32_t code;
    std::memcpy(&code, &c.iv.interval_type, sizeof code);
    SCOPED_TRACE(code);
    // No case expects 12345, so a fraction that is left unwritten, for instance with an unknown
    // code, shows up as a failure.
    int32_t fraction = 12345;
    EXPECT_EQ(get_base_value(&c.iv, &fraction), c.base);
    EXPECT_EQ(fraction, c.fraction);
    EXPECT_EQ(get_base_value(&c.iv, nullptr), c.base);
  }
}

TEST(Multiplier, SingleFieldTypesOnly) {
  // Indexed by code. The factor turns one unit of the field into months (12, 1) or seconds (86400
  // down to 1); combined types and the codes 0 and 14 have no single factor and give 0.
  const int32_t want[] = {0, 12, 1, 86400, 3600, 60, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int code = 0; code <= 14; ++code) {
    const SQL_INTERVAL_STRUCT iv = make(code, 1, 1, 1, 1, 1);
    EXPECT_EQ(get_multiplier(&iv), want[code]) << code;
  }
}

TEST(Promote, DayTimeTable) {
  const int kTypes[] = {DAY, HOUR, MIN, SEC, D_H, D_MI, D_S, H_MI, H_S, MI_S};
  // Rows are the first type, columns the second. The result spans from the larger leading field to
  // the smaller trailing one: DAY with MIN gives D_MI, HOUR with MI_S gives H_S. The table is
  // symmetric, so order does not matter among day-time types.
  const int kTable[10][10] = {
      {DAY, D_H, D_MI, D_S, D_H, D_MI, D_S, D_MI, D_S, D_S},
      {D_H, HOUR, H_MI, H_S, D_H, D_MI, D_S, H_MI, H_S, H_S},
      {D_MI, H_MI, MIN, MI_S, D_MI, D_MI, D_S, H_MI, H_S, MI_S},
      {D_S, H_S, MI_S, SEC, D_S, D_S, D_S, H_S, H_S, MI_S},
      {D_H, D_H, D_MI, D_S, D_H, D_MI, D_S, D_MI, D_S, D_S},
      {D_MI, D_MI, D_MI, D_S, D_MI, D_MI, D_S, D_MI, D_S, D_S},
      {D_S, D_S, D_S, D_S, D_S, D_S, D_S, D_S, D_S, D_S},
      {D_MI, H_MI, H_MI, H_S, D_MI, D_MI, D_S, H_MI, H_S, H_S},
      {D_S, H_S, H_S, H_S, D_S, D_S, D_S, H_S, H_S, H_S},
      {D_S, H_S, MI_S, MI_S, D_S, D_S, D_S, H_S, H_S, MI_S},
  };
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 10; ++c)
      EXPECT_EQ(promote_type(kTypes[r], kTypes[c]), kTable[r][c]) << kTypes[r] << "," << kTypes[c];
}

TEST(Promote, YearMonthAndUncombinablePairs) {
  struct Case {
    int t1, t2, want;
  };
  // Here order does matter. A year-month first type yields a year-month result whatever follows,
  // so YEAR, DAY gives Y_MO, while DAY, YEAR gives 0. D_S as first type likewise stays D_S even
  // beside 0.
  const Case cases[] = {
      {YEAR, YEAR, YEAR}, {MONTH, MONTH, MONTH}, {YEAR, MONTH, Y_MO}, {MONTH, YEAR, Y_MO},
      {YEAR, Y_MO, Y_MO}, {Y_MO, YEAR, Y_MO},    {Y_MO, Y_MO, Y_MO},  {Y_MO, DAY, Y_MO},
      {Y_MO, 99, Y_MO},   {YEAR, DAY, Y_MO},     {MONTH, 0, Y_MO},    {D_S, YEAR, D_S},
      {D_S, 0, D_S},      {DAY, YEAR, 0},        {H_MI, Y_MO, 0},     {SEC, 14, 0},
      {0, DAY, 0},        {14, DAY, 0},          {-1, -1, 0},
  };
  for (const Case &c : cases) EXPECT_EQ(promote_type(c.t1, c.t2), c.want) << c.t1 << "," << c.t2;
}

TEST(Normalise, WritesTheFieldsOfTheTypeWithBorrows) {
  constexpr unsigned S = 0xdeadbeefu;  // fields the type does not use stay so
  struct Case {
    int code;
    int32_t total, fraction;
    int sign;
    unsigned f[5];
  };
  // Whole units smaller than the type's last field are dropped: 30 months as YEAR is 2, and 93784
  // seconds as D_H is 1 day 2 hours. The leading field takes all that is left, so H_MI shows 26
  // hours. In the last row the fraction carries one second, and INT32_MAX + 1 is 0x80000000.
  const Case cases[] = {
      {YEAR, 30, 0, 0, {2, S}},
      {YEAR, -30, 0, 1, {2, S}},
      {MONTH, 30, 0, 0, {S, 30}},
      {Y_MO, 29, 0, 0, {2, 5}},
      {Y_MO, -6, 0, 1, {0, 6}},
      {DAY, 200000, 0, 0, {2, S, S, S, S}},
      {HOUR, 7300, 0, 0, {S, 2, S, S, S}},
      {MIN, 125, 0, 0, {S, S, 2, S, S}},
      {SEC, 2, 300000000, 0, {S, S, S, 2, 300000000}},
      {D_H, 93784, 0, 0, {1, 2, S, S, S}},
      {D_MI, 93784, 0, 0, {1, 2, 3, S, S}},
      {D_S, 93784, 5, 0, {1, 2, 3, 4, 5}},
      {H_MI, 93784, 0, 0, {S, 26, 3, S, S}},
      {H_S, 93784, 5, 0, {S, 26, 3, 4, 5}},
      {MI_S, 3725, 5, 0, {S, S, 62, 5, 5}},
      // 1.2 - 3.5 seconds: total -2, fraction -0.3 is -2.3.
      {SEC, -2, -300000000, 1, {S, S, S, 2, 300000000}},
      // 5 - 1 ns; -1 ns; -1 + 1.5 s; whole seconds inside the fraction.
      {SEC, 5, -1, 0, {S, S, S, 4, 999999999}},
      {SEC, 0, -1, 1, {S, S, S, 0, 1}},
      {SEC, -1, 1500000000, 0, {S, S, S, 0, 500000000}},
      {SEC, 1, -2000000000, 1, {S, S, S, 1, 0}},
      {D_S, -86400, -500000000, 1, {1, 0, 0, 0, 500000000}},
      {D_S, 0, 0, 0, {0, 0, 0, 0, 0}},
      // The largest magnitudes still fit the unsigned fields.
      {SEC, INT32_MIN, -1, 1, {S, S, S, 0x80000000u, 1}},
      {SEC, INT32_MAX, 1999999999, 0, {S, S, S, 0x80000000u, 999999999}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << ": " << c.total << " + " << c.fraction);
    Value v{};
    // Fields start as S and the sign as 7, so the checks can tell a field that was written from
    // one left alone, and the sign must be replaced in every case.
    v.data.interval_value = make(c.code, S, S, S, S, S, 7);
    normalise_interval(c.total, c.fraction, &v);
    int32_t code;
    std::memcpy(&code, &v.data.interval_value.interval_type, sizeof code);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(v.data.interval_value.interval_sign, c.sign);
    unsigned got[5];
    std::memcpy(got, &v.data.interval_value.intval, sizeof got);
    // Year-month rows list two fields; the rest of f is zero while the structure still holds S
    // there, so comparing all five would fail.
    const int n = c.code == YEAR || c.code == MONTH || c.code == Y_MO ? 2 : 5;
    for (int i = 0; i < n; ++i) EXPECT_EQ(got[i], c.f[i]) << "field " << i;
  }
}

TEST(Normalise, UnknownCodeWritesOnlyTheSign) {
  Value v{};
  v.data.interval_value = make(42, 1, 2, 3, 4, 5);
  const SQL_INTERVAL_STRUCT before = v.data.interval_value;
  // With an unknown code the negative total still sets the sign to 1, but no field changes.
  normalise_interval(-5, 0, &v);
  EXPECT_EQ(v.data.interval_value.interval_sign, 1);
  EXPECT_EQ(std::memcmp(&v.data.interval_value.intval, &before.intval, sizeof before.intval), 0);
}

TEST(Normalise, RoundTripsThroughBaseValue) {
  // For every type with seconds, the amount written reads back the same.
  for (int code : {SEC, D_S, H_S, MI_S}) {
    for (int32_t total : {0, 1, -1, 59, -61, 86399, -86401, 123456789, -123456789}) {
      for (int32_t fraction : {0, 1, 999999999, -1, -999999999}) {
        Value v{};
        v.data.interval_value = make(code, 0);
        normalise_interval(total, fraction, &v);
        int32_t f = 0;
        const int64_t back = get_base_value(&v.data.interval_value, &f);
        // Sums are compared, not the two parts, because mixed signs are rewritten: 1 s and -1 ns
        // reads back as 0 s and 999999999 ns. 64 bits are needed for the nanoseconds.
        EXPECT_EQ(back * 1000000000 + f, int64_t{total} * 1000000000 + fraction)
            << code << ": " << total << " + " << fraction;
      }
    }
  }
}

TEST(Compare, OrdersByBaseValueThenFraction) {
  struct Case {
    SQL_INTERVAL_STRUCT a, b;
    int want;
  };
  // Types may differ as long as the base values compare: DAY 1 and HOUR 24 are both 86400. On
  // equal bases the signed fraction decides, so -1 s -3 ns is below -1 s -2 ns.
  const Case cases[] = {
      {make(D_S, 1, 0, 0, 0, 500000000), make(SEC, 0, 0, 0, 86400, 0), 1},
      {make(SEC, 0, 0, 0, 86400, 0), make(D_S, 1, 0, 0, 0, 500000000), -1},
      {make(DAY, 1), make(HOUR, 0, 24), 0},
      {make(HOUR, 0, 25), make(DAY, 1), 1},
      {make(SEC, 0, 0, 0, 1, 0, 1), make(SEC, 0, 0, 0, 0, 5), -1},
      {make(SEC, 0, 0, 0, 1, 3, 1), make(SEC, 0, 0, 0, 1, 2, 1), -1},
      {make(YEAR, 1), make(MONTH, 0, 12), 0},
      {make(Y_MO, 1, 1), make(MONTH, 0, 12), 1},
      {make(MONTH, 0, 11), make(YEAR, 1), -1},
      // Year-month compares months only, whatever b carries as fraction.
      {make(MONTH, 0, 5), make(SEC, 0, 0, 0, 5, 7), 0},
  };
  for (const Case &c : cases) {
    // The structure form and the Value form must agree on each pair.
    EXPECT_EQ(interval_compare(&c.a, &c.b), c.want);
    Value a{}, b{};
    a.data.interval_value = c.a;
    b.data.interval_value = c.b;
    a.null_indicator = b.null_indicator = -1;  // not consulted
    EXPECT_EQ(compare_interval(&a, &b), c.want);
  }
}

}  // namespace

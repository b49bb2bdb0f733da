// The function catalogues, their lookups, dispatch and the shared handler
// machinery (argument readers, long arguments, the error exit).
#include "qnsupp/functions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "internal/functions_impl.h"
#include "support/exec_fixture.h"

namespace {

template <size_t N>
void expect_sorted(const FunctionInfo (&table)[N]) {
  for (size_t i = 1; i < N; i++)
    EXPECT_LT(qn::compare_function(&table[i - 1], &table[i]), 0)
        << table[i - 1].name << " must sort before " << table[i].name;
}

TEST(FunctionCatalogue, TablesAreInSearchOrder) {
  ASSERT_EQ(std::size(qn::functions), 73u);
  ASSERT_EQ(std::size(qn::scalar_functions), 8u);
  expect_sorted(qn::functions);
  expect_sorted(qn::scalar_functions);
}

TEST(FunctionCatalogue, CompareFunctionOrdersNames) {
  struct Case {
    const char *a, *b;
    int expected;
  } cases[] = {
      {"", "", 0},
      {"", "A", -1},
      {"A", "", 1},
      {"char", "CHAR", 0},
      {"CHAR", "CHARACTER_LENGTH", -1},
      {"CHARACTER_LENGTH", "CHAR_LENGTH", -1},  // underscore after letters
      {"CURRENT_TIMESTAMP", "CURTIME", -1},
      {"LOG", "LOG10", -1},
      {"LOG10", "LOG", 1},
      {"\xe9", "A", -1},  // bytes above 0x7F are negative characters
  };
  for (const Case &c : cases) {
    const char *a = c.a, *b = c.b;
    EXPECT_EQ(qn::compare_function(&a, &b), c.expected) << c.a << " vs " << c.b;
  }
}

TEST(FunctionCatalogue, EveryRowIsFoundByItsName) {
  for (const FunctionInfo &f : qn::functions) {
    std::string lower(f.name);
    for (char &ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(sql92_get_function_id(f.name, 0), f.id) << f.name;
    EXPECT_EQ(sql92_get_function_id(lower.c_str(), 0), f.id) << lower;
  }
  for (const FunctionInfo &f : qn::scalar_functions)
    EXPECT_EQ(sql92_get_function_id(f.name, 1), f.id) << f.name;
}

TEST(FunctionCatalogue, LookupByName) {
  struct Case {
    const char *name;
    int32_t form;
    int32_t id;
  } cases[] = {
      {"substring", 0, 60}, {"SUBSTRING", 1, -4},   {"LOWER", 0, -99},     {"LCASE", 1, -99},
      {"LCASE", 0, 30},     {"Char_Length", 7, -1}, {"SUBSTRIN", 0, -99},  {"SUBSTRINGS", 0, -99},
      {"", 0, -99},         {"TRIM", 1, -99},       {"log10", 0, 35},      {"ABS", 0, 0},
      {"YEAR", 0, 68},      {"UPPER", 1, -8},       {"BIT_LENGTH", 1, -6},
  };
  for (const Case &c : cases)
    EXPECT_EQ(sql92_get_function_id(c.name, c.form), c.id) << c.name << " form " << c.form;
  EXPECT_EQ(sql92_get_function_id(nullptr, 0), QN_FUNCTION_UNKNOWN);
}

TEST(FunctionCatalogue, LookupById) {
  struct Case {
    int32_t id;
    const char *name;  // null: no row
  } cases[] = {
      {9, "CHARACTER_LENGTH"},
      {14, "CURDATE"},
      {15, "CURRENT_TIME"},
      {60, "SUBSTR"},
      {-1, "CHARACTER_LENGTH"},
      {-7, "LOWER"},
      {-4, "SUBSTRING"},
      {0, "ABS"},
      {68, "YEAR"},
      {-5, nullptr},
      {69, nullptr},
      {-99, nullptr},
  };
  for (const Case &c : cases) {
    const char *name = sql92_get_function_name(c.id);
    const FunctionInfo *info = sql92_get_function_info(c.id);
    if (!c.name) {
      EXPECT_EQ(name, nullptr) << c.id;
      EXPECT_EQ(info, nullptr) << c.id;
      continue;
    }
    ASSERT_NE(name, nullptr) << c.id;
    EXPECT_STREQ(name, c.name);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->name, name);  // the table's own text, first row wins
    EXPECT_EQ(info->id, c.id);
  }
}

TEST(FunctionCatalogue, ArgumentRanges) {
  struct Case {
    int32_t id, least, greatest;
  } cases[] = {
      {33, 2, 3}, {15, 0, 1}, {16, 0, 1}, {43, 0, 0}, {-4, 3, 3}, {48, 0, 1},
      {29, 4, 4}, {60, 3, 3}, {-3, 2, 2}, {-5, 0, 0}, {69, 0, 0}, {1000, 0, 0},
  };
  for (const Case &c : cases) {
    int32_t least = -1, greatest = -1;
    sql92_get_function_arg_range(c.id, &least, &greatest);
    EXPECT_EQ(least, c.least) << c.id;
    EXPECT_EQ(greatest, c.greatest) << c.id;
  }
}

TEST(FunctionCatalogue, UnusedArgumentPositionsAreZero) {
  auto check = [](const FunctionInfo &f) {
    EXPECT_EQ(f.result_sql_type, 0) << f.name;
    EXPECT_NE(f.handler, nullptr) << f.name;
    for (int i = f.arg_count; i < QN_FUNCTION_MAX_ARGS; i++)
      EXPECT_EQ(f.arg_types[i], 0u) << f.name;
    for (int i = 0; i < f.arg_count; i++) EXPECT_NE(f.arg_types[i], 0u) << f.name;
  };
  for (const FunctionInfo &f : qn::functions) check(f);
  for (const FunctionInfo &f : qn::scalar_functions) check(f);
}

}  // namespace

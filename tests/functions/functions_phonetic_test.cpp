// SOUNDEX and DIFFERENCE: codes of known words, distances, NULL and texts
// without a leading letter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/functions_impl.h"
#include "qnsupp/functions.h"
#include "support/exec_fixture.h"
#include "support/failalloc.h"

namespace {

TEST(Soundex, CodesOfKnownWords) {
  struct Case {
    const char *word;
    const char *code;
  } cases[] = {
      {"Robert", "R163"},
      {"Rupert", "R163"},
      {"Smith", "S530"},
      {"Smyth", "S530"},
      {"Ashcraft", "A261"},
      {"Washington", "W252"},
      {"Lee", "L000"},
      {"a", "A000"},
      {"Lloyd", "L430"},
      {"Pfister", "P123"},
      {"Tymczak", "T520"},
      {"Jones", "J520"},
      // Checked by hand against the rules:
      {"Rubin", "R150"},      // u skip, b 1, i skip, n 5
      {"bubble", "B140"},     // u, b 1, b same, l 4, e
      {"Jackson", "J250"},    // a, c 2, k same, s same, o, n 5
      {"o'Hara", "O600"},     // apostrophe and h skipped, r 6
      {"Mc-Donald", "M235"},  // c 2, hyphen skipped, D 3, n 5 fills the code
      {"x9y9z", "X200"},      // digits skipped; y 0; z 2
      {"Ccc", "C200"},        // the first letter's own digit is not compared
      {"Abcdefghijkl", "A123"},
  };
  for (const Case &c : cases) {
    char code[5];
    EXPECT_EQ(qn::soundex(c.word, code), 0) << c.word;
    EXPECT_STREQ(code, c.code) << c.word;
  }
}

// The code then holds the upper-cased first byte and "000".
TEST(Soundex, TextsWithoutLeadingLetter) {
  char code[5];
  EXPECT_EQ(qn::soundex("123", code), 1);
  EXPECT_STREQ(code, "1000");
  EXPECT_EQ(qn::soundex(" abc", code), 1);
  EXPECT_STREQ(code, " 000");
  EXPECT_EQ(qn::soundex("", code), 1);
  EXPECT_EQ(code[0], 0);
  EXPECT_STREQ(code + 1, "000");
}

class PhoneticFunctions : public qntest::ExecFixture {
 protected:
  Value *text(const char *s) {
    Value *v = static_cast<Value *>(newNode(sizeof(Value), NODE_VALUE, memory));
    v->value_type = VT_CHAR;
    if (!s) {
      v->null_indicator = SQL_NULL_DATA;
      return v;
    }
    v->data.string_value = static_cast<char *>(qn_mem_alloc(memory, strlen(s) + 1));
    strcpy(v->data.string_value, s);
    v->length = static_cast<int32_t>(strlen(s));
    return v;
  }

  Value *call(qn_function_handler fn, std::vector<Value *> args) {
    Value *result = nullptr;
    Value **argv = args.data();
    int32_t n = static_cast<int32_t>(args.size());
    EXPECT_EQ(run_guarded([&] { result = fn(&ctx, n, argv, 0, nullptr, nullptr); }), 0);
    return result;
  }
};

TEST_F(PhoneticFunctions, SoundexResults) {
  struct Case {
    const char *text;  // null: NULL argument
    const char *code;  // null: NULL result
  } cases[] = {{"Robert", "R163"}, {"smith", "S530"}, {"Lee  ", "L000"}, {"", nullptr},
               {"123", nullptr},   {" Lee", nullptr}, {nullptr, nullptr}};
  for (const Case &c : cases) {
    Value *arg = text(c.text);
    std::string before = c.text ? c.text : "";
    Value *r = call(func_soundex, {arg});
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->value_type, VT_CHAR);
    if (!c.code) {
      EXPECT_EQ(r->null_indicator, SQL_NULL_DATA) << (c.text ? c.text : "NULL");
      continue;
    }
    EXPECT_EQ(r->null_indicator, 0);
    EXPECT_EQ(r->length, 4);
    EXPECT_STREQ(r->data.string_value, c.code);
    EXPECT_EQ(std::string(arg->data.string_value), before);  // argument left alone
  }
}

TEST_F(PhoneticFunctions, DifferenceResults) {
  struct Case {
    const char *a, *b;  // null: NULL argument
    int32_t distance;   // -1: NULL result
  } cases[] = {
      {"Robert", "Rupert", 0},
      {"Smith", "Jones", 9010},
      {"Jones", "Smith", 9010},
      {"Robert", "Rubin", 13},
      {"", "x", 27000},
      {"x", "1", 27000},
      {"1", "2", 0},
      {"", "", 0},
      {"Ashcraft", "Ashcroft", 0},
      {"Azzz", "Zaaa", 25200},  // A200 / Z000: 25 * 1000 + 200
      {nullptr, "x", -1},
      {"x", nullptr, -1},
  };
  for (const Case &c : cases) {
    Value *r = call(func_difference, {text(c.a), text(c.b)});
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->value_type, VT_INTEGER);
    if (c.distance < 0) {
      EXPECT_EQ(r->null_indicator, SQL_NULL_DATA);
      continue;
    }
    EXPECT_EQ(r->null_indicator, 0);
    EXPECT_EQ(r->data.int_value, c.distance)
        << (c.a ? c.a : "NULL") << " / " << (c.b ? c.b : "NULL");
  }
}

int failing_extract(long_buffer *, char *, int32_t, int32_t *, int) { return -2; }
void no_rewind(long_buffer *) {}

TEST_F(PhoneticFunctions, LongArgumentThatCannotBeRead) {
  connection.extract_long = failing_extract;
  connection.rewind_long = no_rewind;
  Value *arg = static_cast<Value *>(newNode(sizeof(Value), NODE_VALUE, memory));
  arg->value_type = VT_LONG_CHAR;
  Value **argv = &arg;
  EXPECT_EQ(run_guarded([&] { func_soundex(&ctx, 1, argv, 0, nullptr, nullptr); }), -1);
  EXPECT_EQ(last_sqlstate(), "HY000");
  EXPECT_EQ(last_message(), "[" QN_DIAG_DEFAULT_ORIGIN "]Extract from LONG VARCHAR error");
  EXPECT_EQ(ctx.return_code, SQL_ERROR);
}

// A result node that cannot be allocated gives null with nothing posted; a
// result text that cannot be allocated takes the HY001 exit.
TEST_F(PhoneticFunctions, AllocationFailures) {
  Value *arg = text("Robert");
  Value **argv = &arg;
  int no_result = 0, exits = 0;
  bool succeeded = false;
  for (long n = 1; n < 20 && !succeeded; n++) {
    ClearErrorHeader(header);
    ctx.return_code = 0;
    Value *r = nullptr;
    qn::mem_cache_drain();  // so the result node needs a system allocation
    qn::alloc_fail_at(n);
    int jumped = run_guarded([&] { r = func_soundex(&ctx, 1, argv, 0, nullptr, nullptr); });
    long attempts = qn::alloc_attempts();
    qn::alloc_fail_clear();
    if (attempts < n) {
      succeeded = true;
      ASSERT_NE(r, nullptr);
      EXPECT_STREQ(r->data.string_value, "R163");
    } else {
      // The result text failed (the exit) or the result node (null): either
      // way one whole HY001 record, though memory stays short.
      if (jumped) {
        exits++;
      } else {
        no_result++;
        EXPECT_EQ(r, nullptr);
      }
      EXPECT_EQ(ctx.return_code, SQL_ERROR);
      ASSERT_EQ(header->record_count, 1) << "n=" << n;
      EXPECT_EQ(last_sqlstate(), "HY001");
      EXPECT_EQ(last_message(), "[" QN_DIAG_DEFAULT_ORIGIN "]Memory allocation error");
    }
  }
  EXPECT_TRUE(succeeded);
  EXPECT_GT(no_result, 0);
  EXPECT_GT(exits, 0);
}

}  // namespace

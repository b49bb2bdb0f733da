// The string functions: results by table, the arguments left as they were,
// long arguments read in full through the connection's callbacks, size
// checks, and the error exits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/functions_impl.h"
#include "qnsupp/functions.h"
#include "qnsupp/longdata.h"
#include "support/exec_fixture.h"
#include "support/failalloc.h"

namespace {

// Checks the string function handlers against tables of arguments and expected results, and then
// drives their error exits. A table entry becomes value nodes, the handler runs inside run_guarded
// so that an error exit comes back as a code, and the result node is compared field by field.
// Tables run twice, with ordinary texts and with the same texts held in long buffers, which the
// handlers read through callbacks that SetUp puts on the connection. The later tests swap those
// callbacks or make allocations fail, and count live blocks to see what a call leaves behind.
enum ArgKind { kText, kInt, kNull };

// Which field counts depends on kind: text for kText, number for kInt, neither for kNull. The text
// pointer is borrowed, so the string behind it must live until make has copied it.
struct Arg {
  ArgKind kind;
  const char *text;
  int32_t number;
};

Arg T(const char *s) { return Arg{kText, s, 0}; }
Arg N(int32_t n) { return Arg{kInt, nullptr, n}; }
const Arg NUL{kNull, nullptr, 0};

// The type is compared even for a NULL result. After that, text matters only for VT_CHAR and
// number only for the other types.
struct Expect {
  bool null;
  int32_t type;
  std::string text;
  int32_t number;
};

Expect S(std::string s) { return Expect{false, VT_CHAR, std::move(s), 0}; }
Expect I(int32_t n) { return Expect{false, VT_INTEGER, "", n}; }
// Two NULL constants are needed because a NULL result still carries the function's own result
// type, and check compares that type before it looks at anything else.
const Expect NULL_CHAR{true, VT_CHAR, "", 0};
const Expect NULL_INT{true, VT_INTEGER, "", 0};

struct Case {
  std::vector<Arg> args;
  Expect expect;
};

// One argument's text and length field, to show it was left alone.
struct Snapshot {
  // A copy of the bytes, not a pointer, so a handler that trims or changes case in place in its
  // argument is caught by the later comparison.
  std::string text;
  int32_t length;
};

class StringFunctions : public qntest::ExecFixture {
 protected:
  void SetUp() override {
    ExecFixture::SetUp();
    connection.extract_long = extract_from_long_buffer;
    connection.rewind_long = rewind_long_buffer;
  }

  // The node and its text both come from the fixture's memory handle. The length field leaves out
  // the terminating zero, although the zero is copied too.
  Value *text_value(const std::string &s) {
    Value *v = static_cast<Value *>(newNode(sizeof(Value), NODE_VALUE, memory));
    char *text = static_cast<char *>(qn_mem_alloc(memory, s.size() + 1));
    memcpy(text, s.c_str(), s.size() + 1);
    v->value_type = VT_CHAR;
    v->data.string_value = text;
    v->length = static_cast<int32_t>(s.size());
    return v;
  }

  // Fills the buffer directly with append_to_long_buffer, so a value can be built even while the
  // connection's extract callback is set to fail. The text goes in without a terminating zero, and
  // its size is known only to the buffer, as the node's length field is not set here.
  Value *long_value(const std::string &s) {
    long_buffer *buffer = allocate_long_buffer(memory, 0, 0, nullptr, SQL_LONGVARCHAR);
    EXPECT_NE(buffer, nullptr);
    if (!buffer) return nullptr;
    EXPECT_EQ(append_to_long_buffer(buffer, s.data(), static_cast<int32_t>(s.size())), QN_OK);
    Value *v = static_cast<Value *>(newNode(sizeof(Value), NODE_VALUE, memory));
    v->value_type = VT_LONG_CHAR;
    v->long_buffer = buffer;
    return v;
  }

  // Only text arguments change with long_texts. A NULL is a VT_CHAR node whatever the function
  // expects in that place, so NUL can also stand for a count or a start position.
  Value *make(const Arg &a, bool long_texts) {
    Value *v = nullptr;
    switch (a.kind) {
      case kText:
        return long_texts ? long_value(a.text) : text_value(a.text);
      case kInt:
        v = static_cast<Value *>(newNode(sizeof(Value), NODE_VALUE, memory));
        v->value_type = VT_INTEGER;
        v->data.int_value = a.number;
        return v;
      case kNull:
        v = static_cast<Value *>(newNode(sizeof(Value), NODE_VALUE, memory));
        v->value_type = VT_CHAR;
        v->null_indicator = SQL_NULL_DATA;
        return v;
    }
    return v;
  }

  // Calls fn; returns the result, or null with *jumped set when it left
  // through the error exit.
  Value *call(qn_function_handler fn, std::vector<Value *> &args, bool *jumped = nullptr) {
    // Stays null when fn leaves through the error exit, since the assignment in the lambda is then
    // never reached.
    Value *result = nullptr;
    Value **argv = args.data();
    int32_t n = static_cast<int32_t>(args.size());
    int rc = run_guarded([&] { result = fn(&ctx, n, argv, 0, nullptr, nullptr); });
    // A caller that passes jumped takes over the judgement of the exit. Without it an exit is
    // itself a test failure, reported with the last message.
    if (jumped) *jumped = rc != 0;
    EXPECT_TRUE(jumped || rc == 0) << "unexpected error exit: " << last_message();
    return result;
  }

  // A failed ASSERT ends only this method, so run goes on with the remaining cases. A NULL result
  // is checked for kind, type and indicator, and its data is not looked at.
  void check(const Value *r, const Expect &e, const std::string &label) {
    ASSERT_NE(r, nullptr) << label;
    EXPECT_EQ(r->kind, NODE_VALUE) << label;
    EXPECT_EQ(r->value_type, e.type) << label;
    EXPECT_EQ(r->null_indicator, e.null ? SQL_NULL_DATA : 0) << label;
    if (e.null) return;
    if (e.type == VT_CHAR) {
      ASSERT_NE(r->data.string_value, nullptr) << label;
      EXPECT_EQ(r->length, static_cast<int32_t>(e.text.size())) << label;
      EXPECT_EQ(std::string(r->data.string_value, e.text.size()), e.text) << label;
      // The comparison above is bounded by the expected size and does not see the terminator, so
      // the zero behind the text is checked on its own.
      EXPECT_EQ(r->data.string_value[e.text.size()], 0) << label;
    } else {
      EXPECT_EQ(r->data.int_value, e.number) << label;
    }
  }

  // Blocks that body leaves behind, records excluded (the header is
  // cleared before counting).
  template <typename Body>
  long blocks_left_by(Body body) {
    // Counts from this point on, so arguments must be built before the call if they are not to be
    // part of the result.
    qntest::LiveBlocks live;
    body();
    ClearErrorHeader(header);
    return live.count();
  }

  // Runs every case with ordinary character arguments, then with every
  // text argument as a long value; both must give the expected result, and
  // ordinary arguments must keep their text and length field.
  void run(const char *name, qn_function_handler fn, const std::vector<Case> &cases) {
    for (size_t i = 0; i < cases.size(); i++) {
      for (bool long_texts : {false, true}) {
        // The label carries the case's index from 0 and the long mark, because the cases share the
        // same assertion lines and could not be told apart otherwise.
        std::string label =
            std::string(name) + " case " + std::to_string(i) + (long_texts ? " (long)" : "");
        std::vector<Value *> args;
        std::vector<Snapshot> before;
        for (const Arg &a : cases[i].args) {
          args.push_back(make(a, long_texts));
          // Arguments without a text to compare get an empty snapshot, which keeps the indexes of
          // before in step with args.
          before.push_back(a.kind == kText && !long_texts
                               ? Snapshot{args.back()->data.string_value, args.back()->length}
                               : Snapshot{});
        }
        Value *r = call(fn, args);
        check(r, cases[i].expect, label);
        for (size_t k = 0; k < args.size(); k++) {
          if (cases[i].args[k].kind != kText || long_texts) continue;
          EXPECT_EQ(std::string(args[k]->data.string_value), before[k].text)
              << label << " arg " << k;
          EXPECT_EQ(args[k]->length, before[k].length) << label << " arg " << k;
        }
      }
    }
  }
};

// The byte is read as a signed char: 0xE9 is 233 and gives 233 - 256 = -23, and 0x80 gives -128.
// An empty text gives 0, not NULL.
TEST_F(StringFunctions, Ascii) {
  run("ASCII", func_ascii,
      {{{T("A")}, I(65)},
       {{T("abc")}, I(97)},
       {{T("")}, I(0)},
       {{T(" ")}, I(32)},
       {{T("\xe9t\xe9")}, I(-23)},
       {{T("\x80")}, I(-128)},
       {{NUL}, NULL_INT}});
}

TEST_F(StringFunctions, Char) {
  // Only the low byte of the number counts. 321 is 256 + 65 and -191 is -256 + 65, so both give
  // the same letter as 65.
  run("CHAR", func_char,
      {{{N(65)}, S("A")}, {{N(321)}, S("A")}, {{N(-191)}, S("A")}, {{NUL}, NULL_CHAR}});
  // A low byte of 0 gives an empty text whose length field is still 1.
  std::vector<Value *> args{make(N(256), false)};
  // This case cannot go in the table, because check compares the length field with the size of the
  // expected text, which would be 0 here.
  Value *r = call(func_char, args);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->length, 1);
  EXPECT_EQ(r->data.string_value[0], 0);
}

// Only LENGTH drops trailing blanks. For "ab  " CHAR_LENGTH gives 4, BIT_LENGTH 4 * 8 = 32 and
// LENGTH 2, while leading blanks count in LENGTH as well.
TEST_F(StringFunctions, Lengths) {
  run("CHAR_LENGTH", func_char_length,
      {{{T("ab  ")}, I(4)}, {{T("")}, I(0)}, {{T("   ")}, I(3)}, {{NUL}, NULL_INT}});
  run("BIT_LENGTH", func_bit_length,
      {{{T("ab  ")}, I(32)}, {{T("")}, I(0)}, {{T("x")}, I(8)}, {{NUL}, NULL_INT}});
  run("LENGTH", func_length,
      {{{T("ab  ")}, I(2)},
       {{T("  ab")}, I(4)},
       {{T("   ")}, I(0)},
       {{T("")}, I(0)},
       {{T("a\tb\t")}, I(4)},  // a tab is not a blank
       {{NUL}, NULL_INT}});
}

// Trailing blanks go from both operands before they are joined, leading ones stay. A NULL on
// either side makes the result NULL, unlike an empty text.
TEST_F(StringFunctions, Concat) {
  run("CONCAT", func_concat,
      {{{T("ab  "), T("cd ")}, S("abcd")},
       {{T(""), T("")}, S("")},
       {{T("   "), T("x")}, S("x")},
       {{T(" a"), T(" b")}, S(" a b")},
       {{T("ab"), NUL}, NULL_CHAR},
       {{NUL, T("ab")}, NULL_CHAR}});
}

// Positions count from 1, and 0 is taken as 1. For "abcdef", 3, 2, "XY" the handler keeps "ab",
// skips "cd", adds "XY" and then "ef". A position past the end appends, and a length running over
// the end removes just what is left. Both texts lose trailing blanks first, so "ab  ", 2, 1, "X  "
// gives "aX".
TEST_F(StringFunctions, Insert) {
  run("INSERT", func_insert,
      {{{T("abcdef"), N(3), N(2), T("XY")}, S("abXYef")},
       {{T("abcdef"), N(1), N(2), T("XY")}, S("XYcdef")},
       {{T("abcdef"), N(0), N(2), T("XY")}, S("XYcdef")},
       {{T("abcdef"), N(7), N(2), T("XY")}, S("abcdefXY")},
       {{T("abcdef"), N(100), N(0), T("XY")}, S("abcdefXY")},
       {{T("abcdef"), N(-1), N(0), T("XY")}, S("abcdefXY")},  // negative: past the end
       {{T("abcdef"), N(3), N(0), T("XY")}, S("abXYcdef")},
       {{T("abcdef"), N(3), N(100), T("XY")}, S("abXY")},
       {{T("abcdef"), N(3), N(-2), T("XY")}, S("abXYcdef")},  // negative length removes none
       {{T("abcdef"), N(6), N(1), T("")}, S("abcde")},
       {{T("ab  "), N(2), N(1), T("X  ")}, S("aX")},
       {{T(""), N(1), N(1), T("X")}, S("X")},
       {{NUL, N(1), N(1), T("X")}, NULL_CHAR},
       {{T("a"), NUL, N(1), T("X")}, NULL_CHAR},
       {{T("a"), N(1), NUL, T("X")}, NULL_CHAR},
       {{T("a"), N(1), N(1), NUL}, NULL_CHAR}});
}

// A negative count gives the whole text in both functions, as does a count beyond the end, while 0
// gives an empty text.
TEST_F(StringFunctions, LeftAndRight) {
  run("LEFT", func_left,
      {{{T("abcdef"), N(2)}, S("ab")},
       {{T("abcdef"), N(10)}, S("abcdef")},
       {{T("abcdef"), N(-1)}, S("abcdef")},
       {{T("abcdef"), N(0)}, S("")},
       {{T("ab  "), N(3)}, S("ab ")},  // no blank removal
       {{T(""), N(3)}, S("")},
       {{NUL, N(1)}, NULL_CHAR},
       {{T("a"), NUL}, NULL_CHAR}});
  // Unlike LEFT, RIGHT removes trailing blanks before it counts: "abcdef  " with 2 gives "ef", not
  // two blanks.
  run("RIGHT", func_right,
      {{{T("abcdef  "), N(2)}, S("ef")},
       {{T("abc"), N(0)}, S("")},
       {{T("abc"), N(3)}, S("abc")},
       {{T("abc"), N(4)}, S("abc")},
       {{T("abc"), N(-1)}, S("abc")},
       {{T("   "), N(2)}, S("")},
       {{NUL, N(1)}, NULL_CHAR},
       {{T("a"), NUL}, NULL_CHAR}});
}

// An explicit length of 0 acts like a missing one and takes the rest of the text, so "abcdef", 2,
// 0 gives "bcdef", whereas a negative length gives nothing. The largest 32-bit length is cut to
// the rest of the text, so a sum of start and length must not be allowed to wrap.
TEST_F(StringFunctions, Substring) {
  run("SUBSTRING", func_substring,
      {{{T("abcdef"), N(3), N(2)}, S("cd")},
       {{T("abcdef"), N(6)}, S("f")},
       {{T("abcdef"), N(5), N(10)}, S("ef")},
       {{T("abc  "), N(4)}, S("")},  // the blanks go first
       {{T("abcdef"), N(2), N(0)}, S("bcdef")},
       {{T("abcdef"), N(7)}, S("")},
       {{T("abcdef"), N(-1), N(2)}, S("")},
       {{T("abcdef"), N(0), N(2)}, S("ab")},  // start 0 reads as 1
       {{T("abcdef"), N(2), N(-1)}, S("")},   // negative length: empty
       {{T("abcdef"), N(1), N(2147483647)}, S("abcdef")},
       {{T(""), N(1)}, S("")},
       {{NUL, N(1)}, NULL_CHAR},
       {{T("a"), NUL}, NULL_CHAR},
       {{T("a"), N(1), NUL}, NULL_CHAR}});
}

// The result counts from the beginning of the text, not from the start position: "b" in "abcb"
// from 3 is found at 4. Starts below 1 search from the beginning. An empty search text is found at
// the start itself, even one place past the end, as with "abc" and 4.
TEST_F(StringFunctions, LocateAndPosition) {
  run("LOCATE", func_locate,
      {{{T("b"), T("abcb")}, I(2)},
       {{T("b"), T("abcb"), N(3)}, I(4)},
       {{T("b"), T("abcb"), N(6)}, I(0)},
       {{T("b"), T("abcb"), N(-5)}, I(2)},
       {{T("b"), T("abcb"), NUL}, I(2)},  // a NULL start counts as none
       {{T(""), T("abc"), N(2)}, I(2)},
       {{T(""), T("abc"), N(4)}, I(4)},
       {{T("x"), T("abc")}, I(0)},
       {{T("c "), T("abc")}, I(0)},  // no blank removal
       {{T("x"), NUL}, NULL_INT},
       {{NUL, T("x")}, NULL_INT}});
  // POSITION trims the search text, which LOCATE does not. "c  " is therefore found in "abc" at 3,
  // and a search text of blanks becomes empty and matches at 1.
  run("POSITION", func_position,
      {{{T("c  "), T("abc")}, I(3)},
       {{T(""), T("abc")}, I(1)},
       {{T("   "), T("abc")}, I(1)},
       {{T("bc"), T("abcbc")}, I(2)},
       {{T("x"), T("abc")}, I(0)},
       {{T("c"), T("ab c ")}, I(4)},
       {{NUL, T("a")}, NULL_INT},
       {{T("a"), NUL}, NULL_INT}});
}

// Blank means the space character alone, so a tab stops both trims. The case functions change
// ASCII letters only, leaving 0xC9 and 0xE9 as they are, and LCASE keeps trailing blanks.
TEST_F(StringFunctions, TrimsAndCase) {
  run("LTRIM", func_ltrim,
      {{{T("  a b ")}, S("a b ")},
       {{T("   ")}, S("")},
       {{T("\ta")}, S("\ta")},
       {{NUL}, NULL_CHAR}});
  run("RTRIM", func_rtrim,
      {{{T("  a b ")}, S("  a b")},
       {{T("   ")}, S("")},
       {{T("a\t")}, S("a\t")},
       {{NUL}, NULL_CHAR}});
  run("LCASE", func_lcase,
      {{{T("AbC 1 \xc9")}, S("abc 1 \xc9")},
       {{T("")}, S("")},
       {{T("AB  ")}, S("ab  ")},
       {{NUL}, NULL_CHAR}});
  run("UCASE", func_ucase,
      {{{T("aBc_z \xe9")}, S("ABC_Z \xe9")}, {{T("")}, S("")}, {{NUL}, NULL_CHAR}});
}

TEST_F(StringFunctions, RepeatReplaceSpace) {
  // The blank is trimmed before repeating, so "ab " three times gives "ababab". A huge count is
  // harmless for an empty text because the result size is still 0.
  run("REPEAT", func_repeat,
      {{{T("ab "), N(3)}, S("ababab")},
       {{T("ab"), N(1)}, S("ab")},
       {{T("ab"), N(0)}, S("")},
       {{T("ab"), N(-3)}, S("")},
       {{T(""), N(1000000)}, S("")},
       {{T("   "), N(5)}, S("")},
       {{NUL, N(2)}, NULL_CHAR},
       {{T("a"), NUL}, NULL_CHAR}});
  // Matches are taken from left to right without overlap: in "aaa" the first two letters become
  // "b" and the last stays, giving "ba". The three texts lose trailing blanks first, so a search
  // text of blanks turns empty and matches nothing.
  run("REPLACE", func_replace,
      {{{T("aaaa"), T("aa"), T("b")}, S("bb")},
       {{T("aaa"), T("aa"), T("b")}, S("ba")},
       {{T("abc"), T("x"), T("y")}, S("abc")},
       {{T("a-b"), T("-"), T("")}, S("ab")},
       {{T("a-b-"), T("-"), T("--")}, S("a--b--")},  // replacement never rescanned
       {{T("ab  "), T("b "), T("X ")}, S("aX")},
       {{T("abc"), T(""), T("X")}, S("abc")},  // empty search text matches nothing
       {{T("abc"), T("  "), T("X")}, S("abc")},
       {{T(""), T("a"), T("b")}, S("")},
       {{NUL, T("a"), T("b")}, NULL_CHAR},
       {{T("a"), NUL, T("b")}, NULL_CHAR},
       {{T("a"), T("a"), NUL}, NULL_CHAR}});
  run("SPACE", func_space,
      {{{N(3)}, S("   ")}, {{N(0)}, S("")}, {{N(-2)}, S("")}, {{NUL}, NULL_CHAR}});
}

TEST_F(StringFunctions, NullLiteralAndOtherTypes) {
  // The indicator stays 0 in this node, so the handler has to recognise NULL by the type VT_NULL
  // alone.
  Value null_literal{};
  null_literal.kind = NODE_VALUE;
  null_literal.value_type = VT_NULL;
  std::vector<Value *> args{text_value("ab"), &null_literal};
  check(call(func_concat, args), NULL_CHAR, "CONCAT with the NULL literal");
  // A value of a non-character type reads as the empty text.
  std::vector<Value *> number{make(N(12345), false)};
  check(call(func_char_length, number), I(0), "CHAR_LENGTH of an integer");
}

// The count is checked before the arguments are used. A short call gives a null pointer without a
// jump or a record, which differs from a result node holding NULL.
TEST_F(StringFunctions, TooFewArgumentsGiveNoResult) {
  std::vector<Value *> one{text_value("ab")};
  EXPECT_EQ(call(func_concat, one), nullptr);
  EXPECT_EQ(call(func_insert, one), nullptr);
  EXPECT_EQ(header->record_count, 0);
}

// A long value larger than any scratch is read in full.
TEST_F(StringFunctions, LongArgumentReadInFull) {
  std::string big(1 << 20, 'x');
  // Puts varying letters at intervals of 997 bytes, so a piece that is lost, doubled or swapped
  // while the buffer is read shows up in the comparison. Position 0 gets 'a'.
  for (size_t i = 0; i < big.size(); i += 997) big[i] = static_cast<char>('a' + i % 26);
  big += "END   ";
  std::vector<Value *> args{long_value(big), text_value("!")};
  Value *r = call(func_concat, args);
  ASSERT_NE(r, nullptr);
  // CONCAT drops the three blanks after "END". The text has 1048576 + 6 bytes, so the result has
  // 1048579 + 1.
  std::string expected = big.substr(0, big.size() - 3) + "!";
  ASSERT_EQ(r->length, static_cast<int32_t>(expected.size()));
  // Compared as a plain condition, so a mismatch does not print two texts of a megabyte each.
  EXPECT_TRUE(std::string(r->data.string_value) == expected);

  std::vector<Value *> one{long_value(big)};
  check(call(func_char_length, one), I(static_cast<int32_t>(big.size())), "CHAR_LENGTH");
  check(call(func_bit_length, one), I(static_cast<int32_t>(8 * big.size())), "BIT_LENGTH");
  check(call(func_length, one), I(static_cast<int32_t>(big.size() - 3)), "LENGTH");
  // Read twice: every read rewinds first.
  check(call(func_ascii, one), I(big[0]), "ASCII");
  check(call(func_ascii, one), I(big[0]), "ASCII again");
}

// Fails without writing to the output or the total, so the handler has to look at the return code
// before it uses either.
int failing_extract(long_buffer *, char *, int32_t, int32_t *, int) { return QN_LONG_READ_ERROR; }

// The first read succeeds, every later one fails.
int calls_left = 0;
// calls_left is the number of calls still passed on to the real function, so a test sets it just
// before the call. With 2, two extracts work and the third fails; with 0 the first one fails.
int extract_then_fail(long_buffer *b, char *out, int32_t size, int32_t *total, int binary) {
  if (calls_left-- > 0) return extract_from_long_buffer(b, out, size, total, binary);
  return QN_LONG_READ_ERROR;
}

TEST_F(StringFunctions, FailedExtractLeavesWithRecord) {
  qn_function_handler handlers[] = {func_ascii, func_char_length, func_length, func_ltrim};
  connection.extract_long = failing_extract;
  for (qn_function_handler fn : handlers) {
    std::vector<Value *> args{long_value("some text")};
    // Records pile up over the handlers in this loop, so the new one is counted against the number
    // before the call.
    int32_t before = header->record_count;
    ctx.return_code = 0;
    bool jumped = false;
    call(fn, args, &jumped);
    EXPECT_TRUE(jumped);
    EXPECT_EQ(header->record_count, before + 1);
    EXPECT_EQ(last_sqlstate(), "HY000");
    EXPECT_NE(last_message().find("Extract from LONG VARCHAR error"), std::string::npos);
    EXPECT_STREQ(last_record()->subclass_origin, "ODBC3.0");
    EXPECT_EQ(ctx.return_code, SQL_ERROR);
    EXPECT_EQ(header->return_code, SQL_ERROR);
  }
}

// Long arguments are copied into scratch that is released before the
// handler returns, also when reading a later argument fails: a call leaves
// exactly what the same call on ordinary texts leaves.
TEST_F(StringFunctions, ScratchCopiesAreReleased) {
  std::string big(100000, 'q');
  std::vector<Value *> plain{text_value(big), text_value(big)};
  std::vector<Value *> longs{long_value(big), long_value(big)};
  // The call on ordinary texts sets the baseline: the blocks of the result itself. Equal counts
  // mean that no copy of a long argument is left over.
  long by_plain = blocks_left_by([&] { call(func_concat, plain); });
  long by_long = blocks_left_by([&] { EXPECT_EQ(call(func_concat, longs)->length, 200000); });
  EXPECT_EQ(by_long, by_plain);

  // The first long argument is read (rewind, two extracts), then the
  // second one's extract fails.
  connection.extract_long = extract_then_fail;
  std::vector<Value *> text_then_long{text_value(big), long_value(big)};
  bool jumped = false;
  // With 0 the only long argument fails on its first extract, before any long text has been read
  // in full. This is the baseline for an error exit.
  calls_left = 0;
  by_plain = blocks_left_by([&] { call(func_concat, text_then_long, &jumped); });
  EXPECT_TRUE(jumped);
  // Two extracts complete the first long argument, so its copy is held when the second one fails.
  // The exit has to release that copy to match the baseline.
  calls_left = 2;
  jumped = false;
  by_long = blocks_left_by([&] { call(func_concat, longs, &jumped); });
  EXPECT_TRUE(jumped);
  EXPECT_EQ(by_long, by_plain);
}

// The handler must test the pointer before it calls through it. A missing extract callback, with
// the rewind callback still in place, ends in the same HY000 exit as a failed read.
TEST_F(StringFunctions, MissingCallbacksAreAnExtractError) {
  connection.extract_long = nullptr;
  std::vector<Value *> args{long_value("abc")};
  bool jumped = false;
  call(func_length, args, &jumped);
  EXPECT_TRUE(jumped);
  EXPECT_EQ(last_sqlstate(), "HY000");
}

// Results whose size passes a value's 32-bit length are refused before
// anything is allocated for them.
TEST_F(StringFunctions, OversizedResultsTakeTheMemoryExit) {
  std::string many_a(50000, 'a'), long_b(50000, 'b');
  // Sizes against the limit of 2147483647: "ab" times 2^30 is 2147483648, just one too many; "abc"
  // times 2147483647 is 6442450941; and 50000 matches replaced by 50000 bytes each make
  // 2500000000. The size has to be worked out in a type wider than 32 bits.
  struct Oversized {
    const char *name;
    qn_function_handler fn;
    std::vector<Arg> args;
  } cases[] = {
      {"REPEAT", func_repeat, {T("ab"), N(1 << 30)}},
      {"REPEAT", func_repeat, {T("abc"), N(2147483647)}},
      {"REPLACE", func_replace, {T(many_a.c_str()), T("a"), T(long_b.c_str())}},
  };
  // The result node exists before the size is refused, so the blocks of one bare node are what an
  // oversized call may leave.
  long one_node = blocks_left_by([&] { qn::new_result(&ctx, VT_CHAR); });
  for (const Oversized &c : cases) {
    std::vector<Value *> args;
    for (const Arg &a : c.args) args.push_back(make(a, false));
    bool jumped = false;
    long left = blocks_left_by([&] {
      call(c.fn, args, &jumped);
      // Looked at inside the body, because blocks_left_by clears the header as soon as the body
      // returns.
      EXPECT_EQ(last_sqlstate(), "HY001") << c.name;
      EXPECT_EQ(last_message(), "[" QN_DIAG_DEFAULT_ORIGIN "]Memory allocation error") << c.name;
    });
    EXPECT_TRUE(jumped) << c.name;
    EXPECT_EQ(left, one_node) << c.name;  // the result node only
  }
}

// Each allocation of a call fails in turn: a failed result node gives null
// with nothing posted, a failed result text or long copy the HY001 exit;
// nothing survives the release of the handle the call used, and the call
// succeeds once no allocation fails.
TEST_F(StringFunctions, AllocationFailureSweeps) {
  struct Sweep {
    const char *name;
    qn_function_handler fn;
    std::vector<Arg> args;
    bool long_texts;
    const char *text_message;  // for a failed result text
  } sweeps[] = {
      {"CONCAT", func_concat, {T("ab "), T("cd")}, true, "Memory allocation error zimp"},
      {"CHAR", func_char, {N(65)}, false, "Memory allocation error zimp"},
      {"REPLACE", func_replace, {T("a-b-c"), T("-"), T("+")}, true, "Memory allocation error"},
      {"SUBSTRING", func_substring, {T("abcdef"), N(2), N(3)}, false, "Memory allocation error"},
  };
  for (const Sweep &s : sweeps) {
    std::vector<Value *> args;
    for (const Arg &a : s.args) args.push_back(make(a, s.long_texts));
    bool succeeded = false;
    int exits = 0, no_result = 0;
    // n is the allocation at which failures begin. Each round moves it one further, until the call
    // finishes before reaching it. The bound of 50 only stops a call that never succeeds, which
    // the check after the loop reports.
    for (long n = 1; n < 50 && !succeeded; n++) {
      // Starts before the child handle is made, so the handle's own blocks must be gone as well
      // when the count is compared with 0.
      qntest::LiveBlocks live;
      mem_handle *child = qn_mem_alloc_handle(memory);
      ASSERT_NE(child, nullptr);
      // What the call allocates from the context now belongs to the child, while the arguments
      // stay in the fixture's handle and can be used again in the next round.
      ctx.memory = child;
      int32_t records = header->record_count;
      header->return_code = 0;
      ctx.return_code = 0;
      bool jumped = false;
      qn::alloc_fail_at(n);
      Value *r = call(s.fn, args, &jumped);
      long attempts = qn::alloc_attempts();
      qn::alloc_fail_clear();
      // Fewer attempts than n means that no allocation failed. A call with three allocations would
      // succeed first at n = 4.
      if (attempts < n) {
        EXPECT_FALSE(jumped) << s.name << " n=" << n;
        EXPECT_NE(r, nullptr) << s.name;
        succeeded = true;
      } else if (jumped) {
        exits++;
        // Allocation keeps failing from n on, yet the record is posted whole
        // (the header's ready record) and the return codes are set.
        EXPECT_EQ(ctx.return_code, SQL_ERROR) << s.name << " n=" << n;
        EXPECT_EQ(header->return_code, SQL_ERROR) << s.name << " n=" << n;
        ASSERT_EQ(header->record_count, records + 1) << s.name << " n=" << n;
        EXPECT_EQ(last_sqlstate(), "HY001") << s.name << " n=" << n;
        std::string m = last_message();
        // Both messages are accepted, since the exit may come from the result text or from the
        // copy of a long argument, and the latter uses the plain wording.
        EXPECT_TRUE(m == std::string("[" QN_DIAG_DEFAULT_ORIGIN "]") + s.text_message ||
                    m == "[" QN_DIAG_DEFAULT_ORIGIN "]Memory allocation error")
            << s.name << " n=" << n << ": " << m;
      } else {
        // The result node failed: null, and the same report without a jump.
        no_result++;
        EXPECT_EQ(r, nullptr) << s.name << " n=" << n;
        ASSERT_EQ(header->record_count, records + 1) << s.name << " n=" << n;
        EXPECT_EQ(last_sqlstate(), "HY001") << s.name << " n=" << n;
        EXPECT_EQ(last_message(), "[" QN_DIAG_DEFAULT_ORIGIN "]Memory allocation error")
            << s.name << " n=" << n;
        EXPECT_EQ(ctx.return_code, SQL_ERROR) << s.name << " n=" << n;
        EXPECT_EQ(header->return_code, SQL_ERROR) << s.name << " n=" << n;
      }
      // The context goes back to the fixture's handle before the child is released, so it never
      // points to a released handle.
      ctx.memory = memory;
      qn_mem_release_handle(child);
      ClearErrorHeader(header);
      EXPECT_EQ(live.count(), 0) << s.name << " n=" << n;
    }
    EXPECT_TRUE(succeeded) << s.name;
    // Both kinds of failure must have come up during the sweep, or one of the branches above would
    // have gone untested.
    EXPECT_GT(no_result, 0) << s.name;  // the result node failed
    EXPECT_GT(exits, 0) << s.name;      // a result text or copy failed
  }
}

}  // namespace

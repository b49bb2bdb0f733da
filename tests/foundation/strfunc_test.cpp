// ODBC buffer copies and the small text helpers.
#include "qnsupp/strfunc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/failalloc.h"

namespace {

// One row is run through both the 32-bit and the 16-bit length copy. `len` is the length of the
// source, even when the text was cut, and a null `dst` means that the buffer must stay untouched.
struct CopyCase {
  const char *src;
  int32_t size;
  bool with_dst;
  int result;
  int32_t len;
  const char *dst;  // expected contents when with_dst
};

TEST(CopyStrBuffer, CutsTerminatesAndReportsFullLength) {
  const CopyCase cases[] = {
      {"hello", 6, true, 0, 5, "hello"},
      {"hello", 5, true, 1, 5, "hell"},
      {"hello", 1, true, 1, 5, ""},
      {"", 1, true, 0, 0, ""},
      {nullptr, 4, true, 0, 0, ""},
      {"hello", 0, true, 1, 5, nullptr},  // nothing written
      {"", 0, false, 1, 0, nullptr},      // 0 is not below 0
      {"abc", 2, false, 1, 3, nullptr},
      {"abc", 10, false, 0, 3, nullptr},
      {"hello", -1, true, 1, 5, nullptr},  // negative: like 0
      {"hello", INT32_MIN, true, 1, 5, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.src ? c.src : "(null)") + " size " + std::to_string(c.size));
    char buf[16];
    // The filler makes an untouched buffer recognisable: with size 0 not even a terminator may be
    // written, so buf[0] must still be '#'.
    std::memset(buf, '#', sizeof buf);
    // No row expects -99, so a copy that forgets to report the length fails here.
    int32_t len = -99;
    EXPECT_EQ(copy_str_bufferl(c.with_dst ? buf : nullptr, c.size, &len, c.src), c.result);
    EXPECT_EQ(len, c.len);
    if (c.dst) {
      EXPECT_STREQ(buf, c.dst);
    } else {
      EXPECT_EQ(buf[0], '#');
    }

    // The first copy has written to buf, so it is filled again before the 16-bit variant is judged
    // by the same row.
    std::memset(buf, '#', sizeof buf);
    int16_t len16 = -99;
    EXPECT_EQ(copy_str_buffer(c.with_dst ? buf : nullptr, c.size, &len16, c.src), c.result);
    EXPECT_EQ(len16, c.len);
    if (c.dst) {
      EXPECT_STREQ(buf, c.dst);
    } else {
      EXPECT_EQ(buf[0], '#');
    }
  }
  EXPECT_EQ(copy_str_bufferl(nullptr, 0, nullptr, "x"), QN_TRUNCATED);  // no length pointer
}

TEST(CopyStrBuffer, SixteenBitLengthKeepsLowBits) {
  std::string big(70000, 'a');
  int16_t len = 0;
  char buf[8];
  EXPECT_EQ(copy_str_buffer(buf, sizeof buf, &len, big.c_str()), QN_TRUNCATED);
  // 70000 - 65536 leaves 4464. The cast to unsigned keeps the comparison on the plain low 16 bits,
  // whatever sign they would give.
  EXPECT_EQ(static_cast<uint16_t>(len), 70000 & 0xFFFF);
  EXPECT_STREQ(buf, "aaaaaaa");
}

// Sizes here count 16-bit units, not bytes. The byte E9 must become 00E9; widening it as a signed
// char would give FFE9.
TEST(CopyNstrBuffer, WidensEachByte) {
  uint16_t buf[4];
  int32_t len = 0;
  EXPECT_EQ(copy_nstr_bufferl(buf, 4, &len, "A\xE9"), QN_OK);
  EXPECT_EQ(len, 2);
  EXPECT_EQ(buf[0], 0x0041);
  EXPECT_EQ(buf[1], 0x00E9);
  EXPECT_EQ(buf[2], 0);

  uint16_t cut[3] = {7, 7, 7};
  // Three units hold two characters and the terminator, while the length still reports all four
  // source characters.
  EXPECT_EQ(copy_nstr_bufferl(cut, 3, &len, "wxyz"), QN_TRUNCATED);
  EXPECT_EQ(len, 4);
  EXPECT_EQ(cut[0], 'w');
  EXPECT_EQ(cut[1], 'x');
  EXPECT_EQ(cut[2], 0);
}

// The length grows by the whole source length even when the text is cut: 3 + 7 gives 10 although
// only nine characters fit. Even a start of -1 ends at -1 + 1 = 0.
TEST(CatStrBuffer, AppendsAndCuts) {
  struct Case {
    int16_t start_len;
    const char *src;
    int result;
    const char *text;
    int16_t len;
  } cases[] = {
      {3, "defgh", 0, "abcdefgh", 8}, {3, "defghij", 1, "abcdefghi", 10},
      {3, "", 0, "abc", 3},           {3, nullptr, 0, "abc", 3},
      {9, "x", 1, "abcdefghi", 10},   {-1, "x", 1, "abc", 0},  // a negative length appends nothing
      {12, "x", 1, "abc", 13},  // a length past the buffer appends nothing
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.src ? c.src : "(null)");
    char buf[12];
    std::memset(buf, '#', sizeof buf);
    // Both counts include the terminator. For the starts -1 and 12 the buffer holds "abc", so
    // there the length deliberately disagrees with the text.
    std::memcpy(buf, c.start_len == 9 ? "abcdefghi" : "abc", c.start_len == 9 ? 10 : 4);
    int16_t len = c.start_len;
    // The call is told of 10 bytes out of 12, which leaves the last two as guards against writing
    // too far.
    EXPECT_EQ(cat_str_buffer(buf, 10, &len, c.src), c.result);
    EXPECT_STREQ(buf, c.text);
    EXPECT_EQ(len, c.len);
    EXPECT_EQ(buf[10], '#');
    EXPECT_EQ(buf[11], '#');
  }
}

// Property: whatever the size and text, no copy writes outside the buffer,
// the reported length is the source length, and the result says whether the
// text fitted.
TEST(CopyStrBuffer, NeverWritesOutsideTheBuffer) {
  const unsigned seed = 20261222;
  std::mt19937 rng(seed);
  for (int round = 0; round < 2000; round++) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
    std::string src(rng() % 40, 'x');
    for (auto &ch : src) ch = static_cast<char>('a' + rng() % 26);
    // Sizes run from -5 to 44 and sources from 0 to 39 characters, so both fitting and cut copies
    // occur and no size exceeds kMax.
    int32_t size = static_cast<int32_t>(rng() % 50) - 5;
    constexpr int kGuard = 8, kMax = 45;
    std::vector<char> area(kGuard + kMax + kGuard, '#');
    std::vector<uint16_t> warea(kGuard + kMax + kGuard, 0xAAAA);
    char *dst = area.data() + kGuard;
    uint16_t *wdst = warea.data() + kGuard;
    int32_t len = 0;
    // The strict comparison leaves room for the terminator: five characters need a size of six.
    int fits = size > 0 && static_cast<int32_t>(src.size()) < size;
    // The rounds take turns between the three copies. Sources are short enough for the 16-bit
    // length to hold them exactly.
    int r = (round % 3 == 0)   ? copy_str_bufferl(dst, size, &len, src.c_str())
            : (round % 3 == 1) ? copy_nstr_bufferl(wdst, size, &len, src.c_str())
                               : [&] {
                                   int16_t l16 = 0;
                                   int rr = copy_str_buffer(dst, size, &l16, src.c_str());
                                   len = l16;
                                   return rr;
                                 }();
    EXPECT_EQ(r, fits ? 0 : 1);
    EXPECT_EQ(len, static_cast<int32_t>(src.size()));
    int32_t writable = size > 0 ? size : 0;
    // Both areas have the same number of elements, so one index checks both, including the one
    // this round did not use. Positions are reported relative to dst, negative ones lying before
    // it.
    for (int i = 0; i < static_cast<int>(area.size()); i++) {
      bool inside = i >= kGuard && i < kGuard + writable;
      if (!inside) {
        ASSERT_EQ(area[i], '#') << "byte " << i - kGuard;
        ASSERT_EQ(warea[i], 0xAAAA) << "unit " << i - kGuard;
      }
    }
    if (writable > 0) {
      // The wide text is narrowed unit by unit over the expected count, while the narrow text is
      // read up to its terminator.
      std::string got = (round % 3 == 1)
                            ? std::string(wdst, wdst + std::min<size_t>(src.size(), writable - 1))
                            : std::string(dst);
      EXPECT_EQ(got, src.substr(0, std::min<size_t>(src.size(), writable - 1)));
    }
  }
}

// The result only tells equal from different and gives no order: "abc" against "abcd" is 1 both
// ways round. Null equals null but not the empty string.
TEST(StringCompare, EqualityIgnoringCase) {
  struct Case {
    const char *a, *b;
    int result;
  } cases[] = {
      {"Select", "SELECT", 0}, {"abc", "abcd", 1}, {"abcd", "abc", 1}, {nullptr, nullptr, 0},
      {nullptr, "", 1},        {"", nullptr, 1},   {"", "", 0},        {"a1_Z", "A1_z", 0},
      {"abc", "abd", 1},
  };
  for (const auto &c : cases)
    EXPECT_EQ(string_compare(c.a, c.b), c.result)
        << (c.a ? c.a : "(null)") << " vs " << (c.b ? c.b : "(null)");
}

TEST(SafeStrtok, TokensBetweenDelimiters) {
  char text[] = ";a;;b;";
  char *saved = nullptr;
  std::vector<std::string> tokens;
  // Only the first call passes the text; later ones pass null and go on from `saved`. Leading,
  // doubled and trailing delimiters produce no empty tokens.
  for (char *t = safe_strtok(text, ";", &saved); t; t = safe_strtok(nullptr, ";", &saved))
    tokens.emplace_back(t);
  EXPECT_EQ(tokens, (std::vector<std::string>{"a", "b"}));

  char only[] = ";;;";
  saved = nullptr;
  EXPECT_EQ(safe_strtok(only, ";", &saved), nullptr);
  EXPECT_EQ(saved, nullptr);  // left as it was

  char two[] = "k=v, x";
  saved = nullptr;
  EXPECT_STREQ(safe_strtok(two, "=", &saved), "k");
  EXPECT_STREQ(safe_strtok(nullptr, ", ", &saved), "v");  // the set may change per call
  EXPECT_STREQ(safe_strtok(nullptr, ", ", &saved), "x");
  EXPECT_EQ(safe_strtok(nullptr, ", ", &saved), nullptr);
}

// A null source gives an empty string, so null can only mean failure. The copies are not released
// one by one: they go with the handle, after which no block may be left.
TEST(StringDuplicate, CopiesIntoTheHandle) {
  qntest::LiveBlocks live;
  mem_handle *h = qn_mem_alloc_handle(nullptr);
  char *e = string_duplicate(nullptr, h);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e, "");
  const char *src = "some text";
  char *c = string_duplicate(src, h);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c, src);
  EXPECT_STREQ(c, src);
  qntest::sweep_alloc_failures([&](long) { return string_duplicate("x", h) != nullptr; });
  qn_mem_release_handle(h);
  EXPECT_EQ(live.count(), 0);
}

}  // namespace

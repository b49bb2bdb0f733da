// Trace log: the exact line written for each directive, the prefix and its
// padding, and where the pieces go.
#include "qnsupp/trace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "config/fixtures/tempdir.h"

namespace {

using qntest::read_file;
using qntest::write_file;

std::string P(const void *p) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%p", p);
  return buf;
}

// The prefix of an entry, padded to 30 columns, and the colon.
std::string prefix(const std::string &file, int line) {
  char at[32];
  std::snprintf(at, sizeof at, "@%04d", line);
  std::string p = "[" + std::to_string(getpid()) + "]" + file + at;
  if (p.size() < 30) p.append(30 - p.size(), ' ');
  return p + ":";
}

void entry(profile_handle *h, const char *file, int line, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  _log_message(file, line, 0, h, format, ap);
  va_end(ap);
}

struct Trace : ::testing::Test {
  qntest::TempDir dir;
  std::string log = dir.file("trace.log");
  profile_handle *h = nullptr;
  void SetUp() override {
    write_file(dir.file("odbc.ini"), "{settings}\nlog_file = " + log + "\n");
    h = open_registry();
    ASSERT_NE(h, nullptr);
    set_config(h, dir.file("odbc.ini").c_str());
  }
  void TearDown() override { close_registry(h); }
  // What the entry wrote to the trace file; the file is emptied after.
  std::string written() {
    std::string s = read_file(log);
    std::remove(log.c_str());
    return s;
  }
};

TEST_F(Trace, EachDirectiveWritesItsText) {
  static const char kText[] = "hello";
  int32_t i32 = 42;
  void *handle = reinterpret_cast<void *>(0x5a5a);
  void *out_handle = &i32;
  int16_t q3 = 3, q0 = 0, qneg = -5, q4 = 4;
  struct Case {
    const char *name;
    std::function<void()> call;
    std::string body;
  } cases[] = {
      {"empty format", [&] { entry(h, "f", 1, ""); }, ""},
      {"plain text", [&] { entry(h, "f", 1, "SQLFetch"); }, "SQLFetch"},
      {"example line", [&] { entry(h, "f", 1, "Free(%p)=%e", handle, 0); },
       "Free(" + P(handle) + ")=SQL_SUCCESS"},
      {"%h", [&] { entry(h, "f", 1, "%h", handle); }, P(handle)},
      {"%p null", [&] { entry(h, "f", 1, "%p", nullptr); }, P(nullptr)},
      {"%s", [&] { entry(h, "f", 1, "%s", kText); }, P(kText) + "->hello"},
      {"%s null", [&] { entry(h, "f", 1, "%s", nullptr); }, "<NULLPTR>"},
      {"%S counted", [&] { entry(h, "f", 1, "%S", "abcdef", 3); }, "\"abc\"{3}"},
      {"%S length 0", [&] { entry(h, "f", 1, "%S", "abc", 0); }, "\"\"{0}"},
      {"%S SQL_NTS", [&] { entry(h, "f", 1, "%S", "abc", SQL_NTS); }, "\"abc\"{SQL_NTS}"},
      {"%S SQL_NTS null", [&] { entry(h, "f", 1, "%S", nullptr, SQL_NTS); }, "<NULL>{SQL_NTS}"},
      {"%S null counted", [&] { entry(h, "f", 1, "%S", nullptr, 2); }, "<NULL>{2}"},
      {"%S negative", [&] { entry(h, "f", 1, "%S", nullptr, -1); }, "\"????\"{-1}"},
      {"%S 16-bit length", [&] { entry(h, "f", 1, "%S", "abc", 0x10002); }, "\"ab\"{2}"},
      {"%S 65535 is -1", [&] { entry(h, "f", 1, "%S", "abc", 65535); }, "\"????\"{-1}"},
      {"%S zero bytes kept", [&] { entry(h, "f", 1, "%S", "a\0b", 3); },
       std::string("\"a\0b\"{3}", 8)},
      {"%i", [&] { entry(h, "f", 1, "%i", 65535); }, "-1"},
      {"%i wraps", [&] { entry(h, "f", 1, "%i", 0x12345); }, "9029"},
      {"%u", [&] { entry(h, "f", 1, "%u", -1); }, "65535"},
      {"%I", [&] { entry(h, "f", 1, "%I", -1); }, "-1"},
      {"%I min", [&] { entry(h, "f", 1, "%I", INT_MIN); }, std::to_string(INT_MIN)},
      {"%U", [&] { entry(h, "f", 1, "%U", -1); }, "4294967295"},
      {"%e names", [&] { entry(h, "f", 1, "%e %e %e %e %e %e %e", 0, 1, -1, -2, 2, 99, 100); },
       "SQL_SUCCESS SQL_SUCCESS_WITH_INFO SQL_ERROR SQL_INVALID_HANDLE SQL_STILL_EXECUTING "
       "SQL_NEED_DATA SQL_NO_DATA"},
      {"%e unknown", [&] { entry(h, "f", 1, "%e", 3); }, "UNKNOWN=3"},
      {"%*I", [&] { entry(h, "f", 1, "%*I", &i32); }, P(&i32) + "->42"},
      {"%*I null takes one argument", [&] { entry(h, "f", 1, "%*I,%I", nullptr, 7); },
       "<NULLPTR>,7"},
      {"%*h", [&] { entry(h, "f", 1, "%*h", &out_handle); }, P(&out_handle) + "->" + P(out_handle)},
      {"%*h null", [&] { entry(h, "f", 1, "%*h", nullptr); }, "<NULLPTR>"},
      {"%*S", [&] { entry(h, "f", 1, "%*S", kText, &q3); }, "\"hel\"{" + P(&q3) + "->3}"},
      {"%*S zero", [&] { entry(h, "f", 1, "%*S", kText, &q0); }, "\"\"{" + P(&q0) + "->0}"},
      {"%*S negative", [&] { entry(h, "f", 1, "%*S", kText, &qneg); },
       "\"\"{" + P(&qneg) + "->-5}"},
      {"%*S null text", [&] { entry(h, "f", 1, "%*S", nullptr, &q4); },
       "<NULLSTR>{" + P(&q4) + "->4}"},
      {"%*S both null", [&] { entry(h, "f", 1, "%*S", nullptr, nullptr); }, "<NULLSTR>{NULL}"},
      {"%*S no length", [&] { entry(h, "f", 1, "%*S", kText, nullptr); }, "\"hello\"{NULL}"},
      {"%% and unknown take nothing", [&] { entry(h, "f", 1, "a%%b%xc%I", 5); }, "abc5"},
      {"%* unknown takes no argument", [&] { entry(h, "f", 1, "%*x%I", 6); }, "6"},
      {"%* with any other character takes nothing, both consumed",
       [&] { entry(h, "f", 1, "%*x%*%I", 6); }, "I"},
      {"ends in %", [&] { entry(h, "f", 1, "ab%"); }, "ab"},
      {"ends in %*", [&] { entry(h, "f", 1, "ab%*"); }, "ab"},
      {"a call",
       [&] { entry(h, "f", 1, "SQLConnect(%h, %S, %i)=%e", handle, "dsn", SQL_NTS, 3, -1); },
       "SQLConnect(" + P(handle) + ", \"dsn\"{SQL_NTS}, 3)=SQL_ERROR"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    c.call();
    EXPECT_EQ(written(), prefix("f", 1) + c.body + "\n");
  }
}

TEST_F(Trace, PrefixIsPaddedToThirtyColumns) {
  const size_t fixed = prefix("", 7).find('@') + 5;  // "[pid]" + "@0007"
  struct Case {
    size_t width;  // prefix length wanted
    int line;
    size_t blanks;
  } cases[] = {{29, 7, 1}, {30, 7, 0}, {31, 7, 0}, {12, 7, 18}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.width);
    std::string file(c.width - fixed, 'f');
    entry(h, file.c_str(), c.line, "x");
    std::string got = written();
    std::string want = "[" + std::to_string(getpid()) + "]" + file + "@0007";
    ASSERT_EQ(want.size(), c.width);
    EXPECT_EQ(got, want + std::string(c.blanks, ' ') + ":x\n");
  }
  entry(h, "f", 123456, "x");
  EXPECT_EQ(written(), prefix("f", 123456) + "x\n");
  entry(h, "f", 7, nullptr);
  EXPECT_EQ(written(), prefix("f", 7) + "<NULL FORMAT>\n");
  entry(h, nullptr, 7, "x");
  EXPECT_EQ(written(), prefix("", 7) + "x\n");
}

TEST_F(Trace, LongTextsAndNamesAreNeverCut) {
  std::string file(3000, 'n');
  std::string text(5000, 't');
  entry(h, file.c_str(), 1, "%s|%S", text.c_str(), text.c_str(), SQL_NTS);
  EXPECT_EQ(written(),
            prefix(file, 1) + P(text.c_str()) + "->" + text + "|\"" + text + "\"{SQL_NTS}\n");
}

TEST_F(Trace, AppendsToTheTraceFile) {
  write_file(log, "earlier\n");
  entry(h, "f", 1, "one");
  entry(h, "f", 2, "two");
  EXPECT_EQ(written(), "earlier\n" + prefix("f", 1) + "one\n" + prefix("f", 2) + "two\n");
}

TEST_F(Trace, GoesToStandardErrorWithoutAUsableTraceFile) {
  struct Case {
    const char *name;
    std::string profile;  // content of the profile file, or "" for none
    bool null_handle;
  } cases[] = {
      {"no profile file", "", false},
      {"no setting", "{settings}\nother = x\n", false},
      {"empty setting", "{settings}\nlog_file =\n", false},
      {"setting of another kind", "[settings]\nlog_file = " + log + "\n", false},
      {"file cannot be opened", "{settings}\nlog_file = " + dir.file("no/such/dir.log") + "\n",
       false},
      {"null handle", "{settings}\nlog_file = " + log + "\n", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(dir.file("odbc.ini").c_str());
    if (!c.profile.empty()) write_file(dir.file("odbc.ini"), c.profile);
    testing::internal::CaptureStderr();
    entry(c.null_handle ? nullptr : h, "f", 9, "%I!", 12);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), prefix("f", 9) + "12!\n");
    EXPECT_FALSE(qntest::file_exists(log));
  }
}

TEST_F(Trace, LogMessageWritesNothingWhateverTheCategory) {
  // log_message reads odbc.ini in the current directory.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  testing::internal::CaptureStderr();
  for (uint32_t category : {0u, 1u, 0x80000000u, 0xffffffffu})
    log_message("f", 1, category, "%I", 1);
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(err, "");
  EXPECT_FALSE(qntest::file_exists(log));
  // The same setting does send a direct entry to the file.
  entry(h, "f", 1, "%I", 1);
  EXPECT_EQ(written(), prefix("f", 1) + "1\n");
}

// Entries written from several threads at once may interleave piece by
// piece, but every piece arrives: the file holds all their bytes.
TEST_F(Trace, ConcurrencyEntriesFromSeveralThreadsAllArrive) {
  constexpr int kThreads = 4, kEntries = 10;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++)
    threads.emplace_back([this, t] {
      profile_handle *own = open_registry();
      set_config(own, dir.file("odbc.ini").c_str());
      for (int i = 0; i < kEntries; i++) entry(own, "thread", t, "%I", t);
      close_registry(own);
    });
  for (auto &th : threads) th.join();
  std::string got = written();
  size_t want = 0;
  for (int t = 0; t < kThreads; t++) want += kEntries * (prefix("thread", t) + "0\n").size();
  EXPECT_EQ(got.size(), want);
  size_t lines = 0;
  for (char c : got) lines += c == '\n';
  EXPECT_EQ(lines, static_cast<size_t>(kThreads * kEntries));
}

}  // namespace

// Trace log: the exact line written for each directive, the prefix and its
// padding, where an entry goes, and whole lines from concurrent writers.
#include "qnsupp/trace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "config/fixtures/tempdir.h"
#include "internal/fileio.h"
#include "support/failalloc.h"

namespace {

using qntest::read_file;
using qntest::write_file;

std::string P(const void *p) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%p", p);
  return buf;
}

// The prefix of an entry, padded to 30 columns, and the colon.
std::string prefix(const std::string &file, int line, pid_t pid = getpid()) {
  char at[32];
  std::snprintf(at, sizeof at, "@%04d", line);
  std::string p = "[" + std::to_string(pid) + "]" + file + at;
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
    set_log_file(log);
    h = open_registry();
    ASSERT_NE(h, nullptr);
    set_config(h, dir.file("odbc.ini").c_str());
  }
  void set_log_file(const std::string &path) {
    write_file(dir.file("odbc.ini"), "{settings}\nlog_file = " + path + "\n");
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

// Threads on their own handles are the threaded suite; forks share it.
using TraceConcurrency = Trace;

// Entries written from several threads at once each arrive as one line.
// ctest-label: concurrency
TEST_F(TraceConcurrency, EntriesFromSeveralThreadsAllArrive) {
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
  std::map<std::string, int> got, want;
  const std::string all = written();
  for (size_t at = 0, end; (end = all.find('\n', at)) != std::string::npos; at = end + 1)
    got[all.substr(at, end - at + 1)]++;
  for (int t = 0; t < kThreads; t++)
    want[prefix("thread", t) + std::to_string(t) + "\n"] = kEntries;
  EXPECT_EQ(got, want);
}

}  // namespace

namespace {

// Runs body in a child process that SIGALRM ends after 20 seconds, so a
// call that never returns fails the test instead of hanging it. The
// child's standard error goes to err_path. True when the child returned;
// *child is its process id.
bool returns_in_child(const std::string &err_path, const std::function<void()> &body,
                      pid_t *child) {
  pid_t pid = *child = fork();
  if (pid == 0) {
    int fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) _exit(3);
    alarm(20);
    body();
    _exit(0);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// A FIFO nobody reads cannot take an entry: the call returns at once and
// the entry goes to standard error. A FIFO with a reader gets it. The
// child's entry carries the child's process id, not its parent's.
TEST_F(Trace, FifoWithoutReaderDoesNotHang) {
  const std::string fifo = dir.file("trace.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  entry(h, "f", 2, "%I", 0);  // the parent's entry comes first
  EXPECT_EQ(written(), prefix("f", 2) + "0\n");
  set_log_file(fifo);
  const std::string err = dir.file("stderr.txt");
  pid_t child = 0;
  EXPECT_TRUE(returns_in_child(
      err, [&] { entry(h, "f", 3, "%I", 1); }, &child));
  EXPECT_EQ(read_file(err), prefix("f", 3, child) + "1\n");

  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  entry(h, "f", 4, "%I", 2);
  char buf[256];
  ssize_t n = read(reader, buf, sizeof buf);
  close(reader);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), prefix("f", 4) + "2\n");
}

// A FIFO's reader that goes away in the middle of an entry ends the write
// with EPIPE; the SIGPIPE that comes with it neither ends the process nor
// stays pending, and the signal mask is as it was.
TEST_F(Trace, FifoReaderLeavingMidEntryDoesNotEndTheProcess) {
  const std::string fifo = dir.file("trace.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  set_log_file(fifo);
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(fcntl(reader, F_SETFL, fcntl(reader, F_GETFL) & ~O_NONBLOCK), 0);
  // The entry is larger than a pipe holds, so the write is still going on
  // when the reader, having seen its first byte, closes its end.
  std::thread leave([reader] {
    char c;
    (void)read(reader, &c, 1);
    close(reader);
  });
  sigset_t before, after, pending;
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &before), 0);
  const std::string text(1 << 20, 'z');
  entry(h, "f", 1, "%s", text.c_str());
  leave.join();
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &after), 0);
  EXPECT_EQ(sigismember(&after, SIGPIPE), sigismember(&before, SIGPIPE));
  ASSERT_EQ(sigpending(&pending), 0);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

// Only regular files, FIFOs and character devices are written; a log_file
// naming anything else is treated as a file that cannot be opened.
TEST_F(Trace, LogFileOfAnotherTypeGoesToStandardError) {
  const std::string sock = dir.file("trace.sock");
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(sock.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, sock.c_str(), sock.size() + 1);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
  ASSERT_EQ(mkdir(dir.file("trace.dir").c_str(), 0700), 0);
  for (const std::string &path : {sock, dir.file("trace.dir")}) {
    SCOPED_TRACE(path);
    set_log_file(path);
    testing::internal::CaptureStderr();
    entry(h, "f", 5, "x");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), prefix("f", 5) + "x\n");
  }
  close(s);
  rmdir(dir.file("trace.dir").c_str());

  // A file whose type cannot be told is not written either.
  set_log_file(log);
  qn::io_fault_arm(qn::IoFault{qn::IoOp::Fstat, 1, 5, -1, true});
  testing::internal::CaptureStderr();
  entry(h, "f", 5, "y");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), prefix("f", 5) + "y\n");
  EXPECT_TRUE(qn::io_fault_hit());
  qn::io_fault_clear();
  EXPECT_EQ(written(), "");

  set_log_file("/dev/null");  // a character device takes the entry
  testing::internal::CaptureStderr();
  entry(h, "f", 6, "x");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The whole path is used, however long the line of the setting allows: a
// path of 200 characters whose first 127 name another file in the same
// directory.
TEST_F(Trace, LongLogFilePathIsUsedWhole) {
  std::string name(200 - dir.path().size() - 1, 'p');
  const std::string path = dir.file(name);
  ASSERT_EQ(path.size(), 200u);
  set_log_file(path);
  entry(h, "f", 7, "x");
  EXPECT_EQ(read_file(path), prefix("f", 7) + "x\n");
  std::set<std::string> names;
  for (const auto &n : dir.entries()) names.insert(n);
  EXPECT_EQ(names, (std::set<std::string>{"odbc.ini", name}));
  std::remove(path.c_str());
}

// Each entry reads the setting once and goes out in one write, however
// large it is; a new setting takes effect at the next entry.
TEST_F(Trace, EntryIsOneWriteAndReadsTheSettingPerEntry) {
  const std::string text(20000, 'w');
  qn::io_fault_arm(qn::IoFault{qn::IoOp::Write, LONG_MAX});
  entry(h, "f", 8, "%s %S %I", text.c_str(), text.c_str(), SQL_NTS, 9);
  const long writes = qn::io_fault_calls();
  qn::io_fault_clear();
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(written(),
            prefix("f", 8) + P(text.c_str()) + "->" + text + " \"" + text + "\"{SQL_NTS} 9\n");

  const std::string other = dir.file("other-trace.log");
  entry(h, "f", 1, "a");
  set_log_file(other);
  entry(h, "f", 2, "b");
  EXPECT_EQ(written(), prefix("f", 1) + "a\n");
  EXPECT_EQ(read_file(other), prefix("f", 2) + "b\n");
  std::remove(other.c_str());
}

// A short write is continued, so the entry still arrives whole; a failing
// write drops the entry and nothing is reported.
TEST_F(Trace, ShortWriteIsContinuedAndFailedWriteDropsTheEntry) {
  qn::io_fault_arm(qn::IoFault{qn::IoOp::Write, 1, 5, 10, false});
  entry(h, "f", 1, "%I and more text", 12345);
  qn::io_fault_clear();
  EXPECT_EQ(written(), prefix("f", 1) + "12345 and more text\n");

  qn::io_fault_arm(qn::IoFault{qn::IoOp::Write, 1, 28 /* ENOSPC */, -1, false});
  entry(h, "f", 2, "lost");
  qn::io_fault_clear();
  entry(h, "f", 3, "kept");
  EXPECT_EQ(written(), prefix("f", 3) + "kept\n");
}

// Under memory exhaustion an entry still arrives whole in the trace file
// (a profile store that needs memory to read the setting may send it to
// standard error instead, but never splits it between the two).
TEST_F(Trace, EntryArrivesWholeWhenMemoryRunsOut) {
  const std::string text(9000, 'm');
  const std::string want = prefix("f", 1) + "\"" + text + "\"{SQL_NTS}\n";
  qntest::sweep_alloc_failures([&](long n) {
    testing::internal::CaptureStderr();
    entry(h, "f", 1, "%S", text.c_str(), SQL_NTS);
    const bool failed = qn::alloc_attempts() >= n;
    qn::alloc_fail_clear();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string file = written();
    EXPECT_TRUE((file == want && err.empty()) || (err == want && file.empty()))
        << "allocation " << n << ": file " << file.size() << " bytes, stderr " << err.size();
    return !failed;
  });
}

// Two threads tracing through one profile handle: the handle is only read,
// so nothing races, and every entry arrives as a whole line.
// ctest-label: concurrency
TEST_F(TraceConcurrency, TwoThreadsShareOneHandle) {
  constexpr int kEntries = 200;
  char buf[8];
  ASSERT_EQ(get_profile_string(h, 0, "settings", nullptr, "", buf, sizeof buf), -1);
  const std::string before = registry_error(h);
  auto run = [this](int t) {
    for (int i = 0; i < kEntries; i++) entry(h, "shared", t, "%I %I", t, i);
  };
  std::thread a(run, 1), b(run, 2);
  a.join();
  b.join();
  std::map<std::string, int> lines;
  std::string got = written();
  for (size_t at = 0, end; (end = got.find('\n', at)) != std::string::npos; at = end + 1)
    lines[got.substr(at, end - at + 1)]++;
  EXPECT_EQ(lines.size(), 2u * kEntries);
  for (int t = 1; t <= 2; t++)
    for (int i = 0; i < kEntries; i++)
      EXPECT_EQ(lines[prefix("shared", t) + std::to_string(t) + " " + std::to_string(i) + "\n"], 1);
  EXPECT_EQ(registry_error(h), before);  // the handle was only read
}

// Sixteen threads in each of two processes write entries of up to 12 KB
// into one trace file: every line arrives whole, exactly once.
// ctest-label: concurrency
TEST_F(TraceConcurrency, SixteenThreadsInTwoProcessesWriteWholeLines) {
  constexpr int kThreads = 16, kEntries = 40;
  auto body = [](int t, int i) {
    return std::string(static_cast<size_t>((t * 977 + i * 311) % 12000),
                       static_cast<char>('a' + t));
  };
  auto writer = [&] {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
      threads.emplace_back([&, t] {
        profile_handle *own = open_registry();
        set_config(own, dir.file("odbc.ini").c_str());
        for (int i = 0; i < kEntries; i++) {
          const std::string text = body(t, i);
          entry(own, "w", t, "%I|%S|", i, text.c_str(), SQL_NTS);
        }
        close_registry(own);
      });
    for (auto &th : threads) th.join();
  };
  pid_t children[2];
  for (pid_t &child : children) {
    child = fork();
    if (child == 0) {
      writer();
      _exit(0);
    }
    ASSERT_GT(child, 0);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::map<std::string, int> want;
  for (pid_t child : children)
    for (int t = 0; t < kThreads; t++)
      for (int i = 0; i < kEntries; i++) {
        want[prefix("w", t, child) + std::to_string(i) + "|\"" + body(t, i) + "\"{SQL_NTS}|\n"]++;
      }
  std::map<std::string, int> got;
  const std::string all = written();
  for (size_t at = 0, end; (end = all.find('\n', at)) != std::string::npos; at = end + 1)
    got[all.substr(at, end - at + 1)]++;
  EXPECT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want) << "some line was cut, mixed or lost";
}

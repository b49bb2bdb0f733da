// Profile store writes: the rewrite keeps every other line, refused input,
// failures at every step, writers killed at every step, concurrent writers
// of several threads and processes, owner, mode and symbolic links.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "config/fixtures/profile_store.h"
#include "config/fixtures/tempdir.h"
#include "internal/fileio.h"
#include "internal/registry_impl.h"
#include "qnsupp/registry.h"

namespace {

using qntest::read_file;
using qntest::write_file;

const std::string kLong300(300, 'x');

// Writes use named temporaries while an object lives.
struct NamedTemporaries {
  explicit NamedTemporaries(bool on) { qn::profile_force_named_temporaries(on); }
  ~NamedTemporaries() { qn::profile_force_named_temporaries(false); }
};

struct Store : qntest::ProfileStore {
  std::string get(int kind, const char *section, const char *key, int size = 256) {
    std::vector<char> buf(static_cast<size_t>(size));
    EXPECT_EQ(get_profile_string(h, kind, section, key, "<def>", buf.data(), size), 0)
        << registry_error(h);
    return buf.data();
  }
  // Names left in the directory apart from the profile file and its backup.
  std::vector<std::string> strays() {
    std::vector<std::string> out;
    for (auto &n : dir.entries())
      if (n != "odbc.ini" && n != "odbc.ini~") out.push_back(n);
    return out;
  }
};
using StoreConcurrency = Store;

struct WriteCase {
  const char *name;
  std::string before;
  int kind;
  const char *section, *key, *value;
  std::string after;
};

TEST_F(Store, RewritesOneEntryAndKeepsEveryOtherLine) {
  const std::string sales = "[Sales]\nDriver = /lib/drv.so\nPort=5000\n";
  const WriteCase cases[] = {
      {"replace", sales + "[Other]\nA=1\n", 2, "Sales", "Port", "6000",
       "[Sales]\nDriver = /lib/drv.so\nPort = 6000\n[Other]\nA=1\n"},
      {"key spelled as in the file", sales, 2, "SALES", "PORT", "6000",
       "[Sales]\nDriver = /lib/drv.so\nPort = 6000\n"},
      {"insert before the next section", sales + "[Other]\nA=1\n", 2, "Sales", "Host", "h",
       sales + "Host = h\n\n[Other]\nA=1\n"},
      {"append to the last section", sales + "[Other]\nA=1\n", 2, "Other", "B", "2",
       sales + "[Other]\nA=1\nB = 2\n"},
      {"section missing", sales, 2, "Nowhere", "K", "v", sales},
      {"kind 0 only", "{settings}\nlog_file=/a\n[settings]\nlog_file=/b\n", 0, "settings",
       "log_file", "/c", "{settings}\nlog_file = /c\n[settings]\nlog_file=/b\n"},
      {"kind 1 only", "[x]\nk=1\n(x)\nk=2\n", 1, "x", "k", "3", "[x]\nk=1\n(x)\nk = 3\n"},
      {"left by another kind", "[S]\nA=1\n{x}\nB=1\n", 2, "S", "B", "2",
       "[S]\nA=1\nB = 2\n\n{x}\nB=1\n"},
      {"empty section", "[S]\n[T]\n", 2, "S", "A", "1", "[S]\nA = 1\n\n[T]\n"},
      {"empty last section", "[S]", 2, "S", "A", "1", "[S]\nA = 1\n"},
      {"unterminated last line", "[S]\nA=1", 2, "S", "B", "2", "[S]\nA=1\nB = 2\n"},
      {"spacing normalised", "[S]\nA   =  1  \n", 2, "S", "A", "2", "[S]\nA = 2\n"},
      {"empty value", "[S]\nA=1\n", 2, "S", "A", nullptr, "[S]\nA = \n"},
      {"first of two", "[S]\nA=1\nA=2\n", 2, "S", "A", "9", "[S]\nA = 9\nA=2\n"},
      {"comments, header text and CR kept", "[S] ; c\r\n# A=0\r\nA=1\r\nB=2\r\n", 2, "S", "A", "5",
       "[S] ; c\r\n# A=0\r\nA = 5\nB=2\r\n"},
      {"long lines kept whole", "[S]\n#" + kLong300 + "\nX" + kLong300 + "\nA=1\n", 2, "S", "A",
       "2", "[S]\n#" + kLong300 + "\nX" + kLong300 + "\nA = 2\n"},
      {"long entry replaced whole", "[S]\nA=" + kLong300 + "\nB=1\n", 2, "S", "A", "2",
       "[S]\nA = 2\nB=1\n"},
      {"broken header", "[S]\nA=1\n[Broken\nB=1\n", 2, "S", "B", "2", "[S]\nA=1\n[Broken\nB = 2\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    write_file(path, c.before);
    EXPECT_EQ(set_profile_string(h, c.kind, c.section, c.key, c.value), 0) << registry_error(h);
    EXPECT_EQ(read_file(path), c.after);
    EXPECT_EQ(read_file(path + "~"), c.before);  // the backup holds the previous content
    EXPECT_TRUE(strays().empty());
  }
}

TEST_F(Store, WrittenValueReadsBack) {
  write_file(path, "[S]\nA=1\n[T]\n");
  const std::string v251(251, 'w');
  ASSERT_EQ(set_profile_string(h, QN_PROFILE_DSN, "S", "K", v251.c_str()),
            0);  // "K = " + 251 = 255
  ASSERT_EQ(set_profile_string(h, QN_PROFILE_DSN, "T", "Port", "  spaced out  "), 0);
  EXPECT_EQ(get(QN_PROFILE_DSN, "S", "K", 512), v251);
  EXPECT_EQ(get(QN_PROFILE_DSN, "T", "Port"), "spaced out");
  EXPECT_EQ(get(QN_PROFILE_DSN, "S", "A"), "1");
}

TEST_F(Store, RefusesEntriesThatWouldChangeTheFileStructure) {
  const std::string before = "[S]\nA=1\n";
  write_file(path, before);
  const std::string v252(252, 'w');
  struct Case {
    const char *key, *value;
  } cases[] = {
      {"A", "1\n[Evil]\nK=v"},
      {"A", "1\rx"},
      {"A=B", "1"},
      {"A\nB", "1"},
      {"[X]", "1"},
      {"{X}", "1"},
      {"(X)", "1"},
      {"#A", "1"},
      {"A ", "1"},
      {"K", v252.c_str()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(set_profile_string(h, QN_PROFILE_DSN, "S", c.key, c.value), QN_PROFILE_FAILED);
    EXPECT_STREQ(registry_error(h), "Key or value cannot be stored in the profile file");
    EXPECT_EQ(read_file(path), before);
  }
  EXPECT_FALSE(qntest::file_exists(path + "~"));
}

TEST_F(Store, WriteToMissingFileReportsTheRename) {
  EXPECT_EQ(set_profile_string(h, QN_PROFILE_DSN, "S", "K", "v"), QN_PROFILE_FAILED);
  std::string want = "Failed to rename " + path + " to " + path + "~, " + std::strerror(ENOENT);
  EXPECT_EQ(registry_error(h), want);
  EXPECT_TRUE(dir.entries().empty());
}

// The rewritten file keeps the mode in both ways of writing, and the owner
// and group where the writer may set them (root rewriting a user's file).
TEST_F(Store, KeepsModeOwnerAndGroup) {
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named temporaries" : "unnamed file");
    NamedTemporaries mode(named);
    write_file(path, "[S]\nA=1\n");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    bool root = geteuid() == 0;
    if (root) {
      ASSERT_EQ(chown(path.c_str(), 12345, 23456), 0);
    }
    ASSERT_EQ(set_profile_string(h, QN_PROFILE_DSN, "S", "A", "2"), 0) << registry_error(h);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
      EXPECT_EQ(st.st_uid, 12345u);
      EXPECT_EQ(st.st_gid, 23456u);
    }
    EXPECT_EQ(read_file(path), "[S]\nA = 2\n");
  }
  if (geteuid() != 0) GTEST_SKIP() << "owner and group are kept only where the writer may set them";
}

// Fails each I/O call of a write in turn, in several ways: whatever step
// fails, the profile file keeps its previous content and no stray file is
// left; when the write reports success the new content is complete.
TEST_F(Store, NothingIsLostWhenAnyStepOfAWriteFails) {
  // Long enough that the copy takes several reads and writes.
  std::string before = "[Sales]\n";
  for (int i = 0; i < 2000; i++) before += "Key" + std::to_string(i) + "=value\n";
  before += "Port=5000\n[Other]\nA=1\n";
  std::string after = before;
  after.replace(after.find("Port=5000"), 9, "Port = 6000");

  struct Mode {
    const char *name;
    qn::IoOp op;
    int error;
    long short_bytes;
    bool sticky;
  } modes[] = {
      {"any call fails once", qn::IoOp::Any, EIO, -1, false},
      {"every call fails from the nth", qn::IoOp::Any, EIO, -1, true},
      {"disk full from the nth write", qn::IoOp::Write, ENOSPC, -1, true},
      {"nth write comes up short", qn::IoOp::Write, 0, 7, false},
      {"writes stall from the nth", qn::IoOp::Write, 0, 0, true},
  };
  for (const auto &m : modes) {
    SCOPED_TRACE(m.name);
    int failures = 0;
    for (long n = 1;; n++) {
      SCOPED_TRACE(n);
      write_file(path, before);
      std::remove((path + "~").c_str());
      qn::io_fault_arm({m.op, n, m.error, m.short_bytes, m.sticky});
      int r = set_profile_string(h, QN_PROFILE_DSN, "Sales", "Port", "6000");
      bool hit = qn::io_fault_hit();
      qn::io_fault_clear();
      // A fault that also stops the clean-up may leave a temporary file.
      if (m.op != qn::IoOp::Any || !m.sticky) {
        EXPECT_TRUE(strays().empty());
      }
      for (auto &stray : strays()) std::remove(dir.file(stray).c_str());
      if (r == 0) {
        EXPECT_TRUE(read_file(path) == after);
        EXPECT_TRUE(read_file(path + "~") == before);
      } else {
        failures++;
        EXPECT_TRUE(hit) << registry_error(h);
        EXPECT_TRUE(read_file(path) == before);
        EXPECT_STRNE(registry_error(h), "Unknown error");
        // A fault that also stops the clean-up may leave the new content
        // under the backup name; the profile file is what counts.
        if (qntest::file_exists(path + "~") && (m.op != qn::IoOp::Any || !m.sticky)) {
          EXPECT_TRUE(read_file(path + "~") == before);
        }
      }
      if (!hit) break;
      if (n > 10000) {
        ADD_FAILURE() << "write never got past the faults";
        break;
      }
    }
    if (m.short_bytes == 7) {
      EXPECT_EQ(failures, 0);  // a short write is finished by the next one
    } else {
      EXPECT_GT(failures, 0);
    }
  }
}

// A reader running beside a writer finds the old or the new file, never
// none and never half of one.
// ctest-label: concurrency
TEST_F(StoreConcurrency, ReaderSeesOldOrNewFile) {
  std::string pad;
  for (int i = 0; i < 500; i++)
    pad += "Pad" + std::to_string(i) + "=" + std::string(40, 'p') + "\n";
  write_file(path, "[S]\n" + pad + "Port=A\n");
  std::atomic<bool> done{false};
  std::thread writer([&] {
    profile_handle *w = open_registry();
    set_config(w, path.c_str());
    for (int i = 0; i < 200; i++)
      EXPECT_EQ(set_profile_string(w, QN_PROFILE_DSN, "S", "Port", i % 2 ? "A" : "B"), 0)
          << registry_error(w);
    close_registry(w);
    done = true;
  });
  long reads = 0, bad = 0;
  profile_handle *r = open_registry();
  set_config(r, path.c_str());
  while (!done || reads == 0) {
    char buf[8];
    int rc = get_profile_string(r, QN_PROFILE_DSN, "S", "Port", "none", buf, sizeof buf);
    if (rc != 0 || (std::strcmp(buf, "A") != 0 && std::strcmp(buf, "B") != 0)) bad++;
    reads++;
  }
  writer.join();
  close_registry(r);
  EXPECT_EQ(bad, 0) << "of " << reads << " reads";
}

// A crash can leave zero bytes without a line feed at the end of the file;
// the new entry still starts a line of its own, so a read finds it.
TEST_F(Store, EntryAfterAZeroByteTailStartsItsOwnLine) {
  const std::string tail("[S]\nA=1\n\0\0\0", 11);
  write_file(path, tail);
  ASSERT_EQ(set_profile_string(h, QN_PROFILE_DSN, "S", "K", "v"), 0) << registry_error(h);
  EXPECT_EQ(read_file(path), tail + "\nK = v\n");
  EXPECT_EQ(get(QN_PROFILE_DSN, "S", "K"), "v");
  write_file(path, std::string("[S]\nA=1\0", 8));
  ASSERT_EQ(set_profile_string(h, QN_PROFILE_DSN, "S", "K", "w"), 0);
  EXPECT_EQ(get(QN_PROFILE_DSN, "S", "K"), "w");
}

// Entries added at a section's end go before the blank lines that part it
// from the next section, so many additions gather no blank lines.
TEST_F(Store, AddedEntriesGatherNoBlankLines) {
  write_file(path, "[S]\nA=1\n\n[T]\nB=1\n");
  for (int i = 0; i < 50; i++)
    ASSERT_EQ(set_profile_string(h, QN_PROFILE_DSN, "S", ("K" + std::to_string(i)).c_str(), "v"),
              0);
  std::string want = "[S]\nA=1\n";
  for (int i = 0; i < 50; i++) want += "K" + std::to_string(i) + " = v\n";
  EXPECT_EQ(read_file(path), want + "\n[T]\nB=1\n");
  write_file(path, "[S]\nA=1\n[T]\n");  // no blank line yet: one is written
  ASSERT_EQ(set_profile_string(h, QN_PROFILE_DSN, "S", "K", "v"), 0);
  ASSERT_EQ(set_profile_string(h, QN_PROFILE_DSN, "S", "L", "w"), 0);
  EXPECT_EQ(read_file(path), "[S]\nA=1\nK = v\nL = w\n\n[T]\n");
  write_file(path, "[S]\r\n\r\n\n[T]\n");  // blank lines are kept byte for byte
  ASSERT_EQ(set_profile_string(h, QN_PROFILE_DSN, "S", "K", "v"), 0);
  EXPECT_EQ(read_file(path), "[S]\r\n\r\nK = v\n\n[T]\n");
}

// A symbolic link to the profile file stays a link; the file it names is
// rewritten, with its backup beside it.
TEST_F(Store, SymbolicLinkIsKeptAndItsTargetRewritten) {
  ASSERT_EQ(mkdir(dir.file("real").c_str(), 0700), 0);
  std::string real = dir.file("real/odbc.ini");
  write_file(real, "[S]\nA=1\n");
  ASSERT_EQ(symlink("real/odbc.ini", path.c_str()), 0);
  for (bool named : {false, true}) {
    NamedTemporaries mode(named);
    ASSERT_EQ(set_profile_string(h, QN_PROFILE_DSN, "S", "A", named ? "3" : "2"), 0)
        << registry_error(h);
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read_file(real), named ? "[S]\nA = 3\n" : "[S]\nA = 2\n");
    EXPECT_EQ(read_file(real + "~"), named ? "[S]\nA = 2\n" : "[S]\nA=1\n");
    EXPECT_EQ(get(QN_PROFILE_DSN, "S", "A"), named ? "3" : "2");
  }
  EXPECT_EQ(strays(), std::vector<std::string>{"real"});
  std::vector<std::string> in_real;
  if (DIR *d = opendir(dir.file("real").c_str())) {
    while (dirent *e = readdir(d)) in_real.push_back(e->d_name);
    closedir(d);
  }
  std::sort(in_real.begin(), in_real.end());
  EXPECT_EQ(in_real, (std::vector<std::string>{".", "..", "odbc.ini", "odbc.ini~"}));
  std::remove((real + "~").c_str());
  std::remove(real.c_str());
  rmdir(dir.file("real").c_str());
}

// Data-source names whose header would not fit a read's 255 characters are
// refused; 253 characters still read and write.
TEST_F(Store, SectionNamesOver253CharactersAreRefused) {
  const std::string n253(253, 'd'), n254(254, 'd');
  write_file(path, "[" + n253 + "]\nA=1\n");
  EXPECT_EQ(set_dsn(h, n253.c_str()), QN_OK);
  EXPECT_EQ(h->dsn, n253);
  ASSERT_EQ(set_profile_string(h, QN_PROFILE_DSN, n253.c_str(), "A", "2"), QN_OK);
  char buf[16];
  EXPECT_STREQ(get_default(h, "A", buf, sizeof buf), "2");

  EXPECT_EQ(set_dsn(h, n254.c_str()), QN_PROFILE_FAILED);
  EXPECT_STREQ(h->dsn, "");
  EXPECT_STREQ(registry_error(h), "Data source name is longer than 253 characters");
  EXPECT_STREQ(get_default(h, "A", buf, sizeof buf), "");
  EXPECT_STREQ(registry_error(h), "Data source name is longer than 253 characters");
  EXPECT_EQ(set_profile_string(h, QN_PROFILE_DSN, n254.c_str(), "A", "3"), QN_PROFILE_FAILED);
  EXPECT_STREQ(registry_error(h), "Section name is longer than 253 characters");
  EXPECT_EQ(read_file(path), "[" + n253 + "]\nA = 2\n");
}

// Writers of disjoint keys in eight threads, each with its own handle:
// every key is present afterwards (each rewrite builds on the last).
// ctest-label: concurrency
TEST_F(StoreConcurrency, EightThreadsLoseNoKey) {
  write_file(path, "[S]\nA=1\n[T]\n");
  constexpr int kThreads = 8, kKeys = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++)
    threads.emplace_back([&, t] {
      profile_handle *w = open_registry();
      set_config(w, path.c_str());
      for (int k = 0; k < kKeys; k++) {
        std::string key = "T" + std::to_string(t) + "K" + std::to_string(k);
        EXPECT_EQ(set_profile_string(w, QN_PROFILE_DSN, "S", key.c_str(), key.c_str()), 0)
            << registry_error(w);
      }
      close_registry(w);
    });
  for (auto &t : threads) t.join();
  for (int t = 0; t < kThreads; t++)
    for (int k = 0; k < kKeys; k++) {
      std::string key = "T" + std::to_string(t) + "K" + std::to_string(k);
      EXPECT_EQ(get(QN_PROFILE_DSN, "S", key.c_str()), key);
    }
  EXPECT_TRUE(strays().empty());
}

// The same with two processes, in both ways of writing.
TEST_F(Store, TwoProcessesLoseNoKey) {
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named temporaries" : "unnamed file");
    NamedTemporaries mode(named);
    write_file(path, "[S]\nA=1\n");
    constexpr int kKeys = 60;
    pid_t pids[2];
    for (int p = 0; p < 2; p++) {
      pids[p] = fork();
      ASSERT_GE(pids[p], 0);
      if (pids[p] == 0) {
        profile_handle *w = open_registry();
        set_config(w, path.c_str());
        int bad = 0;
        for (int k = 0; k < kKeys; k++) {
          std::string key = "P" + std::to_string(p) + "K" + std::to_string(k);
          bad += set_profile_string(w, QN_PROFILE_DSN, "S", key.c_str(), "v") != 0;
        }
        _exit(bad);
      }
    }
    for (pid_t pid : pids) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    int missing = 0;
    for (int p = 0; p < 2; p++)
      for (int k = 0; k < kKeys; k++)
        missing += get(QN_PROFILE_DSN, "S",
                       ("P" + std::to_string(p) + "K" + std::to_string(k)).c_str()) != "v";
    EXPECT_EQ(missing, 0);
    EXPECT_TRUE(strays().empty());
  }
}

// A writer killed at any step of a write, in another process: with an
// unnamed file nothing but the profile file and its backup is ever left;
// with named temporaries one may be left, and the next write removes it.
// The profile file holds the old or the new content, never anything else.
TEST_F(Store, WriterKilledAtAnyStepLeavesNothingBehind) {
  const std::string before = "[S]\nA=1\n", after = "[S]\nA = 2\n";
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named temporaries" : "unnamed file");
    NamedTemporaries mode(named);
    int kills = 0;
    for (long n = 1; n < 200; n++) {
      SCOPED_TRACE(n);
      write_file(path, before);
      std::remove((path + "~").c_str());
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        qn::IoFault f;
        f.nth = n;
        f.kill = true;
        qn::io_fault_arm(f);
        int r = set_profile_string(h, QN_PROFILE_DSN, "S", "A", "2");
        _exit(r == 0 ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      std::string now = read_file(path);
      EXPECT_TRUE(now == before || now == after) << now;
      if (!WIFSIGNALED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(now, after);
        break;
      }
      kills++;
      if (!named) {
        EXPECT_TRUE(strays().empty()) << strays()[0];
      } else {
        // The next write removes what the killed one left.
        ASSERT_EQ(set_profile_string(h, QN_PROFILE_DSN, "S", "B", "3"), 0) << registry_error(h);
        EXPECT_TRUE(strays().empty()) << strays()[0];
      }
    }
    EXPECT_GT(kills, 5);
  }
}

}  // namespace

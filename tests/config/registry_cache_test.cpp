// Profile store cache: answers exactly those of a scan, sees every edit
// (same size and second, another process), keeps only readable files and
// a few of them, and serves readers beside a writer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "config/fixtures/profile_store.h"
#include "config/fixtures/tempdir.h"
#include "internal/fileio.h"
#include "internal/registry_impl.h"
#include "qnsupp/registry.h"
#include "support/failalloc.h"

namespace {

using qntest::read_file;
using qntest::write_file;

constexpr long long kNever = LLONG_MAX;  // a margin no file meets: every read scans

struct Cache : qntest::ProfileStore {
  void SetUp() override {
    qn::profile_cache_clear();
    ProfileStore::SetUp();
  }
  void TearDown() override {
    qn::profile_cache_set_margin(-1);
    qn::profile_cache_clear();
    ProfileStore::TearDown();
  }
  std::string get(int kind, const char *section, const char *key, int size = 256) {
    std::vector<char> buf(static_cast<size_t>(size) + 1, '#');
    EXPECT_EQ(get_profile_string(h, kind, section, key, "<def>", buf.data(), size), 0)
        << registry_error(h);
    return buf.data();
  }
  // File reads made by fn.
  template <typename Fn>
  long reads_of(Fn fn) {
    qn::io_fault_arm({qn::IoOp::Read, LONG_MAX, 0, -1, false});
    fn();
    long n = qn::io_fault_calls();
    qn::io_fault_clear();
    return n;
  }
};

using CacheConcurrency = Cache;

const char kRich[] =
    "# comment\n"
    "[Sales]\n"
    "Driver = /lib/drv.so\n"
    "Port=  5000  \n"
    " Lead=hidden\n"
    "Empty=\n"
    "Dup=\n"
    "Dup=second\n"
    "Dup=third\n"
    "=nokey\n"
    "Crlf = windows \r\n"
    "{settings}\n"
    "log_file = /tmp/t.log\n"
    "[SALES]\n"
    "Late=not reached\n"
    "[Hollow]\n"
    "# nothing\n"
    "[hollow]\n"
    "Key=second hollow\n"
    "[Left]\n"
    "A=1\n"
    "(x)\n"
    "B=2\n"
    "[Left]\n"
    "C=3\n"
    "{cfg}\n"
    "A=1\n"
    "[Broken\n"
    "B=2\n"
    "(cfg)\n"
    "A=paren\n"
    "{end}\n"
    "Z=last";

// Every lookup a test tries: the sections and keys of kRich in two
// spellings, and some that are absent.
std::vector<std::pair<std::string, std::string>> lookups() {
  const char *sections[] = {"Sales", "sales", "settings", "Hollow", "Left",
                            "cfg",   "end",   "x",        "None",   "Broken"};
  const char *keys[] = {"Driver",   "PORT", " Lead", "Lead", "Empty", "Dup", "",  "Crlf",
                        "log_file", "Late", "Key",   "A",    "B",     "C",   "Z", "missing"};
  std::vector<std::pair<std::string, std::string>> out;
  for (auto s : sections)
    for (auto k : keys) out.emplace_back(s, k);
  return out;
}

// Differential: with the cache answering, every lookup of every kind and
// buffer size reads as a scan of the file reads it.
TEST_F(Cache, AnswersExactlyAsAScan) {
  write_file(path, kRich);
  std::vector<std::string> scanned, cached;
  qn::profile_cache_set_margin(kNever);
  for (int kind : {0, 1, 2, 5})
    for (auto &[s, k] : lookups())
      for (int size : {1, 4, 256}) scanned.push_back(get(kind, s.c_str(), k.c_str(), size));
  EXPECT_EQ(qn::profile_cache_size(), 0);

  qn::profile_cache_set_margin(0);
  get(QN_PROFILE_DSN, "Sales", "Port");  // fills the entry
  EXPECT_EQ(qn::profile_cache_size(), 1);
  long reads = reads_of([&] {
    for (int kind : {0, 1, 2, 5})
      for (auto &[s, k] : lookups())
        for (int size : {1, 4, 256}) cached.push_back(get(kind, s.c_str(), k.c_str(), size));
  });
  EXPECT_EQ(reads, 0);  // all answered from memory
  ASSERT_EQ(cached.size(), scanned.size());
  for (size_t i = 0; i < cached.size(); i++) EXPECT_EQ(cached[i], scanned[i]) << i;
  EXPECT_EQ(get(QN_PROFILE_DSN, "Sales", "Port"), "5000");
  EXPECT_EQ(get(QN_PROFILE_DSN, "Sales", "Dup"), "second");
  EXPECT_EQ(get(QN_PROFILE_DSN, "hollow", "Key"), "second hollow");
  EXPECT_EQ(get(QN_PROFILE_DSN, "Left", "C"), "<def>");
  EXPECT_EQ(get(QN_PROFILE_SETTINGS, "end", "Z"), "last");
}

// An edit in place of the same size within the same second is seen: the
// file changed too recently to be trusted, so it is read again.
TEST_F(Cache, EditOfSameSizeInTheSameSecondIsSeen) {
  write_file(path, "[S]\nK=aaaa\n");
  EXPECT_EQ(get(QN_PROFILE_DSN, "S", "K"), "aaaa");
  struct stat first;
  ASSERT_EQ(stat(path.c_str(), &first), 0);
  write_file(path, "[S]\nK=bbbb\n");
  // The same modification time to the nanosecond as the first content.
  struct timespec times[2] = {first.st_atim, first.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_EQ(get(QN_PROFILE_DSN, "S", "K"), "bbbb");

  // Even with every file trusted at once, the change time tells the edit.
  qn::profile_cache_set_margin(0);
  EXPECT_EQ(get(QN_PROFILE_DSN, "S", "K"), "bbbb");
  ASSERT_EQ(stat(path.c_str(), &first), 0);
  write_file(path, "[S]\nK=cccc\n");
  times[0] = first.st_atim;
  times[1] = first.st_mtim;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_EQ(get(QN_PROFILE_DSN, "S", "K"), "cccc");
}

// Another process rewrites the file; the next read here sees it.
TEST_F(Cache, RewriteByAnotherProcessIsSeen) {
  qn::profile_cache_set_margin(0);
  write_file(path, "[S]\nK=old\n");
  EXPECT_EQ(get(QN_PROFILE_DSN, "S", "K"), "old");
  EXPECT_EQ(reads_of([&] { EXPECT_EQ(get(QN_PROFILE_DSN, "S", "K"), "old"); }), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    profile_handle *w = open_registry();
    set_config(w, path.c_str());
    _exit(set_profile_string(w, QN_PROFILE_DSN, "S", "K", "new") == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(get(QN_PROFILE_DSN, "S", "K"), "new");
  // A write through this process replaces what the cache held.
  ASSERT_EQ(set_profile_string(h, QN_PROFILE_DSN, "S", "K", "mine"), 0);
  EXPECT_EQ(get(QN_PROFILE_DSN, "S", "K"), "mine");
}

// A file that cannot be read is never cached; a read error is no answer.
TEST_F(Cache, UnreadableFilesAreNotCached) {
  qn::profile_cache_set_margin(0);
  write_file(path, "[S]\nK=v\n");
  char buf[16];
  qn::io_fault_arm({qn::IoOp::Open, 1, EACCES, -1, false});
  EXPECT_EQ(get_profile_string(h, QN_PROFILE_DSN, "S", "K", "d", buf, sizeof buf),
            QN_PROFILE_FAILED);
  EXPECT_STREQ(buf, "d");
  EXPECT_EQ(qn::profile_cache_size(), 0);
  qn::io_fault_arm({qn::IoOp::Read, 1, EIO, -1, false});
  EXPECT_EQ(get_profile_string(h, QN_PROFILE_DSN, "S", "K", "d", buf, sizeof buf),
            QN_PROFILE_FAILED);
  EXPECT_STREQ(buf, "d");
  EXPECT_EQ(qn::profile_cache_size(), 0);
  qn::io_fault_clear();
  EXPECT_EQ(get(QN_PROFILE_DSN, "S", "K"), "v");
  EXPECT_EQ(qn::profile_cache_size(), 1);
  // A missing file after a cached read gives the open failure again.
  std::remove(path.c_str());
  EXPECT_EQ(get_profile_string(h, QN_PROFILE_DSN, "S", "K", "d", buf, sizeof buf),
            QN_PROFILE_FAILED);
  EXPECT_STREQ(buf, "d");
}

// A few files are kept, the least recently used dropped first; the read
// hook still answers every data-source read itself.
TEST_F(Cache, KeepsAFewFilesAndNeverTheHook) {
  qn::profile_cache_set_margin(0);
  std::vector<std::string> files;
  for (int i = 0; i < 12; i++) {
    files.push_back(dir.file("f" + std::to_string(i)));
    write_file(files.back(), "[S]\nK=" + std::to_string(i) + "\n");
  }
  for (int round = 0; round < 2; round++)
    for (int i = 0; i < 12; i++) {
      set_config(h, files[static_cast<size_t>(i)].c_str());
      EXPECT_EQ(get(QN_PROFILE_DSN, "S", "K"), std::to_string(i));
      set_config(h, files[0].c_str());  // file 0 stays the most recently used
      EXPECT_EQ(get(QN_PROFILE_DSN, "S", "K"), "0");
    }
  EXPECT_EQ(qn::profile_cache_size(), 8);
  set_config(h, files[0].c_str());
  EXPECT_EQ(reads_of([&] { get(QN_PROFILE_DSN, "S", "K"); }), 0);
  set_config(h, files[1].c_str());
  EXPECT_GT(reads_of([&] { get(QN_PROFILE_DSN, "S", "K"); }), 0);  // long dropped

  static int calls = 0;
  calls = 0;
  set_ini_function(
      h, [](const char *, const char *, const char *, char *buffer, int size, const char *) {
        std::snprintf(buffer, static_cast<size_t>(size), "hook %d", ++calls);
        return 0;
      });
  EXPECT_EQ(get(QN_PROFILE_DSN, "S", "K"), "hook 1");
  EXPECT_EQ(get(QN_PROFILE_DSN, "S", "K"), "hook 2");
}

// Memory short while an entry is built: the read still answers from the
// file, and nothing is leaked.
TEST_F(Cache, ShortMemoryFallsBackToAScan) {
  qn::profile_cache_set_margin(0);
  write_file(path, kRich);
  qntest::LiveBlocks live;
  long n = qntest::sweep_alloc_failures([&](long) {
    bool cached = qn::profile_cache_size() == 1;
    EXPECT_EQ(get(QN_PROFILE_DSN, "Sales", "Port"), "5000");
    bool now = qn::profile_cache_size() == 1;
    qn::profile_cache_clear();
    return cached || now;
  });
  EXPECT_GT(n, 1);
  EXPECT_EQ(live.count(), 0);
}

// Readers in several threads beside a writer: each read gives the old or
// the new value, never the default; after the writer, the last value.
// ctest-label: concurrency
TEST_F(CacheConcurrency, ReadersBesideAWriterSeeOldOrNew) {
  qn::profile_cache_set_margin(0);
  std::string pad;
  for (int i = 0; i < 200; i++) pad += "Pad" + std::to_string(i) + "=x\n";
  write_file(path, "[S]\n" + pad + "Port=A\n");
  std::atomic<bool> done{false};
  std::atomic<long> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; t++)
    readers.emplace_back([&] {
      profile_handle *r = open_registry();
      set_config(r, path.c_str());
      long reads = 0;
      while (!done || reads < 10) {
        char buf[8];
        if (get_profile_string(r, QN_PROFILE_DSN, "S", "Port", "none", buf, sizeof buf) != 0 ||
            (std::strcmp(buf, "A") != 0 && std::strcmp(buf, "B") != 0))
          bad++;
        reads++;
      }
      close_registry(r);
    });
  profile_handle *w = open_registry();
  set_config(w, path.c_str());
  for (int i = 0; i < 40; i++)
    EXPECT_EQ(set_profile_string(w, QN_PROFILE_DSN, "S", "Port", i % 2 ? "A" : "B"), 0)
        << registry_error(w);
  close_registry(w);
  done = true;
  for (auto &t : readers) t.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(get(QN_PROFILE_DSN, "S", "Port"), "A");
}

}  // namespace

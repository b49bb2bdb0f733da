// Profile store: handles, reading by the line rules, refused input, the
// read hook, and the ODBC installer library as a peer.
#include "qnsupp/registry.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "config/fixtures/profile_store.h"
#include "config/fixtures/tempdir.h"
#include "internal/fileio.h"
#include "internal/registry_impl.h"
#include "support/failalloc.h"

// The installer library's read function, declared here in its own terms.
extern "C" int SQLGetPrivateProfileString(const char *section, const char *key, const char *def,
                                          char *buffer, int size, const char *file);

namespace {

using qntest::read_file;
using qntest::write_file;

// Reads profile files through the base fixture's handle and compares values, return codes and
// error texts. Tests write the file at path, read it with get() where success is expected, and
// call get_profile_string directly where a failure is the point.
struct Store : qntest::ProfileStore {
  std::string get(int kind, const char *section, const char *key, int size = 256,
                  const char *def = "<def>") {
    // At least one byte is allocated, so data() can be passed and examined even for size 0.
    std::vector<char> buf(size > 0 ? size : 1, '#');
    int r = get_profile_string(h, kind, section, key, def, buf.data(), size);
    EXPECT_EQ(r, 0) << registry_error(h);
    // With size 0 nothing is written and no terminator exists, so strlen would run past the end.
    // The single fill character is returned instead.
    return std::string(buf.data(), size > 0 ? std::strlen(buf.data()) : 1);
  }
  // Names left in the directory apart from the profile file and its backup.
  std::vector<std::string> strays() {
    std::vector<std::string> out;
    for (auto &n : dir.entries())
      if (n != "odbc.ini" && n != "odbc.ini~") out.push_back(n);
    return out;
  }
};

const std::string kLong300(300, 'x');

// The text sets traps for the reader. [Hollow] has no entry before its repeat, and Key below the
// repeat is found; [sales] returns after [Other], and Late below it is not. "Long=" takes 5
// characters of the 255-character piece, which leaves 250 of its 300 v's as the value.
std::string read_fixture() {
  return "# first line is a comment\n"
         "[Sales]\n"
         "Driver = /lib/drv.so\n"
         "Port=  5000  \n"
         " Lead=hidden\n"
         "#Note=commented\n"
         "Empty=\n"
         "Blank =    \n"
         "Conn=a=b;c=d\n"
         "Long=" +
         std::string(300, 'v') +
         "\n"
         "Dup=first\n"
         "Dup=second\n"
         "Semi;colon = kept\n"
         "Cut=abcdef   ghij\n"
         "Crlf = windows \r\n"
         "{settings}\n"
         "log_file = /tmp/t.log\n"
         "[Other] trailing text\r\n"
         "Key=other\r\n"
         "(custom)\n"
         "Key=paren\n"
         "[sales]\n"
         "Late=not reached\n"
         "[Hollow]\n"
         "# no entry here\n"
         "[Hollow]\n"
         "Key=second hollow\n"
         "{cfg}\n"
         "A=1\n"
         "[Broken\n"
         "B=2\n"
         "[Tail]\n"
         "A=1\n"
         "[Broken\n"
         "B=2\n"
         "{cfg}\n"
         "C=3\n"
         "{end}\n"
         "C=3";  // no line feed at the end
}

TEST_F(Store, ReadsByTheLineRules) {
  write_file(path, read_fixture());
  struct Case {
    // Kind 0 finds sections in braces, kind 1 in parentheses and kind 2 in square brackets. The
    // same name in another bracket style is a different section.
    int kind;
    const char *section, *key;
    // The size includes the terminator. For "abcdef   ghij", size 10 keeps 9 characters, "abcdef"
    // and three blanks, and the blanks are then removed. Size 11 keeps 10 characters ending in
    // "g", so the inner blanks stay.
    int size;
    std::string want;
  } cases[] = {
      {2, "sales", "PORT", 256, "5000"},  // case, trailing blanks
      {2, "Sales", "Driver", 256, "/lib/drv.so"},
      {2, "Sales", "Lead", 256, "<def>"},  // the key in the file starts with a blank
      {2, "Sales", " Lead", 256, "hidden"},
      {2, "Sales", "#Note", 256, "<def>"},  // comments are not entries
      {2, "Sales", "Empty", 256, "<def>"},
      {2, "Sales", "Blank", 256, "<def>"},
      {2, "Sales", "Conn", 256, "a=b;c=d"},
      {2, "Sales", "Long", 512, std::string(250, 'v')},  // a line is read in 255-character pieces
      {2, "Sales", "Long", 16, std::string(15, 'v')},    // cut to size - 1
      {2, "Sales", "Cut", 10, "abcdef"},                 // cut, then end blanks removed
      {2, "Sales", "Cut", 11, "abcdef   g"},
      {2, "Sales", "Cut", 1, ""},
      {2, "Sales", "Dup", 256, "first"},
      {2, "Sales", "Semi;colon", 256, "kept"},
      {2, "Sales", "Crlf", 256, "windows"},
      {2, "Sales", "Missing", 256, "<def>"},
      {2, "Nowhere", "Port", 256, "<def>"},
      {0, "settings", "log_file", 256, "/tmp/t.log"},
      {0, "SETTINGS", "LOG_FILE", 256, "/tmp/t.log"},
      {2, "settings", "log_file", 256, "<def>"},
      {1, "settings", "log_file", 256, "<def>"},
      {2, "Other", "Key", 256, "other"},  // text after the bracket is ignored
      {7, "Other", "Key", 256, "other"},  // any other kind reads as data sources
      {1, "custom", "Key", 256, "paren"},
      {0, "custom", "Key", 256, "<def>"},
      {2, "sales", "Late", 256, "<def>"},  // the scan ends at [Other]
      {2, "Hollow", "Key", 256, "second hollow"},
      {0, "cfg", "A", 256, "1"},
      {0, "cfg", "B", 256, "<def>"},  // "[Broken" ends {cfg} for kind 0
      {2, "Tail", "B", 256, "2"},     // and changes nothing for kind 2
      {0, "cfg", "C", 256, "<def>"},  // the scan ends at the second {cfg}
      {0, "end", "C", 256, "3"},      // the last line has no line feed
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + c.section + "/" + c.key);
    EXPECT_EQ(get(c.kind, c.section, c.key, c.size), c.want);
    // A missing section or key is a successful read that gives the default, so the error text
    // stays at its initial value.
    EXPECT_STREQ(registry_error(h), "Unknown error");
  }
}

TEST_F(Store, ReadWritesNothingOutsideTheBuffer) {
  write_file(path, "[S]\nK=value\n");
  char buf[8];
  std::memset(buf, '#', sizeof buf);
  // Size 0 succeeds without touching the buffer, not even to write a terminator.
  EXPECT_EQ(get_profile_string(h, QN_PROFILE_DSN, "S", "K", "def", buf, 0), 0);
  EXPECT_EQ(buf[0], '#');
  EXPECT_EQ(get_profile_string(h, QN_PROFILE_DSN, "S", "K", "def", buf, 4), 0);
  EXPECT_STREQ(buf, "val");
  // Size 4 allows three characters and a terminator in buf[3], so buf[4] is the first byte that
  // must keep its fill.
  EXPECT_EQ(buf[4], '#');
  EXPECT_EQ(get_profile_string(h, QN_PROFILE_DSN, "S", "none", nullptr, buf, 4), 0);
  EXPECT_STREQ(buf, "");  // a null default reads as ""
}

TEST_F(Store, MissingFileGivesDefaultAndMinusOne) {
  char buf[32];
  EXPECT_EQ(get_profile_string(h, QN_PROFILE_DSN, "S", "K", "def", buf, sizeof buf),
            QN_PROFILE_FAILED);
  // The default is delivered even when the call fails, so a caller that ignores the result still
  // has a terminated string.
  EXPECT_STREQ(buf, "def");
  std::string want = "Failed to open " + path + " for input, " + std::strerror(ENOENT);
  EXPECT_EQ(registry_error(h), want);
}

TEST_F(Store, ReadErrorIsNoAnswer) {
  write_file(path, "[S]\nK=value\n");
  // The file exists and holds the key, so only the injected error can cause the default below.
  qn::io_fault_arm({qn::IoOp::Read, 1, EIO, -1, false});
  char buf[32];
  EXPECT_EQ(get_profile_string(h, QN_PROFILE_DSN, "S", "K", "def", buf, sizeof buf),
            QN_PROFILE_FAILED);
  EXPECT_STREQ(buf, "def");
  EXPECT_EQ(registry_error(h), "Failed to read " + path + ", " + std::strerror(EIO));
}

// The handle-free read answers as get_profile_string and says why it
// failed instead of writing a handle.
TEST_F(Store, HandleFreeReadAnswersAsTheHandleRead) {
  write_file(path, "{settings}\nlog_file = /tmp/t.log\n");
  char buf[32];
  // Starts with a failure recorded, so the successful read has to reset it to None to pass.
  qn::ProfileReadError err{qn::ProfileReadError::Read, 1};
  EXPECT_EQ(qn::profile_read(path.c_str(), QN_PROFILE_SETTINGS, "settings", "log_file", "d", buf,
                             sizeof buf, &err),
            QN_OK);
  EXPECT_STREQ(buf, "/tmp/t.log");
  EXPECT_EQ(err.what, qn::ProfileReadError::None);
  EXPECT_EQ(qn::profile_read(dir.file("absent").c_str(), QN_PROFILE_SETTINGS, "settings",
                             "log_file", "d", buf, sizeof buf, &err),
            QN_PROFILE_FAILED);
  EXPECT_STREQ(buf, "d");
  EXPECT_EQ(err.what, qn::ProfileReadError::Open);
  EXPECT_EQ(err.error, ENOENT);
  qn::io_fault_arm({qn::IoOp::Read, 1, EIO, -1, false});
  // The error argument is optional: a failing read with a null pointer still returns its code and
  // fills in the default.
  EXPECT_EQ(qn::profile_read(path.c_str(), QN_PROFILE_SETTINGS, "settings", "log_file", "d", buf,
                             sizeof buf, nullptr),
            QN_PROFILE_FAILED);
  EXPECT_STREQ(buf, "d");
}

TEST_F(Store, BadArgumentsAndNullHandle) {
  write_file(path, "[S]\nK=value\n");
  char buf[16];
  EXPECT_EQ(get_profile_string(h, QN_PROFILE_DSN, nullptr, "K", "d", buf, sizeof buf),
            QN_PROFILE_FAILED);
  EXPECT_STREQ(buf, "d");
  EXPECT_STREQ(registry_error(h), "No section or key given");
  EXPECT_EQ(set_profile_string(h, QN_PROFILE_DSN, "S", nullptr, "v"), QN_PROFILE_FAILED);
  EXPECT_STREQ(registry_error(h), "No section or key given");
  // Without a handle there is nowhere to store an error text, yet the default still reaches the
  // buffer.
  EXPECT_EQ(get_profile_string(nullptr, QN_PROFILE_DSN, "S", "K", "d", buf, sizeof buf),
            QN_PROFILE_FAILED);
  EXPECT_STREQ(buf, "d");
  EXPECT_EQ(set_profile_string(nullptr, QN_PROFILE_DSN, "S", "K", "v"), QN_PROFILE_FAILED);
  EXPECT_EQ(registry_error(nullptr), nullptr);
  EXPECT_STREQ(get_default(nullptr, "K", buf, sizeof buf), "");
  // The refused writes must have left the file as it was.
  EXPECT_EQ(read_file(path), "[S]\nK=value\n");
  close_registry(nullptr);
}

// The handle's fields, in their published order, on LP64.
static_assert(offsetof(profile_handle, config_file) == 0);
// Callers compiled against this layout reach the fields by offset, so moving or resizing one would
// break them. The 256 bytes before dsn hold a path of 255 characters and its terminator.
static_assert(offsetof(profile_handle, dsn) == 256);
static_assert(offsetof(profile_handle, ini_function) == 512);
static_assert(offsetof(profile_handle, error_text) == 520);
// From error_text at 520 to the end there are 512 bytes.
static_assert(sizeof(profile_handle) == 1032);

TEST(StoreHandle, OpensWithDefaultsAndFailsCleanlyWithoutMemory) {
  profile_handle *h = open_registry();
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(h->config_file, "odbc.ini");
  EXPECT_STREQ(h->dsn, "");
  EXPECT_EQ(h->ini_function, nullptr);
  EXPECT_STREQ(registry_error(h), "Unknown error");
  set_config(h, "/x/y.ini");
  set_dsn(h, "Sales");
  EXPECT_STREQ(h->config_file, "/x/y.ini");
  EXPECT_STREQ(h->dsn, "Sales");
  // Null restores the defaults, which is different from an overlong path, where config_file
  // becomes empty.
  set_config(h, nullptr);
  set_dsn(h, nullptr);
  EXPECT_STREQ(h->config_file, "odbc.ini");
  EXPECT_STREQ(h->dsn, "");
  close_registry(h);

  // Created after the first handle is closed, so that only blocks from the sweep are counted.
  qntest::LiveBlocks live;
  long n = qntest::sweep_alloc_failures([](long) {
    profile_handle *p = open_registry();
    if (!p) return false;
    close_registry(p);
    return true;
  });
  // The first attempt fails its one allocation and the second succeeds. Another allocation in
  // open_registry would raise this number.
  EXPECT_EQ(n, 2);  // the handle is one block
  EXPECT_EQ(live.count(), 0);
}

TEST_F(Store, OverlongPathsAndNamesAreRefusedNotCut) {
  write_file(path, "[S]\nK=value\n{default}\nK=dflt\n");
  std::string longpath = path + "/" + kLong300;
  set_config(h, longpath.c_str());
  // A refused path leaves the name empty instead of keeping the earlier path or falling back to
  // odbc.ini. Reads and writes then fail with the length message until a usable path is set.
  EXPECT_STREQ(h->config_file, "");
  char buf[32];
  EXPECT_EQ(get_profile_string(h, QN_PROFILE_DSN, "S", "K", "d", buf, sizeof buf),
            QN_PROFILE_FAILED);
  EXPECT_STREQ(buf, "d");
  EXPECT_STREQ(registry_error(h), "Profile file name is longer than 255 characters");
  EXPECT_EQ(set_profile_string(h, QN_PROFILE_DSN, "S", "K", "new"), QN_PROFILE_FAILED);
  EXPECT_STREQ(registry_error(h), "Profile file name is longer than 255 characters");
  EXPECT_EQ(read_file(path), "[S]\nK=value\n{default}\nK=dflt\n");

  // 255 characters fit; 256 do not.
  std::string p255 = dir.file(std::string(255 - dir.path().size() - 1, 'p'));
  // The name is the directory, a slash and enough p's to reach 255. A directory path of 20
  // characters would get 234 of them.
  ASSERT_EQ(p255.size(), 255u);
  set_config(h, p255.c_str());
  EXPECT_EQ(h->config_file, p255);
  set_config(h, (p255 + "q").c_str());
  EXPECT_STREQ(h->config_file, "");

  set_config(h, path.c_str());  // a path that fits makes the handle usable again
  EXPECT_EQ(get(QN_PROFILE_DSN, "S", "K"), "value");

  EXPECT_EQ(set_dsn(h, std::string(256, 'd').c_str()), QN_PROFILE_FAILED);
  // The fill shows that get_default itself writes the empty string.
  std::memset(buf, '#', sizeof buf);
  // A refused name must not behave like an unset one: {default} does hold K, but it is not
  // consulted until the name is set to "" below.
  EXPECT_STREQ(get_default(h, "K", buf, sizeof buf), "");
  EXPECT_STREQ(registry_error(h), "Data source name is longer than 253 characters");
  set_dsn(h, "");
  EXPECT_STREQ(get_default(h, "K", buf, sizeof buf), "dflt");
}

TEST_F(Store, DefaultsComeFromTheDataSourceOrSectionDefault) {
  write_file(path, "{default}\nblob_path=/d\n[Sales]\nblob_path=/s\n");
  char buf[32];
  // The result is the caller's own buffer, so there is nothing to free and it lives as long as
  // that buffer.
  EXPECT_EQ(get_default(h, "blob_path", buf, sizeof buf), buf);
  EXPECT_STREQ(buf, "/d");
  // Setting a name moves the lookup from {default} to the square-bracket section, whose name
  // matches without regard to case.
  set_dsn(h, "sales");
  EXPECT_STREQ(get_default(h, "blob_path", buf, sizeof buf), "/s");
  set_dsn(h, "Absent");
  EXPECT_STREQ(get_default(h, "blob_path", buf, sizeof buf), "");  // no fall back to {default}
}

// The read hook: kind-2 reads go to it, with "ODBC.INI", and never read the
// file; other kinds read the file.
struct HookCall {
  std::string section, key, def, file;
  int size = 0;
  int calls = 0;
};
// The hook is a plain function pointer with no context argument, so it records its calls in a
// global. A test that counts calls has to reset it first.
HookCall g_hook;

int fake_hook(const char *section, const char *key, const char *def, char *buffer, int size,
              const char *file) {
  // The strings are copied because the pointers may not outlive the call. Assigning a null pointer
  // to a std::string is undefined, so the store must pass real strings here.
  g_hook.section = section;
  g_hook.key = key;
  g_hook.def = def;
  g_hook.size = size;
  g_hook.file = file;
  g_hook.calls++;
  std::snprintf(buffer, static_cast<size_t>(size), "from hook");
  // An odd value on purpose: the read must still return 0, which shows that the hook's result is
  // not passed on.
  return 99;
}

TEST_F(Store, HookAnswersDataSourceReadsOnly) {
  g_hook = {};
  set_ini_function(h, fake_hook);
  EXPECT_EQ(h->ini_function, &fake_hook);
  char buf[32];
  // No file exists: the hook answers and the file is never opened.
  EXPECT_EQ(get_profile_string(h, QN_PROFILE_DSN, "Sales", "Port", "dflt", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "from hook");
  EXPECT_EQ(g_hook.calls, 1);
  EXPECT_EQ(g_hook.section, "Sales");
  EXPECT_EQ(g_hook.key, "Port");
  EXPECT_EQ(g_hook.def, "dflt");
  EXPECT_EQ(g_hook.size, 32);
  // The hook gets this fixed name and not the path set on the handle.
  EXPECT_EQ(g_hook.file, "ODBC.INI");

  write_file(path, "{settings}\nlog_file=/t\n[Sales]\nPort=1\n");
  EXPECT_EQ(get(QN_PROFILE_SETTINGS, "settings", "log_file"), "/t");
  // A driver read looks for "(Sales)" in the file, finds only "[Sales]" and gives the default. The
  // call count below confirms that the hook was not asked.
  EXPECT_EQ(get(QN_PROFILE_DRIVER, "Sales", "Port"), "<def>");
  EXPECT_EQ(g_hook.calls, 1);
  set_dsn(h, "Sales");
  EXPECT_STREQ(get_default(h, "Port", buf, sizeof buf), "from hook");
  // get_default passes an empty default, so a key that is not found reads as "".
  EXPECT_EQ(g_hook.def, "");
  EXPECT_EQ(g_hook.calls, 2);
  // Writes never use the hook.
  EXPECT_EQ(set_profile_string(h, QN_PROFILE_DSN, "Sales", "Port", "2"), 0);
  EXPECT_EQ(g_hook.calls, 2);
  set_ini_function(h, nullptr);
  // With the hook gone the read comes from the file again and shows that the write above went
  // there.
  EXPECT_EQ(get(QN_PROFILE_DSN, "Sales", "Port"), "2");
}

// The installer library reads the user file named by ODBCINI and the system
// file in the directory ODBCSYSINI; both point into the test's directory.
struct InstallerPeer : Store {
  // Numbers the defaults made by fresh_default within one test.
  int misses = 0;
  void SetUp() override {
    // The base fixture goes first because the paths below are built from its directory.
    Store::SetUp();
    ASSERT_EQ(mkdir(dir.file("sys").c_str(), 0700), 0);
    // Empty system files keep the machine's own data sources out of the answers.
    write_file(dir.file("sys/odbc.ini"), "");
    write_file(dir.file("sys/odbcinst.ini"), "");
    // The environment belongs to the whole process, so TearDown has to unset both variables or
    // later tests would still see these paths.
    setenv("ODBCSYSINI", dir.file("sys").c_str(), 1);
    setenv("ODBCINI", dir.file("user.ini").c_str(), 1);
  }
  void TearDown() override {
    // rmdir removes only an empty directory, so both files have to go first, and all of it before
    // the base fixture's TearDown.
    std::remove(dir.file("sys/odbc.ini").c_str());
    std::remove(dir.file("sys/odbcinst.ini").c_str());
    rmdir(dir.file("sys").c_str());
    unsetenv("ODBCSYSINI");
    unsetenv("ODBCINI");
    Store::TearDown();
  }
  // A default seen nowhere before, so the library's answer cache cannot
  // answer for the file.
  std::string fresh_default() { return "\x01miss" + std::to_string(++misses) + dir.path(); }
};

TEST_F(InstallerPeer, AnswersDataSourceReadsAsTheReadHook) {
  // The two files give Port different values, 7000 and 5000, so the answer itself shows which
  // reader supplied it.
  write_file(dir.file("user.ini"), "[Sales]\nPort = 7000\nDriver=/peer/drv.so\n");
  write_file(path, "{settings}\nlog_file = /tmp/t.log\n[Sales]\nPort = 5000\n");
  // The library function has the hook's signature and is installed directly, without an adapter.
  set_ini_function(h, SQLGetPrivateProfileString);
  EXPECT_EQ(get(QN_PROFILE_DSN, "Sales", "Port"), "7000");
  EXPECT_EQ(get(QN_PROFILE_DSN, "sales", "Driver"), "/peer/drv.so");
  std::string def = fresh_default();
  EXPECT_EQ(get(QN_PROFILE_DSN, "Sales", "Absent", 256, def.c_str()), def);
  EXPECT_EQ(get(QN_PROFILE_SETTINGS, "settings", "log_file"), "/tmp/t.log");
  set_ini_function(h, nullptr);
  EXPECT_EQ(get(QN_PROFILE_DSN, "Sales", "Port"), "5000");
}

// On files in the subset both readers understand, every key of every data
// source reads the same through this store and through the installer.
TEST_F(InstallerPeer, ReadsTheSameAsTheInstaller) {
  // Some lookups name absent keys or sections, such as User, Nope and k3 in [A]. For those, both
  // readers have to return the default they were given.
  struct File {
    const char *text;
    std::vector<std::pair<const char *, const char *>> lookups;
  } files[] = {
      {"[Sales]\nDriver = /lib/drv.so\nPort=  5000  \nHost =db.example\n",
       {{"Sales", "Driver"},
        {"sales", "PORT"},
        {"Sales", "Host"},
        {"Sales", "User"},
        {"Nope", "Driver"}}},
      {"# comment\n[A]\nk1 = one\nk2 = two words\n\n[B]\nk1 = bee\nk3=x=y\n",
       {{"A", "k1"}, {"A", "k2"}, {"B", "k1"}, {"B", "k3"}, {"A", "k3"}, {"b", "K1"}}},
      {"[Win]\r\nServer = host\r\nDatabase = db \r\n[Next]\r\nServer = other\r\n",
       {{"Win", "Server"}, {"Win", "Database"}, {"Next", "Server"}}},
      {"[Mixed Case Name]\nSome Key = Some Value\nTabbed\t=\tvalue\t\n",
       {{"mixed case name", "some key"}, {"Mixed Case Name", "Tabbed"}}},
  };
  for (const auto &f : files) {
    SCOPED_TRACE(f.text);
    write_file(dir.file("user.ini"), f.text);
    // ODBCINI names this same file, so both readers work on identical bytes. No hook is set in
    // this test; with one, the library would be compared with itself.
    set_config(h, dir.file("user.ini").c_str());
    for (const auto &[section, key] : f.lookups) {
      SCOPED_TRACE(std::string(section) + "/" + key);
      // One default serves both calls, so a key that neither reader finds still compares equal,
      // while a miss by just one of them shows up as a difference.
      std::string def = fresh_default();
      char peer[256];
      SQLGetPrivateProfileString(section, key, def.c_str(), peer, sizeof peer, "ODBC.INI");
      EXPECT_EQ(get(QN_PROFILE_DSN, section, key, 256, def.c_str()), peer);
    }
  }
}

}  // namespace

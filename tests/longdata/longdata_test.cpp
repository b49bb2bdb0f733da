// Long buffers against real spill files in a temporary directory named by
// "blob_path" in a temporary odbc.ini.
#include "qnsupp/longdata.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "internal/fileio.h"
#include "support/failalloc.h"

namespace {

// An empty TMPDIR counts as unset. mkdtemp writes the chosen name over the X characters, so it
// needs a writable, terminated buffer and not the string's c_str. An empty result means failure,
// which the fixtures check before they build any path from it.
std::string make_temp_dir() {
  const char *base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/qnlong.XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) return "";
  return buf.data();
}

// A directory that cannot be opened gives the same empty list as an empty one.
std::vector<std::string> dir_entries(const std::string &dir) {
  std::vector<std::string> names;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
        names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

void write_file(const std::string &path, const std::string &text) {
  FILE *f = std::fopen(path.c_str(), "w");
  // A failed ASSERT leaves only this helper, not the test that called it.
  ASSERT_NE(f, nullptr) << path;
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

std::string read_file(const std::string &path) {
  std::string text;
  if (FILE *f = std::fopen(path.c_str(), "r")) {
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
  }
  return text;
}

// The counter value a spill path was made with (its last five or more hex
// digits before ".tmp").
unsigned counter_of(const char *path) {
  std::string p(path);
  // For "/tmp/blob0012a00007.tmp" the offset of 10 skips "/blob" and "0012a", leaving "00007.tmp";
  // strtoul stops at the dot and gives 7. Searching from the right keeps a directory whose name
  // begins with blob from being taken for the file. The offset holds for a pid of at most five hex
  // digits.
  std::string tail = p.substr(p.rfind("/blob") + 10);  // after "/blob" and five pid digits
  return static_cast<unsigned>(std::strtoul(tail.c_str(), nullptr, 16));
}

class LongBuffer : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = make_temp_dir();
    ASSERT_FALSE(root_.empty());
    spill_ = root_ + "/spill";
    ASSERT_EQ(mkdir(spill_.c_str(), 0700), 0);
    ini_ = root_ + "/odbc.ini";
    set_blob_path(spill_);
    profile_ = open_registry();
    ASSERT_NE(profile_, nullptr);
    set_config(profile_, ini_.c_str());
    memory_ = qn_mem_alloc_handle(nullptr);
    ASSERT_NE(memory_, nullptr);
  }
  // The order matters. An armed fault is cleared first so that it cannot strike the cleanup, and
  // the memory handle goes before the directories because releasing it closes the spill files
  // still open.
  void TearDown() override {
    qn::io_fault_clear();
    qn_mem_release_handle(memory_);
    close_registry(profile_);
    for (const std::string &name : dir_entries(spill_)) {
      // An entry may be a file or a directory made by a test, so both calls are tried; the one
      // that does not apply fails without effect.
      unlink((spill_ + "/" + name).c_str());
      rmdir((spill_ + "/" + name).c_str());
    }
    rmdir(spill_.c_str());
    for (const std::string &name : dir_entries(root_)) unlink((root_ + "/" + name).c_str());
    rmdir(root_.c_str());
  }
  void set_blob_path(const std::string &dir) {
    // Rewriting the file is enough to redirect the next make(): DirectoryChoice changes the
    // setting several times while the same profile handle stays open.
    write_file(ini_, "{default}\nblob_path = " + dir + "\n");
  }
  long_buffer *make(int32_t sql_type = SQL_LONGVARCHAR) {
    return allocate_long_buffer(memory_, 11, 22, profile_, sql_type);
  }
  long_buffer *make_with(const char *text, int32_t sql_type = SQL_LONGVARCHAR) {
    long_buffer *b = make(sql_type);
    if (b != nullptr) {
      // The length comes from strlen, so the text must not contain a zero byte. Appending leaves
      // the rewind to the caller, so it is done here and tests start reading at the first byte.
      EXPECT_EQ(append_to_long_buffer(b, text, static_cast<int32_t>(std::strlen(text))), QN_OK);
      rewind_long_buffer(b);
    }
    return b;
  }
  // Reads the whole value as text in pieces of the given size.
  static std::string read_all(long_buffer *b, int32_t piece) {
    // The piece must be at least 2. A text buffer of one byte holds just the terminator, reports
    // QN_TRUNCATED and does not advance, so the loop would never end. Pieces are joined as C
    // strings, so this suits values without zero bytes.
    std::string all;
    std::vector<char> out(static_cast<size_t>(piece));
    int r;
    do {
      r = extract_from_long_buffer(b, out.data(), piece, nullptr, 0);
      if (r < 0) return "<read error>";
      all += out.data();
    } while (r == QN_TRUNCATED);
    return all;
  }

  std::string root_, spill_, ini_;
  profile_handle *profile_ = nullptr;
  mem_handle *memory_ = nullptr;
};

TEST_F(LongBuffer, SpillFilesAreNamedByPidAndCounterAndLeaveNoName) {
  long_buffer *a = make();
  long_buffer *b = make();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  char want[QN_LONG_PATH_SIZE];
  // The counter is taken from the first path because it runs on through the whole process and
  // other tests have already moved it. What can be checked is the form of the name and that the
  // next buffer gets n + 1.
  unsigned n = counter_of(a->path);
  std::snprintf(want, sizeof want, "%s/blob%05x%05x.tmp", spill_.c_str(),
                static_cast<unsigned>(getpid()), n);
  EXPECT_STREQ(a->path, want);
  std::snprintf(want, sizeof want, "%s/blob%05x%05x.tmp", spill_.c_str(),
                static_cast<unsigned>(getpid()), n + 1);
  EXPECT_STREQ(b->path, want);
  EXPECT_TRUE(dir_entries(spill_).empty());  // both names are gone already

  // The file is the caller's own: created 0600 (as far as the umask lets it).
  struct stat st;
  ASSERT_EQ(fstat(fileno(a->file), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
  // A link count of 0 means that the name was removed while the file is open. The system frees the
  // space when the last descriptor closes, so a process that dies leaves no spill file behind.
  EXPECT_EQ(st.st_nlink, 0u);
  EXPECT_EQ(a->owner_word1, 11);
  EXPECT_EQ(a->owner_word2, 22);
  EXPECT_EQ(a->position, 0);
  EXPECT_EQ(a->length, 0);
  EXPECT_EQ(a->is_null, 0);
  EXPECT_EQ(a->memory, memory_);
  EXPECT_EQ(a->profile, profile_);
}

TEST_F(LongBuffer, ExistingNameOrLinkAtTheNextNumberIsSkippedUntouched) {
  long_buffer *first = make();
  ASSERT_NE(first, nullptr);
  unsigned n = counter_of(first->path);
  unsigned pid = static_cast<unsigned>(getpid());
  char planted[QN_LONG_PATH_SIZE], link[QN_LONG_PATH_SIZE];
  // The next two numbers are blocked, n + 1 by a plain file and n + 2 by a symbolic link, so the
  // new buffer must land on n + 3. Opening without insisting on a new file would truncate the
  // first or write through the second into target.
  std::snprintf(planted, sizeof planted, "%s/blob%05x%05x.tmp", spill_.c_str(), pid, n + 1);
  std::snprintf(link, sizeof link, "%s/blob%05x%05x.tmp", spill_.c_str(), pid, n + 2);
  std::string target = root_ + "/target";
  write_file(planted, "planted");
  write_file(target, "target");
  ASSERT_EQ(symlink(target.c_str(), link), 0);

  long_buffer *b = make();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(counter_of(b->path), n + 3);
  ASSERT_EQ(append_to_long_buffer(b, "secret", SQL_NTS), QN_OK);
  // Flushing pushes out bytes that may still sit in the stream, so that a write gone to the wrong
  // file would show in the two reads below.
  ASSERT_EQ(std::fflush(b->file), 0);
  EXPECT_EQ(read_file(planted), "planted");
  EXPECT_EQ(read_file(target), "target");
  struct stat st;
  // lstat looks at the link itself; stat would follow it and report on target.
  ASSERT_EQ(lstat(link, &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  unlink(link);
  unlink(planted);
}

TEST_F(LongBuffer, DirectoryChoice) {
  // An empty setting means the system's temporary directory.
  set_blob_path("");
  long_buffer *b = make();
  ASSERT_NE(b, nullptr);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(std::string(b->path).rfind("/tmp/blob", 0), 0u) << b->path;

  // A missing directory gives no buffer.
  set_blob_path(root_ + "/missing");
  EXPECT_EQ(make(), nullptr);

  // A directory whose spill path does not fit in 127 characters is refused,
  // never cut: 108 characters is the most that fits.
  std::string deep = spill_ + "/" + std::string(108 - spill_.size() - 1, 'a');
  ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((deep + "b").c_str(), 0700), 0);
  set_blob_path(deep);
  long_buffer *fits = make();
  ASSERT_NE(fits, nullptr);
  // The name adds 19 characters to the directory: "/blob", five pid digits, five counter digits
  // and ".tmp". 108 + 19 = 127, which with the terminator is 128 bytes. The directory ending in b
  // is one longer and would need 129, so it must give no buffer even though it exists.
  EXPECT_EQ(std::strlen(fits->path), 127u);
  set_blob_path(deep + "b");
  EXPECT_EQ(make(), nullptr);
  rmdir(deep.c_str());
  rmdir((deep + "b").c_str());

  // Without a profile handle the file goes to /tmp.
  char path[QN_LONG_PATH_SIZE];
  FILE *f = open_buffer(nullptr, path);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::string(path).rfind("/tmp/blob", 0), 0u) << path;
  EXPECT_EQ(file_close(f), 0);
}

TEST_F(LongBuffer, TextExtractionInPieces) {
  long_buffer *b = make();
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(append_to_long_buffer(b, "abc", 3), QN_OK);
  ASSERT_EQ(append_to_long_buffer(b, "defgh", 5), QN_OK);
  EXPECT_EQ(long_buffer_length(b), 8);
  rewind_long_buffer(b);
  struct Step {
    int result;
    int32_t length;
    const char *text;
  };
  // The length reported is what was left before the call, not what was copied. A buffer of 4 takes
  // 3 characters and the terminator, so 8 bytes report 8, 5 and 2. The third call is QN_OK because
  // "gh" and its terminator fit. Reading on at the end keeps giving an empty text and length 0.
  const Step steps[] = {{QN_TRUNCATED, 8, "abc"},
                        {QN_TRUNCATED, 5, "def"},
                        {QN_OK, 2, "gh"},
                        {QN_OK, 0, ""},
                        {QN_OK, 0, ""}};
  for (const Step &s : steps) {
    char out[4] = {'x', 'x', 'x', 'x'};
    // The preset -99 shows that the length is written on each call, including those at the end of
    // the value.
    int32_t len = -99;
    EXPECT_EQ(extract_from_long_buffer(b, out, sizeof out, &len, 0), s.result) << s.text;
    EXPECT_EQ(len, s.length) << s.text;
    EXPECT_STREQ(out, s.text);
  }
  // A rewind starts again; no length pointer is needed.
  rewind_long_buffer(b);
  EXPECT_EQ(read_all(b, 3), "abcdefgh");
}

TEST_F(LongBuffer, BinaryExtractionUsesTheWholeBuffer) {
  long_buffer *b = make_with("\x01\x02\x03\x04\x05\x06\x07\x08", SQL_LONGVARBINARY);
  ASSERT_NE(b, nullptr);
  char out[9];
  std::memset(out, 'z', sizeof out);
  int32_t len = 0;
  EXPECT_EQ(extract_from_long_buffer(b, out, 8, &len, 1), QN_OK);
  EXPECT_EQ(len, 8);
  EXPECT_EQ(std::memcmp(out, "\x01\x02\x03\x04\x05\x06\x07\x08", 8), 0);
  // Eight bytes fit a binary buffer of 8 exactly, where text would need 9. The ninth byte is a
  // sentinel: had a terminator been added, the z would be gone.
  EXPECT_EQ(out[8], 'z');  // no terminator

  rewind_long_buffer(b);
  std::memset(out, 'z', sizeof out);
  EXPECT_EQ(extract_from_long_buffer(b, out, 5, &len, 1), QN_TRUNCATED);
  EXPECT_EQ(len, 8);
  EXPECT_EQ(std::memcmp(out, "\x01\x02\x03\x04\x05", 5), 0);
  EXPECT_EQ(out[5], 'z');
  EXPECT_EQ(extract_from_long_buffer(b, out, 5, &len, 1), QN_OK);
  EXPECT_EQ(len, 3);
  EXPECT_EQ(std::memcmp(out, "\x06\x07\x08", 3), 0);
}

TEST_F(LongBuffer, NoRoomReportsTheLengthAndCopiesNothing) {
  long_buffer *b = make_with("abcdef");
  ASSERT_NE(b, nullptr);
  char out[2] = {'q', 'q'};
  int32_t len = 0;
  // A size of 0 and a null pointer are both ways to ask for the length, in either form.
  // QN_TRUNCATED tells that data remains, and since nothing is consumed the full 6 is reported
  // each time.
  for (int binary = 0; binary <= 1; binary++) {
    EXPECT_EQ(extract_from_long_buffer(b, out, 0, &len, binary), QN_TRUNCATED);
    EXPECT_EQ(len, 6);
    EXPECT_EQ(extract_from_long_buffer(b, nullptr, 100, &len, binary), QN_TRUNCATED);
    EXPECT_EQ(len, 6);
  }
  EXPECT_EQ(out[0], 'q');
  // A text buffer of one byte holds only the terminator.
  EXPECT_EQ(extract_from_long_buffer(b, out, 1, &len, 0), QN_TRUNCATED);
  EXPECT_EQ(out[0], '\0');
  // The one-byte text read must not move the position, or the first character would be lost to the
  // full read that follows.
  EXPECT_EQ(b->position, 0);
  EXPECT_EQ(read_all(b, 100), "abcdef");
}

TEST_F(LongBuffer, NullValueReportsNullDataOnceAfterEachRewind) {
  long_buffer *b = make();
  ASSERT_NE(b, nullptr);
  // The flag alone makes the value NULL; nothing is appended. The first extraction after a rewind
  // answers SQL_NULL_DATA and the next one answers length 0, as at the end of an ordinary value,
  // so a caller that loops until the data ends does not see NULL for ever.
  b->is_null = 1;
  rewind_long_buffer(b);
  char out[8];
  int32_t len = 0;
  EXPECT_EQ(extract_from_long_buffer(b, out, sizeof out, &len, 0), QN_OK);
  EXPECT_EQ(len, SQL_NULL_DATA);
  EXPECT_EQ(extract_from_long_buffer(b, out, sizeof out, &len, 0), QN_OK);
  EXPECT_EQ(len, 0);
  rewind_long_buffer(b);
  uint16_t wide[4];
  EXPECT_EQ(extract_from_long_nbuffer(b, wide, 4, &len, 0), QN_OK);
  EXPECT_EQ(len, SQL_NULL_DATA);
}

TEST_F(LongBuffer, WideExtractionWidensEachByte) {
  long_buffer *b = make_with("\xE9\x41\xFF\x01z");
  ASSERT_NE(b, nullptr);
  uint16_t out[4] = {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA};
  int32_t len = 0;
  // Size and length count characters here, not bytes: 4 units hold three characters and a
  // terminator, and the 5 reported are the value's five bytes.
  EXPECT_EQ(extract_from_long_nbuffer(b, out, 4, &len, 0), QN_TRUNCATED);
  EXPECT_EQ(len, 5);
  // The byte 0xE9 must become 0x00E9. Widening through a signed char would give 0xFFE9 instead.
  const uint16_t want[4] = {0x00E9, 0x0041, 0x00FF, 0};
  EXPECT_EQ(std::memcmp(out, want, sizeof want), 0);
  EXPECT_EQ(extract_from_long_nbuffer(b, out, 4, &len, 0), QN_OK);
  EXPECT_EQ(len, 2);
  EXPECT_EQ(out[0], 0x01);
  EXPECT_EQ(out[1], u'z');
  EXPECT_EQ(out[2], 0);

  // Binary: every character carries data; a large value crosses the
  // internal read blocks.
  long_buffer *big = make(SQL_LONGVARBINARY);
  ASSERT_NE(big, nullptr);
  std::vector<unsigned char> bytes(10000);
  // Since 7 is odd, i * 7 runs through all 256 byte values, zero included, before it repeats. A
  // zero must be carried like any other byte in the binary form.
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<unsigned char>(i * 7);
  ASSERT_EQ(append_to_long_buffer(big, bytes.data(), static_cast<int32_t>(bytes.size())), QN_OK);
  rewind_long_buffer(big);
  // One unit more than asked for, kept as a sentinel against a terminator or an overrun.
  std::vector<uint16_t> wide(bytes.size() + 1, 0xBEEF);
  EXPECT_EQ(
      extract_from_long_nbuffer(big, wide.data(), static_cast<int32_t>(bytes.size()), &len, 1),
      QN_OK);
  EXPECT_EQ(len, 10000);
  for (size_t i = 0; i < bytes.size(); i++) ASSERT_EQ(wide[i], bytes[i]) << i;
  EXPECT_EQ(wide[bytes.size()], 0xBEEF);
}

TEST_F(LongBuffer, AppendLengthRules) {
  long_buffer *text = make();
  long_buffer *bin = make(SQL_LONGVARBINARY);
  ASSERT_NE(text, nullptr);
  ASSERT_NE(bin, nullptr);
  // SQL_NTS lets a text be measured up to its terminator. Binary data may contain zero bytes, so
  // the same length is refused for it below. A null pointer is accepted only together with length
  // 0.
  EXPECT_EQ(append_to_long_buffer(text, "hello", SQL_NTS), QN_OK);
  EXPECT_EQ(long_buffer_length(text), 5);
  EXPECT_EQ(append_to_long_buffer(text, nullptr, 0), QN_OK);

  struct Refused {
    const char *what;
    long_buffer *b;
    const void *data;
    int32_t length;
  };
  const Refused refused[] = {
      {"SQL_NTS on binary data", bin, "abc", SQL_NTS},
      {"negative length", text, "abc", -5},
      {"null data", text, nullptr, 3},
  };
  for (const Refused &r : refused) {
    // A refused append must leave the length alone, unlike one that fails while writing, which
    // still counts its piece.
    int32_t before = r.b->length;
    EXPECT_EQ(append_to_long_buffer(r.b, r.data, r.length), QN_LONG_SHORT_WRITE) << r.what;
    EXPECT_EQ(r.b->length, before) << r.what;
  }
  // Where the file's end cannot be learnt, nothing is written.
  qn::IoFault fault;
  fault.op = qn::IoOp::Lseek;
  fault.nth = 1;
  qn::io_fault_arm(fault);
  EXPECT_EQ(append_to_long_buffer(text, "abc", 3), QN_LONG_SHORT_WRITE);
  qn::io_fault_clear();
  EXPECT_EQ(text->length, 5);
  // The total must stay a 32-bit length (a sparse file of that length
  // stands for the value).
  ASSERT_EQ(ftruncate(fileno(text->file), INT32_MAX - 2), 0);
  // The file and the recorded length are moved together so that they agree. From 2147483645, three
  // bytes more would make 2147483648, one past INT32_MAX, and are refused; two bytes land exactly
  // on the limit and are accepted.
  text->length = INT32_MAX - 2;
  EXPECT_EQ(append_to_long_buffer(text, "abc", 3), QN_LONG_SHORT_WRITE);
  EXPECT_EQ(text->length, INT32_MAX - 2);
  EXPECT_EQ(append_to_long_buffer(text, "ab", 2), QN_OK);
  EXPECT_EQ(text->length, INT32_MAX);
}

TEST_F(LongBuffer, AppendAfterReadingToTheEndContinuesTheValue) {
  long_buffer *b = make_with("abc");
  ASSERT_NE(b, nullptr);
  // One read with room for 15 characters takes the three bytes and leaves the position at the end,
  // the state from which the append has to carry on.
  EXPECT_EQ(read_all(b, 16), "abc");
  ASSERT_EQ(append_to_long_buffer(b, "def", 3), QN_OK);
  rewind_long_buffer(b);
  EXPECT_EQ(read_all(b, 4), "abcdef");
}

TEST_F(LongBuffer, AppendWhileReadingGoesToTheEndOfTheValue) {
  long_buffer *b = make_with("abcdef");
  ASSERT_NE(b, nullptr);
  char out[3];
  ASSERT_EQ(extract_from_long_buffer(b, out, sizeof out, nullptr, 0), QN_TRUNCATED);
  EXPECT_STREQ(out, "ab");
  // The reader stands at 2 while the piece must go to offset 6, so writing and reading positions
  // are separate. The append leaves the reader where it was: pieces of three then give "cde",
  // "fXY" and "Z".
  ASSERT_EQ(append_to_long_buffer(b, "XYZ", 3), QN_OK);
  EXPECT_EQ(read_all(b, 4), "cdefXYZ");
  rewind_long_buffer(b);
  EXPECT_EQ(read_all(b, 100), "abcdefXYZ");
}

TEST_F(LongBuffer, CloneSharesWithinAHandleAndDuplicatesAcrossHandles) {
  long_buffer *b = make_with("shared bytes");
  ASSERT_NE(b, nullptr);
  b->owner_state = 9;
  std::memcpy(b->inline_area, "inline", 7);

  // Within one handle a clone is the same buffer with one more holder, so it also shares the
  // reading position. Each holder gives its share back with qn_mem_free, and the file stays open
  // until the last one has done so.
  EXPECT_EQ(clone_long_buffer(b, memory_), b);
  qn_mem_free(memory_, b);  // one holder gone: still open
  ASSERT_NE(b->file, nullptr);
  EXPECT_EQ(read_all(b, 5), "shared bytes");

  mem_handle *other = qn_mem_alloc_handle(nullptr);
  ASSERT_NE(other, nullptr);
  // A clone starts reading where its source stands, so the source is rewound first.
  rewind_long_buffer(b);
  long_buffer *c = clone_long_buffer(b, other);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c, b);
  EXPECT_EQ(c->memory, other);
  EXPECT_EQ(c->length, b->length);
  EXPECT_EQ(c->owner_word1, 11);
  EXPECT_EQ(c->owner_word2, 22);
  // The owner words and the inline area are carried over, but owner_state starts again at 0
  // although the source has 9.
  EXPECT_EQ(c->owner_state, 0);
  EXPECT_STREQ(c->inline_area, "inline");
  EXPECT_STREQ(c->path, b->path);
  EXPECT_NE(fileno(c->file), fileno(b->file));
  // The clone outlives its source's handle and reads the same bytes.
  qn_mem_release_handle(memory_);
  // The fixture's handle was just released, which ended b, so TearDown needs a live one in its
  // place. The clone goes on reading because it has its own descriptor, and an unlinked file lasts
  // as long as one is open.
  memory_ = qn_mem_alloc_handle(nullptr);
  rewind_long_buffer(c);
  EXPECT_EQ(read_all(c, 7), "shared bytes");
  qn_mem_release_handle(other);
}

// Faults of the seam at the write that stores a piece: the append that was
// given the bytes reports any that did not reach the file; such a value
// takes no more pieces and is refused from its start.
TEST_F(LongBuffer, WriteFaultsAreReportedByTheAppendThatLostBytes) {
  // An error of 0 with short_bytes set makes a write store that many bytes and report success; -1
  // asks for no short write and lets the error speak. With sticky the fault stays for later writes
  // too, otherwise it strikes once.
  auto fault = [](long nth, int error, long short_bytes, bool sticky) {
    qn::IoFault f;
    f.op = qn::IoOp::Write;
    f.nth = nth;
    f.error = error;
    f.short_bytes = short_bytes;
    f.sticky = sticky;
    return f;
  };
  struct Case {
    const char *what;
    qn::IoFault fault;
    int append_result;  // of the faulted append
  };
  // A short write is not a failure as long as it makes progress: with 3 bytes at a time the 10 go
  // out as 3, 3, 3 and 1. A sticky write of 0 bytes would keep such a loop running for ever, so it
  // must be reported.
  const Case cases[] = {
      {"one short write, then the rest", fault(1, 0, 3, false), QN_OK},
      {"short writes all the way", fault(1, 0, 3, true), QN_OK},
      {"no progress (a full device)", fault(1, 0, 0, true), QN_LONG_SHORT_WRITE},
      {"full file system", fault(1, ENOSPC, -1, false), QN_LONG_SHORT_WRITE},
      {"write error", fault(1, EIO, -1, false), QN_LONG_SHORT_WRITE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    long_buffer *b = make();
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(append_to_long_buffer(b, "0123456789", 10), QN_OK);
    qn::io_fault_arm(c.fault);
    EXPECT_EQ(append_to_long_buffer(b, "abcdefghij", 10), c.append_result);
    EXPECT_TRUE(qn::io_fault_hit());
    qn::io_fault_clear();
    EXPECT_EQ(b->length, 20);  // the whole piece is counted either way
    // The fault is cleared by now, so a refusal here comes from the buffer's own memory of the
    // loss. Accepting KLM would store it after a gap; a refused piece is not counted, so the
    // length stays at 20.
    EXPECT_EQ(append_to_long_buffer(b, "KLM", 3), c.append_result);
    rewind_long_buffer(b);
    if (c.append_result == QN_OK) {
      EXPECT_EQ(read_all(b, 7), "0123456789abcdefghijKLM");
    } else {
      EXPECT_EQ(b->length, 20);
      // Refused on every reading, never handed out shifted or with a gap.
      char out[64];
      uint16_t wide[64];
      // The second round follows a rewind, which shows that rewinding does not lift the refusal.
      for (int again = 0; again < 2; again++) {
        EXPECT_EQ(extract_from_long_buffer(b, out, 5, nullptr, 0), QN_LONG_READ_ERROR);
        EXPECT_EQ(extract_from_long_buffer(b, out, sizeof out, nullptr, 1), QN_LONG_READ_ERROR);
        EXPECT_EQ(extract_from_long_nbuffer(b, wide, 64, nullptr, 0), QN_LONG_READ_ERROR);
        EXPECT_EQ(b->position, 0);
        rewind_long_buffer(b);
      }
    }
    qn_mem_free(memory_, b);
  }
}

TEST_F(LongBuffer, ReadFaultsAreReportedWithoutAdvancing) {
  long_buffer *r = make_with("0123456789");
  ASSERT_NE(r, nullptr);
  char out[16];
  uint16_t wide[4];
  int32_t len = -5;
  for (qn::IoOp op : {qn::IoOp::Pread, qn::IoOp::Lseek}) {
    qn::IoFault fault;
    fault.op = op;
    fault.nth = 1;
    qn::io_fault_arm(fault);
    EXPECT_EQ(extract_from_long_buffer(r, out, 4, &len, 0), QN_LONG_READ_ERROR);
    EXPECT_EQ(r->position, 0);
    // Armed again because a fault that is not sticky is used up by one hit, and the wide
    // extraction needs its own. An unchanged position lets the caller try the same piece again.
    qn::io_fault_arm(fault);
    EXPECT_EQ(extract_from_long_nbuffer(r, wide, 4, &len, 0), QN_LONG_READ_ERROR);
    EXPECT_EQ(r->position, 0);
  }
  // A read that comes up short is continued, not taken for the end.
  qn::IoFault fault;
  fault.op = qn::IoOp::Pread;
  fault.nth = 1;
  // Two of the five characters wanted arrive with the first read. Taking that for the end would
  // give "01"; the extraction has to read on until it has "01234", leaving "56789" for the next
  // call.
  fault.short_bytes = 2;
  qn::io_fault_arm(fault);
  EXPECT_EQ(extract_from_long_buffer(r, out, 6, &len, 0), QN_TRUNCATED);
  EXPECT_TRUE(qn::io_fault_hit());
  EXPECT_STREQ(out, "01234");
  qn::io_fault_clear();
  EXPECT_EQ(read_all(r, 16), "56789");
}

TEST_F(LongBuffer, FailuresLeaveNothingBehind) {
  qntest::LiveBlocks live;
  // Every system allocation of the buffer failing in turn.
  qntest::sweep_alloc_failures([&](long) {
    long_buffer *b = make();
    if (b == nullptr) return false;
    qn_mem_free(memory_, b);
    return true;
  });
  // The file cannot be created, or its stream cannot be made (sticky: the
  // profile read opens a file too).
  for (qn::IoOp op : {qn::IoOp::Open, qn::IoOp::StreamOpen}) {
    qn::IoFault fault;
    fault.op = op;
    fault.nth = 1;
    fault.sticky = true;
    qn::io_fault_arm(fault);
    EXPECT_EQ(make(), nullptr);
    EXPECT_TRUE(qn::io_fault_hit());
    qn::io_fault_clear();
  }
  EXPECT_TRUE(dir_entries(spill_).empty());
  // A clone whose descriptor cannot be duplicated.
  long_buffer *b = make();
  ASSERT_NE(b, nullptr);
  mem_handle *other = qn_mem_alloc_handle(nullptr);
  qn::IoFault fault;
  fault.op = qn::IoOp::Dup;
  fault.nth = 1;
  qn::io_fault_arm(fault);
  // The clone is refused as a whole, since sharing the descriptor instead would tie its lifetime
  // to the source's handle.
  EXPECT_EQ(clone_long_buffer(b, other), nullptr);
  qn::io_fault_clear();
  qn_mem_release_handle(other);
  qn_mem_free(memory_, b);
  // The other handle and b have been released above, so a block still counted was left behind by
  // one of the failures.
  EXPECT_EQ(live.count(), 0);
}

TEST_F(LongBuffer, FileHelpers) {
  char path[QN_LONG_PATH_SIZE];
  FILE *f = open_buffer(profile_, path);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(file_write("0123456789", 10, f), 10u);
  FILE *g = file_dup(f);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(file_seek(g, 4), 0);
  char out[8] = {};
  EXPECT_EQ(file_read(out, 3, g), 3u);
  // The second stream reads through its own buffer, so these bytes show that file_write had
  // already put them into the file. out was zeroed, which ends the three characters as a string.
  EXPECT_STREQ(out, "456");
  EXPECT_EQ(file_close(g), 0);
  EXPECT_EQ(file_seek(f, 0), 0);
  EXPECT_EQ(file_read(out, 8, f), 8u);
  // Eight bytes fill out completely and leave no terminator, hence memcmp.
  EXPECT_EQ(std::memcmp(out, "01234567", 8), 0);
  EXPECT_EQ(file_close(f), 0);
  EXPECT_EQ(access(path, F_OK), -1);
  // With a null stream the helpers answer as their failures do: a count of 0, -1, a null pointer
  // or EOF.
  EXPECT_EQ(file_read(out, 1, nullptr), 0u);
  EXPECT_EQ(file_write(out, 1, nullptr), 0u);
  EXPECT_EQ(file_seek(nullptr, 0), -1);
  EXPECT_EQ(file_dup(nullptr), nullptr);
  EXPECT_EQ(file_close(nullptr), EOF);
}

// Bytes 1..255 from a seed: no zero, so text and binary extraction hand
// out the same bytes.
std::string value_bytes(size_t n, uint32_t seed) {
  // The sequence of mt19937 is fixed by the C++ standard, so a seed gives the same value on each
  // run and a failing case can be repeated.
  std::mt19937 rng(seed);
  std::string v(n, '\0');
  for (char &c : v) c = static_cast<char>(1 + rng() % 255);
  return v;
}

// A holder of a long value and where its reading stands.
struct Reader {
  // The position is the test's own count, kept apart from the buffer's so that read_piece can
  // compare the two after each read.
  long_buffer *buffer;
  int64_t position = 0;
};

// One extraction by r in one of the four forms, checked against value:
// the result, the reported length, the bytes, the terminator, the position.
::testing::AssertionResult read_piece(Reader &r, std::string_view value, int32_t size, bool wide,
                                      bool binary) {
  int64_t remaining = static_cast<int64_t>(value.size()) - r.position;
  // n is one more than the piece can carry: text loses a place to the terminator, binary does not.
  // With size 4 and 4 bytes left, text has n = 4, takes 3 and is truncated. With size 8 and 8
  // left, binary has n = 9, takes all 8 and is done.
  int64_t n = binary ? size + 1 : size;
  int64_t take = n > remaining ? remaining : n - 1;
  int want = n > remaining ? QN_OK : QN_TRUNCATED;
  // One element more than the size passed on, so the buffers stay larger than what the extraction
  // is told.
  std::vector<uint16_t> out16(static_cast<size_t>(size) + 1, 0xBEEF);
  std::vector<char> out8(static_cast<size_t>(size) + 1, 'z');
  int32_t len = -99;
  int got = wide ? extract_from_long_nbuffer(r.buffer, out16.data(), size, &len, binary ? 1 : 0)
                 : extract_from_long_buffer(r.buffer, out8.data(), size, &len, binary ? 1 : 0);
  auto where = [&] {
    return ::testing::Message() << " (at " << r.position << ", piece " << size
                                << (wide ? " wide" : " narrow") << (binary ? " binary)" : " text)");
  };
  if (got != want)
    return ::testing::AssertionFailure() << "result " << got << ", want " << want << where();
  if (len != remaining)
    return ::testing::AssertionFailure() << "length " << len << ", want " << remaining << where();
  for (int64_t i = 0; i < take; i++) {
    // Both sides are brought to unsigned values first; a byte above 0x7F would otherwise compare
    // as negative in the narrow form.
    unsigned have = wide ? out16[static_cast<size_t>(i)]
                         : static_cast<unsigned char>(out8[static_cast<size_t>(i)]);
    unsigned expect = static_cast<unsigned char>(value[static_cast<size_t>(r.position + i)]);
    if (have != expect)
      return ::testing::AssertionFailure()
             << "byte " << (r.position + i) << " is " << have << ", want " << expect << where();
  }
  if (!binary && (wide ? out16[static_cast<size_t>(take)] : out8[static_cast<size_t>(take)]) != 0)
    return ::testing::AssertionFailure() << "no terminator" << where();
  // Moved only after the bytes have matched, and by what should have been taken, so a buffer that
  // advances too far or not at all fails the next check.
  r.position += take;
  if (r.buffer->position != r.position)
    return ::testing::AssertionFailure()
           << "position " << r.buffer->position << ", want " << r.position << where();
  return ::testing::AssertionSuccess();
}

// Holders of one value in other handles: each reads at its own position.
class LongBufferReaders : public LongBuffer {
 protected:
  void TearDown() override {
    // The other handles go first and the base class then removes the directories, when no clone
    // holds a spill file open any more.
    for (mem_handle *h : others_) qn_mem_release_handle(h);
    LongBuffer::TearDown();
  }
  long_buffer *clone_elsewhere(long_buffer *b) {
    others_.push_back(qn_mem_alloc_handle(nullptr));
    return others_.back() != nullptr ? clone_long_buffer(b, others_.back()) : nullptr;
  }
  long_buffer *make_value(const std::string &value) {
    long_buffer *b = make(SQL_LONGVARBINARY);
    if (b == nullptr) return nullptr;
    EXPECT_EQ(append_to_long_buffer(b, value.data(), static_cast<int32_t>(value.size())), QN_OK);
    rewind_long_buffer(b);
    return b;
  }
  std::vector<mem_handle *> others_;
};

TEST_F(LongBufferReaders, ARewindAndReadThroughACloneLeavesTheSourceReadingAlone) {
  const std::string value = value_bytes(15000, 7);
  long_buffer *a = make_value(value);
  ASSERT_NE(a, nullptr);
  Reader ra{a};
  ASSERT_TRUE(read_piece(ra, value, 4000, false, true));
  // A clone starts where its source stands, then goes its own way.
  Reader rb{clone_elsewhere(a), ra.position};
  ASSERT_NE(rb.buffer, nullptr);
  ASSERT_TRUE(read_piece(rb, value, 1000, false, true));
  rewind_long_buffer(rb.buffer);
  rb.position = 0;
  // The source stands at 4000 while the clone rewinds and reads up to 6000. Were the offset shared
  // between their descriptors, the source would go on from 6000 and not from 4000. Each then reads
  // its own rest: 15000 - 4000 = 11000 and 15000 - 6000 = 9000.
  ASSERT_TRUE(read_piece(rb, value, 6000, false, true));
  ASSERT_TRUE(read_piece(ra, value, 11000, false, true));  // the rest, 11,000 bytes
  EXPECT_EQ(a->position, 15000);
  ASSERT_TRUE(read_piece(rb, value, 9000, true, true));  // and the clone's rest
}

// Pieces go through one holder of a file: a piece through another would
// land after the first one's and be read as part of both values.
TEST_F(LongBufferReaders, AfterOneHolderAppendsAnotherMayNot) {
  long_buffer *a = make_value("0123456789");
  ASSERT_NE(a, nullptr);
  long_buffer *b = clone_elsewhere(a);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(append_to_long_buffer(b, "abcde", 5), QN_OK);
  // The append through b claimed the file, so a is refused and keeps its length of 10. The file
  // now holds 15 bytes, but a still reads just its own 10: a holder's length, not the size of the
  // file, ends its value.
  EXPECT_EQ(append_to_long_buffer(a, "XYZ", 3), QN_LONG_SHORT_WRITE);
  EXPECT_EQ(a->length, 10);
  EXPECT_EQ(read_all(a, 4), "0123456789");
  EXPECT_EQ(read_all(b, 6), "0123456789abcde");
  // The refusal of a does not affect b, which may go on appending.
  ASSERT_EQ(append_to_long_buffer(b, "f", 1), QN_OK);
  rewind_long_buffer(b);
  EXPECT_EQ(read_all(b, 100), "0123456789abcdef");
}

// Two and three holders interleave random pieces in all four forms, with
// rewinds now and then, while the source appends now and then (its value
// grows; a clone's stays as it was cloned); every piece must be the value's
// bytes at that holder's own position.
TEST_F(LongBufferReaders, InterleavedReadersEachSeeTheWholeValue) {
  for (int readers = 2; readers <= 3; readers++) {
    for (uint32_t seed = 1; seed <= 6; seed++) {
      SCOPED_TRACE(::testing::Message() << readers << " readers, seed " << seed);
      std::mt19937 rng(seed);
      std::string value = value_bytes(5000 + rng() % 30000, seed);
      long_buffer *source = make_value(value);
      ASSERT_NE(source, nullptr);
      std::vector<Reader> rs{Reader{source}};
      for (int i = 1; i < readers; i++) {
        // The clones are made while the source stands at 0, which is why their Reader starts at 0
        // as well.
        rs.push_back(Reader{clone_elsewhere(source)});
        ASSERT_NE(rs.back().buffer, nullptr);
      }
      std::vector<int> finished(rs.size(), 0);
      for (int step = 0; step < 4000; step++) {
        Reader &r = rs[rng() % rs.size()];
        size_t who = static_cast<size_t>(&r - rs.data());
        if (rng() % 16 == 0) {
          rewind_long_buffer(r.buffer);
          r.position = 0;
          continue;
        }
        // Only the source, reader 0, appends. The first append claims the file, so one through a
        // clone after that would be refused.
        if (who == 0 && rng() % 24 == 0) {
          std::string more = value_bytes(1 + rng() % 2000, static_cast<uint32_t>(rng()));
          ASSERT_EQ(append_to_long_buffer(source, more.data(), static_cast<int32_t>(more.size())),
                    QN_OK);
          value += more;
          continue;
        }
        // A clone keeps the length it had when it was made, while value grows with the source.
        // Appends go to the end only, so the clone's value remains a prefix of value, and the
        // piece is checked against that prefix.
        const int64_t length = r.buffer->length;
        ASSERT_LE(length, static_cast<int64_t>(value.size()));
        int32_t size = static_cast<int32_t>(1 + rng() % 3000);
        unsigned form = rng() % 4;
        // The two low bits of form choose the kind of read: bit 0 is wide and bit 1 is binary, so
        // 0 to 3 give the four combinations.
        ASSERT_TRUE(read_piece(r, std::string_view(value).substr(0, static_cast<size_t>(length)),
                               size, form & 1, form & 2))
            << "reader " << who;
        if (r.position == length) {
          finished[who]++;
          rewind_long_buffer(r.buffer);
          r.position = 0;
        }
      }
      // Makes sure that the run meant something: each holder must have read its value to the end
      // at least twice between the random rewinds.
      for (size_t i = 0; i < rs.size(); i++) EXPECT_GE(finished[i], 2) << "reader " << i;
    }
  }
}

// A spill directory on a tmpfs of a few pages, mounted by the test (root
// only) and unmounted after every test, whatever its outcome.
class LongBufferFullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // TearDown runs after a skip too, so it must cope with a fixture that was only partly set up:
    // the handles may still be null and the paths empty.
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root; skipped";
    root_ = make_temp_dir();
    ASSERT_FALSE(root_.empty());
    mount_ = root_ + "/small";
    ASSERT_EQ(mkdir(mount_.c_str(), 0700), 0);
    if (mount("tmpfs", mount_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
              "size=68k,mode=0700") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << "); skipped";
    // Set only once the mount has succeeded, so that TearDown does not try to unmount a plain
    // directory.
    mounted_ = true;
    ini_ = root_ + "/odbc.ini";
    write_file(ini_, "{default}\nblob_path = " + mount_ + "\n");
    profile_ = open_registry();
    ASSERT_NE(profile_, nullptr);
    set_config(profile_, ini_.c_str());
    memory_ = qn_mem_alloc_handle(nullptr);
    ASSERT_NE(memory_, nullptr);
    struct statvfs fs;
    ASSERT_EQ(statvfs(mount_.c_str(), &fs), 0);
    // The free space is asked of the file system and not taken from the mount option, because the
    // tests need the exact number of bytes that still fit.
    free_ = static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
    ASSERT_GT(free_, 16 * 1024);
  }
  void TearDown() override {
    qn_mem_release_handle(memory_);  // closes the spill files first
    close_registry(profile_);
    // A plain unmount fails while a file on it is open. The lazy one then detaches it at once, so
    // that the mount point can be removed below.
    if (mounted_ && umount2(mount_.c_str(), 0) != 0) umount2(mount_.c_str(), MNT_DETACH);
    if (!mount_.empty()) rmdir(mount_.c_str());
    if (!ini_.empty()) unlink(ini_.c_str());
    if (!root_.empty()) rmdir(root_.c_str());
  }
  long_buffer *make() { return allocate_long_buffer(memory_, 0, 0, profile_, SQL_LONGVARBINARY); }
  static int append(long_buffer *b, const std::string &bytes) {
    return append_to_long_buffer(b, bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  static void expect_refused(long_buffer *b) {
    rewind_long_buffer(b);
    std::vector<char> out(4096);
    std::vector<uint16_t> wide(4096);
    EXPECT_EQ(extract_from_long_buffer(b, out.data(), 4096, nullptr, 1), QN_LONG_READ_ERROR);
    EXPECT_EQ(extract_from_long_buffer(b, out.data(), 4096, nullptr, 0), QN_LONG_READ_ERROR);
    EXPECT_EQ(extract_from_long_nbuffer(b, wide.data(), 4096, nullptr, 1), QN_LONG_READ_ERROR);
    EXPECT_EQ(b->position, 0);
  }
  static std::string read_back(long_buffer *b) {
    rewind_long_buffer(b);
    std::string all;
    std::vector<char> out(5000);
    int32_t len = 0;
    int r;
    do {
      r = extract_from_long_buffer(b, out.data(), 5000, &len, 1);
      if (r < 0) return "<read error>";
      // The length is what remained before the call, so the bytes delivered are the smaller of it
      // and the piece. For 12000 bytes the calls report 12000, 7000 and 2000 and add 5000, 5000
      // and 2000.
      all.append(out.data(), static_cast<size_t>(len < 5000 ? len : 5000));
    } while (r == QN_TRUNCATED);
    return all;
  }

  std::string root_, mount_, ini_;
  bool mounted_ = false;
  int64_t free_ = 0;
  profile_handle *profile_ = nullptr;
  mem_handle *memory_ = nullptr;
};

TEST_F(LongBufferFullDisk, AValueThatDoesNotFitIsReportedByItsAppend) {
  // The whole free space fits; 100 bytes more do not.
  struct Case {
    int64_t size;
    int result;
  };
  const Case cases[] = {{free_, QN_OK}, {free_ + 100, QN_LONG_SHORT_WRITE}};
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size << " bytes with " << free_ << " free");
    long_buffer *b = make();
    ASSERT_NE(b, nullptr);
    const std::string value = value_bytes(static_cast<size_t>(c.size), 3);
    EXPECT_EQ(append(b, value), c.result);
    // The whole piece is counted even when part of it was lost, so the length does not tell
    // whether the value is complete; the result of the append does.
    EXPECT_EQ(b->length, c.size);
    if (c.result == QN_OK)
      EXPECT_TRUE(read_back(b) == value);
    else
      expect_refused(b);
    // The space must be given back before the next case, which again counts on all of free_.
    qn_mem_free(memory_, b);
  }
}

TEST_F(LongBufferFullDisk, TheFirstPieceThatDoesNotFitIsTheOneReported) {
  long_buffer *b = make();
  ASSERT_NE(b, nullptr);
  const std::string piece = value_bytes(8192, 5);
  // With 69632 bytes free, eight pieces take 65536 and the ninth finds room for only half of
  // itself, so eight are accepted. The limit of 100 ends the loop should the failure never be
  // reported.
  int accepted = 0;
  while (accepted < 100 && append(b, piece) == QN_OK) accepted++;
  EXPECT_EQ(accepted, free_ / 8192);
  EXPECT_EQ(append(b, piece), QN_LONG_SHORT_WRITE);  // still full
  expect_refused(b);
}

TEST_F(LongBufferFullDisk, AValueThatLostBytesStaysRefusedWhenSpaceReturns) {
  long_buffer *filler = make();
  long_buffer *b = make();
  ASSERT_NE(filler, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(append(filler, value_bytes(static_cast<size_t>(free_ / 2), 1)), QN_OK);
  ASSERT_EQ(append(b, value_bytes(static_cast<size_t>(free_ / 4), 2)), QN_OK);
  // The filler has taken half of the space and b a quarter. Another half cannot fit in the quarter
  // left, so this append loses bytes.
  EXPECT_EQ(append(b, value_bytes(static_cast<size_t>(free_ / 2), 3)), QN_LONG_SHORT_WRITE);
  qn_mem_free(memory_, filler);  // the space comes back
  int32_t length = b->length;
  // There is now room for 1000 bytes, so only the earlier loss can explain the refusal. The length
  // must not move either.
  EXPECT_EQ(append(b, value_bytes(1000, 4)), QN_LONG_SHORT_WRITE);
  EXPECT_EQ(b->length, length);
  expect_refused(b);
  // The file system itself works again: a new value reads back whole.
  long_buffer *c = make();
  ASSERT_NE(c, nullptr);
  const std::string value = value_bytes(20000, 6);
  ASSERT_EQ(append(c, value), QN_OK);
  EXPECT_TRUE(read_back(c) == value);
}

// ctest-label: concurrency
TEST(LongBufferConcurrency, EightThreadsNeverShareASpillName) {
  mem_handle *handles[8];
  std::vector<std::string> paths[8];
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; t++) {
    handles[t] = qn_mem_alloc_handle(nullptr);
    // The handles are made and checked before a thread starts: a failed ASSERT returns from the
    // test, and destroying a joinable std::thread ends the process.
    ASSERT_NE(handles[t], nullptr);
  }
  for (int t = 0; t < 8; t++)
    threads.emplace_back([t, &handles, &paths] {
      for (int i = 0; i < 40; i++) {
        long_buffer *b = allocate_long_buffer(handles[t], 0, 0, nullptr, SQL_LONGVARCHAR);
        // A thread that gets no buffer just stops; the check for 40 paths after the join reports
        // it.
        if (b == nullptr) return;
        // The path is copied out before the buffer that holds it is freed.
        paths[t].push_back(b->path);
        qn_mem_free(handles[t], b);
      }
    });
  for (std::thread &th : threads) th.join();
  std::set<std::string> all;
  for (int t = 0; t < 8; t++) {
    EXPECT_EQ(paths[t].size(), 40u);
    all.insert(paths[t].begin(), paths[t].end());
    qn_mem_release_handle(handles[t]);
  }
  // Eight threads with 40 names each make 320, and the set would drop a repeated one. Each file
  // loses its name soon after it is created, so creating files exclusively could not prevent a
  // repeat by itself; the counter has to give each thread a different number.
  EXPECT_EQ(all.size(), 320u);
}

}  // namespace

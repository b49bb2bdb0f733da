// File-system seam: the wrappers and the fault hook the file tests rely on.
#include "internal/fileio.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "config/fixtures/tempdir.h"

namespace {

// Exercises the qn::io_* wrappers on real files in a temporary directory, first as plain system
// calls and then with a fault armed. io_fault_arm picks a kind of call and which one of that kind
// to hit; the wrappers then fail, transfer fewer bytes or kill the process at that call. The armed
// fault and its call counter are shared by the wrappers and belong to no descriptor, so a test
// arms, makes its calls, checks the counter and clears. Contents are read back afterwards to show
// which calls took effect.
struct FileIo : ::testing::Test {
  // Must be declared before path, whose initializer calls dir.file().
  qntest::TempDir dir;
  std::string path = dir.file("f");
  // Also runs when an ASSERT ends a test early, so a fault left armed cannot reach the next test.
  void TearDown() override { qn::io_fault_clear(); }
  int create() { return qn::io_open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600); }
};

TEST_F(FileIo, WrappersBehaveAsTheSystemCalls) {
  int fd = create();
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(qn::io_write_all(fd, "hello", 5));
  EXPECT_EQ(qn::io_fsync(fd), 0);
  // fchmod is not subject to the umask, so the mode can be compared exactly below.
  EXPECT_EQ(qn::io_fchmod(fd, 0640), 0);
  struct stat st;
  ASSERT_EQ(qn::io_fstat(fd, &st), 0);
  EXPECT_EQ(st.st_size, 5);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(qn::io_close(fd), 0);
  EXPECT_EQ(qn::io_rename(path.c_str(), (path + "2").c_str()), 0);
  fd = qn::io_open((path + "2").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  char buf[8] = {};
  EXPECT_EQ(qn::io_read(fd, buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "hello");
  EXPECT_EQ(qn::io_close(fd), 0);
  EXPECT_EQ(qn::io_unlink((path + "2").c_str()), 0);
  EXPECT_EQ(qn::io_open(path.c_str(), O_RDONLY), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(FileIo, FaultsHitTheNthCallOfTheArmedKind) {
  int fd = create();
  ASSERT_GE(fd, 0);
  // Second write, fail with ENOSPC, -1 for no short transfer, false for one time only.
  qn::io_fault_arm({qn::IoOp::Write, 2, ENOSPC, -1, false});
  EXPECT_EQ(qn::io_write(fd, "a", 1), 1);
  EXPECT_FALSE(qn::io_fault_hit());
  EXPECT_EQ(qn::io_fsync(fd), 0);  // other kinds are not counted
  EXPECT_EQ(qn::io_write(fd, "b", 1), -1);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_TRUE(qn::io_fault_hit());
  EXPECT_EQ(qn::io_write(fd, "c", 1), 1);  // one-shot
  // The counter goes on after the fault has fired: "a", the failed "b" and "c" make 3, and the
  // fsync between them is left out.
  EXPECT_EQ(qn::io_fault_calls(), 3);

  // With true as the last field the fault stays in force, so the write, the fsync and the close
  // below all fail.
  qn::io_fault_arm({qn::IoOp::Any, 1, EIO, -1, true});
  EXPECT_EQ(qn::io_write(fd, "d", 1), -1);
  EXPECT_EQ(qn::io_fsync(fd), -1);
  EXPECT_EQ(errno, EIO);
  // A faulted close still releases the descriptor.
  EXPECT_EQ(qn::io_close(fd), -1);
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
  EXPECT_EQ(errno, EBADF);
  qn::io_fault_clear();
  // Only "a" and "c" arrived; the faulted writes of "b" and "d" left nothing in the file.
  EXPECT_EQ(qntest::read_file(path), "ac");
}

TEST_F(FileIo, ShortWritesAreFinishedAndStallsReportAFullDisk) {
  int fd = create();
  ASSERT_GE(fd, 0);
  qn::io_fault_arm({qn::IoOp::Write, 1, 0, 3, false});
  EXPECT_TRUE(qn::io_write_all(fd, "0123456789", 10));
  EXPECT_EQ(qn::io_fault_calls(), 2);  // 3 bytes, then the remaining 7
  // Each write now reports 0 bytes without an error. io_write_all has to give up with ENOSPC,
  // since retrying would never end.
  qn::io_fault_arm({qn::IoOp::Write, 1, 0, 0, true});
  EXPECT_FALSE(qn::io_write_all(fd, "xyz", 3));
  EXPECT_EQ(errno, ENOSPC);
  qn::io_fault_clear();
  EXPECT_EQ(qn::io_close(fd), 0);
  EXPECT_EQ(qntest::read_file(path), "0123456789");
}

TEST_F(FileIo, ProfileRewriteWrappersBehaveAsTheSystemCalls) {
  int fd = create();
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(qn::io_write_all(fd, "new", 3));
  std::string other = dir.file("g"), link = dir.file("l");
  // The target is relative to the link's own directory, so "l" leads to "f" beside it.
  ASSERT_EQ(symlink("f", link.c_str()), 0);
  struct stat st, lst;
  ASSERT_EQ(qn::io_stat(link.c_str(), &st), 0);
  ASSERT_EQ(qn::io_lstat(link.c_str(), &lst), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_TRUE(S_ISLNK(lst.st_mode));
  char resolved[PATH_MAX];
  ASSERT_NE(qn::io_realpath(link.c_str(), resolved), nullptr);
  // The expected path is resolved as well, because the temporary directory may itself lie behind a
  // symbolic link. realpath allocates the result when given null, hence the free.
  char *want = realpath(path.c_str(), nullptr);
  EXPECT_STREQ(resolved, want);
  free(want);
  EXPECT_EQ(qn::io_flock(fd, LOCK_EX | LOCK_NB), 0);
  // A flock lock belongs to the open file description, so a second open of the same file competes
  // with the first even within one process.
  int fd2 = qn::io_open(path.c_str(), O_RDONLY);
  EXPECT_EQ(qn::io_flock(fd2, LOCK_EX | LOCK_NB), -1);  // another description waits
  EXPECT_EQ(errno, EWOULDBLOCK);
  EXPECT_EQ(qn::io_close(fd2), 0);
  // Giving the file to its present owner needs no privilege, so this works for an ordinary user.
  EXPECT_EQ(qn::io_fchown(fd, geteuid(), getegid()), 0);
  EXPECT_EQ(qn::io_linkat(AT_FDCWD, path.c_str(), AT_FDCWD, other.c_str(), 0), 0);
  EXPECT_EQ(qn::io_close(fd), 0);
  qntest::write_file(other + "2", "old");
  ASSERT_EQ(qn::io_unlink(other.c_str()), 0);
  // RENAME_EXCHANGE swaps two existing names in one step: path gets "old" and the other name gets
  // "new".
  ASSERT_EQ(
      qn::io_renameat2(AT_FDCWD, (other + "2").c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE),
      0);
  EXPECT_EQ(qntest::read_file(path), "old");
  EXPECT_EQ(qntest::read_file(other + "2"), "new");
  std::remove(link.c_str());
  std::remove((other + "2").c_str());
}

// A fault with kill ends the process as the faulted call begins: the call
// has no effect.
TEST_F(FileIo, KillFaultEndsTheProcessBeforeTheCall) {
  // The kill has to strike a child, as it would otherwise end the test program.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    qn::IoFault f;
    f.op = qn::IoOp::Open;
    // The first open is the one in create(); the second would make path + "2".
    f.nth = 2;
    f.kill = true;
    qn::io_fault_arm(f);
    int fd = create();
    if (fd >= 0) qn::io_close(fd);
    qn::io_unlink(path.c_str());
    (void)qn::io_open((path + "2").c_str(), O_WRONLY | O_CREAT, 0600);  // killed here
    // Reached only if the fault did not fire, and then the parent sees a normal exit instead of
    // SIGKILL. _exit skips the exit handlers the child inherited from the test program.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  // Gone because the child's unlink ran before the kill, which shows that calls ahead of the armed
  // one still take effect.
  EXPECT_FALSE(qntest::file_exists(path));
  EXPECT_FALSE(qntest::file_exists(path + "2"));
}

}  // namespace

namespace {

TEST_F(FileIo, StreamWrappersAndTheirFaults) {
  int fd = qn::io_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  int copy = qn::io_dup(fd);
  ASSERT_GE(copy, 0);
  // A plain dup would drop close-on-exec, so the wrapper has to set it on the copy.
  EXPECT_NE(fcntl(copy, F_GETFD) & FD_CLOEXEC, 0);
  FILE *f = qn::io_fdopen(fd, "w+");
  ASSERT_NE(f, nullptr);

  qn::IoFault fault;
  fault.op = qn::IoOp::StreamWrite;
  fault.nth = 2;
  fault.short_bytes = 3;
  qn::io_fault_arm(fault);
  EXPECT_EQ(qn::io_fwrite("abcdef", 6, f), 6u);
  EXPECT_EQ(qn::io_fwrite("ghijkl", 6, f), 3u);  // the short one really writes 3
  EXPECT_TRUE(qn::io_fault_hit());
  qn::io_fault_clear();

  // C requires a seek or flush between writing and reading an update stream. Offset 2 is the "c"
  // of the nine bytes written, "abcdefghi".
  EXPECT_EQ(qn::io_fseek(f, 2, SEEK_SET), 0);
  fault = qn::IoFault{};
  fault.op = qn::IoOp::StreamRead;
  fault.nth = 1;
  qn::io_fault_arm(fault);
  char buf[16] = {};
  EXPECT_EQ(qn::io_fread(buf, 4, f), 0u);
  // The faulted read consumed nothing: 9 bytes less the 2 skipped leaves 7.
  EXPECT_EQ(qn::io_fread(buf, sizeof buf, f), 7u);
  EXPECT_STREQ(buf, "cdefghi");
  qn::io_fault_clear();
  EXPECT_EQ(qn::io_fclose(f), 0);

  // The duplicate shares the file and outlives the stream.
  EXPECT_EQ(lseek(copy, 0, SEEK_SET), 0);
  char all[16] = {};
  EXPECT_EQ(read(copy, all, sizeof all), 9);
  EXPECT_STREQ(all, "abcdefghi");
  EXPECT_EQ(qn::io_close(copy), 0);
}

}  // namespace

namespace {

TEST_F(FileIo, PositionalReadsLeaveTheOffsetAloneAndFinishShortReads) {
  int fd = qn::io_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(qn::io_write_all(fd, "0123456789", 10));
  ASSERT_EQ(lseek(fd, 3, SEEK_SET), 3);
  char buf[16] = {};
  EXPECT_EQ(qn::io_pread(fd, buf, 4, 5), 4);
  EXPECT_STREQ(buf, "5678");
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 3);  // the descriptor's offset is untouched
  EXPECT_EQ(qn::io_lseek(fd, 0, SEEK_END), 10);
  qn::io_fault_arm({qn::IoOp::Lseek, 1, EIO, -1, false});
  EXPECT_EQ(qn::io_lseek(fd, 0, SEEK_SET), -1);
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 10);  // the faulted seek did nothing

  // A short read is continued; the end of the file stops the reading.
  qn::IoFault fault;
  fault.op = qn::IoOp::Pread;
  fault.nth = 1;
  fault.short_bytes = 2;
  qn::io_fault_arm(fault);
  char all[16] = {};
  // Asks for 8 bytes from offset 1: the first call returns "12" and the second the remaining 6,
  // which makes the 2 calls counted below.
  EXPECT_EQ(qn::io_pread_all(fd, all, 8, 1), 8u);
  EXPECT_EQ(qn::io_fault_calls(), 2);
  EXPECT_STREQ(all, "12345678");
  qn::io_fault_clear();
  char tail[16] = {};
  // Only 4 bytes lie beyond offset 6 in the 10-byte file, so the count comes back below the 16
  // asked for.
  EXPECT_EQ(qn::io_pread_all(fd, tail, sizeof tail, 6), 4u);
  EXPECT_STREQ(tail, "6789");

  // A faulted read fails with the armed error and reads nothing.
  fault = qn::IoFault{};
  fault.op = qn::IoOp::Pread;
  fault.nth = 1;
  fault.error = EIO;
  qn::io_fault_arm(fault);
  EXPECT_EQ(qn::io_pread(fd, buf, 4, 0), -1);
  EXPECT_EQ(errno, EIO);
  // Armed again because the read above used up the one-time fault.
  qn::io_fault_arm(fault);
  // The result is a byte count with no -1, so errno is what tells this failure from the end of the
  // file.
  EXPECT_EQ(qn::io_pread_all(fd, buf, 4, 0), 0u);
  EXPECT_EQ(errno, EIO);
  qn::io_fault_clear();
  EXPECT_EQ(qn::io_close(fd), 0);
}

}  // namespace

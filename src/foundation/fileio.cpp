// File-system seam with a fault hook (see internal/fileio.h).
#include "internal/fileio.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace qn {
namespace {

// The armed fault, shared by every wrapper in the process. The fields are atomic because wrappers
// may run on several threads at once. With g_nth at zero, as at startup, calls are counted but
// none is made to fail.
std::atomic<int> g_op{static_cast<int>(IoOp::Any)};
std::atomic<long> g_nth{0};
std::atomic<int> g_error{EIO};
// A negative value means no short transfer; zero or more is the largest byte count that a hit
// transfer may move.
std::atomic<long> g_short{-1};
std::atomic<bool> g_sticky{false};
std::atomic<long> g_calls{0};
std::atomic<bool> g_hit{false};
std::atomic<bool> g_kill{false};

enum class Verdict { Pass, Fail, Short };

// Counts the call and says whether the armed fault applies to it.
Verdict check(IoOp op) noexcept {
  int armed_op = g_op.load(std::memory_order_relaxed);
  // The filter stands before the count, so only calls of the armed kind advance it: armed for the
  // third write, opens and closes in between don't matter.
  if (armed_op != static_cast<int>(IoOp::Any) && armed_op != static_cast<int>(op))
    return Verdict::Pass;
  long n = g_calls.fetch_add(1, std::memory_order_relaxed) + 1;
  long nth = g_nth.load(std::memory_order_relaxed);
  if (nth <= 0) return Verdict::Pass;
  // With nth 2, call 1 passes, call 2 is hit and call 3 passes again, unless the fault is sticky,
  // when every call from the second on is hit.
  bool hit = n == nth || (n > nth && g_sticky.load(std::memory_order_relaxed));
  if (!hit) return Verdict::Pass;
  g_hit.store(true, std::memory_order_relaxed);
  // The process dies before the wrapper reaches its system call, so the hit operation itself
  // leaves no effect on disk.
  if (g_kill.load(std::memory_order_relaxed)) ::kill(::getpid(), SIGKILL);
  // Only these three kinds can be cut short. For the others a byte limit is ignored and the hit
  // call fails with g_error.
  if ((op == IoOp::Write || op == IoOp::StreamWrite || op == IoOp::Pread) &&
      g_short.load(std::memory_order_relaxed) >= 0)
    return Verdict::Short;
  errno = g_error.load(std::memory_order_relaxed);
  return Verdict::Fail;
}

}  // namespace

int io_open(const char *path, int flags, mode_t mode) noexcept {
  if (check(IoOp::Open) == Verdict::Fail) return -1;
  int fd;
  // The check stays outside the retry loop, so a call interrupted by signals still counts once.
  do fd = ::open(path, flags, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

ssize_t io_read(int fd, void *buf, size_t n) noexcept {
  if (check(IoOp::Read) == Verdict::Fail) return -1;
  ssize_t r;
  do r = ::read(fd, buf, n);
  while (r < 0 && errno == EINTR);
  return r;
}

ssize_t io_write(int fd, const void *buf, size_t n) noexcept {
  Verdict v = check(IoOp::Write);
  if (v == Verdict::Fail) return -1;
  if (v == Verdict::Short) {
    size_t s = static_cast<size_t>(g_short.load(std::memory_order_relaxed));
    // The limit only lowers the request: with a limit of 4, a write of 10 bytes becomes 4 and one
    // of 3 stays 3.
    if (s < n) n = s;
    if (n == 0) return 0;
  }
  ssize_t r;
  do r = ::write(fd, buf, n);
  while (r < 0 && errno == EINTR);
  return r;
}

// Each piece is a counted io_write call. Writing 10 bytes with a one-time limit of 4 on the first
// call takes two calls, 4 and then 6 bytes; a sticky limit gives 4, 4 and 2. On false, the pieces
// before the failure have already been written. A zero n succeeds without any call.
bool io_write_all(int fd, const void *buf, size_t n) noexcept {
  const char *p = static_cast<const char *>(buf);
  while (n > 0) {
    ssize_t r = io_write(fd, p, n);
    if (r < 0) return false;
    if (r == 0) {
      // No progress: the device takes nothing more (a full disk reports
      // this way on some file systems).
      errno = ENOSPC;
      return false;
    }
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

ssize_t io_pread(int fd, void *buf, size_t n, off_t offset) noexcept {
  Verdict v = check(IoOp::Pread);
  if (v == Verdict::Fail) return -1;
  if (v == Verdict::Short) {
    size_t s = static_cast<size_t>(g_short.load(std::memory_order_relaxed));
    if (s < n) n = s;
    if (n == 0) return 0;
  }
  ssize_t r;
  do r = ::pread(fd, buf, n, offset);
  while (r < 0 && errno == EINTR);
  return r;
}

off_t io_lseek(int fd, off_t offset, int whence) noexcept {
  if (check(IoOp::Lseek) == Verdict::Fail) return -1;
  return ::lseek(fd, offset, whence);
}

// Returns the bytes read, so a result below n means end of file or an error. End of file leaves
// errno untouched, so a caller that must tell the two apart clears errno first.
size_t io_pread_all(int fd, void *buf, size_t n, off_t offset) noexcept {
  char *p = static_cast<char *>(buf);
  size_t done = 0;
  while (done < n) {
    ssize_t r = io_pread(fd, p + done, n - done, offset + static_cast<off_t>(done));
    if (r <= 0) break;  // end of file (0) or an error (errno set)
    done += static_cast<size_t>(r);
  }
  return done;
}

int io_fsync(int fd) noexcept {
  if (check(IoOp::Fsync) == Verdict::Fail) return -1;
  int r;
  do r = ::fsync(fd);
  while (r < 0 && errno == EINTR);
  return r;
}

int io_rename(const char *from, const char *to) noexcept {
  if (check(IoOp::Rename) == Verdict::Fail) return -1;
  return ::rename(from, to);
}

int io_unlink(const char *path) noexcept {
  if (check(IoOp::Unlink) == Verdict::Fail) return -1;
  return ::unlink(path);
}

int io_close(int fd) noexcept {
  if (check(IoOp::Close) == Verdict::Fail) {
    // The real close below may change errno, so the injected error is kept and put back.
    int e = errno;
    ::close(fd);  // the descriptor is gone whatever close reports
    errno = e;
    return -1;
  }
  // Linux releases the descriptor even when close is interrupted, so it is
  // never retried.
  return ::close(fd);
}

int io_fstat(int fd, struct stat *st) noexcept {
  if (check(IoOp::Fstat) == Verdict::Fail) return -1;
  return ::fstat(fd, st);
}

int io_fchmod(int fd, mode_t mode) noexcept {
  if (check(IoOp::Fchmod) == Verdict::Fail) return -1;
  return ::fchmod(fd, mode);
}

int io_dup(int fd) noexcept {
  if (check(IoOp::Dup) == Verdict::Fail) return -1;
  // Unlike plain dup, this sets close-on-exec on the new descriptor in the same step, so no exec
  // in another thread can inherit it.
  return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

FILE *io_fdopen(int fd, const char *mode) noexcept {
  // After a failure the caller still owns fd and must close it; after success, closing the stream
  // closes it.
  if (check(IoOp::StreamOpen) == Verdict::Fail) return nullptr;
  return ::fdopen(fd, mode);
}

size_t io_fread(void *buf, size_t n, FILE *stream) noexcept {
  if (check(IoOp::StreamRead) == Verdict::Fail) return 0;
  return std::fread(buf, 1, n, stream);
}

size_t io_fwrite(const void *buf, size_t n, FILE *stream) noexcept {
  Verdict v = check(IoOp::StreamWrite);
  if (v == Verdict::Fail) return 0;
  if (v == Verdict::Short) {
    size_t s = static_cast<size_t>(g_short.load(std::memory_order_relaxed));
    if (s < n) n = s;
    if (n == 0) return 0;
  }
  // An element size of 1 makes the result a byte count, so a partial write shows.
  return std::fwrite(buf, 1, n, stream);
}

int io_fseek(FILE *stream, long offset, int whence) noexcept {
  if (check(IoOp::StreamSeek) == Verdict::Fail) return -1;
  return std::fseek(stream, offset, whence);
}

int io_fclose(FILE *stream) noexcept {
  if (check(IoOp::StreamClose) == Verdict::Fail) {
    int e = errno;
    std::fclose(stream);  // the stream is gone whatever close reports
    errno = e;
    return -1;
  }
  // Closing flushes buffered data, so an earlier io_fwrite may only show its failure here.
  return std::fclose(stream);
}

int io_stat(const char *path, struct stat *st) noexcept {
  if (check(IoOp::Stat) == Verdict::Fail) return -1;
  return ::stat(path, st);
}

int io_lstat(const char *path, struct stat *st) noexcept {
  if (check(IoOp::Lstat) == Verdict::Fail) return -1;
  return ::lstat(path, st);
}

char *io_realpath(const char *path, char *resolved) noexcept {
  if (check(IoOp::Realpath) == Verdict::Fail) return nullptr;
  return ::realpath(path, resolved);
}

int io_flock(int fd, int operation) noexcept {
  if (check(IoOp::Flock) == Verdict::Fail) return -1;
  int r;
  do r = ::flock(fd, operation);
  while (r < 0 && errno == EINTR);
  return r;
}

int io_fchown(int fd, uid_t owner, gid_t group) noexcept {
  if (check(IoOp::Fchown) == Verdict::Fail) return -1;
  return ::fchown(fd, owner, group);
}

int io_linkat(int olddirfd, const char *oldpath, int newdirfd, const char *newpath,
              int flags) noexcept {
  if (check(IoOp::Linkat) == Verdict::Fail) return -1;
  return ::linkat(olddirfd, oldpath, newdirfd, newpath, flags);
}

int io_renameat2(int olddirfd, const char *oldpath, int newdirfd, const char *newpath,
                 unsigned flags) noexcept {
  if (check(IoOp::Renameat2) == Verdict::Fail) return -1;
  return ::renameat2(olddirfd, oldpath, newdirfd, newpath, flags);
}

// Shares the Fstat count with io_fstat. The fallback calls fstat directly, so one query counts
// once. The type is stored only on success.
int io_fd_type(int fd, mode_t *type) noexcept {
  if (check(IoOp::Fstat) == Verdict::Fail) return -1;
  struct statx sx;
  // The empty path with AT_EMPTY_PATH queries fd itself, and the mask bit confirms that the type
  // was really filled in.
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE, &sx) == 0 && (sx.stx_mask & STATX_TYPE)) {
    *type = sx.stx_mode & S_IFMT;
    return 0;
  }
  struct stat st;  // a kernel or file system without statx
  if (::fstat(fd, &st) != 0) return -1;
  *type = st.st_mode & S_IFMT;
  return 0;
}

void io_fault_arm(const IoFault &fault) noexcept {
  // The fault is disarmed first and nth is set last, once the other fields are in place. Relaxed
  // stores promise other threads no order, so this relies on no wrapper running meanwhile.
  g_nth.store(0, std::memory_order_relaxed);
  g_calls.store(0, std::memory_order_relaxed);
  g_hit.store(false, std::memory_order_relaxed);
  g_op.store(static_cast<int>(fault.op), std::memory_order_relaxed);
  g_error.store(fault.error, std::memory_order_relaxed);
  g_short.store(fault.short_bytes, std::memory_order_relaxed);
  g_sticky.store(fault.sticky, std::memory_order_relaxed);
  g_kill.store(fault.kill, std::memory_order_relaxed);
  g_nth.store(fault.nth, std::memory_order_relaxed);
}

// This also resets the count and the hit flag, so read both before clearing.
void io_fault_clear() noexcept { io_fault_arm(IoFault{}); }

// Counting goes on with nth at zero, so one run can measure how many calls there are to fail in
// turn.
long io_fault_calls() noexcept { return g_calls.load(std::memory_order_relaxed); }

// False after a run means that the armed call was never reached.
bool io_fault_hit() noexcept { return g_hit.load(std::memory_order_relaxed); }

}  // namespace qn

// The one seam between the library and the file system.
//
// Every file operation of the library (the profile rewrite, the trace log,
// spill files) goes through these wrappers, so tests can make the Nth call
// fail, make a write come up short, or report a full disk, and then show
// that nothing was lost. The wrappers are thin: they retry EINTR and
// otherwise behave as the POSIX call of the same name (result and errno).
// The fault hook costs one relaxed atomic load when nothing is armed.
#ifndef QN_INTERNAL_FILEIO_H
#define QN_INTERNAL_FILEIO_H

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdio>

namespace qn {

enum class IoOp : int {
  Open,
  Read,
  Write,
  Fsync,
  Rename,
  Unlink,
  Close,
  Fstat,
  Fchmod,
  Dup,
  StreamOpen,
  StreamRead,
  StreamWrite,
  StreamSeek,
  StreamClose,  // spill-file streams
  // The profile rewrite and its cache.
  Stat,
  Lstat,
  Realpath,
  Flock,
  Fchown,
  Linkat,
  Renameat2,
  Pread,  // positional reads (spill files)
  Lseek,  // descriptor seeks (spill-file sizes)
  Any
};

[[nodiscard]] int io_open(const char *path, int flags, mode_t mode = 0) noexcept;
[[nodiscard]] ssize_t io_read(int fd, void *buf, size_t n) noexcept;
[[nodiscard]] ssize_t io_write(int fd, const void *buf, size_t n) noexcept;
// Writes all n bytes, going on after short writes. False (errno set) when a
// write fails or makes no progress; some bytes may have been written then.
[[nodiscard]] bool io_write_all(int fd, const void *buf, size_t n) noexcept;
[[nodiscard]] int io_fsync(int fd) noexcept;
[[nodiscard]] int io_rename(const char *from, const char *to) noexcept;
int io_unlink(const char *path) noexcept;
// Releases the descriptor in every case (as Linux close does); -1 reports
// an error the kernel gave back at close, such as a delayed write error.
int io_close(int fd) noexcept;
[[nodiscard]] int io_fstat(int fd, struct stat *st) noexcept;
int io_fchmod(int fd, mode_t mode) noexcept;
// Reads at offset without using or moving the descriptor's own offset, so
// several readers of one open file never disturb one another.
[[nodiscard]] ssize_t io_pread(int fd, void *buf, size_t n, off_t offset) noexcept;
// As lseek; io_lseek(fd, 0, SEEK_END) is the cheapest way to learn the size
// of an open file.
[[nodiscard]] off_t io_lseek(int fd, off_t offset, int whence) noexcept;
// Reads n bytes at offset, going on after short reads. Returns the bytes
// read: n, or fewer when the file ends first (errno untouched) or a read
// fails (errno set).
[[nodiscard]] size_t io_pread_all(int fd, void *buf, size_t n, off_t offset) noexcept;

// Buffered streams of the spill files. io_dup gives a close-on-exec
// duplicate of fd (fcntl F_DUPFD_CLOEXEC); io_fdopen, io_fread, io_fwrite,
// io_fseek (offset and whence as fseek) and io_fclose behave as the stdio
// calls. A faulted io_fread returns 0; a short io_fwrite (short_bytes >= 0)
// writes min(short_bytes, n) bytes and returns that count; a faulted
// io_fclose still closes the stream.
[[nodiscard]] int io_dup(int fd) noexcept;
[[nodiscard]] FILE *io_fdopen(int fd, const char *mode) noexcept;
[[nodiscard]] size_t io_fread(void *buf, size_t n, FILE *stream) noexcept;
[[nodiscard]] size_t io_fwrite(const void *buf, size_t n, FILE *stream) noexcept;
[[nodiscard]] int io_fseek(FILE *stream, long offset, int whence) noexcept;
int io_fclose(FILE *stream) noexcept;
// Used by the profile rewrite.
[[nodiscard]] int io_stat(const char *path, struct stat *st) noexcept;
[[nodiscard]] int io_lstat(const char *path, struct stat *st) noexcept;
// realpath into resolved (PATH_MAX bytes); null on failure.
[[nodiscard]] char *io_realpath(const char *path, char *resolved) noexcept;
[[nodiscard]] int io_flock(int fd, int operation) noexcept;
int io_fchown(int fd, uid_t owner, gid_t group) noexcept;
[[nodiscard]] int io_linkat(int olddirfd, const char *oldpath, int newdirfd, const char *newpath,
                            int flags) noexcept;
// renameat2 with its flags (RENAME_EXCHANGE swaps the two names).
[[nodiscard]] int io_renameat2(int olddirfd, const char *oldpath, int newdirfd, const char *newpath,
                               unsigned flags) noexcept;

// Used by the trace log: the type bits (st_mode & S_IFMT) of an open
// descriptor, asked for alone, which costs less than a whole fstat.
// Counted and faulted as IoOp::Fstat.
[[nodiscard]] int io_fd_type(int fd, mode_t *type) noexcept;

// Test hook. After io_fault_arm, calls of `op` (every wrapped call when op
// is IoOp::Any) are counted from 1; call number `nth` - and, when `sticky`,
// every later one - is faulted: a write with short_bytes >= 0 really
// writes min(short_bytes, n) bytes and returns that count, and a positional
// read with short_bytes >= 0 reads min(short_bytes, n) bytes; any other
// faulted call does nothing (a faulted close still releases the
// descriptor) and fails with errno = `error`. With `kill`, the process is
// instead ended by SIGKILL as the faulted call begins, as a writer killed
// at that instant would be.
struct IoFault {
  IoOp op = IoOp::Any;
  long nth = 0;
  int error = 5;  // EIO
  long short_bytes = -1;
  bool sticky = false;
  bool kill = false;
};
void io_fault_arm(const IoFault &fault) noexcept;
void io_fault_clear() noexcept;
// Calls counted since the last arm or clear (of the armed op, or of every op
// after a clear), whether faulted or not.
long io_fault_calls() noexcept;
// Whether an armed fault has been hit since the last arm.
bool io_fault_hit() noexcept;

}  // namespace qn

#endif
